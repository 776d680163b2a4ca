"""Pixels of an X display's root window straight from libX11 (ctypes): far quicker than a
screenshot tool when a test or a benchmark polls the screen, and quick enough to capture frames.

    with RootScreen(display) as screen:
        bgrx = screen.grab(x, y, width, height)
"""

import ctypes
import ctypes.util

libx11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
libx11.XOpenDisplay.restype = ctypes.c_void_p
libx11.XOpenDisplay.argtypes = [ctypes.c_char_p]
libx11.XDefaultRootWindow.restype = ctypes.c_ulong
libx11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
libx11.XCloseDisplay.argtypes = [ctypes.c_void_p]
libx11.XGetImage.restype = ctypes.c_void_p
libx11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                             ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
libx11.XDestroyImage.argtypes = [ctypes.c_void_p]
libx11.XInternAtom.restype = ctypes.c_ulong
libx11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
libx11.XGetSelectionOwner.restype = ctypes.c_ulong
libx11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_Z_PIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def open_display(display):
    """A libX11 connection to `display` (":N"); close it with libx11.XCloseDisplay."""
    handle = libx11.XOpenDisplay(display.encode())
    if not handle:
        raise RuntimeError(f"cannot open display {display}")
    return handle


def selection_owner(display, name):
    """The window that owns the selection `name` on `display`, 0 for none."""
    handle = open_display(display)
    try:
        return libx11.XGetSelectionOwner(handle, libx11.XInternAtom(handle, name.encode(), 0))
    finally:
        libx11.XCloseDisplay(handle)


class RootScreen:
    """Grabs of the root window over one kept connection."""

    def __init__(self, display):
        self._dpy = open_display(display)
        self._root = libx11.XDefaultRootWindow(self._dpy)

    def close(self):
        if self._dpy:
            libx11.XCloseDisplay(self._dpy)
            self._dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def grab(self, x, y, width, height):
        """BGRX bytes of a rectangle, rows packed (4 bytes a pixel), on a 24-bit TrueColor
        screen."""
        image = libx11.XGetImage(self._dpy, self._root, x, y, width, height, _ALL_PLANES,
                                 _Z_PIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            info = _XImage.from_address(image)
            if info.bits_per_pixel != 32:
                raise RuntimeError(f"expected a 32-bit visual, got {info.bits_per_pixel} bits")
            raw = ctypes.string_at(info.data, info.bytes_per_line * height)
            row = width * 4
            if info.bytes_per_line == row:
                return raw
            return b"".join(raw[r * info.bytes_per_line:r * info.bytes_per_line + row]
                            for r in range(height))
        finally:
            libx11.XDestroyImage(image)


def grab_rgb(display, x, y, width, height):
    """The pixels of a rectangle of the root window as a list of (r, g, b), row by row, over a
    connection of its own."""
    with RootScreen(display) as screen:
        data = screen.grab(x, y, width, height)
    return list(zip(data[2::4], data[1::4], data[0::4]))
