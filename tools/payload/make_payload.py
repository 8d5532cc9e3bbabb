#!/usr/bin/env python3
"""Makes tool.zip, the product archive that the installer carries.

The archive has a fixed shape: nine entries in a fixed order with fixed names, DOS times and
attributes, and fixed sizes (central directory of 818 bytes at offset 3,282,144, 3,283,319
bytes in all). The compiled product files differ from compiler to compiler, so the media
library is padded with deterministic, incompressible bytes, and the length of that padding is
solved for so that the compressed sizes add up exactly. The same inputs always give the same
bytes.

    make_payload.py --product-dir DIR --ini-dir DIR --out tool.zip

DIR for --product-dir holds the built programs and libraries under their archive names;
--ini-dir holds the INI sources (UTF-8, written into the archive as GBK with CRLF line ends).
"""
import argparse
import dataclasses
import datetime
import hashlib
import os
import sys
import zlib

from zip_records import (DOS_ARCHIVE, DOS_DIRECTORY, DOS_READ_ONLY, FLAG_MAXIMUM, INTERNAL_TEXT, MADE_BY_DOS_20,
                         MADE_BY_DOS_31, METHOD_DEFLATE, METHOD_STORED, NAME_ENCODING, NEEDED_DEFLATE, NEEDED_STORED,
                         Entry, deflate, dos_date, dos_time, file_time, find_end_record, ntfs_times_extra,
                         read_end_record, unicode_path_extra, write_archive, write_atomically)

ENTRY_COUNT = 9
CENTRAL_OFFSET = 3_282_144
CENTRAL_SIZE = 818
COMMENT_SIZE = 335
ARCHIVE_SIZE = 3_283_319

COMMENT = (
    "Quorvane 3.2.0 for Windows\r\n"
    "\r\n"
    "This archive holds the program files of Quorvane: the main program Quorvane.exe,\r\n"
    "its update check, its libraries and its settings. The Quorvane installer unpacks\r\n"
    "it into the install folder that the user chooses. Nothing in it needs to be\r\n"
    "registered or changed by hand.\r\n"
    "\r\n"
    "Quorvane 3.2.0, 18 March 2024."
).encode("ascii")

PAD_SEED = b"QuorvaneMedia format tables"


@dataclasses.dataclass
class EntryPlan:
    """One entry of the product layout."""
    name: str
    written: datetime.datetime
    source: str | None = None  # file under --product-dir, or INI under --ini-dir
    ini: bool = False
    directory: bool = False
    read_only: bool = False
    maximum: bool = False  # deflated at the strongest level, flagged as such
    unicode_path: bool = False
    ntfs: bool = True  # the NTFS times record in the central record; the entries with it are made by 3.1
    padded: bool = False  # the library whose padding makes the sizes add up


def _at(*fields):
    return datetime.datetime(*fields)


# The product as installed: seven files at the top, one folder holding one file. The theme
# folder comes from an older packing tool (made by 2.0, no NTFS times).
LAYOUT = [
    EntryPlan("QuorvaneCore.dll", _at(2024, 3, 18, 9, 41, 6), source="QuorvaneCore.dll"),
    EntryPlan("QuorvaneUpdate.exe", _at(2024, 3, 18, 9, 41, 10), source="QuorvaneUpdate.exe"),
    EntryPlan("Quorvane.ini", _at(2024, 3, 15, 16, 2, 44), source="Quorvane.ini", ini=True),
    EntryPlan("themes/", _at(2023, 11, 2, 10, 20, 0), directory=True, ntfs=False),
    EntryPlan("themes/默认.ini", _at(2023, 11, 2, 10, 19, 52), source="theme-default.ini", ini=True,
         ntfs=False),
    EntryPlan("QuorvaneRender.dll", _at(2024, 3, 18, 9, 41, 8), source="QuorvaneRender.dll", read_only=True),
    EntryPlan("Quorvane.exe", _at(2024, 3, 18, 9, 41, 12), source="Quorvane.exe", maximum=True,
         unicode_path=True),
    EntryPlan("QuorvaneSync.dll", _at(2024, 3, 18, 9, 41, 8), source="QuorvaneSync.dll"),
    EntryPlan("QuorvaneMedia.dll", _at(2024, 3, 18, 9, 41, 14), source="QuorvaneMedia.dll", padded=True),
]
CREATED = _at(2024, 1, 8, 14, 30, 0)


class SizeError(Exception):
    pass


def read_source(plan, product_dir, ini_dir):
    if plan.directory:
        return b""
    if plan.ini:
        with open(os.path.join(ini_dir, plan.source), encoding="utf-8") as f:
            text = f.read()
        return text.replace("\r\n", "\n").replace("\n", "\r\n").encode(NAME_ENCODING)
    with open(os.path.join(product_dir, plan.source), "rb") as f:
        return f.read()


def level_of(plan):
    return 9 if plan.maximum else 6


def member_of(plan, data):
    name = plan.name.encode(NAME_ENCODING)
    central_extra = local_extra = b""
    if plan.ntfs:
        written, created = file_time(plan.written), file_time(CREATED)
        central_extra += ntfs_times_extra(written, written, created)
    if plan.unicode_path:
        local_extra = unicode_path_extra(name, plan.name)
        central_extra += local_extra
    return Entry.of_data(
        name, data, method=METHOD_STORED if plan.directory else METHOD_DEFLATE, level=level_of(plan),
        flags=FLAG_MAXIMUM if plan.maximum else 0, made_by=MADE_BY_DOS_31 if plan.ntfs else MADE_BY_DOS_20,
        needed=NEEDED_STORED if plan.directory else NEEDED_DEFLATE, time=dos_time(plan.written),
        date=dos_date(plan.written), internal=INTERNAL_TEXT if plan.ini else 0,
        external=(DOS_DIRECTORY if plan.directory else DOS_ARCHIVE) | (DOS_READ_ONLY if plan.read_only else 0),
        local_extra=local_extra, central_extra=central_extra)


def solve_padding(base, target, level):
    """Bytes to append to base so that base + them deflates to exactly target bytes.

    The padding is a run of zero bytes (a second knob for when the compressed size steps over
    the target) followed by pseudo-random bytes, which deflate stores nearly one for one.
    """
    unpadded = len(deflate(base, level))
    if unpadded > target:
        raise SizeError(f"the product files are too large: the media library deflates to {unpadded} "
                        f"bytes before any padding, and the other entries leave {target} for it")
    noise = hashlib.shake_256(PAD_SEED).digest(target + 65536)
    window = 256
    # Where the compressed size skips the target, a few more zero bytes move deflate's block
    # boundaries and so the sizes it can reach.
    for zeros in range(0, 4096, 7):
        prefix = base + bytes(zeros)
        n = max(0, target - len(deflate(prefix, level)))
        for _ in range(8):
            size = len(deflate(prefix + noise[:n], level))
            if abs(size - target) <= window // 2:
                break
            n = max(0, n + target - size)
        found = _scan(prefix, noise, max(0, n - window), n + window, target, level)
        if found is not None:
            padding = bytes(zeros) + noise[:found]
            if len(deflate(base + padding, level)) == target:
                return padding
    raise SizeError(f"no padding of the media library deflates to exactly {target} bytes")


def _scan(prefix, noise, low, high, target, level):
    """The first n in [low, high] for which prefix + noise[:n] deflates to target bytes."""
    co = zlib.compressobj(level, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
    produced = len(co.compress(prefix + noise[:low]))
    for n in range(low, high + 1):
        if n > low:
            produced += len(co.compress(noise[n - 1:n]))
        if produced + len(co.copy().flush()) == target:
            return n
    return None


def build(product_dir, ini_dir):
    sources = [read_source(plan, product_dir, ini_dir) for plan in LAYOUT]
    members = [member_of(plan, data) for plan, data in zip(LAYOUT, sources)]
    if len(members) != ENTRY_COUNT:
        raise SizeError(f"the layout has {len(members)} entries, not {ENTRY_COUNT}")
    if len(COMMENT) != COMMENT_SIZE:
        raise SizeError(f"the archive comment is {len(COMMENT)} bytes, not {COMMENT_SIZE}")
    central = sum(len(m.central_record(0).pack()) for m in members)
    if central != CENTRAL_SIZE:
        raise SizeError(f"the central directory would be {central} bytes, not {CENTRAL_SIZE}: "
                        f"names and extra records must add up to {CENTRAL_SIZE - 46 * ENTRY_COUNT}")
    headers = sum(len(m.local_header().pack()) for m in members)
    padded = next(i for i, plan in enumerate(LAYOUT) if plan.padded)
    others = sum(len(m.stored) for i, m in enumerate(members) if i != padded)
    plan = LAYOUT[padded]
    padding = solve_padding(sources[padded], CENTRAL_OFFSET - headers - others, level_of(plan))
    members[padded] = member_of(plan, sources[padded] + padding)

    archive = write_archive(members, COMMENT)
    end = read_end_record(archive, find_end_record(archive))
    for what, got, want in (("central directory offset", end.directory_offset, CENTRAL_OFFSET),
                            ("central directory size", end.directory_size, CENTRAL_SIZE),
                            ("archive size", len(archive), ARCHIVE_SIZE)):
        if got != want:
            raise SizeError(f"the {what} came out as {got}, not {want}")
    return archive, plan.name, len(padding)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--product-dir", required=True)
    parser.add_argument("--ini-dir", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args(argv)
    try:
        archive, padded, padding = build(args.product_dir, args.ini_dir)
    except (SizeError, OSError) as e:
        print(f"make_payload: error: {e}", file=sys.stderr)
        return 1
    write_atomically(args.out, archive)
    print(f"make_payload: {args.out}: {len(archive)} bytes, {ENTRY_COUNT} entries, "
          f"{padded} padded by {padding} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
