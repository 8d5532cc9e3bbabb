"""The pointer shape the X server shows at the moment, read through the XFixes extension."""
import ctypes
import ctypes.util
import time


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def _load(name, fallback):
    return ctypes.CDLL(ctypes.util.find_library(name) or fallback)


def current_cursor(display_name):
    """(width, height, xhot, yhot, pixels) of the cursor on `display_name`."""
    x11 = _load("X11", "libX11.so.6")
    xfixes = _load("Xfixes", "libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            raise RuntimeError("XFixes gave no cursor image")
        c = image.contents
        pixels = tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height))
        shape = (c.width, c.height, c.xhot, c.yhot, pixels)
        x11.XFree(image)
        return shape
    finally:
        x11.XCloseDisplay(display)


def cursor_after_move(display_name, move, quiet=0.5):
    """The cursor a program shows once it has handled the pointer move that `move` makes.

    A move that calls for another shape ends in a change of the cursor: the first steady shape
    after it is the answer. A move between two controls of the same shape changes nothing that
    can be observed, so when no change comes within `quiet` seconds the shape shown is the answer.
    """
    before = current_cursor(display_name)
    move()
    deadline = time.monotonic() + quiet
    while time.monotonic() < deadline:
        now = current_cursor(display_name)
        if now != before:
            return steady_cursor(display_name, now)
        time.sleep(0.05)
    return current_cursor(display_name)


def steady_cursor(display_name, seen, timeout=10):
    """The cursor once two readings in a row agree, starting from `seen`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = current_cursor(display_name)
        if now == seen:
            return now
        seen = now
    raise AssertionError(f"the cursor did not settle within {timeout}s")
