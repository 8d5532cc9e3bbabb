"""Readers of the picture formats the installer carries: baseline JPEG and icon images."""
import os
import struct
import sys
import zlib

# The icon directory is read as the art tools write it.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
from ico_png import read_icon  # noqa: E402


def jpeg_segments(data):
    """[(marker, payload)] of a JPEG's header segments, up to the start of the scan."""
    if data[:2] != b"\xff\xd8":
        raise ValueError("no JPEG start marker")
    segments = []
    o = 2
    while True:
        if o + 4 > len(data) or data[o] != 0xFF:
            raise ValueError(f"no marker at {o}")
        marker = data[o + 1]
        length = struct.unpack_from(">H", data, o + 2)[0]
        segments.append((marker, data[o + 4:o + 2 + length]))
        if marker == 0xDA:
            return segments
        o += 2 + length


def jpeg_frame(data):
    """(frame marker, precision, width, height, components) of a JPEG's frame header."""
    for marker, payload in jpeg_segments(data):
        # Frame headers are C0..CF except DHT (C4), JPG (C8) and DAC (CC).
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            precision, height, width, components = struct.unpack_from(">BHHB", payload, 0)
            return marker, precision, width, height, components
    raise ValueError("no frame header")


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_rgba_alphas(data):
    """(width, height, alpha values) of an 8-bit RGBA, non-interlaced PNG image."""
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"PNG icon image is not 8-bit RGBA: depth {depth}, colour type {colour}")
    raw, stride, previous, alphas = zlib.decompress(idat), 4 * width, bytearray(4 * width), set()
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = row[x - 4] if x >= 4 else 0
            b, c = previous[x], previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + a) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + b) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        alphas.update(row[3::4])
        previous = row
    return width, height, alphas


def icon_image(data):
    """(width, height, bit count, alpha values) of one icon image, a DIB or a PNG image (taken as
    32 bits, as the system reads it)."""
    if data[:8] == PNG_SIGNATURE:
        width, height, alphas = png_rgba_alphas(data)
        return width, height, 32, alphas
    size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 0)
    if size != 40 or planes != 1 or compression != 0:
        raise ValueError("unexpected icon bitmap header")
    if height != 2 * width:  # the colour rows and the mask rows
        raise ValueError(f"icon height {height} for width {width}")
    alphas = set()
    if bits == 32:
        pixels = data[size:size + width * width * 4]
        alphas = set(pixels[3::4])
    return width, height // 2, bits, alphas


def icon_file(data):
    """[(width, height, bit count, image bytes)] of an .ico file; a width of 0 means 256."""
    return [(w or 256, h or 256, bits, image) for w, h, _, _, _, bits, image in read_icon(data)]