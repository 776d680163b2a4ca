"""The pet windows on the desktop: the options a window was made with survive every road that
hides and shows it, pets that would be out of sight come back on screen, and new pets find a
place of their own."""

from harness import (Session, close_menus, open_menu, open_tray_menu, pet_windows,
                     program_answers, start_trayer, wait_for_pets, wait_for_tray_icon,
                     wait_until)
import screen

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
        wait_until(same, timeout=30, what=road)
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
        icon = wait_for_tray_icon(s)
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
        open_menu(s, window, origin)
        screen.keys(s, "Down", "Down", "Down", "Return")
        wait_until(lambda: not pet_windows(s), what="the last pet put away")
        toggle_from_tray(s, icon)
        wait_for_pets(s, 1)
        wait_for_options(s, window, first, "putting the last pet away and showing it")
        s.screenshot("windows_options_after_show")
        program_answers(s)
        assert app.poll() is None, "the program ended"


# Saved places out of sight of the 1280 x 800 screen, and one partly on it: its pet square,
# (30, 100) to (290, 360) of the window, shows 90 x 260 pixels at the right edge.
LOST_PLACES = '{"pet-1":[2000,1500],"pet-2":[-600,100],"pet-3":[1160,200]}'
# Each brought inside the screen as near as it can be to where it was; the partly shown one stays.
WITHIN_REACH = {"pet-1": (990, 440), "pet-2": (-30, 100), "pet-3": (1160, 200)}


def positions_by_label(session):
    places = session.places() or {}
    return {label: (p["x"], p["y"]) for label, p in places.items()}


def standing(session, windows):
    return sorted(session.geometry(w)[:2] for w in windows)


def check_lost_pets_come_back(window_manager):
    with Session(window_manager=window_manager) as s:
        s.write_places(LOST_PLACES)
        s.start_app()
        windows = wait_for_pets(s, 3)
        # A window manager keeps a window where the program shows it, partly off the screen too.
        wait_until(lambda: positions_by_label(s) == WITHIN_REACH, timeout=30,
                   what=f"the places brought within reach, got {s.places_text()}")
        wait_until(lambda: standing(s, windows) == sorted(WITHIN_REACH.values()), timeout=30,
                   what=f"the windows within reach, got {standing(s, windows)}")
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
            open_menu(s, first, origin)
            screen.keys(s, "Down", "Down", "Return")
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
                   timeout=30, what=f"pet-1 brought back and saved, got {s.places_text()}")
        places = positions_by_label(s)
        assert places["pet-2"] == (100, 100) and places["pet-3"] == (600, 300), places
        by_position = {s.geometry(w)[:2]: w for w in pet_windows(s)}
        assert sorted(by_position) == sorted(places.values()), (by_position, places)
        s.screenshot("windows_screen_shrunk" + ("_openbox" if window_manager else ""))


def test_a_screen_shrink_brings_lost_pets_back_without_a_window_manager():
    check_a_screen_shrink_brings_lost_pets_back(window_manager=False)


def test_a_screen_shrink_brings_lost_pets_back_with_openbox():
    check_a_screen_shrink_brings_lost_pets_back(window_manager=True)


# On a 1280 x 800 screen, each partly off an edge or a corner but with at least a 64 x 64 piece
# of its pet square, (30, 100) to (290, 360) of the window, on the screen; pet-1 stands beside
# pet-2, where a window manager that pulls windows wholly onto the screen would stack them.
EDGE_SCREEN = (1280, 800)
EDGE_PLACES = {"pet-1": (1100, 300), "pet-2": (960, 300), "pet-3": (-180, 200),
               "pet-4": (400, 600), "pet-5": (1150, 620), "pet-6": (-200, -80)}
# Its square shows 20 pixels across at the right edge: brought inside the screen, as near as it
# can be.
UNREACHABLE = ("pet-7", (1230, 300), (990, 300))


def places_text(places):
    return "{" + ",".join('"%s":[%d,%d]' % (label, x, y) for label, (x, y) in places.items()) + "}"


def wait_for_places_kept(session, windows, expected):
    """Waits until the file and the screen both show `expected`, then until a pet has been drawn
    (long after every window was mapped and placed), and checks that both still show it."""
    def kept():
        return positions_by_label(session) == expected and \
            standing(session, windows) == sorted(expected.values())
    wait_until(kept, timeout=30, what=f"the saved places kept, got {session.places_text()} "
               f"and windows at {standing(session, windows)}")
    whole = [w for w in windows if session.geometry(w)[:2] == expected["pet-2"]]
    screen.wait_for_pet_drawn(session, whole[0])
    assert positions_by_label(session) == expected, session.places_text()
    assert standing(session, windows) == sorted(expected.values()), standing(session, windows)


def check_edge_places_come_back_unchanged(window_manager):
    places = dict(EDGE_PLACES)
    places[UNREACHABLE[0]] = UNREACHABLE[1]
    expected = dict(EDGE_PLACES)
    expected[UNREACHABLE[0]] = UNREACHABLE[2]
    with Session(window_manager=window_manager, screen=EDGE_SCREEN) as s:
        s.write_places(places_text(places))
        s.start_app()
        windows = wait_for_pets(s, len(places))
        wait_for_places_kept(s, windows, expected)
        s.screenshot("windows_edge_places" + ("_openbox" if window_manager else ""))


def test_places_at_the_screen_edges_come_back_unchanged_with_openbox():
    check_edge_places_come_back_unchanged(window_manager=True)


def test_places_at_the_screen_edges_come_back_unchanged_without_a_window_manager():
    check_edge_places_come_back_unchanged(window_manager=False)


# A window manager that puts every pet window at (100, 100) as it maps it, whatever it asks for.
PLACED_BY_FORCE = """<application title="Nubbly Pet" type="normal">
  <position force="yes"><x>100</x><y>100</y></position>
</application>"""


def test_a_place_a_window_manager_imposes_as_it_maps_a_pet_is_undone_and_never_saved():
    expected = {"pet-1": (1100, 300), "pet-2": (960, 300), "pet-3": (-180, 200)}
    with Session(screen=EDGE_SCREEN, window_rules=PLACED_BY_FORCE) as s:
        s.write_places(places_text(expected))
        s.start_app()
        windows = wait_for_pets(s, 3)
        wait_for_places_kept(s, windows, expected)
        s.screenshot("windows_imposed_place_undone")
        # A move after the start is the user's and is saved as before.
        [third] = [w for w in windows if s.geometry(w)[:2] == expected["pet-3"]]
        s.move_window(third, 500, 150)
        wait_until(lambda: positions_by_label(s)["pet-3"] == (500, 150),
                   what=f"the move saved, got {s.places_text()}")
