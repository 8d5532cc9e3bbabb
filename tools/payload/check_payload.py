#!/usr/bin/env python3
"""Checks that a ZIP file can be the installer's payload.

The installer's extraction reads the archive in a particular way: it tests the file's first
bytes for a local header, creates no folder for a file, knows only stored and deflated data,
joins entry names to the install folder as they are stored (GBK bytes) and starts the main
executable from the top of the install folder. An archive that breaks one of those
assumptions installs badly or not at all, so the build refuses it here.

    check_payload.py [--main-executable Quorvane.exe] [--install-dir 'D:\\Folder\\Product']
                     [--stamp FILE] ARCHIVE.zip

Prints one line per broken rule, naming the rule and the entry, and exits with 1; on success
touches FILE, when given, and exits with 0. With --install-dir, the directory the installer
proposes, every path under it must be short enough for Windows. Other tools call
check(data, main_executable, install_dir), which gives the broken rules as a list, and
name_rules(names, install_dir) for the rules on names alone.
"""
import argparse
import dataclasses
import os
import re
import sys
import zlib

from zip_records import (FLAG_DESCRIPTOR, METHOD_DEFLATE, METHOD_STORED, NAME_ENCODING, Zip64EndRecord, Zip64Locator,
                         characters, components, find_end_record, looks_like_unflagged_utf8, read_central_records,
                         read_end_record, read_local_header, read_zip64_end_record, read_zip64_locator, reads_as,
                         shown)

MAX_NAME = 259  # the extraction keeps at most 259 bytes of a name
RESERVED_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"} | {
    f"{d}{i}" for d in ("COM", "LPT") for i in range(10)}
FORBIDDEN = set('<>"|?*')
MAX_PATH = 260  # characters of a path the system takes, with its terminating zero
MAX_FOLDER = MAX_PATH - 12  # CreateDirectory keeps room for an 8.3 name in the folder it makes


@dataclasses.dataclass
class Problem:
    rule: str
    index: int | None  # None: the archive as a whole
    name: bytes
    detail: str

    def __str__(self):
        if self.index is None:
            return f'rule "{self.rule}" broken by the archive: {self.detail}'
        return f'rule "{self.rule}" broken by entry {self.index} "{shown(self.name)}": {self.detail}'


def windows_key(name):
    """The name as Windows compares names: each letter as its capital, as the file system's
    case table has it (Latin, full-width, Greek, Cyrillic), "\\" as "/", no final "/"."""
    text = name.decode(NAME_ENCODING, "replace").replace("\\", "/").rstrip("/")
    return "".join(c.upper() if len(c.upper()) == 1 else c for c in text)


def name_problems(name):
    """Reasons why name is unsafe to join to the install folder."""
    if not name:
        return ["the name is empty"]
    out = []
    if len(name) > MAX_NAME:
        out.append(f"the name is {len(name)} bytes long; 260 or more do not fit")
    if name[:1] in (b"/", b"\\"):
        out.append("the name starts with a separator")
    if re.match(rb"[A-Za-z]:", name):
        out.append("the name starts with a drive")
    chars = characters(name)
    if b":" in chars:
        out.append('the name contains ":"')
    for c in chars:
        if len(c) == 1 and (c[0] < 0x20 or c[0] == 0x7F):
            out.append(f"the name contains the control character 0x{c[0]:02x}")
        elif c.decode("latin-1") in FORBIDDEN:
            out.append(f'the name contains "{c.decode()}", which Windows does not allow')
    for part in components(name):
        if part in (b"", b".", b".."):
            out.append(f'the name has a part "{part.decode()}"' if part else "the name has an empty part")
        elif part.endswith((b".", b" ")):
            out.append(f'the part "{shown(part)}" ends in a dot or a space, which Windows drops from names')
        else:
            base = part.split(b".")[0].rstrip(b" ").upper()
            if base.decode("latin-1") in RESERVED_NAMES:
                out.append(f'the part "{shown(part)}" is a reserved device name')
    return out


@dataclasses.dataclass
class Named:
    """An entry's name as the installer writes it (GBK bytes) and whether it makes a folder."""
    index: int
    name: bytes
    folder: bool


def clashes(named):
    """Entries that Windows would take for one file: two files, or a file and a folder, whose
    names differ only where Windows does not look. A folder may be named again."""
    problems = []
    seen = {}  # windows_key: (the first entry that made the name, whether the name is a folder)
    for n in named:
        parts = components(n.name)
        for depth in range(1, len(parts)):
            folder = b"/".join(parts[:depth])
            first, is_folder = seen.setdefault(windows_key(folder), (n, True))
            if not is_folder:
                problems.append(Problem("file-and-folder", n.index, n.name,
                                        f'its folder "{shown(folder)}/" has the name of the file of entry '
                                        f'{first.index} "{shown(first.name)}"; Windows holds a file or a folder '
                                        "under one name, not both"))
                break
        first, is_folder = seen.setdefault(windows_key(n.name), (n, n.folder))
        if first is n or (is_folder and n.folder):
            continue
        if is_folder != n.folder:
            made = "makes a folder" if is_folder else "is a file"
            problems.append(Problem("file-and-folder", n.index, n.name,
                                    f'entry {first.index} "{shown(first.name)}" {made} of that name; Windows holds '
                                    "a file or a folder under one name, not both"))
        else:
            why = "the same name" if first.name == n.name else \
                "a name Windows takes for it, as it tells no capitals from small letters"
            problems.append(Problem("same-name", n.index, n.name,
                                    f'entry {first.index} "{shown(first.name)}" has {why}: one file would '
                                    "replace the other"))
    return problems


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def path_problems(named, install_dir):
    """Entries whose path under install_dir, as the installer writes it, is longer than Windows
    takes: a file's path, and a folder's with its final "\\", counted in UTF-16 characters."""
    problems, reported = [], set()
    top = install_dir.rstrip("\\") + "\\"
    for n in named:
        path = top + n.name.decode(NAME_ENCODING).replace("/", "\\")
        if n.folder:
            folder = path if path.endswith("\\") else path + "\\"
        else:
            folder = path[:path.rfind("\\") + 1]
            if utf16_length(path) > MAX_PATH - 1:
                problems.append(Problem("path-length", n.index, n.name,
                                        f'under the proposed install directory "{install_dir}" its path is '
                                        f"{utf16_length(path)} characters long; Windows takes paths of at most "
                                        f"{MAX_PATH - 1} (MAX_PATH, {MAX_PATH} with the terminating zero)"))
        if utf16_length(folder) > MAX_FOLDER - 1 and folder not in reported:
            reported.add(folder)
            problems.append(Problem("path-length", n.index, n.name,
                                    f'under the proposed install directory "{install_dir}" its folder is '
                                    f'{utf16_length(folder)} characters long with its final "\\"; Windows makes '
                                    f"folders of at most {MAX_FOLDER - 1} ({MAX_FOLDER} with the terminating zero, "
                                    "MAX_PATH less room for an 8.3 name)"))
    return problems


def name_rules(named, install_dir=None):
    """The broken rules of names the installer would write, each Named: every name must be one
    Windows can hold, in GBK, under a path short enough below install_dir (when given), and
    Windows must hold one file or folder per name."""
    problems, sound = [], []
    for n in named:
        found = [Problem("unsafe-name", n.index, n.name, detail) for detail in name_problems(n.name)]
        if not reads_as(n.name, NAME_ENCODING):
            found.append(Problem("name-encoding", n.index, n.name, "the name is not valid GBK, the code page the "
                                 "installer writes names in; it was written in another code page"))
        problems += found
        if not found:
            sound.append(n)
    problems += clashes(sound)
    if install_dir:
        problems += path_problems(sound, install_dir)
    return problems


class Archive:
    def __init__(self, data):
        self.data = data
        self.problems = []
        self.entries = []  # the central records, in their order

    def fail(self, rule, index, detail):
        name = b"" if index is None else self.entries[index].name
        self.problems.append(Problem(rule, index, name, detail))

    def read_central_directory(self):
        d = self.data
        end = find_end_record(d)
        if end is None:
            self.fail("central-directory", None, "no end-of-central-directory record")
            return False
        directory = read_end_record(d, end)
        if directory.needs_zip64:
            end, directory = self.zip64_end(end)
            if directory is None:
                return False
        count, size, offset = directory.entries, directory.directory_size, directory.directory_offset
        if directory.disk or directory.directory_disk or directory.entries_on_disk != count:
            self.fail("central-directory", None, "the archive spans more than one disk")
            return False
        if offset + size > end:
            self.fail("central-directory", None,
                      f"the central directory ({size} bytes at {offset}) runs past its end record")
            return False
        records, walked = read_central_records(d, offset, count, limit=offset + size)
        self.entries = [record for _, record in records]
        if len(records) < count:
            self.fail("central-directory", None, f"central record {len(records)} of {count} is missing or damaged")
            return False
        if walked != offset + size:
            self.fail("central-directory", None,
                      f"the central directory holds {walked - offset} bytes of records, not {size}")
        self.directory_start = offset
        return True

    def span(self, e):
        """The bytes of the entry's local header and data: (start, end), or None without a header."""
        found = read_local_header(self.data, e.local_offset)
        if found is None:
            return None
        return e.local_offset, found[1] + e.compressed_size

    def check_overlap(self):
        spans = sorted(((span, i) for i, e in enumerate(self.entries) if (span := self.span(e)) is not None),
                       key=lambda t: t[0][0])
        for (first, a), (second, b) in zip(spans, spans[1:]):
            if first[1] > second[0]:
                self.fail("overlap", b, f'its local header or data shares bytes with entry {a} '
                          f'"{shown(self.entries[a].name)}"')
        if spans and spans[-1][0][1] > self.directory_start:
            self.fail("overlap", spans[-1][1], "its data reaches into the central directory")

    def zip64_end(self, end):
        """Where the ZIP64 end record stands, and the record with its disks, counts, size and
        offset (None after a problem); the extraction reads it when the end record cannot hold
        the number of entries. It stands right before its locator, right before the end record."""
        locator_at = end - Zip64Locator.FORMAT.size
        record_at = locator_at - Zip64EndRecord.FORMAT.size
        locator = read_zip64_locator(self.data, locator_at)
        record = read_zip64_end_record(self.data, record_at)
        if locator is None or record is None or locator.record_offset != record_at:
            self.fail("central-directory", None, "the end record points to a ZIP64 end record that is not there")
            return end, None
        return record_at, record

    def local_data(self, i, e):
        """The entry's stored data, or None when its local header does not match its record."""
        d = self.data
        found = read_local_header(d, e.local_offset)
        if found is None:
            self.fail("local-header", i, f"no local header at offset {e.local_offset}")
            return None
        local, start = found
        mismatches = []
        if local.method != e.method:
            mismatches.append(f"method {local.method} against {e.method}")
        if not local.flags & FLAG_DESCRIPTOR and \
                (local.crc, local.compressed_size, local.size) != (e.crc, e.compressed_size, e.size):
            mismatches.append("CRC-32 or sizes differ")
        if local.name != e.name:
            mismatches.append("the name differs")
        if start + e.compressed_size > len(d):
            mismatches.append("the data runs past the end of the file")
        if mismatches:
            self.fail("local-header", i, "the local header does not match the central record: "
                      + ", ".join(mismatches))
            return None
        return d[start:start + e.compressed_size]

    def check_data(self, i, e, stored):
        if e.method == METHOD_STORED:
            data = stored
        else:
            inflater = zlib.decompressobj(-15)
            try:
                data = inflater.decompress(stored) + inflater.flush()
            except zlib.error as error:
                self.fail("entry-data", i, f"the data does not inflate ({error})")
                return
            if not inflater.eof:
                self.fail("entry-data", i, "the deflated data ends early")
                return
        if len(data) != e.size or zlib.crc32(data) != e.crc:
            self.fail("entry-data", i, "the data does not give the recorded size and CRC-32")

    def check(self, main_executable, install_dir=None):
        d = self.data
        if d[:4] != b"PK\x03\x04":
            self.fail("local-header-first", None, "the file does not begin with a local header")
        if not self.read_central_directory():
            return self.problems
        if not self.entries:
            self.fail("at-least-one-entry", None, "the archive has no entries")
            return self.problems
        first = self.entries[0]
        if first.local_offset != 0:
            self.fail("local-header-first", 0,
                      f"the first entry's local header is at offset {first.local_offset}, not 0")
        elif len(d) < 32 or int.from_bytes(d[24:28], "little", signed=True) < 1:
            # The extraction's signature test reads bytes 24 to 27 as one signed number.
            self.fail("local-header-first", 0, "the first entry's name must be 1 to 32,767 bytes long")

        self.problems += name_rules([Named(i, e.name, e.dos_directory) for i, e in enumerate(self.entries)],
                                    install_dir)
        unsafe = {p.index for p in self.problems if p.rule == "unsafe-name"}
        folders = set()  # directory entries seen so far
        for i, e in enumerate(self.entries):
            if e.utf8:
                self.fail("utf8-flag", i, "the name is flagged as UTF-8; names must be GBK bytes")
            elif looks_like_unflagged_utf8(e.name):
                self.fail("name-encoding", i, "the name is UTF-8 without the UTF-8 flag; it would install garbled")
            readable = e.method in (METHOD_STORED, METHOD_DEFLATE)
            if not readable:
                self.fail("method", i, f"compression method {e.method}; only 0 (stored) and 8 (deflate) are read")
            if e.encrypted:
                self.fail("encryption", i, "the entry is encrypted")
            if e.name.endswith(b"/") and not e.dos_directory:
                self.fail("directory-attribute", i,
                          "the name ends in \"/\" but the DOS directory attribute 0x10 is not set")
            parts = [] if i in unsafe else components(e.name)
            for depth in range(1, len(parts)):
                folder = windows_key(b"/".join(parts[:depth]))
                if folder not in folders:
                    self.fail("directory-order", i, f'no directory entry "{shown(b"/".join(parts[:depth]))}/" '
                              "comes before it")
                    break
            if e.dos_directory:
                folders.add(windows_key(e.name))
            stored = self.local_data(i, e)
            if stored is not None and readable and not e.encrypted:
                self.check_data(i, e, stored)
        self.check_overlap()

        if main_executable is None:
            return self.problems
        wanted = main_executable.encode(NAME_ENCODING)
        if not any(e.name == wanted and not e.dos_directory for e in self.entries):
            near = [i for i, e in enumerate(self.entries)
                    if components(e.name)[-1].upper() == wanted.upper() or e.name == wanted]
            for i in near:
                self.fail("main-executable", i,
                          f'the main executable must be the file "{main_executable}" at the top level')
            if not near:
                self.fail("main-executable", None, f'no entry is named "{main_executable}"')
        return self.problems


def check(data, main_executable="Quorvane.exe", install_dir=None):
    return Archive(data).check(main_executable, install_dir)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("archive")
    parser.add_argument("--main-executable", default="Quorvane.exe")
    parser.add_argument("--install-dir", help="the install directory the installer proposes")
    parser.add_argument("--stamp")
    args = parser.parse_args(argv)
    sys.stderr.reconfigure(errors="backslashreplace")
    try:
        with open(args.archive, "rb") as f:
            data = f.read()
    except OSError as e:
        print(f"check_payload: {args.archive}: {e.strerror}", file=sys.stderr)
        return 1
    if args.stamp and os.path.exists(args.stamp):
        os.remove(args.stamp)
    problems = check(data, args.main_executable, args.install_dir)
    for p in problems:
        print(f"check_payload: {args.archive}: {p}", file=sys.stderr)
    if problems:
        return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("checked\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
