"""Screenshots of an X display through libX11 (ctypes), for "is a pet drawn yet" and for
frame-by-frame comparisons."""

import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.c_void_p
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.c_void_p]
_ZPIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    def __init__(self, display):
        self._dpy = _x11.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open display {display}")
        self._root = _x11.XDefaultRootWindow(self._dpy)

    def close(self):
        if self._dpy:
            _x11.XCloseDisplay(self._dpy)
            self._dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def grab(self, x, y, width, height):
        """BGRX bytes of a rectangle, rows packed (4 bytes a pixel)."""
        image = _x11.XGetImage(self._dpy, self._root, x, y, width, height, _ALL_PLANES, _ZPIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            info = _XImage.from_address(image)
            if info.bits_per_pixel != 32:
                raise RuntimeError("expected a 32-bit visual")
            raw = ctypes.string_at(info.data, info.bytes_per_line * height)
            row = width * 4
            if info.bytes_per_line == row:
                return raw
            return b"".join(raw[r * info.bytes_per_line:r * info.bytes_per_line + row]
                            for r in range(height))
        finally:
            _x11.XDestroyImage(image)


def colourful_samples(pixels, width, height, step=6, spread=48):
    """How many of every `step`-th pixel (both ways) are clearly coloured: the pets are, the
    black or grey of an empty desktop and of a window not yet drawn are not."""
    count = 0
    row = width * 4
    for y in range(0, height, step):
        line = pixels[y * row:(y + 1) * row]
        stride = 4 * step
        for b, g, r in zip(line[0::stride], line[1::stride], line[2::stride]):
            if max(r, g, b) - min(r, g, b) > spread:
                count += 1
    return count


def differing_pixels(a, b, tolerance=1):
    """Pixels whose colour differs by more than `tolerance` in any channel."""
    count = 0
    for i in range(0, min(len(a), len(b)), 4):
        if a[i:i + 3] != b[i:i + 3]:
            if (abs(a[i] - b[i]) > tolerance or abs(a[i + 1] - b[i + 1]) > tolerance
                    or abs(a[i + 2] - b[i + 2]) > tolerance):
                count += 1
    return count


_xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
_xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_int)]
_xdamage.XDamageCreate.restype = ctypes.c_ulong
_xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
_xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                     ctypes.c_ulong]
_xdamage.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_DAMAGE_REPORT_NON_EMPTY = 3


def count_frames(display, window_ids, seconds):
    """Frames the windows presented over `seconds`: one per damage after the last was taken
    (XDamage, reported when non-empty, subtracted at once), as a compositor sees them."""
    import time
    dpy = _x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not _xdamage.XDamageQueryExtension(dpy, ctypes.byref(event_base),
                                              ctypes.byref(error_base)):
            raise RuntimeError("no XDamage")
        damages = [_xdamage.XDamageCreate(dpy, int(w), _DAMAGE_REPORT_NON_EMPTY)
                   for w in window_ids]
        for damage in damages:
            _xdamage.XDamageSubtract(dpy, damage, 0, 0)
        _x11.XSync(dpy, 0)
        event = ctypes.create_string_buffer(192)
        while _x11.XPending(dpy):  # what was there before the window opened
            _x11.XNextEvent(dpy, event)
        frames = 0
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while _x11.XPending(dpy):
                _x11.XNextEvent(dpy, event)
                if ctypes.c_int.from_buffer(event).value == event_base.value:
                    frames += 1
                    # The damage handle is the 6th long of the event (after type, serial,
                    # send_event, display, drawable).
                    damage = ctypes.c_ulong.from_buffer(event, 40).value
                    _xdamage.XDamageSubtract(dpy, damage, 0, 0)
            time.sleep(0.002)
        for damage in damages:
            _xdamage.XDamageDestroy(dpy, damage)
        return frames
    finally:
        _x11.XCloseDisplay(dpy)
