"""What the benchmarks read off an X display: screenshots ("is a pet drawn yet", frame-by-frame
comparisons, through tests/support/x_screen.py) and the frames windows present (XDamage)."""

import ctypes
import ctypes.util
import time

from x_screen import RootScreen as Screen, libx11 as _x11, open_display  # noqa: F401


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
    dpy = open_display(display)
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
