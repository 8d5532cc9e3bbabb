"""ZIP records as the payload tools read and write them.

The layouts of the local header, the central record, the end record, the ZIP64 end record and
its locator, the data descriptor and the extra records the tools meet; reading them with their
offsets, from what an archive's records declare; writing an archive from entries; and reading
an entry's name and flags.

Names are bytes. Without the UTF-8 flag the installer takes them in its ANSI code page, GBK,
where a lead byte from 0x81 to 0xFE takes the next byte with it, even one that reads as "\\".
"""
import dataclasses
import datetime
import os
import struct
import zlib

LOCAL_HEADER_SIGNATURE = 0x04034B50
CENTRAL_RECORD_SIGNATURE = 0x02014B50
END_RECORD_SIGNATURE = 0x06054B50
ZIP64_END_RECORD_SIGNATURE = 0x06064B50
ZIP64_LOCATOR_SIGNATURE = 0x07064B50
DATA_DESCRIPTOR_SIGNATURE = 0x08074B50

METHOD_STORED, METHOD_DEFLATE = 0, 8

FLAG_ENCRYPTED = 0x0001
FLAG_MAXIMUM = 0x0002  # on a deflated entry: made with the strongest compression
FLAG_DESCRIPTOR = 0x0008  # the sizes and CRC-32 follow the data in a data descriptor
FLAG_STRONG_ENCRYPTION = 0x0040
FLAG_UTF8 = 0x0800

DOS_READ_ONLY, DOS_DIRECTORY, DOS_ARCHIVE = 0x01, 0x10, 0x20
UNIX_FILE_TYPE, UNIX_DIRECTORY = 0o170000, 0o040000  # in the upper half of the external attributes
INTERNAL_TEXT = 0x0001

# Version made by: the version in the low byte, the host in the high byte (0: MS-DOS and Windows).
MADE_BY_DOS_20, MADE_BY_DOS_31 = 20, 31
NEEDED_STORED, NEEDED_DEFLATE, NEEDED_ZIP64 = 10, 20, 45
DOS_DATE_1980 = 0x21  # 1980-01-01, the first day a DOS date holds
LIMIT_16, LIMIT_32 = 0xFFFF, 0xFFFFFFFF

TAG_ZIP64 = 0x0001
TAG_NTFS = 0x000A
TAG_EXTENDED_TIME = 0x5455
TAG_UNICODE_PATH = 0x7075

NAME_ENCODING = "gbk"


class TooLarge(ValueError):
    """An offset that the records' 32-bit fields cannot hold."""


class Marks:
    """What an entry's flags and attributes say about it."""

    @property
    def utf8(self):
        return bool(self.flags & FLAG_UTF8)

    @property
    def encrypted(self):
        return bool(self.flags & (FLAG_ENCRYPTED | FLAG_STRONG_ENCRYPTION))

    @property
    def dos_directory(self):
        return bool(self.external & DOS_DIRECTORY)

    @property
    def unix_directory(self):
        return (self.external >> 16) & UNIX_FILE_TYPE == UNIX_DIRECTORY


@dataclasses.dataclass
class LocalHeader:
    needed: int
    flags: int
    method: int
    time: int
    date: int
    crc: int
    compressed_size: int
    size: int
    name: bytes
    extra: bytes = b""

    FORMAT = struct.Struct("<IHHHHHIIIHH")

    def pack(self):
        return self.FORMAT.pack(LOCAL_HEADER_SIGNATURE, self.needed, self.flags, self.method, self.time, self.date,
                                self.crc, self.compressed_size, self.size, len(self.name),
                                len(self.extra)) + self.name + self.extra


@dataclasses.dataclass
class CentralRecord(Marks):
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
    extra: bytes = b""
    comment: bytes = b""
    disk: int = 0
    internal: int = 0
    external: int = 0
    local_offset: int = 0

    FORMAT = struct.Struct("<IHHHHHHIIIHHHHHII")

    def pack(self):
        return self.FORMAT.pack(CENTRAL_RECORD_SIGNATURE, self.made_by, self.needed, self.flags, self.method,
                                self.time, self.date, self.crc, self.compressed_size, self.size, len(self.name),
                                len(self.extra), len(self.comment), self.disk, self.internal, self.external,
                                self.local_offset) + self.name + self.extra + self.comment


@dataclasses.dataclass
class EndRecord:
    entries_on_disk: int
    entries: int
    directory_size: int
    directory_offset: int
    comment: bytes = b""
    disk: int = 0
    directory_disk: int = 0

    FORMAT = struct.Struct("<IHHHHIIH")

    @property
    def needs_zip64(self):
        """True where a field is at its limit: the ZIP64 end record holds the value."""
        return self.entries == LIMIT_16 or self.directory_size == LIMIT_32 or self.directory_offset == LIMIT_32

    def pack(self):
        return self.FORMAT.pack(END_RECORD_SIGNATURE, self.disk, self.directory_disk, self.entries_on_disk,
                                self.entries, self.directory_size, self.directory_offset,
                                len(self.comment)) + self.comment


@dataclasses.dataclass
class Zip64EndRecord:
    entries_on_disk: int
    entries: int
    directory_size: int
    directory_offset: int
    made_by: int = NEEDED_ZIP64
    needed: int = NEEDED_ZIP64
    disk: int = 0
    directory_disk: int = 0

    FORMAT = struct.Struct("<IQHHIIQQQQ")

    def pack(self):
        return self.FORMAT.pack(ZIP64_END_RECORD_SIGNATURE, self.FORMAT.size - 12, self.made_by, self.needed,
                                self.disk, self.directory_disk, self.entries_on_disk, self.entries,
                                self.directory_size, self.directory_offset)


@dataclasses.dataclass
class Zip64Locator:
    record_offset: int
    disk: int = 0
    disks: int = 1

    FORMAT = struct.Struct("<IIQI")

    def pack(self):
        return self.FORMAT.pack(ZIP64_LOCATOR_SIGNATURE, self.disk, self.record_offset, self.disks)


@dataclasses.dataclass
class DataDescriptor:
    crc: int
    compressed_size: int
    size: int


def _fields(layout, data, at, signature):
    """The fields after the signature of the record `layout` at `at`, or None where it is not there."""
    if at < 0 or at + layout.size > len(data):
        return None
    fields = layout.unpack_from(data, at)
    return fields[1:] if fields[0] == signature else None


def read_local_header(data, at):
    """The local header at `at` and the offset of its entry's data, reckoned from the lengths the
    header declares even where the file ends sooner; None where no header stands there."""
    fields = _fields(LocalHeader.FORMAT, data, at, LOCAL_HEADER_SIGNATURE)
    if fields is None:
        return None
    *values, name_length, extra_length = fields
    name_at = at + LocalHeader.FORMAT.size
    extra_at = name_at + name_length
    data_at = extra_at + extra_length
    return LocalHeader(*values, data[name_at:extra_at], data[extra_at:data_at]), data_at


def read_central_records(data, start, count, limit=None):
    """Up to `count` central records from `start` on, each with its offset, and the offset after
    the last one read, reckoned from the lengths they declare. The walk stops early at a record
    that is not there, or whose fixed part would reach past `limit`."""
    layout = CentralRecord.FORMAT
    limit = len(data) if limit is None else limit
    records, at = [], start
    for _ in range(count):
        fields = _fields(layout, data, at, CENTRAL_RECORD_SIGNATURE) if at + layout.size <= limit else None
        if fields is None:
            break
        *values, name_length, extra_length, comment_length, disk, internal, external, local_offset = fields
        name_at = at + layout.size
        extra_at = name_at + name_length
        comment_at = extra_at + extra_length
        end = comment_at + comment_length
        records.append((at, CentralRecord(*values, data[name_at:extra_at], data[extra_at:comment_at],
                                          data[comment_at:end], disk, internal, external, local_offset)))
        at = end
    return records, at


def find_end_record(data, bytes_after=False):
    """The offset of the end record: the last one whose comment ends the file, or with
    bytes_after, the last one whose comment fits in it. None where there is none."""
    size = EndRecord.FORMAT.size
    signature = struct.pack("<I", END_RECORD_SIGNATURE)
    lowest = 0 if bytes_after else max(0, len(data) - size - LIMIT_16)
    top = len(data) - size + len(signature)
    while top >= len(signature):
        at = data.rfind(signature, lowest, top)
        if at < 0:
            return None
        comment_end = at + size + struct.unpack_from("<H", data, at + size - 2)[0]
        if comment_end == len(data) or (bytes_after and comment_end < len(data)):
            return at
        top = at
    return None


def read_end_record(data, at):
    fields = _fields(EndRecord.FORMAT, data, at, END_RECORD_SIGNATURE)
    if fields is None:
        return None
    disk, directory_disk, entries_on_disk, entries, directory_size, directory_offset, comment_length = fields
    comment_at = at + EndRecord.FORMAT.size
    return EndRecord(entries_on_disk, entries, directory_size, directory_offset,
                     data[comment_at:comment_at + comment_length], disk, directory_disk)


def read_zip64_locator(data, at):
    fields = _fields(Zip64Locator.FORMAT, data, at, ZIP64_LOCATOR_SIGNATURE)
    if fields is None:
        return None
    disk, record_offset, disks = fields
    return Zip64Locator(record_offset, disk, disks)


def read_zip64_end_record(data, at):
    fields = _fields(Zip64EndRecord.FORMAT, data, at, ZIP64_END_RECORD_SIGNATURE)
    if fields is None:
        return None
    _, made_by, needed, disk, directory_disk, entries_on_disk, entries, directory_size, directory_offset = fields
    return Zip64EndRecord(entries_on_disk, entries, directory_size, directory_offset, made_by, needed, disk,
                          directory_disk)


def read_data_descriptor(data, at, zip64=False):
    """The data descriptor at `at`, with or without its signature; sizes of 8 bytes for an entry
    with ZIP64 sizes. None where the file ends sooner."""
    if data[at:at + 4] == struct.pack("<I", DATA_DESCRIPTOR_SIGNATURE):
        at += 4
    layout = struct.Struct("<IQQ" if zip64 else "<III")
    if at + layout.size > len(data):
        return None
    return DataDescriptor(*layout.unpack_from(data, at))


def extra_records(field):
    """[(tag, data)] of an extra field, or None when a record runs past the field."""
    out, at = [], 0
    while at + 4 <= len(field):
        tag, size = struct.unpack_from("<HH", field, at)
        if at + 4 + size > len(field):
            return None
        out.append((tag, field[at + 4:at + 4 + size]))
        at += 4 + size
    return out if at == len(field) else None


def extra_record(tag, body):
    return struct.pack("<HH", tag, len(body)) + body


def without(field, tags):
    """The extra field less the records with these tags; a field that cannot be walked stays."""
    parsed = extra_records(field)
    if parsed is None:
        return field
    return b"".join(extra_record(tag, body) for tag, body in parsed if tag not in tags)


def zip64_values(record):
    """(size, compressed size, local header offset) of a central record, each taken from its
    ZIP64 extra record where the record's own field is at its limit; None where one is missing."""
    zip64 = next((body for tag, body in extra_records(record.extra) or [] if tag == TAG_ZIP64), b"")
    values, at = [], 0
    for value in (record.size, record.compressed_size, record.local_offset):
        if value == LIMIT_32:
            if at + 8 > len(zip64):
                return None
            value = struct.unpack_from("<Q", zip64, at)[0]
            at += 8
        values.append(value)
    return tuple(values)


def ntfs_times_extra(modified, accessed, created):
    """NTFS times record: the three times as FILETIME ticks."""
    return extra_record(TAG_NTFS, struct.pack("<IHHQQQ", 0, 1, 24, modified, accessed, created))


def unicode_path_extra(stored_name, name):
    """Info-ZIP Unicode path record: version 1, CRC-32 of the stored name, the name in UTF-8."""
    return extra_record(TAG_UNICODE_PATH, struct.pack("<BI", 1, zlib.crc32(stored_name)) + name.encode("utf-8"))


def unicode_path(name, *fields):
    """The name of the first Unicode path record in the fields whose CRC-32 matches the stored
    name, or None (also where that name is not valid UTF-8)."""
    for field in fields:
        for tag, body in extra_records(field) or []:
            if tag == TAG_UNICODE_PATH and len(body) > 5 and body[0] == 1 and \
                    struct.unpack_from("<I", body, 1)[0] == zlib.crc32(name):
                try:
                    return body[5:].decode("utf-8")
                except UnicodeDecodeError:
                    return None
    return None


def dos_time(when):
    return (when.hour << 11) | (when.minute << 5) | (when.second // 2)


def dos_date(when):
    return ((when.year - 1980) << 9) | (when.month << 5) | when.day


def file_time(when):
    """100-ns ticks since 1601-01-01, the clock time taken as UTC."""
    delta = when - datetime.datetime(1601, 1, 1)
    return (delta.days * 86400 + delta.seconds) * 10_000_000 + delta.microseconds * 10


def deflate(data, level):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
    return compressor.compress(data) + compressor.flush()


@dataclasses.dataclass
class Entry(Marks):
    """An entry to write, or read to be written again: its local header and central record are
    made from these fields, their sizes and offset from its data as stored and its place."""
    name: bytes
    stored: bytes = b""
    crc: int = 0
    size: int = 0
    method: int = METHOD_DEFLATE
    flags: int = 0
    made_by: int = MADE_BY_DOS_20
    needed: int = NEEDED_DEFLATE
    local_needed: int | None = None  # the local header's, where it differs from the central record's
    time: int = 0
    date: int = DOS_DATE_1980
    internal: int = 0
    external: int = DOS_ARCHIVE
    local_extra: bytes = b""
    central_extra: bytes = b""
    comment: bytes = b""

    @classmethod
    def of_data(cls, name, data=b"", method=METHOD_DEFLATE, level=6, **fields):
        """The entry holding `data`, deflated at `level` or stored as it is."""
        stored = deflate(data, level) if method == METHOD_DEFLATE else data
        return cls(name, stored, zlib.crc32(data), len(data), method, **fields)

    def local_header(self):
        needed = self.needed if self.local_needed is None else self.local_needed
        return LocalHeader(needed, self.flags, self.method, self.time, self.date, self.crc, len(self.stored),
                           self.size, self.name, self.local_extra)

    def central_record(self, local_offset):
        return CentralRecord(self.made_by, self.needed, self.flags, self.method, self.time, self.date, self.crc,
                             len(self.stored), self.size, self.name, self.central_extra, self.comment, 0,
                             self.internal, self.external, local_offset)


def write_entries(entries):
    """The entries' local headers and data one after the other, and the offset of each header."""
    out, offsets = bytearray(), []
    for e in entries:
        if len(out) > LIMIT_32 - 1:
            raise TooLarge(f"an entry would start at offset {len(out)}")
        offsets.append(len(out))
        out += e.local_header().pack() + e.stored
    return bytes(out), offsets


def end_records(count, directory_size, directory_offset, comment=b""):
    """The end record after a central directory, with a ZIP64 end record and its locator before
    it where there are more entries than it can count."""
    out = b""
    if count >= LIMIT_16:
        zip64_at = directory_offset + directory_size
        out += Zip64EndRecord(count, count, directory_size, directory_offset).pack()
        out += Zip64Locator(zip64_at).pack()
        count = LIMIT_16
    return out + EndRecord(count, count, directory_size, directory_offset, comment).pack()


def write_archive(entries, comment=b""):
    """The bytes of a single-disk ZIP file holding the entries in order, with comment at its end."""
    body, offsets = write_entries(entries)
    if len(body) > LIMIT_32 - 1:
        raise TooLarge(f"the central directory would start at offset {len(body)}")
    directory = b"".join(e.central_record(at).pack() for e, at in zip(entries, offsets))
    return body + directory + end_records(len(entries), len(directory), len(body), comment)


def write_atomically(path, data):
    """Writes data to path through a temporary file, so that a failed run leaves no half file."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    temp = path + ".part"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, path)


def characters(name):
    """The name split into characters of the ANSI code page: a lead byte takes the next byte."""
    out, i = [], 0
    while i < len(name):
        width = 2 if 0x81 <= name[i] <= 0xFE and i + 1 < len(name) else 1
        out.append(name[i:i + width])
        i += width
    return out


def components(name):
    """The parts between separators; "\\" counts as one too, as it does for the extraction.
    A directory name's final separator ends the name and opens no part of its own."""
    parts, current = [], b""
    chars = characters(name)
    if chars and chars[-1] == b"/":
        chars = chars[:-1]
    for c in chars:
        if c in (b"/", b"\\"):
            parts.append(current)
            current = b""
        else:
            current += c
    parts.append(current)
    return parts


def shown(name):
    """The name as messages show it: read as GBK, with what does not print escaped."""
    text = name.decode(NAME_ENCODING, "backslashreplace")
    return "".join(c if c.isprintable() else f"\\x{ord(c):02x}" for c in text)


def reads_as(name, encoding):
    """True where the name's bytes are valid text in the encoding."""
    try:
        name.decode(encoding)
    except UnicodeDecodeError:
        return False
    return True


def looks_like_unflagged_utf8(name):
    """True for a name whose bytes read as UTF-8 with a character of three bytes or more, as
    Chinese is in UTF-8. GBK names seldom read as UTF-8 at all, and when they do, nearly always
    as two-byte characters (Latin, Greek, Cyrillic), which this lets pass as GBK."""
    try:
        text = name.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return any(ord(c) >= 0x800 for c in text)


def unicode_name(entry):
    """The entry's name as text where the archive says how it is encoded: UTF-8 by the flag, or
    a Unicode path record that vouches for the stored name; None where the name is bytes of
    some code page. Raises UnicodeDecodeError for a name flagged as UTF-8 that is not."""
    if entry.utf8:
        return entry.name.decode("utf-8")
    return unicode_path(entry.name, entry.central_extra, entry.local_extra)
