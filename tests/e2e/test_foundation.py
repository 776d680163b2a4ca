"""The program's start-up, windows, places file, single instance and exit, for real."""

from harness import SCREEN, Session, program_answers, wait_until

CENTRE = ((SCREEN[0] - 320) // 2, (SCREEN[1] - 360) // 2)


def place_of(session, label):
    places = session.places() or {}
    return places.get(label)


def test_first_start_opens_one_default_window():
    with Session() as s:
        s.start_app()
        [window] = s.wait_for_windows(1)
        wait_until(lambda: s.places() is not None, what="the places file")
        assert s.places() == {"pet-1": {"x": CENTRE[0], "y": CENTRE[1], "pet": "nubbly"}}, \
            s.places_text()
        assert s.geometry(window) == (*CENTRE, 320, 360), s.geometry(window)
        state = s.xprop(window, "_NET_WM_STATE")
        for flag in ("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"):
            assert flag in state, state
        # Motif hints: decorations flag set, no decorations.
        hints = [v.strip() for v in s.xprop(window, "_MOTIF_WM_HINTS").split(",")]
        assert hints[0] == "0x2" and hints[2] == "0x0", hints
        sticky = ("_NET_WM_STATE_STICKY" in state or
                  s.xprop(window, "_NET_WM_DESKTOP") == "4294967295")
        assert sticky, (state, s.xprop(window, "_NET_WM_DESKTOP"))
        s.screenshot("first_start")


def test_restart_reopens_places_and_rewrites_object_form():
    with Session() as s:
        s.write_places('{"pet-1":[100,120],"pet-2":{"y":300,"x":600},"pet-3":[900,50,"mochi"]}')
        s.start_app()
        windows = s.wait_for_windows(3)
        positions = sorted(s.geometry(w)[:2] for w in windows)
        assert positions == [(100, 120), (600, 300), (900, 50)], positions
        expected = {
            "pet-1": {"x": 100, "y": 120, "pet": "nubbly"},
            "pet-2": {"x": 600, "y": 300, "pet": "nubbly"},
            "pet-3": {"x": 900, "y": 50, "pet": "mochi"},
        }
        wait_until(lambda: s.places() == expected, what=f"object form, got {s.places_text()}")
        assert '"pet-2":{"x":600,"y":300,"pet":"nubbly"}' in s.places_text()


def test_moving_a_window_updates_the_places_file():
    with Session() as s:
        s.start_app()
        [window] = s.wait_for_windows(1)
        wait_until(lambda: place_of(s, "pet-1"), what="the places file")
        s.move_window(window, 200, 150)
        wait_until(lambda: (place_of(s, "pet-1") or {}).get("x") == 200 and
                   place_of(s, "pet-1")["y"] == 150,
                   what=f"the moved place, got {s.places_text()}")
        assert s.geometry(window)[:2] == (200, 150)


def test_second_launch_hands_over_and_opens_nothing():
    with Session() as s:
        first = s.start_app()
        s.wait_for_windows(1)
        second = s.start_app(name="second")
        assert second.wait(timeout=15) == 0, s.app_log("second")
        program_answers(s)
        assert len(s.windows()) == 1
        assert first.poll() is None, "the first instance ended"


def test_closing_the_last_window_ends_with_code_0_and_keeps_its_place():
    with Session() as s:
        app = s.start_app()
        [window] = s.wait_for_windows(1)
        wait_until(lambda: place_of(s, "pet-1"), what="the places file")
        s.move_window(window, 300, 200)
        wait_until(lambda: (place_of(s, "pet-1") or {}).get("x") == 300, what="the move")
        s.close_window(window)
        assert app.wait(timeout=15) == 0, s.app_log()
        assert place_of(s, "pet-1") == {"x": 300, "y": 200, "pet": "nubbly"}, s.places_text()


def test_broken_places_file_gives_the_default_window_and_is_replaced():
    with Session() as s:
        s.write_places('{"pet-1": [1, 2], oops')
        s.start_app()
        [window] = s.wait_for_windows(1)
        wait_until(lambda: s.places() is not None, what="a readable places file")
        assert s.places() == {"pet-1": {"x": CENTRE[0], "y": CENTRE[1], "pet": "nubbly"}}
        assert s.geometry(window)[:2] == CENTRE


def test_a_places_file_that_is_not_accepted_is_kept_beside_the_new_one():
    with Session() as s:
        # One hand-edited entry spoils the whole file; the other pets' places are in it still.
        original = ('{"pet-1":{"x":100,"y":120,"pet":"mint"},\n'
                    ' "pet-2":{"x":1.5,"y":200,"pet":"mochi"}}\n').encode()
        s.write_places("")
        with open(s.places_path, "wb") as f:
            f.write(original)
        s.start_app()
        [window] = s.wait_for_windows(1)
        default = {"pet-1": {"x": CENTRE[0], "y": CENTRE[1], "pet": "nubbly"}}
        wait_until(lambda: s.places() == default,
                   what=f"the default window's place, got {s.places_text()}")
        with open(s.places_path + ".rejected", "rb") as f:
            assert f.read() == original
        assert s.geometry(window)[:2] == CENTRE


def test_starts_without_a_session_bus():
    # The tray library warns that it has no bus: that is what this test provokes.
    with Session(check_log=False) as s:
        s.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + s.runtime_dir + "/no-such-bus"
        app = s.start_app()
        s.wait_for_windows(1)
        wait_until(lambda: s.places() is not None, what="the places file")
        assert app.poll() is None, s.app_log()
