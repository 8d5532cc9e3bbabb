#!/usr/bin/env python3
"""Turns a ZIP file made by an ordinary tool into the installer's archive, or refuses it.

The installer writes entry names as GBK bytes, creates a folder only from a directory entry
that carries the DOS directory attribute and comes before the folder's files, and reads a plain
single-disk archive that begins with its first local header. Archives from ordinary tools often
differ: UTF-8 names, no directory entries, directories marked only by a trailing "/" or the
Unix directory bit, data descriptors, ZIP64 records, "./" in front of names, bytes after the end
record. This step changes those and keeps everything else: the entries' data (never
recompressed), times, attributes, extra records and comments.

    prepare_payload.py IN.zip OUT.zip

An archive already in the installer's form is written out byte for byte. Refusals name the
entry and the rule, one a line, and exit with 1: encryption, a compression method other than
stored or deflate, a name with a character that GBK cannot hold, and an unflagged name that is
UTF-8 rather than GBK.
"""
import argparse
import dataclasses
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_payload import (DOS_DIRECTORY, FLAG_DESCRIPTOR, FLAG_ENCRYPTED, FLAG_STRONG_ENCRYPTION,  # noqa: E402
                           FLAG_UTF8, NAME_ENCODING, check, looks_like_unflagged_utf8, shown)
from make_payload import write_atomically  # noqa: E402

TAG_ZIP64 = 0x0001
TAG_UNICODE_PATH = 0x7075
UNIX_DIRECTORY = 0o040000
MADE_BY_DOS_20 = 20
NEEDED_STORED, NEEDED_DEFLATE, NEEDED_ZIP64 = 10, 20, 45
LIMIT_16, LIMIT_32 = 0xFFFF, 0xFFFFFFFF
RECREATE_ADVICE = ("re-create the archive with a tool that marks UTF-8 names (7z, bsdtar, Python's zipfile "
                   "or jar), or with the names in GBK")


class Refused(Exception):
    pass


@dataclasses.dataclass
class Entry:
    index: int
    made_by: int
    needed: int
    flags: int
    method: int
    time: int
    date: int
    crc: int
    compressed_size: int
    size: int
    name: bytes
    central_extra: bytes
    comment: bytes
    internal: int
    external: int
    local_needed: int = 0
    local_extra: bytes = b""
    data: bytes = b""

    @property
    def is_directory(self):
        return self.name.endswith(b"/") or bool(self.external & DOS_DIRECTORY) or \
            (self.external >> 16) & 0o170000 == UNIX_DIRECTORY


def records(field):
    """[(tag, data)] of an extra field, or None when a record runs past the field."""
    out, o = [], 0
    while o + 4 <= len(field):
        tag, size = struct.unpack_from("<HH", field, o)
        if o + 4 + size > len(field):
            return None
        out.append((tag, field[o + 4:o + 4 + size]))
        o += 4 + size
    return out if o == len(field) else None


def without(field, tags):
    """The extra field less the records with these tags; a field that cannot be walked stays."""
    parsed = records(field)
    if parsed is None:
        return field
    return b"".join(struct.pack("<HH", t, len(d)) + d for t, d in parsed if t not in tags)


def refuse(entry, rule, detail):
    name = entry.name.decode("utf-8", "replace") if entry.flags & FLAG_UTF8 else shown(entry.name)
    raise Refused(f'rule "{rule}" broken by entry {entry.index} "{name}": {detail}')


class Reader:
    """The archive's entries in central-directory order, from its (ZIP64) end record."""

    def __init__(self, data):
        self.data = data
        self.comment = b""

    def end_record(self):
        d = self.data
        at = len(d)
        while True:
            at = d.rfind(b"PK\x05\x06", 0, at)
            if at < 0:
                raise Refused('rule "central-directory" broken by the archive: no end-of-central-directory record')
            comment_len = struct.unpack_from("<H", d, at + 20)[0]
            if at + 22 + comment_len <= len(d):
                return at, comment_len

    def directory(self):
        d = self.data
        end, comment_len = self.end_record()
        self.comment = d[end + 22:end + 22 + comment_len]
        disk, cd_disk, _, count, size, offset = struct.unpack_from("<HHHHII", d, end + 4)
        locator = end - 20
        if locator >= 0 and d[locator:locator + 4] == b"PK\x06\x07":
            record = struct.unpack_from("<Q", d, locator + 8)[0]
            if d[record:record + 4] != b"PK\x06\x06":
                raise Refused('rule "central-directory" broken by the archive: the ZIP64 end record is missing')
            disk, cd_disk, _, count, size, offset = struct.unpack_from("<IIQQQQ", d, record + 16)
        if disk or cd_disk:
            raise Refused('rule "central-directory" broken by the archive: it spans more than one disk')
        return count, size, offset

    def entries(self):
        d = self.data
        count, size, offset = self.directory()
        out, o = [], offset
        for i in range(count):
            if d[o:o + 4] != b"PK\x01\x02":
                raise Refused(f'rule "central-directory" broken by the archive: central record {i} is missing')
            (made_by, needed, flags, method, time, date, crc, csize, usize, name_len, extra_len, comment_len,
             internal, external, local) = struct.unpack_from("<HHHHHHIIIHHH2xHII", d, o + 4)
            name = d[o + 46:o + 46 + name_len]
            extra = d[o + 46 + name_len:o + 46 + name_len + extra_len]
            comment = d[o + 46 + name_len + extra_len:o + 46 + name_len + extra_len + comment_len]
            e = Entry(i, made_by, needed, flags, method, time, date, crc, csize, usize, name, extra, comment,
                      internal, external)
            csize, usize, local = self.zip64_values(e, extra, csize, usize, local)
            e.compressed_size, e.size = csize, usize
            self.read_local(e, local)
            out.append(e)
            o += 46 + name_len + extra_len + comment_len
        return out

    @staticmethod
    def zip64_values(entry, extra, csize, usize, local):
        """Sizes and offset, from the ZIP64 record where the central fields say so."""
        zip64 = next((data for tag, data in records(extra) or [] if tag == TAG_ZIP64), b"")
        values, at = [], 0
        for value in (usize, csize, local):
            if value == LIMIT_32:
                if at + 8 > len(zip64):
                    refuse(entry, "zip64", "a size or offset is missing from its ZIP64 record")
                value = struct.unpack_from("<Q", zip64, at)[0]
                at += 8
            values.append(value)
        usize, csize, local = values
        return csize, usize, local

    def read_local(self, e, at):
        d = self.data
        if d[at:at + 4] != b"PK\x03\x04":
            refuse(e, "local-header", f"no local header at offset {at}")
        e.local_needed = struct.unpack_from("<H", d, at + 4)[0]
        name_len, extra_len = struct.unpack_from("<HH", d, at + 26)
        e.local_extra = d[at + 30 + name_len:at + 30 + name_len + extra_len]
        start = at + 30 + name_len + extra_len
        e.data = d[start:start + e.compressed_size]
        if len(e.data) != e.compressed_size:
            refuse(e, "local-header", "the data runs past the end of the file")


def unicode_path(entry):
    """The name of a Unicode path record whose CRC matches the stored name, or None."""
    for field in (entry.central_extra, entry.local_extra):
        for tag, data in records(field) or []:
            if tag == TAG_UNICODE_PATH and len(data) > 5 and data[0] == 1 and \
                    struct.unpack_from("<I", data, 1)[0] == zlib.crc32(entry.name):
                try:
                    return data[5:].decode("utf-8")
                except UnicodeDecodeError:
                    return None
    return None


def gbk_name(entry):
    """The entry's name as GBK bytes, from the UTF-8 flag, a Unicode path record or as stored."""
    if entry.flags & FLAG_UTF8:
        try:
            text = entry.name.decode("utf-8")
        except UnicodeDecodeError:
            refuse(entry, "name-encoding", "the name is flagged as UTF-8 but is not valid UTF-8")
    else:
        text = unicode_path(entry)
        if text is None:
            if looks_like_unflagged_utf8(entry.name):
                refuse(entry, "name-encoding", f'the name is "{entry.name.decode()}" in UTF-8 written without the '
                       f"UTF-8 flag, so it would be installed garbled; {RECREATE_ADVICE}")
            return entry.name
    try:
        return text.encode(NAME_ENCODING)
    except UnicodeEncodeError as error:
        bad = text[error.start]
        refuse(entry, "name-encoding", f'the character "{bad}" (U+{ord(bad):04X}) has no GBK form')


def refuse_unreadable(entry):
    if entry.flags & (FLAG_ENCRYPTED | FLAG_STRONG_ENCRYPTION):
        refuse(entry, "encryption", "the entry is encrypted; the installer reads no passwords")
    if entry.method not in (0, 8):
        refuse(entry, "method", f"compression method {entry.method}; only stored (0) and deflate (8) are read, "
               "re-create the archive with deflate")
    if entry.size > LIMIT_32 - 1 or entry.compressed_size > LIMIT_32 - 1:
        refuse(entry, "size", "the entry is 4 GiB or larger")


def normalise(entry):
    """The entry's name in GBK without "./" in front, directories marked for DOS; False when
    nothing of the name is left (the entry stood for the archive's root)."""
    old_name = entry.name
    name = gbk_name(entry)
    while name.startswith(b"./"):
        name = name[2:]
    if entry.is_directory:
        entry.external |= DOS_DIRECTORY
        if not name.endswith(b"/"):
            name += b"/"
    # A Unicode path record vouches for the stored name by its CRC; a new name voids it.
    drop = {TAG_ZIP64} if name == old_name else {TAG_ZIP64, TAG_UNICODE_PATH}
    entry.name = name
    entry.central_extra = without(entry.central_extra, drop)
    entry.local_extra = without(entry.local_extra, drop)
    entry.flags &= ~(FLAG_DESCRIPTOR | FLAG_UTF8)
    if entry.needed >= NEEDED_ZIP64:
        entry.needed = entry.local_needed = NEEDED_DEFLATE
    return name not in (b"", b"/")


def folder_key(name):
    return name.decode(NAME_ENCODING, "replace").upper()


def missing_folders(entry, folders):
    """Directory entries for the folders of `entry` that no earlier entry made, outermost first."""
    parts = entry.name.rstrip(b"/").split(b"/")[:-1]
    made = []
    for depth in range(1, len(parts) + 1):
        folder = b"/".join(parts[:depth]) + b"/"
        if folder_key(folder) in folders:
            continue
        folders.add(folder_key(folder))
        made.append(Entry(-1, MADE_BY_DOS_20, NEEDED_STORED, 0, 0, entry.time, entry.date, 0, 0, 0, folder,
                          b"", b"", 0, DOS_DIRECTORY, local_needed=NEEDED_STORED))
    return made


def with_folders(entries):
    out, folders = [], set()
    for e in entries:
        out += missing_folders(e, folders)
        if e.is_directory:
            folders.add(folder_key(e.name))
        out.append(e)
    return out


def write(entries, comment):
    out, central = bytearray(), bytearray()
    for e in entries:
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, e.local_needed, e.flags, e.method, e.time, e.date, e.crc,
                           e.compressed_size, e.size, len(e.name), len(e.local_extra))
        out += e.name + e.local_extra + e.data
        if offset > LIMIT_32 - 1:
            raise Refused('rule "size" broken by the archive: it is 4 GiB or larger')
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, e.made_by, e.needed, e.flags, e.method, e.time,
                               e.date, e.crc, e.compressed_size, e.size, len(e.name), len(e.central_extra),
                               len(e.comment), 0, e.internal, e.external, offset)
        central += e.name + e.central_extra + e.comment
    cd_offset, count = len(out), len(entries)
    out += central
    if count >= LIMIT_16:
        # More entries than the end record can count: a ZIP64 end record and its locator carry them.
        zip64_end = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, NEEDED_ZIP64, NEEDED_ZIP64, 0, 0, count, count,
                           len(central), cd_offset)
        out += struct.pack("<IIQI", 0x07064B50, 0, zip64_end, 1)
        count = LIMIT_16
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), cd_offset, len(comment))
    return bytes(out + comment)


def prepare(data):
    """The installer's archive made from data, and what the installer's form asked to change."""
    reader = Reader(data)
    entries = reader.entries()
    changed = False
    kept = []
    for e in entries:
        refuse_unreadable(e)
        stored = dataclasses.replace(e)
        if normalise(e):
            kept.append(e)
        changed |= e != stored
    prepared = with_folders(kept)
    if not changed and len(prepared) == len(entries) and not check(data, main_executable=None):
        return data
    return write(prepared, reader.comment)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("archive")
    parser.add_argument("out")
    args = parser.parse_args(argv)
    sys.stderr.reconfigure(errors="backslashreplace")
    try:
        with open(args.archive, "rb") as f:
            data = f.read()
        prepared = prepare(data)
    except Refused as refusal:
        print(f"prepare_payload: {args.archive}: {refusal}", file=sys.stderr)
        return 1
    except (OSError, struct.error) as error:
        print(f"prepare_payload: {args.archive}: cannot be read as a ZIP file: {error}", file=sys.stderr)
        return 1
    write_atomically(args.out, prepared)
    how = "unchanged" if prepared == data else "rewritten"
    print(f"prepare_payload: {args.out}: {how}, {len(prepared)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
