"""DLLs planted in the download folder beside the installer, under the names of the DLLs its
process loads, never run during a whole installation. Windows looks for a DLL that is not a
KnownDLL in the program's folder first; a native-first override (WINEDLLOVERRIDES=name=n,b)
makes wine do the same. The names come from a loader trace of a whole installation."""
import os
import re
import shutil
import sys
import unittest

import common
import harness
from installer_driver import (COMPANY_FOLDER, NOTICE_TITLE, PRODUCT, QUESTION_TITLE, Installer, check_installed,
                              check_shortcut)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "inspect"))
from pe import PeFile  # noqa: E402

PLANTED_DLL = "planted_dll.dll"
MARKERS = "ran"  # the folder beside a planted DLL where it records each process that loaded it
TRACE = "+pid,+loaddll,+module"
# Lines of that trace, after the process and thread: a DLL loaded, and the end of a DLL's process
# attachment, which the process's start-up makes with a context and a later load without one.
LOADED = re.compile(r'trace:loaddll:build_module Loaded L"(.*)" at [0-9A-Fa-f]+: \w+$')
ATTACHED_AT_START = re.compile(r'trace:module:process_attach \(L".*",0*[1-9A-Fa-f][0-9A-Fa-f]*\) - END$')


def builtin_dll_folder(loader):
    """Wine's own PE DLLs for `loader`: the loader names its ntdll.so relative to its own folder,
    in <arch>-unix, and the PE DLLs lie beside that folder, in <arch>-windows."""
    with open(loader, "rb") as f:
        found = re.search(rb"[\w./+-]*/(\w+)-unix/ntdll\.so", f.read())
    if not found:
        raise RuntimeError(f"{loader} names no ntdll.so")
    unix_folder = os.path.dirname(os.path.join(os.path.dirname(os.path.realpath(loader)), found.group(0).decode()))
    folder = os.path.normpath(os.path.join(unix_folder, "..", found.group(1).decode() + "-windows"))
    if not os.path.isdir(folder):
        raise RuntimeError(f"no builtin DLL folder {folder}")
    return folder


def static_import_closure(exe, builtin_folder):
    """The DLLs loaded before the program's first instruction: its imports, their imports in
    wine's own DLLs, and so on (lower-case file names)."""
    closure = set()
    pending = [name.lower() for name in PeFile(exe).imported_dlls()]
    while pending:
        name = pending.pop()
        if name in closure:
            continue
        closure.add(name)
        path = os.path.join(builtin_folder, name)
        if os.path.isfile(path):
            pending += [n.lower() for n in PeFile(path).imported_dlls()]
    return closure


def loaded_dll(text):
    """The lower-case file name a trace line says was loaded, or None."""
    found = LOADED.search(text)
    return found and found.group(1).split("\\")[-1].lower()


def dlls_loaded_by(trace, program):
    """(every DLL, those loaded before the program's first instruction): the lower-case file names
    of what the process of `program` loaded in a TRACE. The program's entry runs once the last
    attachment of the start-up has ended."""
    lines = [line.split(":", 2) for line in trace.splitlines() if line.count(":") >= 2]
    processes = {process for process, _, text in lines if loaded_dll(text) == program}
    if len(processes) != 1:
        raise AssertionError(f"{len(processes)} processes of {program} in the trace")
    loaded, at_start = [], 0
    for process, _, text in lines:
        if process not in processes:
            continue
        if name := loaded_dll(text):
            loaded.append(name)
        elif ATTACHED_AT_START.search(text):
            at_start = len(loaded)
    return set(loaded) - {program}, set(loaded[:at_start]) - {program}


def override_name(dll):
    """The name WINEDLLOVERRIDES gives a DLL: without ".dll", with any other extension."""
    return dll[:-4] if dll.endswith(".dll") else dll


class PlantedDlls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = harness.Session(common.WORK)
        cls.downloads = harness.fresh_folder(cls.session.user_dir("Downloads"))
        cls.exe = harness.copy_exe(common.EXE, cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def whole_installation(self, env):
        """Installs from the download folder as a user would: the folder browser opened and
        cancelled, install, the notice, Yes to the completion question; checks the files, the
        shortcut and the started product. Returns what the programs wrote to their error output."""
        s = self.session
        d_drive = harness.fresh_folder(os.path.join(s.work, "d"))
        s.map_drive("d", d_drive)
        shortcut = os.path.join(s.desktop(), PRODUCT + ".lnk")
        if os.path.exists(shortcut):
            os.remove(shortcut)
        inst = Installer(s, self.exe)
        try:
            inst.start(env)
            log, log_start = inst.program.log.name, inst.program.log_start
            browser = inst.open_browser()
            s.key("Escape")
            inst.wait_closed(browser)
            inst.click_install()
            inst.answer(NOTICE_TITLE)
            inst.answer(QUESTION_TITLE)  # Yes, the default button, starts the product
            self.assertEqual(inst.program.wait(60), 0)
            s.wait_window(PRODUCT + ".exe", timeout=60)
            check_installed(self, os.path.join(d_drive, COMPANY_FOLDER, PRODUCT), common.EXE)
            check_shortcut(self, s, f"D:\\{COMPANY_FOLDER}\\{PRODUCT}")
        finally:
            inst.stop()
            s.end_programs()  # the started product too, which would refuse the next installation
        with open(log, "rb") as f:
            f.seek(log_start)
            return f.read().decode(errors="replace")

    def plant(self, names):
        """The planted DLL under each name beside the installer, and an empty marker folder."""
        harness.fresh_folder(os.path.join(self.downloads, MARKERS))
        for name in names:
            shutil.copyfile(os.path.join(common.TOOLS, PLANTED_DLL), os.path.join(self.downloads, name))

    def planted_dlls_that_ran(self):
        """{planted name: the programs whose processes ran it}."""
        folder = os.path.join(self.downloads, MARKERS)
        ran = {}
        for marker in os.listdir(folder):
            with open(os.path.join(folder, marker), encoding="utf-8") as f:
                ran[marker.removesuffix(".txt")] = sorted(set(f.read().split("\n")) - {""})
        return ran

    def test_no_planted_dll_runs_during_a_whole_installation(self):
        program = os.path.basename(self.exe).lower()
        traced, at_start = dlls_loaded_by(self.whole_installation({"WINEDEBUG": TRACE}), program)
        imports = static_import_closure(self.exe, builtin_dll_folder(harness.WINE))
        planted = sorted(traced - imports)
        exempt = imports | at_start
        print(f"loaded by the installer's process: {' '.join(sorted(traced))}")
        print(f"not planted: {' '.join(sorted(imports))}: the program's imports and theirs in wine's own DLLs, "
              "loaded before its first instruction (wine has no KnownDLLs; a stub in their place stops the "
              "process before it starts)")
        print(f"planted: {' '.join(planted)}")
        print(f"exempt when they run: {' '.join(sorted(at_start - imports))}: wine's own DLLs load them while "
              "the process starts, before the program's first instruction")
        self.assertTrue(set(planted) - at_start, "the trace shows no DLL loaded after the program started")

        self.plant(planted)
        overrides = f"{self.session.env['WINEDLLOVERRIDES']};{','.join(map(override_name, planted))}=n,b"
        failure = None
        try:
            self.whole_installation({"WINEDLLOVERRIDES": overrides})
        except AssertionError as e:
            failure = e
        ran = self.planted_dlls_that_ran()
        in_installer = sorted(name for name, programs in ran.items()
                              if any(p.lower().endswith("\\" + program) for p in programs))
        print(f"planted DLLs that ran in the installer: {len(in_installer)} of {len(planted)}: "
              f"{' '.join(in_installer)}")
        self.assertEqual({name: programs for name, programs in ran.items() if name not in exempt}, {},
                         "planted DLLs ran (name: programs)")
        if failure:
            raise failure


if __name__ == "__main__":
    common.main()
