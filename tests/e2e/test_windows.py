"""The pet windows on the desktop: the options a window was made with survive every road that
hides and shows it, pets that would be out of sight come back on screen, and new pets find a
place of their own."""

import os
import sys
import time

from harness import Session, wait_until
from test_desktop import (close_menus, open_tray_menu, pet_windows, start_trayer, tray_icon,
                          wait_for_pets)
from test_page import open_menu

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"))
import screen  # noqa: E402

ALL_WORKSPACES = "4294967295"  # 0xFFFFFFFF


def window_options(session, window):
    """What the window manager and the pager read of a window's options."""
    state = session.xprop(window, "_NET_WM_STATE")
    return {
        "state": sorted(part.strip() for part in state.split(",") if part.strip()),
        "desktop": session.xprop(window, "_NET_WM_DESKTOP"),
        "input": "accepts input or input focus: False" in
                 session.run(["xprop", "-id", str(window), "WM_HINTS"]).stdout,
    }


def wait_for_options(session, window, expected, road):
    last = {}

    def same():
        last["seen"] = window_options(session, window)
        return last["seen"] == expected
    try:
        wait_until(same, timeout=10, what=road)
    except AssertionError:
        raise AssertionError(f"after {road}: {last['seen']} instead of {expected}") from None


def toggle_from_tray(session, icon):
    open_tray_menu(session, icon)
    screen.keys(session, "Down", "Down", "Return")
    close_menus(session)


def test_a_pet_window_keeps_its_options_across_every_hide_and_show():
    with Session() as s:
        start_trayer(s)
        s.write_places('{"pet-1":[300,200]}')
        app = s.start_app()
        [window] = wait_for_pets(s, 1)
        origin = screen.wait_for_pet_drawn(s, window)
        icon = wait_until(lambda: tray_icon(s), timeout=20, what="the icon embedded in trayer")
        first = wait_until(lambda: (lambda o: o if o["desktop"] else None)(
            window_options(s, window)), what="the window manager's state of the pet")
        assert first["desktop"] == ALL_WORKSPACES, first
        # Openbox tells "on every workspace" by the desktop alone, not by a sticky state.
        for wanted in ("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                       "_NET_WM_STATE_SKIP_PAGER"):
            assert wanted in first["state"], first
        assert first["input"], first

        for _ in range(2):
            toggle_from_tray(s, icon)
            wait_until(lambda: not pet_windows(s), what="the pets hidden")
            toggle_from_tray(s, icon)
            wait_for_pets(s, 1)
            wait_for_options(s, window, first, "the tray's hide and show")

        # The last pet put away is hidden; the tray shows it again.
        open_menu(s, origin)
        screen.keys(s, "Up", "Return")
        wait_until(lambda: not pet_windows(s), what="the last pet put away")
        toggle_from_tray(s, icon)
        wait_for_pets(s, 1)
        wait_for_options(s, window, first, "putting the last pet away and showing it")
        s.screenshot("windows_options_after_show")
        time.sleep(0.2)
        assert app.poll() is None, "the program ended"


# Saved places out of sight of the 1280 x 800 screen, and one partly on it: its pet square,
# (30, 100) to (290, 360) of the window, shows 90 x 260 pixels at the right edge.
LOST_PLACES = '{"pet-1":[2000,1500],"pet-2":[-600,100],"pet-3":[1160,200]}'
# Each brought inside the screen as near as it can be to where it was; the partly shown one stays.
WITHIN_REACH = {"pet-1": (990, 440), "pet-2": (-30, 100), "pet-3": (1160, 200)}


def positions_by_label(session):
    places = session.places() or {}
    return {label: (p["x"], p["y"]) for label, p in places.items()}


def square_shows_a_piece(origin, width=1280, height=800, piece=64):
    left, top = origin[0] + 30, origin[1] + 100
    across = min(left + 260, width) - max(left, 0)
    down = min(top + 260, height) - max(top, 0)
    return across >= piece and down >= piece


def check_lost_pets_come_back(window_manager):
    with Session(window_manager=window_manager) as s:
        s.write_places(LOST_PLACES)
        s.start_app()
        windows = wait_for_pets(s, 3)
        if window_manager:
            # Openbox puts every window it maps wholly on the screen, so it may move them on
            # from where the program put them; what counts is that each pet can be reached, on
            # a place of its own, and that the places saved are where the windows stand.
            def settled():
                places = positions_by_label(s)
                return len(places) == 3 and len(set(places.values())) == 3 and all(
                    square_shows_a_piece(p) for p in places.values()) and sorted(
                    s.geometry(w)[:2] for w in windows) == sorted(places.values())
            wait_until(settled, timeout=15,
                       what=f"the pets within reach and saved, got {s.places_text()}")
        else:
            wait_until(lambda: positions_by_label(s) == WITHIN_REACH, timeout=15,
                       what=f"the places brought within reach, got {s.places_text()}")
            seen = sorted(s.geometry(w)[:2] for w in windows)
            assert seen == sorted(WITHIN_REACH.values()), seen
        first = [w for w in windows if s.geometry(w)[:2] == positions_by_label(s)["pet-1"]]
        screen.wait_for_pet_drawn(s, first[0])
        s.screenshot("windows_lost_pets_back" + ("_openbox" if window_manager else ""))


def test_pets_saved_out_of_sight_come_back_within_reach_without_a_window_manager():
    check_lost_pets_come_back(window_manager=False)


def test_pets_saved_out_of_sight_come_back_within_reach_with_openbox():
    check_lost_pets_come_back(window_manager=True)


def test_add_another_again_and_again_gives_each_pet_a_place_of_its_own():
    with Session() as s:
        s.write_places('{"pet-1":[100,150]}')
        s.start_app()
        [first] = wait_for_pets(s, 1)
        origin = screen.wait_for_pet_drawn(s, first)
        for count in range(2, 9):
            open_menu(s, origin)
            screen.keys(s, "Up", "Up", "Return")
            wait_for_pets(s, count)
            wait_until(lambda: len(s.places() or {}) == count and all(
                (p["x"], p["y"]) != (0, 0) for p in s.places().values()),
                what=f"{count} places, got {s.places_text()}")
        places = sorted(positions_by_label(s).values())
        # Right of the first in steps of 140 while the pet stays on the screen (x up to 990),
        # then the next row, 140 down, from the left.
        assert places == sorted([(100, 150), (240, 150), (380, 150), (520, 150), (660, 150),
                                 (800, 150), (940, 150), (100, 290)]), places
        assert sorted(s.geometry(w)[:2] for w in pet_windows(s)) == places
        s.screenshot("windows_added_pets")


def pet_square_inside(origin, width, height):
    left, top = origin[0] + 30, origin[1] + 100
    return left >= 0 and top >= 0 and left + 260 <= width and top + 260 <= height


def check_a_screen_shrink_brings_lost_pets_back(window_manager):
    with Session(window_manager=window_manager, resizable_screen=True) as s:
        # On the 1280 x 800 screen: pet-1 at the right, pet-2 at the left, pet-3 in the middle,
        # whose square keeps 170 x 200 pixels on the screen once it is 800 x 600.
        s.write_places('{"pet-1":[900,300],"pet-2":[100,100],"pet-3":[600,300]}')
        s.start_app()
        wait_for_pets(s, 3)
        wait_until(lambda: positions_by_label(s) == {"pet-1": (900, 300), "pet-2": (100, 100),
                                                     "pet-3": (600, 300)},
                   what=f"the pets in their places, got {s.places_text()}")
        s.run(["xrandr", "--output", "DUMMY0", "--mode", "800x600", "--fb", "800x600"],
              check=True)
        wait_until(lambda: "800x600" in s.run(["xdpyinfo"]).stdout, what="the smaller screen")
        wait_until(lambda: pet_square_inside(positions_by_label(s)["pet-1"], 800, 600),
                   timeout=15, what=f"pet-1 brought back and saved, got {s.places_text()}")
        places = positions_by_label(s)
        assert places["pet-2"] == (100, 100) and places["pet-3"] == (600, 300), places
        by_position = {s.geometry(w)[:2]: w for w in pet_windows(s)}
        assert sorted(by_position) == sorted(places.values()), (by_position, places)
        s.screenshot("windows_screen_shrunk" + ("_openbox" if window_manager else ""))


def test_a_screen_shrink_brings_lost_pets_back_without_a_window_manager():
    check_a_screen_shrink_brings_lost_pets_back(window_manager=False)


def test_a_screen_shrink_brings_lost_pets_back_with_openbox():
    check_a_screen_shrink_brings_lost_pets_back(window_manager=True)
