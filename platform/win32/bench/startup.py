#!/usr/bin/env python3
"""Start-up benchmark: the time from starting a program to its first frame, the installer's
page blue on screen, for each program given; the programs take turns, round after round, in
one wine prefix under one virtual display. The first program is the yardstick (a bare window),
the ratios are against it.

    startup.py [--rounds N] BARE.exe PROGRAM.exe...

Run it inside a display and a wine prefix (startup.sh sets both up)."""
import argparse
import ctypes
import os
import statistics
import struct
import subprocess
import time

PAGE_BLUE = 0x1683C4
WINDOW_WIDTH, WINDOW_TOP = 250, 300
ROW = 341  # a row of the first page that is all page blue: below the button, above the labels


class Screen:
    """Reads one row of the screen through Xlib, quick enough to poll every millisecond."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("no display")
        self.root = self.x.XDefaultRootWindow(self.display)
        self.left = (self.x.XDisplayWidth(self.display, 0) - WINDOW_WIDTH) // 2

    def row_is_page_blue(self):
        width = WINDOW_WIDTH - 6
        image = self.x.XGetImage(self.display, self.root, self.left + 3, WINDOW_TOP + ROW, width, 1,
                                 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return False
        try:
            return all(self.x.XGetPixel(image, at, 0) & 0xFFFFFF == PAGE_BLUE for at in range(0, width, 8))
        finally:
            self.x.XDestroyImage(image)

    def clear(self, deadline):
        while self.row_is_page_blue():
            if time.monotonic() > deadline:
                raise SystemExit("the last window did not go")
            time.sleep(0.005)


def loader(exe):
    with open(exe, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 60)[0]
    machine = struct.unpack_from("<H", head, pe + 4)[0]
    return "/usr/lib/wine/wine" if machine == 0x14C else "/usr/lib/wine/wine64"


def first_frame(screen, exe, timeout=60.0):
    start = time.monotonic()
    process = subprocess.Popen([loader(exe), exe], cwd=os.path.dirname(exe),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not screen.row_is_page_blue():
            if time.monotonic() - start > timeout or process.poll() is not None:
                raise SystemExit(f"{exe}: no first frame")
            time.sleep(0.001)
        return time.monotonic() - start
    finally:
        process.kill()
        process.wait()
        screen.clear(time.monotonic() + 30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    screen = Screen()
    programs = [os.path.abspath(p) for p in args.programs]
    # One untimed start of each: the prefix and the page cache are warm for every timed one.
    for exe in programs:
        first_frame(screen, exe)
    times = {exe: [] for exe in programs}
    for round_ in range(args.rounds):
        order = programs if round_ % 2 == 0 else programs[::-1]
        for exe in order:
            times[exe].append(first_frame(screen, exe))
    bare = times[programs[0]]
    for exe in programs:
        t = times[exe]
        print(f"{exe}: {args.rounds} rounds | min {min(t) * 1000:6.0f} ms  median {statistics.median(t) * 1000:6.0f} ms"
              f" | ratio to {os.path.basename(programs[0])}: min {min(t) / min(bare):.2f}"
              f" median {statistics.median(t) / statistics.median(bare):.2f}")


if __name__ == "__main__":
    main()
