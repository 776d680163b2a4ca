"""Pet files arriving for real: on the command line, from a second launch (absolute and
relative paths, and two files at once), from the tray's file chooser, as a broken file, and
dropped on a pet window through X drag-and-drop."""

import os
import sys
import time

from harness import SCREEN, Session, out_dir, program_path, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"))
from pet_files import write_bomb_pet_file, write_pet_file, write_text  # noqa: E402
import screen  # noqa: E402
import tray_bus  # noqa: E402
import xshape  # noqa: E402

CENTRE = ((SCREEN[0] - 320) // 2, (SCREEN[1] - 360) // 2)
# The user pet id of a file whose own id is "abc".
ABC_ID = "my-07ce9b450de12eea"


def stored_path(session, pet_id):
    return os.path.join(session.config_dir, "pets", f"{pet_id}.nubblypet")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def labels_showing(session, pet_id):
    return sorted(label for label, place in (session.places() or {}).items()
                  if place.get("pet") == pet_id)


def window_at(session, position):
    return next((w for w in session.windows() if session.geometry(w)[:2] == position), None)


def message_dialogs(session):
    """Visible dialogs titled "Nubbly Pet" (the pet windows carry the same title)."""
    return [w for w in session.windows()
            if "_NET_WM_WINDOW_TYPE_DIALOG" in session.xprop(w, "_NET_WM_WINDOW_TYPE")]


def pet_windows(session):
    return [w for w in session.windows() if w not in message_dialogs(session)]


def start_with_one_pet_at(session, position):
    session.write_places('{"pet-1":[%d,%d]}' % position)
    app = session.start_app()
    [window] = session.wait_for_windows(1)
    wait_until(lambda: session.places() is not None, what="the places file")
    return app, window


def test_launch_with_a_pet_file_opens_it_and_stores_it_under_its_derived_id():
    with Session() as s:
        source = write_pet_file(os.path.join(s.tmp, "downloads"), "abc.nubblypet", "abc", "Abc")
        s.start_app(args=[source])
        windows = s.wait_for_windows(2)
        assert read(stored_path(s, ABC_ID)) == read(source)
        [label] = wait_until(lambda: labels_showing(s, ABC_ID), what="the imported pet's place")
        new_place = (CENTRE[0] + 140, CENTRE[1])
        assert (s.places()[label]["x"], s.places()[label]["y"]) == new_place, s.places_text()
        assert sorted(s.geometry(w)[:2] for w in windows) == [CENTRE, new_place]
        screen.wait_for_pet_drawn(s, window_at(s, new_place))
        s.screenshot("arrival_launch")


def test_second_launch_hands_the_file_to_the_running_instance():
    cases = [  # (name, where the second launch runs, the argument it gets)
        ("absolute", "home", "abs"),
        ("relative", "elsewhere", "rel"),
    ]
    for name, where, kind in cases:
        with Session() as s:
            first, _ = start_with_one_pet_at(s, (200, 150))
            folder = os.path.join(s.tmp, "elsewhere")
            source = write_pet_file(folder, "abc.nubblypet", "abc", "Abc")
            argument = source if kind == "abs" else "abc.nubblypet"
            second = s.start_app(args=[argument], cwd=folder if where == "elsewhere" else None,
                                 name="second")
            assert second.wait(timeout=20) == 0, (name, s.app_log("second"))
            s.wait_for_windows(2, timeout=20)
            assert window_at(s, (340, 150)), (name, [s.geometry(w) for w in s.windows()])
            assert read(stored_path(s, ABC_ID)) == read(source), name
            wait_until(lambda: labels_showing(s, ABC_ID), what=f"{name}: the new place")
            assert first.poll() is None, name


def test_a_bare_launch_brings_back_the_pet_put_away_without_a_tray():
    # This desktop has no tray host, as stock GNOME has none: the pet's own menu and a launch
    # are all the user has.
    with Session() as s:
        first, window = start_with_one_pet_at(s, (300, 200))
        origin = screen.wait_for_pet_drawn(s, window)
        screen.mouse(s, ("mousemove", origin[0] + screen.HEAD_POINT[0],
                         origin[1] + screen.HEAD_POINT[1]))
        time.sleep(0.5)  # the pointer rests over the pet before the menu click
        screen.mouse(s, ("click", 3))
        wait_until(lambda: screen.popup_menus(s), timeout=10, what="the pet menu")
        screen.keys(s, "Down", "Down", "Down", "Return")  # "Put Nubbly away"
        wait_until(lambda: not s.windows(), what="the last pet put away")
        s.screenshot("arrival_bare_launch_before")

        second = s.start_app(name="second")
        assert second.wait(timeout=20) == 0, s.app_log("second")
        assert s.wait_for_windows(1, timeout=20) == [window]
        assert s.geometry(window)[:2] == (300, 200)
        screen.wait_for_pet_drawn(s, window)
        s.screenshot("arrival_bare_launch_after")
        # Shown already: a further bare launch changes nothing and opens no other pet.
        third = s.start_app(name="third")
        assert third.wait(timeout=20) == 0, s.app_log("third")
        time.sleep(1)
        assert s.windows() == [window]
        assert list(s.places()) == ["pet-1"], s.places_text()
        assert first.poll() is None


# Two pets this close across and down stand in the same place.
SAME_PLACE = 8


def stand_apart(positions):
    """Whether no two of the positions are the same place."""
    return all(abs(a[0] - b[0]) > SAME_PLACE or abs(a[1] - b[1]) > SAME_PLACE
               for i, a in enumerate(positions) for b in positions[i + 1:])


def settled_places(session, count):
    """The window positions once `count` pet windows are mapped and the places file lists the
    same positions (the last window's place is saved when it opens)."""
    def settled():
        windows = pet_windows(session)
        if len(windows) != count:
            return None
        on_screen = sorted(session.geometry(w)[:2] for w in windows)
        saved = sorted((p["x"], p["y"]) for p in (session.places() or {}).values())
        return on_screen if on_screen == saved else None
    return wait_until(settled, timeout=30, what=f"{count} pets whose places are saved")


def test_two_files_handed_over_at_once_land_apart_from_every_pet():
    with Session() as s:
        first, _ = start_with_one_pet_at(s, (200, 150))
        folder = os.path.join(s.tmp, "files")
        sources = [write_pet_file(folder, "abc.nubblypet", "abc", "Abc"),
                   write_pet_file(folder, "def.nubblypet", "def", "Def", pictures="mochi")]
        second = s.start_app(args=sources, name="second")
        assert second.wait(timeout=20) == 0, s.app_log("second")
        places = settled_places(s, 3)
        for window in pet_windows(s):
            screen.wait_for_pet_drawn(s, window)
        s.screenshot("arrival_two_files")
        assert stand_apart(places), places
        # The first of them still goes beside the pet, as one file alone does.
        assert (340, 150) in places, places
        assert first.poll() is None


def test_a_file_from_the_tray_lands_apart_from_the_centred_pet():
    with Session() as s:
        # No places file: the default pet stands in the middle, where the shell centres a window
        # that comes with no position.
        s.start_app(cwd=s.tmp)
        [pet] = s.wait_for_windows(1)
        assert s.geometry(pet)[:2] == CENTRE
        source = write_pet_file(s.home, "abc.nubblypet", "abc", "Abc")
        assert tray_bus.choose(s.env, "From a file\u2026"), "no 'From a file…' in the tray menu"
        [chooser] = wait_until(lambda: message_dialogs(s), timeout=20, what="the file chooser")
        s.run(["xdotool", "windowactivate", "--sync", str(chooser)])
        screen.keys(s, "ctrl+l")
        s.run(["xdotool", "type", "--delay", "50", source], check=True)
        screen.keys(s, "Return")
        wait_until(lambda: not message_dialogs(s), timeout=15, what="the chooser closed")
        places = settled_places(s, 2)
        for window in pet_windows(s):
            screen.wait_for_pet_drawn(s, window)
        s.screenshot("arrival_tray_file")
        assert stand_apart(places), places
        assert CENTRE in places, places
        assert labels_showing(s, ABC_ID), s.places_text()


def test_a_bad_pet_file_shows_a_dialog_and_stores_nothing():
    with Session() as s:
        broken = write_text(s.home, "broken.nubblypet", '{"format":"nubblypet","version":1,')
        pictureless = write_text(s.home, "bare.nubblypet",
                                 '{"format":"nubblypet","version":1,"layers":{}}')
        # The launch road: the default window opens all the same, and the dialog comes up.
        app = s.start_app(args=[broken])
        [pet] = wait_until(lambda: (lambda ws: ws if len(ws) == 1 else None)(pet_windows(s)),
                           timeout=20, what="the default window")
        [dialog] = wait_until(lambda: message_dialogs(s), timeout=20, what="the dialog")
        screen.wait_for_pet_drawn(s, pet)
        s.screenshot("arrival_bad_file_dialog")
        # The second-launch road gives a second dialog.
        second = s.start_app(args=[pictureless], name="second")
        assert second.wait(timeout=20) == 0, s.app_log("second")
        wait_until(lambda: len(message_dialogs(s)) == 2, timeout=20, what="the second dialog")
        s.screenshot("arrival_bad_file_dialogs")
        # The tray's listing may have made the pets folder; the imports put nothing in it.
        pets = os.path.join(s.config_dir, "pets")
        assert not os.path.exists(pets) or not os.listdir(pets), os.listdir(pets)
        assert list((s.places() or {}).keys()) == ["pet-1"], s.places_text()
        # OK closes a dialog and leaves the program running.
        s.run(["xdotool", "windowactivate", "--sync", str(dialog), "key", "Return"])
        wait_until(lambda: len(message_dialogs(s)) == 1, what="the dialog closed by OK")
        assert app.poll() is None and len(pet_windows(s)) == 1


def drag_source_path():
    return os.environ.get("NUBBLY_DRAG_SOURCE_BIN",
                          os.path.join(os.path.dirname(program_path()), "tests", "e2e",
                                       "drag_source"))


def last_answer(drag_log):
    """The drop target's last answer to the drag, as the drag source logs it."""
    answers = [line for line in drag_log.split() if line in ("accepted", "refused")]
    return answers[-1] if answers else None


def drop_in_a_fresh_session(bomb=False):
    """One drop of a pet file on a pet (a picture bomb if asked); False when the drop was not
    taken at all."""
    with Session() as s:
        _, window = start_with_one_pet_at(s, (700, 200))
        origin = screen.wait_for_pet_drawn(s, window)
        # The part of the pet square that the new window, 140 pixels to the right, leaves bare.
        uncovered = (30, 100, 130, 260)
        before = screen.pixels(s, origin, uncovered)
        if bomb:
            source = write_bomb_pet_file(os.path.join(s.tmp, "files"), "abc.nubblypet", "abc",
                                         "Abc")
        else:
            source = write_pet_file(os.path.join(s.tmp, "files"), "abc.nubblypet", "abc", "Abc",
                                    pictures="mochi")
        log = s.log_path("drag_source")
        s.spawn([drag_source_path(), source, "100", "200"], log="drag_source")
        [source_window] = s.wait_for_windows(1, title="Drag Source")
        wait_until(lambda: "ready" in read(log), what="the drag source mapped")
        sx, sy, sw, sh = s.geometry(source_window)
        target = (origin[0] + screen.BODY_POINT[0], origin[1] + screen.BODY_POINT[1])
        # Let the pointer tracking give the pet window its input shape over the body first.
        screen.mouse(s, ("mousemove", *target))
        time.sleep(0.5)

        def settle_over_pet():
            # The pet window takes the drop only where it takes input, and a drag source picks
            # its target again only when the pointer moves: wait for the input shape, then
            # move by a pixel, as a hand would.
            wait_until(lambda: xshape.takes_input_at(s.display, window, screen.BODY_POINT),
                       timeout=15, what="the pet window to take input over its body")
            screen.mouse(s, ("mousemove", target[0] + 1, target[1]))
            # A release before the pet window has answered the drag's last position drops
            # nothing, and a busy program may answer late. Without an answer the release goes
            # ahead all the same, and the drop is then seen not taken.
            try:
                wait_until(lambda: last_answer(read(log)) == "accepted", timeout=15,
                           what="the pet window to accept the drag")
            except AssertionError:
                pass

        screen.press_drag(s, (sx + sw // 2, sy + sh // 2), target, steps=25,
                          before_release=settle_over_pet)
        try:
            wait_until(lambda: "sent file://" in read(log), timeout=10,
                       what="the drop asked for the file")
        except AssertionError:
            s.screenshot("arrival_drop_not_taken")
            with open(os.path.join(out_dir(), "arrival_drop_not_taken.log"), "w") as kept:
                kept.write(read(log))
            return False
        if bomb:
            wait_until(lambda: message_dialogs(s), timeout=20, what="the damaged-file dialog")
            s.screenshot("arrival_drop_bomb")
            assert not os.path.exists(stored_path(s, ABC_ID))
            assert len(pet_windows(s)) == 1 and list(s.places()) == ["pet-1"], s.places_text()
            return True
        s.wait_for_windows(2, timeout=20)
        assert window_at(s, (840, 200)), [s.geometry(w) for w in s.windows()]
        assert read(stored_path(s, ABC_ID)) == read(source)
        # The pet window still shows its pet, not the dropped file's text.
        s.screenshot("arrival_drop_after")
        difference = screen.mean_difference(before, screen.pixels(s, origin, uncovered))
        assert difference < 25, difference
        return True


def drop_in_fresh_sessions(bomb=False):
    # In some sessions the X drag-and-drop exchange ends with no drop taken at all: the source
    # logs "end" with no answer from any target and no "sent", and every later gesture in that
    # session fails the same way. It happens on a loaded machine with the program as it was
    # before the web-process and picture checks too; the cause is not known yet. A fresh
    # session is tried then, at most three in all.
    for _ in range(3):
        if drop_in_a_fresh_session(bomb):
            return
    raise AssertionError("three sessions, no drop taken")


def test_a_file_dropped_on_a_pet_is_imported_next_to_it():
    drop_in_fresh_sessions()


def test_a_picture_bomb_is_refused_by_the_command_line_and_by_a_drop():
    # Its header declares 16384 x 16384 pixels: refused as damaged before anything is stored.
    with Session() as s:
        bomb = write_bomb_pet_file(os.path.join(s.tmp, "files"), "abc.nubblypet", "abc", "Abc")
        app = s.start_app(args=[bomb])
        [pet] = wait_until(lambda: (lambda ws: ws if len(ws) == 1 else None)(pet_windows(s)),
                           timeout=20, what="the default window")
        wait_until(lambda: message_dialogs(s), timeout=20, what="the damaged-file dialog")
        screen.wait_for_pet_drawn(s, pet)
        s.screenshot("arrival_bomb_launch")
        assert not os.path.exists(stored_path(s, ABC_ID))
        assert list((s.places() or {}).keys()) == ["pet-1"], s.places_text()
        assert app.poll() is None
    drop_in_fresh_sessions(bomb=True)
