"""Installations that must not be shown as done: a drive too small, a read-only target, an archive
copy cut short during the extraction. Each ends in its own message with nothing of the product
written, and never in the completion question. And faults that must change nothing: another
archive put in the copy's place, a copy whose disk fills up as it is written.

The drives are file systems of their own (tmpfs) and the swap waits on the copy's opening through
fanotify, so the test runs in a mount namespace of its own and needs root with the right to make
one; without either the file ends as skipped, saying why.
"""
import ctypes
import os
import select
import struct
import subprocess
import sys
import threading

import common
import harness
import hostile_archives as make
from installer_driver import (COMPANY_FOLDER, NOTICE_TITLE, PRODUCT, QUESTION_TITLE, Installer, InstallerTestCase,
                              archive_copies, box_text, check_installed)

DAMAGED_ARCHIVE = "安装失败！安装包已损坏，文件未能完整解压。\r\n请重新下载安装程序后再安装。"
ACCESS_DENIED = ("安装失败！没有写入安装目录的权限。\r\n"
                 "请以管理员身份运行，或选择其他安装位置后，再点击安装重试。")
NAMESPACE_MARK = "INSTALLER_FAULTS_NAMESPACE"


def mount_tmpfs(folder, options):
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", folder], check=True, timeout=30)


def remount(folder, options):
    subprocess.run(["mount", "-o", f"remount,{options}", folder], check=True, timeout=30)


class OpenGate:
    """Holds every opening of a file in `folder` until `on_open(path, fd)` has run for it: the
    kernel's fanotify permission events, answered from a thread of our own."""
    FAN_CLASS_CONTENT, FAN_OPEN_PERM, FAN_EVENT_ON_CHILD, FAN_ALLOW = 0x4, 0x10000, 0x08000000, 1
    EVENT = struct.Struct("<IBBHQii")

    def __init__(self, folder, on_open):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.fanotify_init(self.FAN_CLASS_CONTENT, os.O_RDONLY | os.O_LARGEFILE)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "fanotify_init")
        if libc.fanotify_mark(self.fd, 1, ctypes.c_uint64(self.FAN_OPEN_PERM | self.FAN_EVENT_ON_CHILD), -100,
                              os.fsencode(folder)) != 0:
            raise OSError(ctypes.get_errno(), "fanotify_mark")
        self.on_open = on_open
        self.open = True
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while self.open:
            # Woken now and then to see whether the gate was closed: a read blocked on a closed
            # descriptor would go on reading whatever gate gets its number next.
            if not select.select([self.fd], [], [], 0.1)[0]:
                continue
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            for at in range(0, len(data), self.EVENT.size):
                _, _, _, _, _, fd, _ = self.EVENT.unpack_from(data, at)
                try:
                    self.on_open(os.readlink(f"/proc/self/fd/{fd}"), fd)
                finally:
                    os.write(self.fd, struct.pack("<iI", fd, self.FAN_ALLOW))
                    os.close(fd)

    def close(self):
        self.open = False
        self.thread.join(10)
        os.close(self.fd)


class InstallFaults(InstallerTestCase):
    def setUp(self):
        s = self.session
        self.d_drive = os.path.join(s.work, f"d-{self._testMethodName}")
        os.makedirs(s.temp_dir(), exist_ok=True)
        for leftover in (os.path.join(s.temp_dir(), "tool.zip"), os.path.join(s.desktop(), PRODUCT + ".lnk")):
            if os.path.exists(leftover):
                os.remove(leftover)
        self.product_dir = os.path.join(self.d_drive, COMPANY_FOLDER, PRODUCT)

    def use_d_drive(self, options):
        """D: on a tmpfs of its own, large enough that the installer proposes it."""
        mount_tmpfs(self.d_drive, options)
        self.addCleanup(subprocess.run, ["umount", "-l", self.d_drive], timeout=30)
        self.session.map_drive("d", self.d_drive)
        self.addCleanup(self.session.map_drive, "d", None)

    def start(self, exe=None):
        installer = Installer(self.session, exe or self.exe).start()
        self.addCleanup(installer.stop)
        return installer

    def box_text(self, title):
        text = box_text(self.session, title)
        self.assertIsNotNone(text, f"no box titled {title}")
        return text

    def install_to_the_question(self, gated):
        """An installation up to its completion question, every opening of a file in the folder
        gated[0] held until gated[1](path, fd) has run for it."""
        folder, on_open = gated
        gate = OpenGate(folder, on_open)
        self.addCleanup(gate.close)
        installer = self.start()
        self.click_install(installer)
        installer.dialog(QUESTION_TITLE, timeout=120)
        return installer

    def click_install(self, installer):
        installer.click_install()
        installer.answer(NOTICE_TITLE)

    def assert_failure_box(self, installer, text, shot):
        installer.dialog(NOTICE_TITLE, timeout=120)
        self.session.screenshot(os.path.join(self.session.work, f"{self._testMethodName}-{shot}.png"))
        self.assertFalse(installer.has_dialog(QUESTION_TITLE), "the completion question was asked")
        self.assertEqual(self.box_text(NOTICE_TITLE), text)
        installer.answer(NOTICE_TITLE)
        self.assertTrue(installer.program.running(), "the window should stay for another try")

    def product_files(self):
        return [os.path.join(root, name) for root, _, names in os.walk(self.product_dir) for name in names]

    def test_drive_too_small_gives_the_space_message_with_nothing_written(self):
        self.use_d_drive("size=1100m")
        installer = self.start()  # D: has room enough to be proposed
        remount(self.d_drive, "size=256k")  # ... and less than the product by the time of the click
        self.click_install(installer)
        installer.dialog(NOTICE_TITLE)
        text = self.box_text(NOTICE_TITLE)
        self.assertEqual(text, "磁盘空间不足！安装需要 4 MB，D: 盘只有 0 MB 可用。\r\n请选择其他安装位置后，再点击安装。")
        installer.answer(NOTICE_TITLE)
        self.assertEqual(os.listdir(self.d_drive), [], "something was written on D:")
        self.assertFalse(os.path.exists(os.path.join(self.session.temp_dir(), "tool.zip")), "the copy was written")
        self.assertTrue(installer.program.running())

    def test_read_only_target_gets_the_access_denied_text(self):
        self.use_d_drive("size=1100m")
        installer = self.start()
        remount(self.d_drive, "ro")
        self.click_install(installer)
        self.assert_failure_box(installer, ACCESS_DENIED, "read-only")
        self.assertEqual(os.listdir(self.d_drive), [])

    def test_copy_cut_short_after_the_first_file_is_never_completed(self):
        self.use_d_drive("size=1100m")
        large = os.path.join(os.path.dirname(os.path.abspath(common.EXE)), "large", "installer.exe")
        installer = self.start(harness.copy_exe(large, self.session.drive_c("setup-large")))
        temp = self.session.temp_dir()
        self.click_install(installer)
        harness.wait_for(lambda: os.path.exists(os.path.join(self.product_dir, "Quorvane.exe")), 120,
                         "the first file")
        copy = os.path.join(temp, archive_copies(temp)[0])
        with open(copy, "r+b") as f:  # as a failing disk or another program would leave it
            f.truncate(os.path.getsize(copy) // 3)
        self.assert_failure_box(installer, DAMAGED_ARCHIVE, "cut-short")
        self.assertFalse(os.path.exists(os.path.join(self.session.desktop(), PRODUCT + ".lnk")), "shortcut made")

    def test_copy_swapped_as_it_is_made_changes_nothing_that_is_extracted(self):
        self.use_d_drive("size=1100m")
        temp = self.session.temp_dir()
        other = os.path.join(temp, "other.zip")
        with open(other, "wb") as f:
            f.write(make.archive([make.Entry(PRODUCT + ".exe", b"MZ not the product")]))
        swapped = []

        # The copy's making is held until the other archive has taken its name: the installer
        # reads its copy through the handle that made it, never again by the name. (Windows lets
        # nobody rename over the copy while the installer holds it.)
        def on_open(path, fd):
            if os.path.dirname(path) == temp and os.path.basename(path) in archive_copies(temp) and not swapped:
                os.replace(other, path)
                swapped.append(path)

        installer = self.install_to_the_question(gated=(temp, on_open))
        self.assertTrue(swapped, "the copy was never swapped")
        check_installed(self, self.product_dir, common.EXE)
        installer.answer(QUESTION_TITLE, key="n")
        self.assertEqual(installer.program.wait(60), 0)

    def test_copy_cut_short_by_a_full_disk_is_removed(self):
        self.use_d_drive("size=1100m")
        temp = self.session.temp_dir()
        mount_tmpfs(temp, "size=64m")  # room enough for the copy when the installer checks
        self.addCleanup(subprocess.run, ["umount", "-l", temp], timeout=30)
        shrunk = []

        # As the copy is made, the disk under it fills up: its write fails part way.
        def on_open(path, fd):
            if os.path.basename(path).startswith("tool") and not shrunk:
                remount(temp, "size=1m")
                shrunk.append(True)

        installer = self.install_to_the_question(gated=(temp, on_open))
        self.assertTrue(shrunk, "the disk never filled up")
        self.assertEqual(archive_copies(temp), [], "the partial copy stayed")
        self.assertEqual(archive_copies(self.d_drive), ["tool.zip"], "the copy did not go to the drive's root")
        installer.answer(QUESTION_TITLE, key="n")
        self.assertEqual(installer.program.wait(60), 0)
        self.assertEqual(archive_copies(self.d_drive), [])
        check_installed(self, self.product_dir, common.EXE)

def cannot_run():
    """Why no case can run here, or None: mounting and fanotify need root, in a mount namespace
    of its own (a container may refuse one even to root)."""
    if os.geteuid() != 0:
        return "needs root for its own file systems and for fanotify"
    try:
        probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True,
                               text=True, timeout=30)
    except OSError as e:
        return f"unshare: {e.strerror}"
    if probe.returncode != 0:
        return f"cannot make a mount namespace of its own: {probe.stderr.strip()}"
    return None


if __name__ == "__main__":
    if os.environ.get(NAMESPACE_MARK) is None:
        reason = cannot_run()
        if reason:
            common.skip(reason)
        os.environ[NAMESPACE_MARK] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable, *sys.argv])
    common.main()
