#!/usr/bin/env python3
"""Archives made at test time by ordinary tools (Info-ZIP zip, 7z, bsdtar, jar, Python's
zipfile), in the shapes publishers hand over, through the payload step and the build's check,
and then through the installer's extraction under wine: every file must come out under the name
and with the bytes the tool was given. Archives the installer cannot carry must be refused with
the rule and the entry named; among them every shape of names that Windows cannot hold one file
per name, beside shapes that come near them and install.

    test_tool_archives.py --work DIR [--made tool.zip] [--wine-run "wine-run.sh PREFIX"]
                          [--extractor extract_archives.exe]

Without --wine-run and --extractor the extraction under wine is left out.
"""
import argparse
import io
import os
import shlex
import shutil
import subprocess
import sys
import unittest
import zipfile

from check_payload import MAX_FOLDER, MAX_PATH
from zip_records import (DOS_DIRECTORY, FLAG_UTF8, METHOD_STORED, TAG_ZIP64, Entry, extra_records, shown,
                         unicode_path_extra, write_archive)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from installer_driver import files_under  # noqa: E402

PYTHON = sys.executable
PREPARE = os.path.join(HERE, "prepare_payload.py")
CHECK = os.path.join(HERE, "check_payload.py")
MAIN = "Qunukal.exe"
INSTALL_DIR = "D:\\Vortro工作室\\Qunukal"  # what the installer proposes for brand 24, product 3
UTF8_LOCALE = {**os.environ, "LC_ALL": "zh_CN.UTF-8"}
ARGS = None

# What the publisher packs: names and bytes. 乗 has "\" as its second GBK byte.
TREE = {
    MAIN: b"MZ" + bytes(range(256)) * 12,
    "世界/文件.txt": "你好，世界\r\n".encode("utf-8"),
    "世界/子目录/深.bin": b"deep " * 4000,
    "乗车/表.ini": b"[Main]\r\nValue=1\r\n",
    "docs/readme.txt": b"read me\n",
}
ASCII_TREE = {MAIN: TREE[MAIN], "docs/readme.txt": b"read me\n", "lib/sub/core.dll": b"MZ" + bytes(5000)}


def have(tool):
    return shutil.which(tool) is not None


def info_zip(out, src, *arguments, en_us=True):
    """Info-ZIP's zip in a UTF-8 locale. It sets the UTF-8 flag only where it can switch to the
    locale en_US.UTF-8, whatever the user's own; without en_us, a LOCPATH that holds no locales
    stands in for a machine that lacks it (a minimal Debian has only C.UTF-8), and every name
    must be unflagged."""
    env = UTF8_LOCALE
    if not en_us:
        env = {**UTF8_LOCALE, "LOCPATH": os.path.join(os.path.dirname(out), "no-locales")}
        os.makedirs(env["LOCPATH"], exist_ok=True)
    run_tool(["zip", *arguments], src, env=env)
    with zipfile.ZipFile(out) as z:
        flagged = [i.filename for i in z.infolist() if i.flag_bits & FLAG_UTF8]
    if flagged and not en_us:
        raise AssertionError(f"zip flagged {flagged} as UTF-8 without the locale en_US.UTF-8")


def put_tree(folder, tree):
    shutil.rmtree(folder, ignore_errors=True)
    for name, data in tree.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return folder


def run_tool(command, cwd, out=None, env=None):
    """Runs a tool in cwd; with out, its standard output is the archive (a pipe, not a file)."""
    stdout = open(out, "wb") if out else subprocess.DEVNULL
    try:
        subprocess.run(command, cwd=cwd, stdout=stdout, stderr=subprocess.PIPE, check=True, timeout=120, env=env)
    finally:
        if out:
            stdout.close()


class Unseekable:
    """A stream that can only be written, as a pipe: zipfile then writes data descriptors."""

    def __init__(self):
        self.buffer = io.BytesIO()

    def write(self, data):
        return self.buffer.write(data)

    def flush(self):
        pass


def python_zip(path, tree, arcname=lambda name: name, force_zip64=False, stream=None):
    """Python's zipfile, adding file after file (no directory entries)."""
    with zipfile.ZipFile(stream or path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in tree.items():
            info = zipfile.ZipInfo(arcname(name), date_time=(2024, 5, 6, 7, 8, 10))
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=force_zip64) as f:
                f.write(data)
    if stream:
        with open(path, "wb") as f:
            f.write(stream.buffer.getvalue())


def unicode_path_zip(path, tree):
    """Unflagged UTF-8 names, each with an Info-ZIP Unicode path record that vouches for it."""
    entries = []
    for name, data in tree.items():
        stored = name.encode("utf-8")
        record = unicode_path_extra(stored, name)
        entries.append(Entry.of_data(stored, data, central_extra=record, local_extra=record))
    with open(path, "wb") as f:
        f.write(write_archive(entries))


# name: (the tree it packs, how it makes the archive at `out` from folder `src`, tools needed)
GOOD = {
    "zip": (ASCII_TREE, lambda out, src: run_tool(["zip", "-qr", out, "."], src), ["zip"]),
    "zip-no-directories": (ASCII_TREE, lambda out, src: run_tool(["zip", "-qrD", out, "."], src), ["zip"]),
    "zip-chinese": (TREE, lambda out, src: info_zip(out, src, "-qr", out, "."), ["zip"]),
    # UTF-8 names without the flag, some of which cannot be GBK: all are taken as UTF-8.
    "zip-chinese-unflagged": (TREE, lambda out, src: info_zip(out, src, "-qr", out, ".", en_us=False), ["zip"]),
    "zip-chinese-unflagged-no-directories": (
        TREE, lambda out, src: info_zip(out, src, "-qrD", out, ".", en_us=False), ["zip"]),
    "7z": (TREE, lambda out, src: run_tool(["7z", "a", "-tzip", out, "."], src), ["7z"]),
    "bsdtar": (TREE, lambda out, src: run_tool(["bsdtar", "--format", "zip", "-cf", out, "."], src), ["bsdtar"]),
    "bsdtar-to-a-pipe": (TREE, lambda out, src: run_tool(["bsdtar", "--format", "zip", "-cf", "-", "."], src, out),
                         ["bsdtar"]),
    "jar": (TREE, lambda out, src: run_tool(["jar", "cfM", out, "."], src), ["jar"]),
    "python": (TREE, lambda out, src: python_zip(out, TREE), []),
    "python-dot-slash": (TREE, lambda out, src: python_zip(out, TREE, arcname=lambda n: "./" + n), []),
    "python-to-a-pipe": (TREE, lambda out, src: python_zip(out, TREE, stream=Unseekable()), []),
    "python-zip64": (TREE, lambda out, src: python_zip(out, TREE, force_zip64=True), []),
    "unicode-path-records": (TREE, lambda out, src: unicode_path_zip(out, TREE), []),
}

# Tools whose archives the extraction takes as they are: directory entries first, names flagged
# as UTF-8, which the extraction writes in GBK itself.
AS_MADE = ["7z"]

# name: (how it makes the archive, tools needed, the rule, the entry the message names)
REFUSED = {
    # Every name reads as GBK too (世界/文件.txt as 涓栫晫/鏂囦欢.txt): which one is meant cannot be told.
    "zip, UTF-8 names unflagged that read as GBK too": (
        lambda out, src: info_zip(out, src, "-q", out, MAIN, "世界/文件.txt", en_us=False), ["zip"],
        "name-encoding", "世界/文件.txt"),
    "zip, names that differ in case": (
        lambda out, src: run_tool(["zip", "-qr", out, "."], put_tree(src + "-case", {
            MAIN: b"MZ", "Readme.txt": b"first", "README.TXT": b"second"})), ["zip"], "same-name", "README.TXT"),
    "zip, encrypted": (lambda out, src: run_tool(["zip", "-qr", "-P", "secret", out, MAIN, "docs"], src), ["zip"],
                       "encryption", MAIN),
    "zip, bzip2": (lambda out, src: run_tool(["zip", "-qr", "-Z", "bzip2", out, MAIN], src), ["zip"],
                   "method", MAIN),
    "7z, AES": (lambda out, src: run_tool(["7z", "a", "-tzip", "-psecret", "-mem=AES256", out, MAIN], src), ["7z"],
                "encryption", MAIN),
    "7z, LZMA": (lambda out, src: run_tool(["7z", "a", "-tzip", "-mm=LZMA", out, MAIN], src), ["7z"],
                 "method", MAIN),
    "python, no GBK form": (lambda out, src: python_zip(out, {MAIN: b"MZ", "图/笑\U0001F600.txt": b"x"}), [],
                            "name-encoding", "图/笑"),
}


def characters_before_a_name(install_dir):
    return len(install_dir) + 1  # the "\\" after it; no character here needs two UTF-16 units


def of_length(length, stem=""):
    return stem + "x" * (length - len(stem))


def paths_at_the_limit(install_dir):
    """A folder whose path with its final "\\" is as long as Windows makes one, and a file in it
    whose path is as long as Windows takes one; Chinese in both, one character each."""
    top = characters_before_a_name(install_dir)
    folder = of_length(MAX_FOLDER - 1 - top - 1, "数据")
    return [folder + "/", of_length(MAX_PATH - 1 - top, folder + "/文件")]


TOP = characters_before_a_name(INSTALL_DIR)
LIMITS = f"at most {MAX_PATH - 1} (MAX_PATH, {MAX_PATH} with the terminating zero)"
FOLDER_LIMITS = f"at most {MAX_FOLDER - 1} ({MAX_FOLDER} with the terminating zero"

# Names that Windows cannot hold one file per name under INSTALL_DIR, each in an archive beside
# MAIN: (what, the names (a final "/" makes a folder; text flagged as UTF-8 where it is not ASCII,
# bytes as stored), the rule, the name refused (its last entry), what else the message must say).
REFUSED_SHAPES = [
    ("a file and a folder of one name", ["a/", "a/b", "a/b/"], "file-and-folder", "a/b/", ""),
    ("a folder and a file of one name", ["a/", "a/b/", "a/B"], "file-and-folder", "a/B", ""),
    ("a file where a folder of files is", ["a/", "a/b", "a/b/c.txt"], "file-and-folder", "a/b/c.txt", ""),
    ("names that differ in case", ["Readme.txt", "README.TXT"], "same-name", "README.TXT", ""),
    ("full-width names that differ in case", ["ａ.txt", "Ａ.txt"], "same-name", "Ａ.txt", ""),
    ("Cyrillic names that differ in case", ["файл.txt", "ФАЙЛ.txt"], "same-name", "ФАЙЛ.txt", ""),
    ("one name twice", ["a.txt", "a.txt"], "same-name", "a.txt", ""),
    ("a trailing dot", ["notes", "notes."], "unsafe-name", "notes.", "Windows drops"),
    ("a trailing space", ["notes", "notes "], "unsafe-name", "notes ", "Windows drops"),
    ("a device name with an extension", ["con.txt"], "unsafe-name", "con.txt", "device"),
    ("a device name", ["nul"], "unsafe-name", "nul", "device"),
    ("a port with an extension", ["com1.log"], "unsafe-name", "com1.log", "device"),
    ("a printer port", ["LPT1"], "unsafe-name", "LPT1", "device"),
    ("a device name as a folder", ["aux/", "aux/a.txt"], "unsafe-name", "aux/", "device"),
    *[(f"the character {c!r}", [f"x{c}y.txt"], "unsafe-name", f"x{c}y.txt", "") for c in '<>:"|?*\x01\x1f'],
    ("a name in code page 437", [b"caf\x82.txt"], "name-encoding", b"caf\x82.txt", "not valid GBK"),
    ("a path one character over the limit", [of_length(MAX_PATH - TOP)], "path-length",
     of_length(MAX_PATH - TOP), f"{MAX_PATH} characters long; Windows takes paths of {LIMITS}"),
    ("a folder one character over the limit", [of_length(MAX_FOLDER - TOP - 1) + "/"], "path-length",
     of_length(MAX_FOLDER - TOP - 1) + "/", f'{MAX_FOLDER} characters long with its final "\\"; Windows makes '
     f"folders of {FOLDER_LIMITS}"),
    ("a file in a folder one character over the limit, without its entry",
     [of_length(MAX_FOLDER - TOP - 1) + "/a.txt"], "path-length", of_length(MAX_FOLDER - TOP - 1) + "/a.txt",
     f"its folder is {MAX_FOLDER} characters long"),
]

# Shapes that come near those and are sound: name: (the names, the files they install where these
# are not the names themselves). "paths at the limit" is made for the install directory of its
# extraction.
SOUND_SHAPES = {
    "names-that-differ-beyond-case": (["Readme.txt", "Readme.txt.bak", "README/", "README/a.txt"], None),
    "a-folder-named-in-two-cases": (["Docs/", "Docs/a.txt", "docs/b.txt"], ["Docs/a.txt", "Docs/b.txt"]),
    "second-bytes-that-read-as-letters": ([b"\x81\x61.txt", b"\x81\x41.txt", b"\x81\x5a/", b"\x81\x7a"], None),
    "names-near-device-names": (["CONSOLE.txt", "COM10.log", "xNUL.txt", "LPT.txt", "auxiliary/", "auxiliary/a"], None),
    "dots-and-spaces-inside-names": (["a..b.txt", "my file.txt", ".config"], None),
    "paths-at-the-limit": (paths_at_the_limit, None),
}


def shape_archive(path, names):
    """An archive of MAIN and the names, each file holding its name's bytes."""
    entries = [Entry.of_data(MAIN.encode(), TREE[MAIN])]
    for name in names:
        raw = name if isinstance(name, bytes) else name.encode("utf-8")
        flags = FLAG_UTF8 if not raw.isascii() and isinstance(name, str) else 0
        if raw.endswith(b"/"):
            entries.append(Entry.of_data(raw, method=METHOD_STORED, flags=flags, external=DOS_DIRECTORY))
        else:
            entries.append(Entry.of_data(raw, raw, flags=flags))
    with open(path, "wb") as f:
        f.write(write_archive(entries))


def installed_files(names, installed):
    """{name: bytes} of the files the names of a sound shape install."""
    def text(n):
        return n.decode("gbk") if isinstance(n, bytes) else n
    files = {text(n): (n if isinstance(n, bytes) else n.encode("utf-8")) for n in names if not text(n).endswith("/")}
    if installed is not None:
        files = dict(zip(installed, files.values()))
    return {MAIN: TREE[MAIN], **files}


def prepare(archive, prepared, install_dir=INSTALL_DIR):
    return subprocess.run([PYTHON, PREPARE, "--install-dir", install_dir, archive, prepared], capture_output=True,
                          text=True)


def check(archive, install_dir=INSTALL_DIR):
    return subprocess.run([PYTHON, CHECK, "--main-executable", MAIN, "--install-dir", install_dir, archive],
                          capture_output=True, text=True)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def read_gbk(path):
    """{name: bytes} of the files of a prepared archive, its names read as GBK."""
    with zipfile.ZipFile(path, metadata_encoding="gbk") as z:
        return {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}


class ToolArchives(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = os.path.abspath(ARGS.work)
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        cls.sources = {id(TREE): put_tree(os.path.join(cls.work, "src"), TREE),
                       id(ASCII_TREE): put_tree(os.path.join(cls.work, "src-ascii"), ASCII_TREE)}

    def make(self, name, build, tree, tools):
        missing = [t for t in tools if not have(t)]
        if missing:
            self.skipTest(f"{', '.join(missing)} not installed")
        out = os.path.join(self.work, name + ".zip")
        build(out, self.sources[id(tree)])
        return out

    def test_tool_archives_are_prepared_and_pass_the_check(self):
        prepared = {}
        for name, (tree, build, tools) in GOOD.items():
            with self.subTest(tool=name):
                archive = self.make(name, build, tree, tools)
                out = os.path.join(self.work, "prepared", name + ".zip")
                run = prepare(archive, out)
                self.assertEqual(run.returncode, 0, run.stderr)
                run = check(out)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(read_gbk(out), tree)
                again = prepare(out, out + ".again")
                self.assertEqual(again.returncode, 0, again.stderr)
                with open(out, "rb") as a, open(out + ".again", "rb") as b:
                    self.assertEqual(a.read(), b.read(), "a prepared archive changed when prepared again")
                prepared[name] = (out, tree)
                if name in AS_MADE:
                    prepared[name + "-as-made"] = (archive, tree)
        if ARGS.extractor and ARGS.wine_run:
            self.extract_under_wine(prepared)

    def extract_under_wine(self, archives, targets=None):
        targets = targets or {name: os.path.join(self.work, "extracted", name) for name in archives}
        for target in targets.values():
            shutil.rmtree(target, ignore_errors=True)
        pairs = [p for name, (zip_file, _) in archives.items()
                 for p in (windows_path(zip_file), windows_path(targets[name]))]
        run = subprocess.run([*shlex.split(ARGS.wine_run), ARGS.extractor, *pairs], capture_output=True,
                             text=True, errors="replace", timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        for name, (_, tree) in archives.items():
            with self.subTest(extracted=name):
                self.assertEqual(files_under(targets[name]), tree)

    def test_archives_the_installer_cannot_carry_are_refused_naming_rule_and_entry(self):
        for what, (build, tools, rule, entry) in REFUSED.items():
            with self.subTest(what=what):
                archive = self.make(what.replace(", ", "-").replace(" ", "-"), build, TREE, tools)
                run = prepare(archive, archive + ".prepared")
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn(f'rule "{rule}" broken by entry', run.stderr)
                self.assertIn(entry, run.stderr)
                self.assertFalse(os.path.exists(archive + ".prepared"))

    def test_names_windows_cannot_hold_one_file_per_name_are_refused(self):
        for what, names, rule, entry, detail in REFUSED_SHAPES:
            with self.subTest(what=what):
                archive = os.path.join(self.work, "refused-shape.zip")
                shape_archive(archive, names)
                run = prepare(archive, archive + ".prepared")
                self.assertEqual(run.returncode, 1, run.stdout)
                index = len(names) - names[::-1].index(entry)  # MAIN comes first
                shown_entry = shown(entry if isinstance(entry, bytes) else entry.encode("gbk"))
                refusal = f'rule "{rule}" broken by entry {index} "{shown_entry}": '
                line = next((line for line in run.stderr.splitlines() if refusal in line), "")
                self.assertIn(refusal, line, run.stderr)
                self.assertIn(detail, line)
                self.assertFalse(os.path.exists(archive + ".prepared"))

    def test_shapes_near_those_pass_and_install(self):
        archives, targets = {}, {}
        for name, (names, installed) in SOUND_SHAPES.items():
            with self.subTest(shape=name):
                targets[name] = os.path.join(self.work, "shapes", name)
                if callable(names):
                    names = names(windows_path(targets[name]))
                archive = os.path.join(self.work, f"shape-{name}.zip")
                shape_archive(archive, names)
                out = archive + ".prepared"
                run = prepare(archive, out, windows_path(targets[name]))
                self.assertEqual(run.returncode, 0, run.stderr)
                run = check(out, windows_path(targets[name]))
                self.assertEqual(run.returncode, 0, run.stderr)
                archives[name] = (out, installed_files(names, installed))
        if ARGS.extractor and ARGS.wine_run:
            self.extract_under_wine(archives, targets)

    def test_unflagged_utf8_refusal_says_how_to_recreate(self):
        archive = self.make("zip-utf8", REFUSED["zip, UTF-8 names unflagged that read as GBK too"][0], TREE, ["zip"])
        self.assertIn("re-create the archive with a tool that marks UTF-8 names", prepare(archive, archive + ".p").stderr)

    def test_more_entries_than_the_end_record_counts_keep_the_zip64_end_record(self):
        tree = {MAIN: b"MZ", **{f"d{i // 1000}/f{i}.txt": b"" for i in range(66_000)}}
        archive = os.path.join(self.work, "many.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
            for name, data in tree.items():
                z.writestr(name, data)
        out = archive + ".prepared"
        self.assertEqual(prepare(archive, out).returncode, 0)
        self.assertEqual(check(out).returncode, 0, check(out).stderr)
        with zipfile.ZipFile(out) as z:
            self.assertEqual(len(z.infolist()), len(tree) + 66)  # a directory entry for each of the 66 folders

    def test_zip64_records_go_where_sizes_allow(self):
        archive = os.path.join(self.work, "zip64.zip")
        python_zip(archive, ASCII_TREE, force_zip64=True)
        out = archive + ".prepared"
        self.assertEqual(prepare(archive, out).returncode, 0)
        with open(out, "rb") as f:
            data = f.read()
        self.assertNotIn(b"PK\x06\x06", data)
        with zipfile.ZipFile(out) as z:
            for info in z.infolist():
                self.assertNotIn(TAG_ZIP64, [tag for tag, _ in extra_records(info.extra)], info.filename)

    def test_installer_form_passes_byte_for_byte(self):
        gbk = [Entry.of_data(b"Qunukal.exe", b"MZ"),
               Entry.of_data("数据/".encode("gbk"), method=METHOD_STORED, external=DOS_DIRECTORY),
               Entry.of_data("数据/表.ini".encode("gbk"), b"[a]")]
        archives = {"GBK names with directory entries": write_archive(gbk, b"comment")}
        if ARGS.made:
            with open(ARGS.made, "rb") as f:
                archives["the archive of this build"] = f.read()
        for what, data in archives.items():
            with self.subTest(archive=what):
                archive = os.path.join(self.work, "form.zip")
                with open(archive, "wb") as f:
                    f.write(data)
                self.assertEqual(prepare(archive, archive + ".prepared").returncode, 0)
                with open(archive + ".prepared", "rb") as f:
                    self.assertEqual(f.read(), data)

    def test_bytes_after_the_end_record_go(self):
        data = write_archive([Entry.of_data(b"Qunukal.exe", b"MZ")])
        # The last two are too short to be an end record, though they begin like one.
        for after in (bytes(100), b"PK\x05\x06", b"PK\x05\x06" + bytes(17)):
            with self.subTest(after=after):
                archive = os.path.join(self.work, "after.zip")
                with open(archive, "wb") as f:
                    f.write(data + after)
                run = prepare(archive, archive + ".prepared")
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(archive + ".prepared", "rb") as f:
                    self.assertEqual(f.read(), data)

    def test_crc_of_a_unicode_path_record_must_match(self):
        name = "世界.txt"
        stale = unicode_path_extra(b"other name", name)
        data = write_archive([Entry.of_data(b"Qunukal.exe", b"MZ"),
                              Entry.of_data(name.encode("utf-8"), b"x", central_extra=stale)])
        archive = os.path.join(self.work, "stale.zip")
        with open(archive, "wb") as f:
            f.write(data)
        run = prepare(archive, archive + ".prepared")
        self.assertEqual(run.returncode, 1)
        self.assertIn('rule "name-encoding"', run.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True)
    parser.add_argument("--made")
    parser.add_argument("--wine-run")
    parser.add_argument("--extractor")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
