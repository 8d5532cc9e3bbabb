#!/usr/bin/env python3
"""Tests of the product archive: its exact layout, its place in installer.exe, the rules the
build checks it against, and that the maker gives the same bytes every time.

    test_payload.py --zip tool.zip [--made] [--main-executable Quorvane.exe] --installer installer.exe
                    --machine i686|x86_64 --product-dir DIR --ini-dir DIR

--made says that tool.zip is the archive the maker made (not one given to the build); only
then is its exact layout tested.
"""
import argparse
import dataclasses
import hashlib
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

from zip_records import (DOS_ARCHIVE, DOS_DIRECTORY, FLAG_DESCRIPTOR, FLAG_ENCRYPTED, FLAG_UTF8, LIMIT_32,
                         METHOD_STORED, NEEDED_STORED, TAG_EXTENDED_TIME, TAG_NTFS, TAG_UNICODE_PATH, TAG_ZIP64,
                         DataDescriptor, Entry, LocalHeader, components, end_records, extra_record, extra_records,
                         find_end_record, read_central_records, read_data_descriptor, read_end_record,
                         read_local_header, shown, write_archive, zip64_values)

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = sys.executable
MAKER = os.path.join(HERE, "make_payload.py")
CHECKER = os.path.join(HERE, "check_payload.py")
MACHINES = {"i686": 0x14C, "x86_64": 0x8664}
ARGS = None


def pe_info(data):
    """Machine, characteristics, subsystem and sections {name: (raw offset, raw size)} of a PE."""
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    machine, count = struct.unpack_from("<HH", data, pe + 4)
    optional_size, characteristics = struct.unpack_from("<HH", data, pe + 20)
    subsystem = struct.unpack_from("<H", data, pe + 24 + 68)[0]
    sections = {}
    for i in range(count):
        name, raw_size, raw = struct.unpack_from("<8s8xII", data, pe + 24 + optional_size + 40 * i)
        sections[name.rstrip(b"\0").decode()] = (raw, raw_size)
    return machine, characteristics, subsystem, sections


def walked_extra(field):
    """[(tag, data)] of an extra field; fails on a record that runs past the field."""
    records = extra_records(field)
    if records is None:
        raise AssertionError(f"an extra record runs past its field {field!r}")
    return records


@dataclasses.dataclass
class ParsedEntry:
    central_offset: int
    record: object  # its central record
    local: object  # its local header
    start: int  # where its data starts
    stored: bytes

    def content(self):
        if self.record.method == METHOD_STORED:
            return self.stored
        return zlib.decompress(self.stored, -15)


class Parsed:
    """The archive read record by record, from its end record to each local header."""

    def __init__(self, data):
        self.data = data
        self.end_offset = find_end_record(data)
        if self.end_offset is None:
            raise AssertionError("no end record ends the file")
        self.end = read_end_record(data, self.end_offset)
        records, self.cd_end = read_central_records(data, self.end.directory_offset, self.end.entries)
        if len(records) != self.end.entries:
            raise AssertionError(f"central record {len(records)} is missing")
        self.entries = []
        for at, record in records:
            size, compressed_size, local_offset = zip64_values(record)
            local, start = read_local_header(data, local_offset)
            self.entries.append(ParsedEntry(at, record, local, start, data[start:start + compressed_size]))


class MadeArchive(unittest.TestCase):
    """The archive of this build, byte for byte as it is meant to be."""

    # index: (kind, method, DOS attributes)
    ROLES = [("dll", 8, 0x20), ("exe", 8, 0x20), ("ini", 8, 0x20), ("folder", 0, 0x10),
             ("ini in folder", 8, 0x20), ("dll", 8, 0x21), ("main", 8, 0x20), ("dll", 8, 0x20),
             ("dll", 8, 0x20)]

    @classmethod
    def setUpClass(cls):
        if not ARGS.made:
            raise unittest.SkipTest("the build carries a given archive")
        with open(ARGS.zip, "rb") as f:
            cls.data = f.read()
        cls.zip = Parsed(cls.data)

    def test_sizes_and_end_record(self):
        z, end = self.zip, self.zip.end
        self.assertEqual(len(self.data), 3_283_319)
        self.assertEqual(self.data[:4], b"PK\x03\x04")
        self.assertFalse(end.needs_zip64)
        self.assertEqual((end.disk, end.directory_disk, end.entries_on_disk, end.entries), (0, 0, 9, 9))
        self.assertEqual((end.directory_offset, end.directory_size), (3_282_144, 818))
        self.assertEqual(z.cd_end, end.directory_offset + end.directory_size,
                         "central records do not fill the directory")
        self.assertEqual(z.cd_end, z.end_offset, "bytes between the central directory and its end record")
        self.assertEqual(len(end.comment), 335)
        self.assertEqual(z.end_offset + 22 + len(end.comment), len(self.data))

    def test_entries_follow_each_other_from_offset_zero(self):
        expected = 0
        for i, e in enumerate(self.zip.entries):
            self.assertEqual(e.record.local_offset, expected, f"entry {i}")
            expected = e.start + e.record.compressed_size
        self.assertEqual(expected, self.zip.end.directory_offset, "gap before the central directory")

    def test_local_headers_match_central_records(self):
        for i, e in enumerate(self.zip.entries):
            r = e.record
            self.assertEqual(dataclasses.replace(e.local, extra=b""),
                             LocalHeader(r.needed, r.flags, r.method, r.time, r.date, r.crc, r.compressed_size,
                                         r.size, r.name), f"entry {i}")

    def test_roles_methods_and_attributes(self):
        records = [e.record for e in self.zip.entries]
        folder = records[3].name
        for i, (kind, method, attributes) in enumerate(self.ROLES):
            r, name = records[i], records[i].name
            with self.subTest(entry=i, kind=kind):
                self.assertEqual(r.method, method)
                self.assertEqual(r.external, attributes)
                if kind == "folder":
                    self.assertTrue(name.endswith(b"/") and name.count(b"/") == 1, name)
                    self.assertEqual((r.compressed_size, r.size), (0, 0))
                elif kind == "ini in folder":
                    self.assertTrue(name.startswith(folder) and b"/" not in name[len(folder):], name)
                    self.assertTrue(name.endswith(b".ini"), name)
                else:
                    self.assertNotIn(b"/", name)
                    suffix = {"dll": b".dll", "exe": b".exe", "ini": b".ini", "main": b".exe"}[kind]
                    self.assertTrue(name.endswith(suffix), name)
        self.assertEqual(records[6].name, b"Quorvane.exe")
        self.assertNotEqual(records[1].name, b"Quorvane.exe")

    def test_flags_and_made_by(self):
        records = [e.record for e in self.zip.entries]
        for i, r in enumerate(records):
            with self.subTest(entry=i):
                self.assertIn(r.flags, (0, 2))
                self.assertIn(r.made_by & 0xFF, (20, 31), "made by 2.0 or 3.1")
                self.assertEqual(r.made_by >> 8, 0, "made on a DOS or Windows host")
                self.assertEqual(r.external >> 16, 0)
                self.assertEqual(r.comment, b"")
        flagged = [i for i, r in enumerate(records) if r.flags == 2]
        self.assertEqual(len(flagged), 1)
        self.assertEqual(records[flagged[0]].method, 8)

    def test_extra_records(self):
        with_ntfs = []
        for i, e in enumerate(self.zip.entries):
            central = walked_extra(e.record.extra)
            local = walked_extra(e.local.extra)
            tags = [t for t, _ in central]
            with self.subTest(entry=i):
                self.assertNotIn(TAG_EXTENDED_TIME, tags + [t for t, _ in local])
                self.assertNotIn(TAG_NTFS, [t for t, _ in local])
                for tag, body in central:
                    if tag == TAG_NTFS:
                        self.assertEqual(len(body), 32)
                        self.assertEqual(struct.unpack_from("<IHH", body), (0, 1, 24))
                if i == 6:
                    expected = [(TAG_UNICODE_PATH,
                                 struct.pack("<BI", 1, zlib.crc32(b"Quorvane.exe")) + b"Quorvane.exe")]
                    self.assertEqual([r for r in central if r[0] == TAG_UNICODE_PATH], expected)
                    self.assertEqual(local, expected)
                else:
                    self.assertNotIn(TAG_UNICODE_PATH, tags)
                    self.assertEqual(local, [])
            if TAG_NTFS in tags:
                with_ntfs.append(i)
        self.assertEqual(len(with_ntfs), 7, with_ntfs)

    def test_names_are_gbk_without_the_utf8_flag(self):
        for i, e in enumerate(self.zip.entries):
            with self.subTest(entry=i):
                e.record.name.decode("gbk")
                self.assertFalse(e.record.flags & FLAG_UTF8)
                self.assertFalse(e.record.flags & FLAG_DESCRIPTOR)

    def test_programs_and_libraries_are_pe_files_for_this_build(self):
        machine = MACHINES[ARGS.machine]
        for i, (kind, _, _) in enumerate(self.ROLES):
            if kind not in ("dll", "exe", "main"):
                continue
            with self.subTest(entry=i, kind=kind):
                m, characteristics, subsystem, _ = pe_info(self.zip.entries[i].content())
                self.assertEqual(m, machine)
                self.assertEqual(bool(characteristics & 0x2000), kind == "dll", "DLL flag")
                if kind != "dll":
                    self.assertEqual(subsystem, 2, "not a Windows GUI program")

    def test_extracts_cleanly(self):
        with zipfile.ZipFile(ARGS.zip, metadata_encoding="gbk") as z:
            self.assertIsNone(z.testzip())
            with tempfile.TemporaryDirectory() as out:
                z.extractall(out)
                top = sorted(os.listdir(out))
                folders = [n for n in top if os.path.isdir(os.path.join(out, n))]
                self.assertEqual(len(top), 8, top)
                self.assertEqual(folders, ["themes"])
                self.assertIn("Quorvane.exe", top)
                self.assertEqual(os.listdir(os.path.join(out, "themes")), ["默认.ini"])

    @unittest.skipUnless(shutil.which("unzip"), "unzip is not installed")
    def test_unzip_tests_it_without_errors(self):
        run = subprocess.run(["unzip", "-tq", ARGS.zip], capture_output=True, text=True, errors="replace")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)


class EmbeddedPayload(unittest.TestCase):
    def test_installer_holds_the_archive_as_a_byte_set_in_read_only_data(self):
        with open(ARGS.zip, "rb") as f:
            archive = f.read()
        with open(ARGS.installer, "rb") as f:
            exe = f.read()
        machine, _, _, sections = pe_info(exe)
        self.assertEqual(machine, MACHINES[ARGS.machine])
        self.assertIn(".rdata", sections)
        raw, size = sections[".rdata"]
        rdata = exe[raw:raw + size]
        block = struct.pack("<II", 1, len(archive)) + archive
        self.assertEqual(rdata.count(block), 1, "the byte set is not in .rdata exactly once")
        digest = struct.pack("<II", 1, 32) + hashlib.sha256(archive).digest()
        self.assertEqual(rdata.count(digest), 1, "the archive's digest is not in .rdata exactly once")


def text(name):
    return name if isinstance(name, bytes) else name.encode("gbk")


def file(name, data=b"[Main]\r\nValue=1\r\n", **fields):
    return Entry.of_data(text(name), data, **fields)


def folder(name, **fields):
    return Entry(text(name), method=METHOD_STORED, needed=NEEDED_STORED, external=DOS_DIRECTORY, **fields)


# A GBK character whose second byte is "\": it must not be taken for a separator.
BACKSLASH_TRAIL = b"\x81\x5c"


def good():
    return [file("Quorvane.exe", b"MZ" + bytes(200)), folder("data/"),
            file(b"data/" + BACKSLASH_TRAIL + b".ini"), file("data/默认.ini"), folder("data/sub/"),
            file("data/sub/a.ini", method=METHOD_STORED), file("readme.ini")]


def plus(member):
    return lambda: good() + [member]


def changed(index, **fields):
    def build():
        members = good()
        for key, value in fields.items():
            setattr(members[index], key, value)
        return members
    return build


def patched(offset, value):
    """The good archive with bytes replaced at offset(archive)."""
    def build():
        data = bytearray(write_archive(good()))
        at = offset(bytes(data))
        data[at:at + len(value)] = value
        return bytes(data)
    return build


def record_changed(name, change, local=False):
    """The good archive with the central record of the entry called name, or its local header,
    replaced in place by change(record, {name: the entry as parsed}), which keeps its length."""
    def build():
        data = bytearray(write_archive(good()))
        entries = {e.record.name: e for e in Parsed(bytes(data)).entries}
        e = entries[text(name)]
        at, record = (e.record.local_offset, e.local) if local else (e.central_offset, e.record)
        packed = change(record, entries).pack()
        data[at:at + len(packed)] = packed
        return bytes(data)
    return build


def central_grown(name, by):
    """The good archive with the central compressed size of the entry called name grown."""
    return record_changed(name, lambda r, _: dataclasses.replace(r, compressed_size=r.compressed_size + by))


def central_pointed(name, at_name):
    """The good archive with the central record of name pointing at the local header of at_name."""
    return record_changed(name, lambda r, entries: dataclasses.replace(
        r, local_offset=entries[text(at_name)].record.local_offset))


def without(*indices):
    return lambda: [m for i, m in enumerate(good()) if i not in indices]


def reordered(*order):
    return lambda: [good()[i] for i in order]


# (rule, the entry the message must name (None: the archive), the archive or its members)
BAD = [
    ("local-header-first", None, lambda: b"\0" * 16 + write_archive(good())),
    ("local-header-first", "Quorvane.exe", patched(lambda data: 26, b"\x00\x80")),
    ("local-header", "readme.ini", record_changed("readme.ini", lambda r, _: dataclasses.replace(r, method=0),
                                                  local=True)),
    ("directory-order", b"data/" + BACKSLASH_TRAIL + b".ini", reordered(0, 2, 1, 3, 4, 5, 6)),
    ("directory-order", "data/sub/a.ini", without(4)),
    ("directory-attribute", "data/sub/", changed(4, external=0x20)),
    ("method", "readme.ini", changed(6, method=12, stored=b"[Main]\r\nValue=1\r\n")),
    ("encryption", "readme.ini", changed(6, flags=FLAG_ENCRYPTED)),
    ("utf8-flag", "readme.ini", changed(6, flags=FLAG_UTF8)),
    ("name-encoding", b"data/\xff.ini", plus(file(b"data/\xff.ini"))),
    ("name-encoding", "data/世界.ini".encode("utf-8"), plus(file("data/世界.ini".encode("utf-8")))),
    ("name-encoding", b"caf\x82.ini", plus(file(b"caf\x82.ini"))),  # code page 437, as old Windows tools write
    ("same-name", "README.INI", plus(file("README.INI"))),
    ("same-name", "DATA\\默认.ini", plus(file("DATA\\默认.ini"))),
    ("file-and-folder", "data/sub", plus(file("data/sub"))),
    ("file-and-folder", "readme.ini/a.ini", plus(file("readme.ini/a.ini"))),
    ("entry-data", "data/sub/a.ini", changed(5, crc=0x12345678)),
    ("entry-data", "readme.ini", changed(6, stored=b"\x05\x07\xff\xff\xff")),
    ("main-executable", None, changed(0, name=b"Program.exe")),
    ("main-executable", "data/Quorvane.exe", changed(0, name=b"data/Quorvane.exe")),
    ("main-executable", "quorvane.exe", changed(0, name=b"quorvane.exe")),
    ("main-executable", "Quorvane.exe/", lambda: [folder("Quorvane.exe/")] + good()[1:]),
    ("at-least-one-entry", None, lambda: write_archive([])),
    ("central-directory", None, lambda: write_archive(good())[:-10]),
    # Shorter than an end record, yet holding its signature.
    ("central-directory", None, lambda: b"PK\x05\x06" + bytes(10)),
    ("overlap", "readme.ini", central_grown("data/sub/a.ini", 10)),
    ("overlap", "readme.ini", central_grown("readme.ini", 10)),
    ("overlap", "readme.ini", central_pointed("readme.ini", "data/sub/a.ini")),
] + [("unsafe-name", name, plus(file(name))) for name in (
    "", "data/../evil.ini", "../evil.ini", "./a.ini", "data/./a.ini", "data//a.ini", "/root.ini", "\\root.ini",
    b"data\\..\\evil.ini", "C:evil.ini", "data/a:b.ini", "data/bad\x01.ini", "data/tab\t.ini",
    "CON", "con.txt", "data/PRN.ini", "AUX.tar.gz", "NUL", "COM0", "com9.log", "LPT1", "data/lpt9.ini",
    "data/dot.", "data/space ", "data/ends./a.ini", "a?b.ini", "a*b.ini", "x" * 260)]


class CheckerRules(unittest.TestCase):
    """Each rule refuses an archive that breaks it and names the entry that does."""

    def run_checker(self, archive, *options):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "tool.zip")
            with open(path, "wb") as f:
                f.write(archive)
            stamp = os.path.join(work, "checked")
            run = subprocess.run([PYTHON, CHECKER, "--stamp", stamp, *options, path],
                                 capture_output=True, text=True, errors="replace")
            return run.returncode, run.stdout + run.stderr, os.path.exists(stamp)

    def test_bad_archives(self):
        for rule, entry, build in BAD:
            made = build()
            archive = made if isinstance(made, bytes) else write_archive(made)
            with self.subTest(rule=rule, entry=entry):
                code, output, stamped = self.run_checker(archive)
                self.assertEqual(code, 1, output)
                self.assertFalse(stamped)
                if entry is None:
                    expected = f'rule "{rule}" broken by the archive'
                else:
                    names = [m.name for m in made] if not isinstance(made, bytes) else \
                        [m.name for m in good()]
                    index = names.index(text(entry))
                    expected = f'rule "{rule}" broken by entry {index} "{shown(text(entry))}"'
                self.assertIn(expected, output)

    def test_good_archive(self):
        code, output, stamped = self.run_checker(write_archive(good()))
        self.assertEqual((code, output), (0, ""))
        self.assertTrue(stamped)

    def test_main_executable_is_the_one_asked_for(self):
        code, output, _ = self.run_checker(write_archive(good()), "--main-executable", "Other.exe")
        self.assertEqual(code, 1)
        self.assertIn('rule "main-executable" broken by the archive', output)

    def test_archive_of_this_build_passes(self):
        with open(ARGS.zip, "rb") as f:
            code, output, _ = self.run_checker(f.read(), "--main-executable", ARGS.main_executable)
        self.assertEqual((code, output), (0, ""))

    def test_paths_must_fit_under_the_install_directory(self):
        install_dir = "D:\\Tovrask软件\\Quorvane"
        top = len(install_dir) + 1

        def of_length(length, stem=""):
            return stem + "x" * (length - len(stem))

        # (what, the entry added to the good archive, what the refusal says; None: it passes)
        cases = [
            ("a file's path of 259 characters", file(of_length(259 - top)), None),
            ("a file's path of 260 characters", file(of_length(260 - top)),
             "its path is 260 characters long; Windows takes paths of at most 259"),
            ("a folder's path of 247 characters with its final separator", folder(of_length(247 - top - 1) + "/"),
             None),
            ("a folder's path of 248 characters with its final separator", folder(of_length(248 - top - 1) + "/"),
             "its folder is 248 characters long"),
            ("a Chinese character counts once, not as its two bytes", file(of_length(259 - top, "数" * 22)), None),
        ]
        for what, member, refusal in cases:
            with self.subTest(what):
                code, output, _ = self.run_checker(write_archive(good() + [member]), "--install-dir", install_dir)
                if refusal is None:
                    self.assertEqual((code, output), (0, ""))
                else:
                    self.assertEqual(code, 1)
                    self.assertIn(f'rule "path-length" broken by entry 7 "{shown(member.name)}": under the proposed '
                                  f'install directory "{install_dir}" {refusal}', output)

    def test_an_entry_without_its_local_header_is_the_only_one_named(self):
        # Its record points 7 bytes into the first header, where no header of its own starts.
        archive = record_changed("readme.ini", lambda r, _: dataclasses.replace(r, local_offset=7))()
        code, output, _ = self.run_checker(archive)
        self.assertEqual(code, 1)
        self.assertEqual([line.split("tool.zip: ", 1)[1] for line in output.splitlines()],
                         ['rule "local-header" broken by entry 6 "readme.ini": no local header at offset 7'])


class Names(unittest.TestCase):
    """Names as GBK bytes: how messages show them and where their parts begin."""

    def test_shown(self):
        for name, expected in ((b"data/" + BACKSLASH_TRAIL + b".ini", "data/乗.ini"),
                               ("默认.ini".encode("gbk"), "默认.ini"),
                               (b"data/tab\t.ini", "data/tab\\x09.ini"),
                               (b"data/\xff.ini", "data/\\xff.ini")):
            with self.subTest(name=name):
                self.assertEqual(shown(name), expected)

    def test_components(self):
        for name, expected in ((b"data/" + BACKSLASH_TRAIL + b".ini", [b"data", BACKSLASH_TRAIL + b".ini"]),
                               (b"a\\b/c/", [b"a", b"b", b"c"]),
                               (b"data//x", [b"data", b"", b"x"]),
                               (b"/", [b""])):
            with self.subTest(name=name):
                self.assertEqual(components(name), expected)


ZIPFILE_CONTENT = {"a.txt": b"alpha " * 100, "dir/": b"", "dir/b.bin": bytes(range(256)),
                   "名字.txt": "名字".encode("utf-8")}


class Pipe(io.BytesIO):
    """A stream that cannot seek, as a pipe: zipfile then writes data descriptors."""

    def seek(self, *args):
        raise OSError("a pipe cannot seek")


def zipfile_wrote(to_a_pipe=False, zip64=False):
    """An archive of ZIPFILE_CONTENT as Python's zipfile writes it, to a pipe (with data
    descriptors) or to a file, with ZIP64 records in the local headers or without."""
    out = Pipe() if to_a_pipe else io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.comment = b"archive comment"
        for name, data in ZIPFILE_CONTENT.items():
            with z.open(zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10)), "w", force_zip64=zip64) as f:
                f.write(data)
    return out.getvalue()


def zip64_extras(data):
    """The archive with every central record's sizes and offset moved into a ZIP64 extra record."""
    parsed = Parsed(data)
    body = data[:parsed.end.directory_offset]
    directory = b"".join(dataclasses.replace(
        e.record, size=LIMIT_32, compressed_size=LIMIT_32, local_offset=LIMIT_32,
        extra=extra_record(TAG_ZIP64, struct.pack("<QQQ", e.record.size, e.record.compressed_size,
                                                  e.record.local_offset)) + e.record.extra).pack()
        for e in parsed.entries)
    return body + directory + end_records(len(parsed.entries), len(directory), len(body), parsed.end.comment)


class RecordsAgainstZipfile(unittest.TestCase):
    """The records read as Python's zipfile reads them, and written as it reads them back."""

    def assert_same_entries(self, data):
        parsed = Parsed(data)
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            self.assertEqual(parsed.end.comment, z.comment)
            infos = z.infolist()
            self.assertEqual(len(parsed.entries), len(infos))
            for e, info in zip(parsed.entries, infos):
                r = e.record
                size, compressed_size, local_offset = zip64_values(r)
                self.assertEqual(r.name.decode("utf-8" if r.utf8 else "cp437"), info.orig_filename)
                self.assertEqual((r.flags, r.crc, size, compressed_size, local_offset, r.external, r.comment),
                                 (info.flag_bits, info.CRC, info.file_size, info.compress_size, info.header_offset,
                                  info.external_attr, info.comment), info.orig_filename)
                self.assertEqual(e.content(), z.read(info))
                if r.flags & FLAG_DESCRIPTOR:
                    zip64 = any(tag == TAG_ZIP64 for tag, _ in walked_extra(e.local.extra))
                    self.assertEqual(read_data_descriptor(data, e.start + compressed_size, zip64),
                                     DataDescriptor(r.crc, compressed_size, size))
        return parsed

    def test_reading_what_zipfile_wrote(self):
        for to_a_pipe in (False, True):
            for zip64 in (False, True):
                with self.subTest(to_a_pipe=to_a_pipe, zip64=zip64):
                    parsed = self.assert_same_entries(zipfile_wrote(to_a_pipe, zip64))
                    self.assertEqual(any(e.record.flags & FLAG_DESCRIPTOR for e in parsed.entries), to_a_pipe)

    def test_reading_sizes_and_offsets_from_zip64_extra_records(self):
        self.assert_same_entries(zip64_extras(zipfile_wrote()))

    def test_zipfile_reads_what_is_written(self):
        entries = [
            file("a.txt", b"alpha " * 100, time=0x5A00, date=0x58A6, comment=b"first"),
            file("stored.bin", bytes(range(256)), method=METHOD_STORED, external=DOS_ARCHIVE | 1),
            folder("dir/"),
            file("名字.txt".encode("utf-8"), "名字".encode(), flags=FLAG_UTF8,
                 central_extra=extra_record(0xCAFE, b"central"), local_extra=extra_record(0xCAFE, b"local")),
        ]
        data = write_archive(entries, b"archive comment")
        self.assert_same_entries(data)
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            self.assertIsNone(z.testzip())
            for e, info in zip(entries, z.infolist()):
                self.assertEqual((info.date_time, info.extra), (dos_date_time(e.date, e.time), e.central_extra))


def dos_date_time(date, time):
    return (1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2)


class Maker(unittest.TestCase):
    def make(self, out, product_dir=None):
        return subprocess.run([PYTHON, MAKER, "--product-dir", product_dir or ARGS.product_dir,
                               "--ini-dir", ARGS.ini_dir, "--out", out],
                              capture_output=True, text=True)

    def test_same_inputs_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as work:
            outputs = []
            for run in ("first", "second"):
                path = os.path.join(work, f"{run}.zip")
                result = self.make(path)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(path, "rb") as f:
                    outputs.append(f.read())
            self.assertEqual(outputs[0], outputs[1])
            if ARGS.made:
                with open(ARGS.zip, "rb") as f:
                    self.assertEqual(outputs[0], f.read(), "the build's archive differs")

    def test_fails_loudly_when_the_product_is_too_large(self):
        with tempfile.TemporaryDirectory() as work:
            product = os.path.join(work, "product")
            shutil.copytree(ARGS.product_dir, product)
            with open(os.path.join(product, "QuorvaneUpdate.exe"), "wb") as f:
                f.write(os.urandom(3_300_000))
            out = os.path.join(work, "tool.zip")
            result = self.make(out, product)
            self.assertEqual(result.returncode, 1)
            self.assertIn("too large", result.stderr)
            self.assertFalse(os.path.exists(out))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--made", action="store_true")
    parser.add_argument("--main-executable", default="Quorvane.exe")
    parser.add_argument("--installer", required=True)
    parser.add_argument("--machine", required=True, choices=sorted(MACHINES))
    parser.add_argument("--product-dir", required=True)
    parser.add_argument("--ini-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
