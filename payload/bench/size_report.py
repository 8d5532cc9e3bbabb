#!/usr/bin/env python3
"""size_report.py [EXE [MAP]]: where the bytes of installer.exe come from.

Prints the program file's size, the payload, the pictures and the icon it carries, the stub (the
file minus the payload) against its budget, and the code and data of the rest by origin (the
project, libstdc++, winpthread, libjpeg, minizip, zlib, the mingw runtime), read from the linker
map written beside the program. Not a test: figures only.
"""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "inspect"))
from pe import RT_GROUP_ICON, RT_ICON, PeFile  # noqa: E402

# Output sections whose bytes are stored in the file (.bss only takes memory; debug sections are
# in the separate symbol file).
FILE_SECTIONS = {".text", ".data", ".rdata", ".eh_frame", ".idata", ".CRT", ".tls", ".rsrc", ".reloc"}
CODE_SECTIONS = {".text"}
RUNTIME_ARCHIVES = {"libgcc.a", "libgcc_eh.a", "libmingw32.a", "libmingwex.a", "libmsvcrt.a",
                    "libmoldname.a", "crt2.o", "crtbegin.o", "crtend.o"}
# The stub's budget; a correct program comes before a small one.
STUB_BUDGET = 512 * 1024
ORIGINS = ["project", "libstdc++", "winpthread", "libjpeg", "minizip", "zlib", "mingw CRT",
           "DLL imports", "resources", "pictures", "payload"]

SECTION = re.compile(r"^(\.\S+)(?:\s+0x[0-9a-f]+\s+0x[0-9a-f]+)?\s*$")
INPUT = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\.\S+)\s*$")


def origin(source):
    """The origin of one input file of the link, as the map names it."""
    archive = os.path.basename(source.split("(")[0])
    if "embed_" in source:
        return "payload" if source.endswith("_Payload.S.obj)") else "pictures"
    if source.endswith(".rc.res"):
        return "resources"
    if archive in ("libstdc++.a", "libsupc++.a"):
        return "libstdc++"
    if archive in ("libwinpthread.a", "libpthread.a"):
        return "winpthread"
    if archive in ("libjpeg.a", "libminizip.a", "libz.a"):
        return {"libjpeg.a": "libjpeg", "libminizip.a": "minizip", "libz.a": "zlib"}[archive]
    if archive in RUNTIME_ARCHIVES:
        return "mingw CRT"
    if source == "dll stuff" or (source.startswith("/usr/") and archive.endswith(".a")):
        return "DLL imports"  # import libraries of the system DLLs: thunks and name tables
    return "project"


def sizes_by_origin(map_path):
    """{origin: {"code": bytes, "data": bytes}} over the sections stored in the program file."""
    totals = collections.defaultdict(lambda: collections.Counter())
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\nLinker script and memory map\n", 1)[1].splitlines()
    section = None
    pending_name = None
    for line in lines:
        m = SECTION.match(line)
        if m:
            section = m.group(1)
            continue
        if NAME_ONLY.match(line):
            pending_name = True
            continue
        m = INPUT.match(line)
        if m and (m.group(1) or pending_name) and section in FILE_SECTIONS:
            size = int(m.group(3), 16)
            if size:
                kind = "code" if section in CODE_SECTIONS else "data"
                totals[origin(m.group(4).strip())][kind] += size
        pending_name = None
    return totals


def icon_bytes(exe):
    pe = PeFile(exe)
    return sum(len(d) for kind in (RT_ICON, RT_GROUP_ICON) for d in pe.resources_of_type(kind).values())


def report(exe, map_path):
    exe_size = os.path.getsize(exe)
    origins = sizes_by_origin(map_path)
    payload = sum(origins["payload"].values())
    pictures = sum(origins["pictures"].values())
    icon = icon_bytes(exe)
    stub = exe_size - payload
    rows = [
        ("program file", exe_size),
        ("payload (archive)", payload),
        ("pictures", pictures),
        ("application icon", icon),
        ("stub (file minus payload)", stub),
        ("stub code and data (minus pictures and icon)", stub - pictures - icon),
    ]
    print(f"{exe}")
    for name, value in rows:
        print(f"  {name:<46} {value:>10,}  {value / 1024:>9.1f} KiB")
    margin = STUB_BUDGET - stub
    side = "under" if margin >= 0 else "over"
    name = f"stub {side} its budget of {STUB_BUDGET // 1024} KiB by"
    print(f"  {name:<46} {abs(margin):>10,}  {abs(margin) / 1024:>9.1f} KiB")
    print(f"  {'by origin':<22} {'code':>10} {'data':>10} {'total':>10}")
    listed = 0
    for name in ORIGINS:
        code, data = origins[name]["code"], origins[name]["data"]
        listed += code + data
        print(f"  {name:<22} {code:>10,} {data:>10,} {code + data:>10,}")
    # Headers, section alignment and, in a file not stripped, symbols and debug information.
    print(f"  {'other':<22} {'':>10} {'':>10} {exe_size - listed:>10,}")


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "win32", "installer.exe")
    map_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(exe), "installer.map")
    report(exe, map_path)


if __name__ == "__main__":
    main()
