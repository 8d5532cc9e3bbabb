#!/usr/bin/env python3
"""ico_png.py IN.ico OUT.ico SIZE=IMAGE.png...: writes IN.ico to OUT.ico with the images of the
given sizes stored as the PNG files given (icon files may hold PNG images since Windows Vista),
every other image kept as it is."""
import struct
import sys


def read_icon(data):
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    entries = []
    for i in range(count):
        w, h, colours, res, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        entries.append([w, h, colours, res, planes, bits, data[offset:offset + size]])
    return entries


def write_icon(entries):
    offset = 6 + 16 * len(entries)
    head = struct.pack("<HHH", 0, 1, len(entries))
    body = b""
    for w, h, colours, res, planes, bits, image in entries:
        head += struct.pack("<BBBBHHII", w, h, colours, res, planes, bits, len(image), offset + len(body))
        body += image
    return head + body


def main():
    source, target, *replacements = sys.argv[1:]
    with open(source, "rb") as f:
        entries = read_icon(f.read())
    for item in replacements:
        size, png = item.split("=", 1)
        with open(png, "rb") as f:
            image = f.read()
        if image[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError(f"{png} is not a PNG file")
        matching = [e for e in entries if (e[0] or 256) == int(size)]
        if len(matching) != 1:
            raise ValueError(f"{source} has no single image of size {size}")
        matching[0][6] = image
    with open(target, "wb") as f:
        f.write(write_icon(entries))


if __name__ == "__main__":
    main()
