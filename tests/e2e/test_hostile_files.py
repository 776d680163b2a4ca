"""What another program can leave in the per-user folder: FIFOs, device links, sparse giants,
numbers too big for a double, a read-only places file and the temporaries of a killed writer.
The program must still start, stay responsive and keep what it should."""

import os
import stat
import subprocess

from harness import SCREEN, Session, wait_until

CENTRE = ((SCREEN[0] - 320) // 2, (SCREEN[1] - 360) // 2)


def pets_dir(session):
    path = os.path.join(session.config_dir, "pets")
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def sparse(path, size):
    with open(path, "wb") as f:
        f.truncate(size)


def ended_pid():
    """The pid of a process that has already ended."""
    proc = subprocess.Popen(["true"])
    proc.wait()
    return proc.pid


def hands_over(session):
    """A second launch reaches the running instance and ends: its main loop is not stuck."""
    second = session.start_app(name="second")
    assert second.wait(timeout=20) == 0, session.app_log("second")


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def test_a_places_file_that_is_no_regular_file_gives_the_default_window():
    for kind in ("fifo", "link to /dev/zero"):
        with Session() as s:
            os.makedirs(s.config_dir, mode=0o700, exist_ok=True)
            if kind == "fifo":
                os.mkfifo(s.places_path)
            else:
                os.symlink("/dev/zero", s.places_path)
            app = s.start_app()
            [window] = s.wait_for_windows(1)
            assert s.geometry(window)[:2] == CENTRE, (kind, s.geometry(window))
            wait_until(lambda: s.places() is not None, what=f"a places file ({kind})")
            assert s.places() == {"pet-1": {"x": CENTRE[0], "y": CENTRE[1], "pet": "nubbly"}}
            hands_over(s)
            assert app.poll() is None, (kind, s.app_log())


def test_fifos_devices_and_sparse_giants_in_the_pets_folder_do_not_stop_the_program():
    with Session() as s:
        folder = pets_dir(s)
        sparse(os.path.join(folder, "my-huge.nubblypet"), 1 << 40)
        sparse(os.path.join(folder, "my-big.nubblypet"), 8 << 30)
        os.mkfifo(os.path.join(folder, "my-fifo.nubblypet"))
        os.symlink("/dev/zero", os.path.join(folder, "my-zero.nubblypet"))
        # Two windows show stored pets that are no files: their pages ask for them at once.
        s.write_places('{"pet-1":[100,100,"my-fifo"],"pet-2":[500,100,"my-zero"]}')
        app = s.start_app()
        windows = s.wait_for_windows(2, timeout=30)
        assert sorted(s.geometry(w)[:2] for w in windows) == [(100, 100), (500, 100)]
        hands_over(s)
        s.move_window(windows[0], 200, 150)
        wait_until(lambda: [(p["x"], p["y"]) for p in (s.places() or {}).values()].count(
            (200, 150)) == 1, what=f"the move saved, got {s.places_text()}")
        assert app.poll() is None, s.app_log()
        assert resident_bytes(app.pid) < 1 << 30, resident_bytes(app.pid)
        s.screenshot("hostile_pets_folder")


def test_a_huge_number_keeps_its_place_and_abandoned_writes_are_cleared():
    with Session() as s:
        folder = pets_dir(s)
        dead = ended_pid()
        left = [os.path.join(s.config_dir, f"pets.json.tmp-{dead}-0"),
                os.path.join(folder, f"my-0123456789abcdef.nubblypet.tmp-{dead}-3")]
        for path in left:
            with open(path, "w") as f:
                f.write("{")
        s.write_places('{"pet-2":{"x":100,"y":100,"pet":"mint","size":1e400}}')
        app = s.start_app()
        [window] = s.wait_for_windows(1)
        assert s.geometry(window)[:2] == (100, 100), s.geometry(window)
        wait_until(lambda: s.places() == {"pet-2": {"x": 100, "y": 100, "pet": "mint"}},
                   what=f"pet-2 kept, got {s.places_text()}")
        assert [p for p in left if os.path.exists(p)] == []
        assert app.poll() is None, s.app_log()


def test_a_read_only_places_file_is_left_as_it_is():
    with Session() as s:
        text = '{"pet-2":[100,100,"mint"]}'
        s.write_places(text)
        os.chmod(s.places_path, 0o400)
        s.start_app()
        [window] = s.wait_for_windows(1)
        assert s.geometry(window)[:2] == (100, 100), s.geometry(window)
        s.move_window(window, 300, 200)
        wait_until(lambda: s.geometry(window)[:2] == (300, 200), what="the move")
        # The moved event has had its chance to write; the window stays responsive.
        s.move_window(window, 320, 220)
        wait_until(lambda: s.geometry(window)[:2] == (320, 220), what="the second move")
        hands_over(s)
        assert s.places_text() == text
        assert stat.S_IMODE(os.stat(s.places_path).st_mode) == 0o400
