"""Damaged and hostile ZIP archives, made byte by byte at test time.

Each maker gives the archive's bytes. Entries are written as the extraction reads them: a local
header and data per entry, then the central directory, then its end record; a case changes one
thing of that layout.
"""
import dataclasses
import datetime
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "payload"))
from zip_records import (DOS_ARCHIVE, DOS_DIRECTORY, FLAG_DESCRIPTOR, FLAG_ENCRYPTED, METHOD_DEFLATE,  # noqa: E402
                         METHOD_STORED, NAME_ENCODING, EndRecord, Entry as ZipEntry, dos_date, dos_time,
                         write_entries)

WHEN = datetime.datetime(2021, 6, 15, 12, 34, 56)


def Entry(name, data=b"", method=METHOD_DEFLATE, external=DOS_ARCHIVE, flags=0):  # noqa: N802 (used as a type)
    """An entry made by version 2.0 for version 2.0, deflated at the strongest level."""
    name = name.encode(NAME_ENCODING) if isinstance(name, str) else name
    return ZipEntry.of_data(name, data, method=method, level=9, flags=flags, time=dos_time(WHEN),
                            date=dos_date(WHEN), external=external)


def local(entry):
    return entry.local_header().pack()


def end_record(count, cd_size, cd_offset, declared=None):
    declared = count if declared is None else declared
    return EndRecord(declared, declared, cd_size, cd_offset).pack()


def archive(entries, declared=None, records=None):
    """The entries laid out one after the other; `records` may replace the central records."""
    body, offsets = write_entries(entries)
    if records is None:
        records = [e.central_record(at) for e, at in zip(entries, offsets)]
    central = b"".join(r.pack() for r in records)
    return body + central + end_record(len(records), len(central), len(body), declared)


def files(count, size=200):
    return [Entry(f"f{i}.txt", (f"file {i} " * size).encode()) for i in range(count)]


def intact():
    return archive([Entry("data/", method=METHOD_STORED, external=DOS_DIRECTORY),
                    Entry("data/core.dat", b"core " * 100), *files(3)])


def cut_after_first_file():
    whole = archive(files(3))
    first = files(1)[0]
    return whole[:len(local(first)) + len(first.stored)]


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
    entries[1].method = 12  # an unknown method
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
    last = Entry("last.bin", b"x" * 1000, method=METHOD_STORED)
    tail = local(last) + last.stored
    entries = [last]
    for i in reversed(range(count)):
        e = Entry(f"q{i:02}.bin", tail, method=METHOD_STORED)
        entries.insert(0, e)
        tail = local(e) + tail
    offsets = [0]
    for e in entries[:-1]:
        offsets.append(offsets[-1] + len(local(e)))
    central = b"".join(e.central_record(at).pack() for e, at in zip(entries, offsets))
    return tail + central + end_record(len(entries), len(central), len(tail))


def full_overlap(count=200):
    """Every central record points at one local header of 1 MB of zeros."""
    e = Entry("zeros.bin", bytes(1 << 20))
    return archive([e], records=[e.central_record(0)] * count)


def data_into_the_central_directory():
    """Data that runs 20 bytes into the directory; flag bit 3 spares the local header the sizes."""
    e = Entry("a.txt", b"a" * 100, method=METHOD_STORED, flags=FLAG_DESCRIPTOR)
    body = local(e) + e.stored
    record = dataclasses.replace(e.central_record(0), compressed_size=120, size=120).pack()
    return body + record + end_record(1, len(record), len(body))


def climbing_name():
    return archive([Entry("ok.txt", b"ok"), Entry("../../evil.txt", b"evil"), Entry("after.txt", b"after")])


def drive_name():
    return archive([Entry("ok.txt", b"ok"), Entry("C:\\evil-drive.txt", b"evil")])


def folder_without_its_entry():
    return archive([Entry("ok.txt", b"ok"), Entry("sub/b.txt", b"b")])


def encrypted():
    return archive([Entry("ok.txt", b"ok"), Entry("secret.txt", b"secret", flags=FLAG_ENCRYPTED)])


def bytes_in_front():
    return b"MZ" + intact()


def no_entries():
    return end_record(0, 0, 0) + bytes(16)
