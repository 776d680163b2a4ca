"""Pets under the window managers people run. KWin, Mutter and marco pull a window that would
stand partly off the screen wholly onto it as they map it, whatever place it asks for; openbox
keeps it. Under each, pets come up where the places file says, also partly off an edge, a pet the
user dragged partly off comes back there after a restart, and the file never takes a place that
the window manager imposed."""

import ctypes
import json
import os
import sys

from harness import Session, wait_until
from test_desktop import at, pet_windows, wait_for_input_over, wait_for_pets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"))
import screen  # noqa: E402
import x_screen  # noqa: E402
import xshape  # noqa: E402
from screen import BODY_POINT  # noqa: E402

WINDOW_MANAGERS = ("openbox", "kwin_x11", "mutter", "marco")
EDGE_SCREEN = (1280, 800)
# Partly off the right edge, in the middle, partly off the left edge (each shows more than
# 64 x 64 pixels of its pet square), and where a pull from the right edge would put pet-1.
EDGE_PLACES = {"pet-1": (1100, 300), "pet-2": (700, 300), "pet-3": (-180, 200),
               "pet-4": (960, 300)}
# Where the user drags pet-2 by its body: partly off the left edge, as KWin, Mutter and marco
# let a user's drag leave it.
DRAGGED_TO = (-100, 400)
NORMAL_TYPE = "_NET_WM_WINDOW_TYPE_NORMAL"

XLIB = x_screen.libx11
XLIB.XGrabPointer.restype = ctypes.c_int
XLIB.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong,
                              ctypes.c_ulong]
XLIB.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
GRAB_MODE_ASYNC = 1
GRAB_SUCCESS = 0


def places_file_text(places):
    """The places file as the program writes it, so that a rewrite of any place shows."""
    return json.dumps({label: {"x": x, "y": y, "pet": "nubbly"} for label, (x, y) in
                       sorted(places.items())}, separators=(",", ":"))


def windows_by_place(session, windows):
    return {session.geometry(w)[:2]: w for w in windows}


def wait_until_placed(session, places):
    """Waits until a pet window stands at each place and each is a normal window again (the
    window manager has done placing them), then until every page has drawn its pet and sent its
    hit mask, long after every map; returns the windows by label."""
    windows = wait_for_pets(session, len(places))

    def placed():
        standing = windows_by_place(session, windows)
        if sorted(standing) != sorted(places.values()):
            return None
        if any(session.xprop(w, "_NET_WM_WINDOW_TYPE") != NORMAL_TYPE for w in windows):
            return None
        return {label: standing[place] for label, place in places.items()}
    try:
        by_label = wait_until(placed, timeout=30, what="the pets at their places")
    except AssertionError:
        raise AssertionError(f"pets at {sorted(windows_by_place(session, windows))}, types "
                             f"{[session.xprop(w, '_NET_WM_WINDOW_TYPE') for w in windows]}, "
                             f"not at {sorted(places.values())}") from None
    wait_until(lambda: all(xshape.input_rectangles(session.display, w) for w in windows),
               timeout=30, what="every pet drawn and taking input over itself")
    wait_for_pet_shown(session, by_label["pet-4"])
    return by_label


def wait_for_pet_shown(session, window):
    """Waits until the screen shows the pet of a window that stands wholly on it: its square no
    longer shows what the window's bare top band shows (the desktop, or black)."""
    origin = session.geometry(window)[:2]

    def shown():
        [bare] = screen.pixels(session, origin, (160, 40, 1, 1))
        return screen.share_near(screen.pixels(session, origin, screen.PET_SQUARE), bare) < 0.6
    wait_until(shown, timeout=30, interval=0.2, what="the pet shown on the screen")


def pointer_free(display):
    """Whether no program holds the pointer: neither the window manager's grab of a window drag
    nor the grab that a held button gives the window it was pressed on."""
    handle = x_screen.open_display(display)
    try:
        grabbed = XLIB.XGrabPointer(handle, XLIB.XDefaultRootWindow(handle), 0, 0,
                                    GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0, 0, 0)
        XLIB.XUngrabPointer(handle, 0)
        return grabbed == GRAB_SUCCESS
    finally:
        XLIB.XCloseDisplay(handle)


def drag_by_body(session, window, to):
    """Presses the pet's body and drags the window through the window manager to about `to`,
    as a hand would, and lets go."""
    origin = session.geometry(window)[:2]
    wait_for_input_over(session, window, BODY_POINT, origin)
    start = at(origin, BODY_POINT)
    screen.mouse(session, ("mousedown", 1))
    # The page starts the drag at a move over the pet once it has taken the press (the first
    # press of a start waits for the engine's sound), and the window manager moves the window
    # from the next move on: the pointer goes on moving over the pet until the window follows.
    wiggle = [0]

    def follows():
        wiggle[0] ^= 1
        screen.mouse(session, ("mousemove", start[0] - 20 * wiggle[0], start[1]))
        return session.geometry(window)[:2] != origin
    try:
        wait_until(follows, timeout=30, what="the window manager moving the pet")
        end = at(to, BODY_POINT)
        steps = 10
        for i in range(1, steps + 1):
            screen.mouse(session, ("mousemove", start[0] + (end[0] - start[0]) * i // steps,
                                   start[1] + (end[1] - start[1]) * i // steps))
    finally:
        screen.mouse(session, ("mouseup", 1))
    # The window manager lets go of the pointer once it has made every move before the release.
    wait_until(lambda: pointer_free(session.display), what="the drag to end")


def check_places_under(window_manager):
    with Session(window_manager=window_manager, compositor=False, screen=EDGE_SCREEN) as s:
        saved = places_file_text(EDGE_PLACES)
        s.write_places(saved)
        app = s.start_app()
        by_label = wait_until_placed(s, EDGE_PLACES)
        assert s.places_text() == saved, s.places_text()

        dragged = by_label["pet-2"]
        drag_by_body(s, dragged, DRAGGED_TO)

        def saved_where_it_stands():
            standing = s.geometry(dragged)[:2]
            place = (s.places() or {}).get("pet-2", {})
            return standing if (place.get("x"), place.get("y")) == standing else None
        left = wait_until(saved_where_it_stands, what=f"the drag saved, got {s.places_text()}")
        assert left[0] <= -50, left
        places = dict(EDGE_PLACES, **{"pet-2": left})
        saved = places_file_text(places)
        assert s.places_text() == saved, s.places_text()
        # Closed one by one, as a session's end closes them; each keeps its place.
        windows = pet_windows(s)
        for closed, window in enumerate(windows, start=1):
            s.close_window(window)
            if closed < len(windows):
                wait_for_pets(s, len(windows) - closed)
        assert app.wait(timeout=30) == 0

        s.start_app()
        wait_until_placed(s, places)
        assert s.places_text() == saved, s.places_text()


def _test_for(window_manager):
    def test():
        check_places_under(window_manager)
    return test


for _name in WINDOW_MANAGERS:
    globals()[f"test_pets_stand_at_their_places_partly_off_the_screen_under_{_name}"] = \
        _test_for(_name)
