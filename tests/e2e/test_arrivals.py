"""Pet files arriving for real: on the command line, from a second launch (absolute and
relative paths, and two files at once), from the tray's file chooser, as a broken file, and
dropped on a pet window through X drag-and-drop, from the tests' own drag source and from a real
file manager."""

import os

from harness import (ABC_ID, SCREEN, Session, dialogs, open_menu, pet_windows,
                     program_answers, program_path, start_with_one_pet_at, wait_until)
from pet_files import write_bomb_pet_file, write_pet_file, write_text
from xdnd_watch import XdndWatch
import drops
import file_manager
import screen
import tray_bus
import xshape

CENTRE = ((SCREEN[0] - 320) // 2, (SCREEN[1] - 360) // 2)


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
            s.wait_for_windows(2, timeout=30)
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
        open_menu(s, window, origin)
        screen.keys(s, "Down", "Down", "Down", "Return")  # "Put Nubbly away"
        wait_until(lambda: not s.windows(), what="the last pet put away")
        s.screenshot("arrival_bare_launch_before")

        second = s.start_app(name="second")
        assert second.wait(timeout=20) == 0, s.app_log("second")
        assert s.wait_for_windows(1, timeout=30) == [window]
        assert s.geometry(window)[:2] == (300, 200)
        screen.wait_for_pet_drawn(s, window)
        s.screenshot("arrival_bare_launch_after")
        # Shown already: a further bare launch changes nothing and opens no other pet.
        third = s.start_app(name="third")
        assert third.wait(timeout=20) == 0, s.app_log("third")
        program_answers(s)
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
        [chooser] = wait_until(lambda: dialogs(s), timeout=30, what="the file chooser")
        s.run(["xdotool", "windowactivate", "--sync", str(chooser)])
        screen.keys(s, "ctrl+l")
        s.run(["xdotool", "type", "--delay", "50", source], check=True)
        screen.keys(s, "Return")
        wait_until(lambda: not dialogs(s), timeout=30, what="the chooser closed")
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
                           timeout=30, what="the default window")
        [dialog] = wait_until(lambda: dialogs(s), timeout=30, what="the dialog")
        screen.wait_for_pet_drawn(s, pet)
        s.screenshot("arrival_bad_file_dialog")
        # The second-launch road gives a second dialog.
        second = s.start_app(args=[pictureless], name="second")
        assert second.wait(timeout=20) == 0, s.app_log("second")
        wait_until(lambda: len(dialogs(s)) == 2, timeout=30, what="the second dialog")
        s.screenshot("arrival_bad_file_dialogs")
        # The tray's listing may have made the pets folder; the imports put nothing in it.
        pets = os.path.join(s.config_dir, "pets")
        assert not os.path.exists(pets) or not os.listdir(pets), os.listdir(pets)
        assert list((s.places() or {}).keys()) == ["pet-1"], s.places_text()
        # OK closes a dialog and leaves the program running.
        s.run(["xdotool", "windowactivate", "--sync", str(dialog), "key", "Return"])
        wait_until(lambda: len(dialogs(s)) == 1, what="the dialog closed by OK")
        assert app.poll() is None and len(pet_windows(s)) == 1


def drag_source_path():
    return os.environ.get("NUBBLY_DRAG_SOURCE_BIN",
                          os.path.join(os.path.dirname(program_path()), "tests", "e2e",
                                       "drag_source"))


# The pet a file is dropped on, and where the dropped file's pet comes up: 140 pixels to its
# right.
PET_PLACE = (700, 200)
BESIDE_PET = (840, 200)
# The part of the pet square that the new window beside it leaves bare.
UNCOVERED = (30, 100, 130, 260)


def pet_waiting_for_a_drop(session):
    """Starts the program with one pet at PET_PLACE; returns its window and the root point over
    its body once the window takes input there (a drop lands only where the window takes
    input)."""
    _, window = start_with_one_pet_at(session, PET_PLACE)
    wait_until(lambda: session.geometry(window)[:2] == PET_PLACE, what="the pet at its place")
    target = (PET_PLACE[0] + screen.BODY_POINT[0], PET_PLACE[1] + screen.BODY_POINT[1])
    screen.mouse(session, ("mousemove", *target))
    wait_until(lambda: xshape.takes_input_at(session.display, window, screen.BODY_POINT),
               timeout=30, what="the pet window to take input over its body")
    return window, target


def start_drag_source(session, path):
    """The test's own drag source offering `path`; returns the point to press on and its log."""
    log = session.log_path("drag_source")
    session.spawn([drag_source_path(), path, "100", "200"], log="drag_source")
    [window] = session.wait_for_windows(1, title="Drag Source", timeout=30)
    wait_until(lambda: "ready" in read(log), timeout=30, what="the drag source mapped")
    x, y, w, h = session.geometry(window)
    return (x + w // 2, y + h // 2), log


def drop_on_pet(session, pet, start, target, source_log=None):
    """Drags from `start` onto the pet at `target` and drops once the pet has answered every
    position of the drag; fails at once when the pet's last answer refuses the drop, and
    returns once the pet has told the source that the drop is done."""
    with XdndWatch(session.display) as watch:
        answer = drops.drag_over(session, watch, start, target, pet)
        if not answer.accepted:
            drops.release(session)
            session.screenshot("arrival_drop_refused")
            told = f"\nthe drag source's log:\n{read(source_log)}" if source_log else ""
            raise AssertionError(f"the pet refused the drop: {answer}\nthe drag's messages:\n"
                                 f"{watch.log()}{told}")
        drops.release(session)
        watch.wait_for("XdndFinished", sender=pet)


def assert_imported_beside_the_pet(session, source):
    session.wait_for_windows(2, timeout=30)
    assert window_at(session, BESIDE_PET), [session.geometry(w) for w in session.windows()]
    assert read(stored_path(session, ABC_ID)) == read(source)


def test_a_file_dropped_on_a_pet_is_imported_next_to_it():
    with Session() as s:
        pet, target = pet_waiting_for_a_drop(s)
        origin = screen.wait_for_pet_drawn(s, pet)
        before = screen.pixels(s, origin, UNCOVERED)
        source = write_pet_file(os.path.join(s.tmp, "files"), "abc.nubblypet", "abc", "Abc",
                                pictures="mochi")
        start, log = start_drag_source(s, source)
        drop_on_pet(s, pet, start, target, log)
        assert "sent file://" in read(log), read(log)
        assert_imported_beside_the_pet(s, source)
        # The pet window still shows its pet, not the dropped file's text.
        s.screenshot("arrival_drop_after")
        difference = screen.mean_difference(before, screen.pixels(s, origin, UNCOVERED))
        assert difference < 25, difference


def test_a_pet_file_dragged_from_a_file_manager_is_imported_next_to_the_pet():
    # PCManFM's own drag, with and without a compositor.
    for compositor in (True, False):
        with Session(compositor=compositor) as s:
            pet, target = pet_waiting_for_a_drop(s)
            folder = os.path.join(s.tmp, "files")
            os.makedirs(folder)
            manager = file_manager.open_folder(s, folder, (60, 200))
            source = os.path.join(folder, "abc.nubblypet")
            icon = file_manager.icon_point(
                s, manager,
                lambda: write_pet_file(folder, "abc.nubblypet", "abc", "Abc", pictures="mochi"))
            drop_on_pet(s, pet, icon, target)
            assert_imported_beside_the_pet(s, source)
            s.screenshot("arrival_file_manager_drop" + ("" if compositor else "_uncomposited"))
            # A copy: the file stays where it was.
            assert os.path.exists(source)


def test_a_picture_bomb_is_refused_by_the_command_line_and_by_a_drop():
    # Its header declares 16384 x 16384 pixels: refused as damaged before anything is stored.
    with Session() as s:
        bomb = write_bomb_pet_file(os.path.join(s.tmp, "files"), "abc.nubblypet", "abc", "Abc")
        app = s.start_app(args=[bomb])
        [pet] = wait_until(lambda: (lambda ws: ws if len(ws) == 1 else None)(pet_windows(s)),
                           timeout=20, what="the default window")
        wait_until(lambda: dialogs(s), timeout=20, what="the damaged-file dialog")
        screen.wait_for_pet_drawn(s, pet)
        s.screenshot("arrival_bomb_launch")
        assert not os.path.exists(stored_path(s, ABC_ID))
        assert list((s.places() or {}).keys()) == ["pet-1"], s.places_text()
        assert app.poll() is None
    with Session() as s:
        pet, target = pet_waiting_for_a_drop(s)
        bomb = write_bomb_pet_file(os.path.join(s.tmp, "files"), "abc.nubblypet", "abc", "Abc")
        start, log = start_drag_source(s, bomb)
        drop_on_pet(s, pet, start, target, log)
        wait_until(lambda: dialogs(s), timeout=20, what="the damaged-file dialog")
        s.screenshot("arrival_drop_bomb")
        assert not os.path.exists(stored_path(s, ABC_ID))
        assert len(pet_windows(s)) == 1 and list(s.places()) == ["pet-1"], s.places_text()
