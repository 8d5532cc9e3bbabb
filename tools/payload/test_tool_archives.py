#!/usr/bin/env python3
"""Archives made at test time by ordinary tools (Info-ZIP zip, 7z, bsdtar, jar, Python's
zipfile), in the shapes publishers hand over, through the payload step and the build's check,
and then through the installer's extraction under wine: every file must come out under the name
and with the bytes the tool was given. Archives the installer cannot carry must be refused with
the rule and the entry named.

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

from zip_records import (DOS_DIRECTORY, METHOD_STORED, TAG_ZIP64, Entry, extra_records, unicode_path_extra,
                         write_archive)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from installer_driver import files_under  # noqa: E402

PYTHON = sys.executable
PREPARE = os.path.join(HERE, "prepare_payload.py")
CHECK = os.path.join(HERE, "check_payload.py")
MAIN = "Qunukal.exe"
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


def put_tree(folder, tree):
    shutil.rmtree(folder, ignore_errors=True)
    for name, data in tree.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return folder


def run_tool(command, cwd, out=None):
    """Runs a tool in cwd; with out, its standard output is the archive (a pipe, not a file)."""
    stdout = open(out, "wb") if out else subprocess.DEVNULL
    try:
        subprocess.run(command, cwd=cwd, stdout=stdout, stderr=subprocess.PIPE, check=True, timeout=120)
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
    "zip, UTF-8 names unflagged": (lambda out, src: run_tool(["zip", "-qr", out, MAIN, "世界"], src), ["zip"],
                                   "name-encoding", "世界"),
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


def prepare(archive, prepared):
    return subprocess.run([PYTHON, PREPARE, archive, prepared], capture_output=True, text=True)


def check(archive):
    return subprocess.run([PYTHON, CHECK, "--main-executable", MAIN, archive], capture_output=True, text=True)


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

    def extract_under_wine(self, archives):
        targets = {name: os.path.join(self.work, "extracted", name) for name in archives}
        shutil.rmtree(os.path.join(self.work, "extracted"), ignore_errors=True)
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

    def test_unflagged_utf8_refusal_says_how_to_recreate(self):
        archive = self.make("zip-utf8", REFUSED["zip, UTF-8 names unflagged"][0], TREE, ["zip"])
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
