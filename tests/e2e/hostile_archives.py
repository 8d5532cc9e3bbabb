"""Damaged and hostile ZIP archives, made byte by byte at test time.

Each maker gives the archive's bytes. Entries are written as the extraction reads them: a local
header and data per entry, then the central directory, then its end record; a case changes one
thing of that layout.
"""
import struct
import zlib

DOS_ARCHIVE, DOS_DIRECTORY = 0x20, 0x10
DOS_TIME = (41 << 25) | (6 << 21) | (15 << 16) | (12 << 11) | (34 << 5) | 28  # 2021-06-15 12:34:56


class Entry:
    def __init__(self, name, data=b"", method=8, external=DOS_ARCHIVE, flags=0):
        self.name = name.encode("gbk") if isinstance(name, str) else name
        self.data = data
        self.method = method
        self.external = external
        self.flags = flags
        self.stored = zlib.compress(data, 9)[2:-4] if method == 8 else data
        self.crc = zlib.crc32(data)
        self.size = len(data)
        self.offset = 0

    def local(self):
        return struct.pack("<IHHHIIIIHH", 0x04034B50, 20, self.flags, self.method, DOS_TIME, self.crc,
                           len(self.stored), self.size, len(self.name), 0) + self.name

    def central(self, offset=None, stored_size=None, size=None):
        return struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, 20, self.flags, self.method, DOS_TIME, self.crc,
                           len(self.stored) if stored_size is None else stored_size,
                           self.size if size is None else size, len(self.name), 0, 0, 0, 0, self.external,
                           self.offset if offset is None else offset) + self.name


def end_record(count, cd_size, cd_offset, declared=None):
    declared = count if declared is None else declared
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, declared, declared, cd_size, cd_offset, 0)


def archive(entries, declared=None, records=None):
    """The entries laid out one after the other; `records` may replace the central records."""
    body = b""
    for e in entries:
        e.offset = len(body)
        body += e.local() + e.stored
    central = b"".join(records if records is not None else [e.central() for e in entries])
    count = len(records) if records is not None else len(entries)
    return body + central + end_record(count, len(central), len(body), declared)


def files(count, size=200):
    return [Entry(f"f{i}.txt", (f"file {i} " * size).encode()) for i in range(count)]


def intact():
    return archive([Entry("data/", method=0, external=DOS_DIRECTORY), Entry("data/core.dat", b"core " * 100),
                    *files(3)])


def cut_after_first_file():
    whole = archive(files(3))
    first = files(1)[0]
    return whole[:len(first.local()) + len(first.stored)]


def declares_fewer_than_it_holds():
    return archive(files(3), declared=2)


def declares_more_than_it_holds():
    return archive(files(3), declared=5)


def crc_differs():
    entries = files(3)
    entries[1].crc ^= 1
    return archive(entries)


def unknown_method_in_the_middle():
    entries = files(3)
    entries[1].method = 12
    return archive(entries)


def more_data_than_declared():
    """1 MB of zeros that declares itself 1000 bytes long: the output stops at 1000."""
    e = Entry("zeros.bin", bytes(1 << 20))
    e.size = 1000
    return archive([e])


def quoted_overlap(count=50):
    """Stored entries, each quoting every later local header and its data as its own data: every
    header and CRC-32 is right, and the output grows with the square of the archive. Built from
    the back, since each entry's data is all that follows its header."""
    last = Entry("last.bin", b"x" * 1000, method=0)
    tail = last.local() + last.stored
    entries = [last]
    for i in reversed(range(count)):
        e = Entry(f"q{i:02}.bin", tail, method=0)
        entries.insert(0, e)
        tail = e.local() + tail
    offset = 0
    for e in entries[:-1]:
        e.offset = offset
        offset += len(e.local())
    last.offset = offset
    central = b"".join(e.central() for e in entries)
    return tail + central + end_record(len(entries), len(central), len(tail))


def full_overlap(count=200):
    """Every central record points at one local header of 1 MB of zeros."""
    e = Entry("zeros.bin", bytes(1 << 20))
    return archive([e], records=[e.central()] * count)


def data_into_the_central_directory():
    """Data that runs 20 bytes into the directory; flag bit 3 spares the local header the sizes."""
    e = Entry("a.txt", b"a" * 100, method=0, flags=8)
    body = e.local() + e.stored
    record = e.central(stored_size=120, size=120)
    return body + record + end_record(1, len(record), len(body))


def climbing_name():
    return archive([Entry("ok.txt", b"ok"), Entry("../../evil.txt", b"evil"), Entry("after.txt", b"after")])


def drive_name():
    return archive([Entry("ok.txt", b"ok"), Entry("C:\\evil-drive.txt", b"evil")])


def folder_without_its_entry():
    return archive([Entry("ok.txt", b"ok"), Entry("sub/b.txt", b"b")])


def encrypted():
    return archive([Entry("ok.txt", b"ok"), Entry("secret.txt", b"secret", flags=1)])


def bytes_in_front():
    return b"MZ" + intact()


def no_entries():
    return end_record(0, 0, 0) + bytes(16)
