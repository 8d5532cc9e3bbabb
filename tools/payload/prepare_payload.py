#!/usr/bin/env python3
"""Turns a ZIP file made by an ordinary tool into the installer's archive, or refuses it.

The installer writes entry names as GBK bytes, creates a folder only from a directory entry
that carries the DOS directory attribute and comes before the folder's files, and reads a plain
single-disk archive that begins with its first local header. Archives from ordinary tools often
differ: UTF-8 names, no directory entries, directories marked only by a trailing "/" or the
Unix directory bit, data descriptors, ZIP64 records, "./" in front of names, bytes after the end
record. This step changes those and keeps everything else: the entries' data (never
recompressed), times, attributes, extra records and comments.

    prepare_payload.py --install-dir 'D:\\Folder\\Product' IN.zip OUT.zip

--install-dir is the directory the installer proposes for the chosen brand and product. Names
without the UTF-8 flag are taken as UTF-8 and made GBK where every such name that is not ASCII
reads as UTF-8 and one at least cannot be GBK (Info-ZIP's zip on Linux writes them so). An
archive already in the installer's form is written out byte for byte. Refusals name the entry
and the rule, one a line, and exit with 1: encryption, a compression method other than stored
or deflate, a name with a character that GBK cannot hold, an unflagged name that reads both as
UTF-8 and as GBK, and a name that Windows cannot hold one file per name under the install
directory (check_payload's name_rules).
"""
import argparse
import dataclasses
import struct
import sys

from check_payload import Named, check, name_rules, windows_key
from zip_records import (DOS_DIRECTORY, FLAG_DESCRIPTOR, FLAG_UTF8, LIMIT_32, MADE_BY_DOS_20, METHOD_DEFLATE,
                         METHOD_STORED, NAME_ENCODING, NEEDED_DEFLATE, NEEDED_STORED, NEEDED_ZIP64, TAG_UNICODE_PATH,
                         TAG_ZIP64, Entry, TooLarge, Zip64Locator, find_end_record, looks_like_unflagged_utf8,
                         read_central_records, read_end_record, read_local_header, read_zip64_end_record,
                         read_zip64_locator, reads_as, shown, unicode_name, unicode_path, without,
                         write_atomically, write_archive, zip64_values)

RECREATE_ADVICE = ("re-create the archive with a tool that marks UTF-8 names (7z, bsdtar, Python's zipfile "
                   "or jar), or with the names in GBK")


class Refused(Exception):
    pass


def refuse(index, entry, rule, detail, text=None):
    """Refuses the archive for the entry, shown as text where its name is known as text."""
    name = text or (entry.name.decode("utf-8", "replace") if entry.utf8 else shown(entry.name))
    raise Refused(f'rule "{rule}" broken by entry {index} "{name}": {detail}')


def refuse_archive(detail):
    raise Refused(f'rule "central-directory" broken by the archive: {detail}')


def read_entries(data):
    """The archive's entries in central-directory order, from its (ZIP64) end record, and its
    comment. Bytes after the end record are no part of it."""
    end_at = find_end_record(data, bytes_after=True)
    if end_at is None:
        refuse_archive("no end-of-central-directory record")
    end = directory = read_end_record(data, end_at)
    locator = read_zip64_locator(data, end_at - Zip64Locator.FORMAT.size)
    if locator is not None:
        directory = read_zip64_end_record(data, locator.record_offset)
        if directory is None:
            refuse_archive("the ZIP64 end record is missing")
    if directory.disk or directory.directory_disk:
        refuse_archive("it spans more than one disk")
    records, _ = read_central_records(data, directory.directory_offset, directory.entries)
    entries = [read_entry(data, index, record) for index, (_, record) in enumerate(records)]
    if len(records) < directory.entries:
        refuse_archive(f"central record {len(records)} is missing")
    return entries, end.comment


def read_entry(data, index, record):
    """The entry of a central record, with its local header's own fields and its stored data."""
    values = zip64_values(record)
    if values is None:
        refuse(index, record, "zip64", "a size or offset is missing from its ZIP64 record")
    size, compressed_size, local_offset = values
    found = read_local_header(data, local_offset)
    if found is None:
        refuse(index, record, "local-header", f"no local header at offset {local_offset}")
    local, start = found
    stored = data[start:start + compressed_size]
    if len(stored) != compressed_size:
        refuse(index, record, "local-header", "the data runs past the end of the file")
    return Entry(record.name, stored, record.crc, size, record.method, record.flags, record.made_by, record.needed,
                 local_needed=local.needed, time=record.time, date=record.date, internal=record.internal,
                 external=record.external, local_extra=local.extra, central_extra=record.extra,
                 comment=record.comment)


def is_directory(entry):
    return entry.name.endswith(b"/") or entry.dos_directory or entry.unix_directory


def is_unflagged(entry):
    """True for a name of some code page: no UTF-8 flag, no Unicode path record vouching for it."""
    return not entry.utf8 and unicode_path(entry.name, entry.central_extra, entry.local_extra) is None


def unflagged_names_are_utf8(entries):
    """True where every unflagged name that is not ASCII reads as UTF-8 and one at least is no
    valid GBK: then none of them can be GBK, and all are taken as UTF-8."""
    names = [e.name for e in entries if is_unflagged(e) and not e.name.isascii()]
    return any(not reads_as(n, NAME_ENCODING) for n in names) and all(reads_as(n, "utf-8") for n in names)


def gbk_name(index, entry, unflagged_utf8):
    """The entry's name as GBK bytes, from the UTF-8 flag, a Unicode path record, as UTF-8 where
    the archive's unflagged names are, or as stored."""
    try:
        text = unicode_name(entry)
    except UnicodeDecodeError:
        refuse(index, entry, "name-encoding", "the name is flagged as UTF-8 but is not valid UTF-8")
    if text is None and unflagged_utf8 and not entry.name.isascii():
        text = entry.name.decode("utf-8")
    if text is None:
        if looks_like_unflagged_utf8(entry.name):
            refuse(index, entry, "name-encoding", f'the name is "{entry.name.decode()}" in UTF-8 written without '
                   f'the UTF-8 flag, yet it reads as GBK too ("{shown(entry.name)}"); unflagged names are taken as '
                   "UTF-8 only where all of them read as UTF-8 and one at least cannot be GBK; "
                   f"{RECREATE_ADVICE}")
        return entry.name
    try:
        return text.encode(NAME_ENCODING)
    except UnicodeEncodeError as error:
        bad = text[error.start]
        refuse(index, entry, "name-encoding", f'the character "{bad}" (U+{ord(bad):04X}) has no GBK form', text)


def refuse_unreadable(index, entry):
    if entry.encrypted:
        refuse(index, entry, "encryption", "the entry is encrypted; the installer reads no passwords")
    if entry.method not in (METHOD_STORED, METHOD_DEFLATE):
        refuse(index, entry, "method", f"compression method {entry.method}; only stored (0) and deflate (8) are "
               "read, re-create the archive with deflate")
    if entry.size > LIMIT_32 - 1 or len(entry.stored) > LIMIT_32 - 1:
        refuse(index, entry, "size", "the entry is 4 GiB or larger")


def normalise(index, entry, unflagged_utf8):
    """The entry's name in GBK without "./" in front, directories marked for DOS; False when
    nothing of the name is left (the entry stood for the archive's root)."""
    old_name = entry.name
    name = gbk_name(index, entry, unflagged_utf8)
    while name.startswith(b"./"):
        name = name[2:]
    if is_directory(entry):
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


def missing_folders(entry, folders):
    """Directory entries for the folders of `entry` that no earlier entry made, outermost first."""
    parts = entry.name.rstrip(b"/").split(b"/")[:-1]
    made = []
    for depth in range(1, len(parts) + 1):
        folder = b"/".join(parts[:depth]) + b"/"
        if windows_key(folder) in folders:
            continue
        folders.add(windows_key(folder))
        made.append(Entry(folder, method=METHOD_STORED, made_by=MADE_BY_DOS_20, needed=NEEDED_STORED,
                          time=entry.time, date=entry.date, external=DOS_DIRECTORY))
    return made


def with_folders(entries):
    out, folders = [], set()
    for e in entries:
        out += missing_folders(e, folders)
        if is_directory(e):
            folders.add(windows_key(e.name))
        out.append(e)
    return out


def refuse_names(kept, install_dir):
    """Refuses the archive, one line a broken rule, where Windows cannot hold its names one file
    per name under install_dir; kept holds (index in the archive, entry) in the installer's form."""
    problems = name_rules([Named(index, e.name, is_directory(e)) for index, e in kept], install_dir)
    if problems:
        raise Refused("\n".join(str(p) for p in problems))


def prepare(data, install_dir):
    """The installer's archive made from data, and what the installer's form asked to change."""
    entries, comment = read_entries(data)
    unflagged_utf8 = unflagged_names_are_utf8(entries)
    changed = False
    kept = []
    for index, e in enumerate(entries):
        refuse_unreadable(index, e)
        stored = dataclasses.replace(e)
        if normalise(index, e, unflagged_utf8):
            kept.append((index, e))
        changed |= e != stored
    refuse_names(kept, install_dir)
    prepared = with_folders([e for _, e in kept])
    if not changed and len(prepared) == len(entries) and not check(data, None, install_dir):
        return data
    try:
        return write_archive(prepared, comment)
    except TooLarge:
        raise Refused('rule "size" broken by the archive: it is 4 GiB or larger') from None


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--install-dir", required=True, help="the install directory the installer proposes")
    parser.add_argument("archive")
    parser.add_argument("out")
    args = parser.parse_args(argv)
    sys.stderr.reconfigure(errors="backslashreplace")
    try:
        with open(args.archive, "rb") as f:
            data = f.read()
        prepared = prepare(data, args.install_dir)
    except Refused as refusal:
        for line in str(refusal).splitlines():
            print(f"prepare_payload: {args.archive}: {line}", file=sys.stderr)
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
