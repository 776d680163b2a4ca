"""The living page in the real program: a poke, a long line's bubble, the native pet menu and its
three choices, and dragging the pet by its body."""

import os
import sys
import time

from harness import Session, program_path, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"))
import screen  # noqa: E402
import xshape  # noqa: E402
from pet_files import pet_file_text  # noqa: E402
from screen import BODY_POINT, HEAD_POINT  # noqa: E402

# The user pet id of a file whose own id is "abc".
ABC_ID = "my-07ce9b450de12eea"


def start_with_pets(session, places_text, count):
    session.write_places(places_text)
    app = session.start_app()
    windows = session.wait_for_windows(count)
    wait_until(lambda: session.places() is not None, what="the places file")
    return app, windows


def at(origin, point):
    return (origin[0] + point[0], origin[1] + point[1])


def hover(session, point):
    """Puts the pointer on `point` and gives the pointer tracking time to let input through."""
    screen.mouse(session, ("mousemove", *point))
    time.sleep(0.5)


def open_menu(session, origin):
    hover(session, at(origin, HEAD_POINT))
    screen.mouse(session, ("click", 3))
    return wait_until(lambda: screen.popup_menus(session), timeout=10, what="the pet menu")


# Share of the bubble band in the bubble's fill that means a line shows. The shortest line, one
# note, fills about 8% of the band (a five-letter one about 16%); with no bubble none of it is
# that colour. A bubble drawn only in part (its pop-in over, its top left unpainted) fills 1 to
# 3.5%, so a bubble is only whole above the second share.
BUBBLE_SHOWN_SHARE = 0.03
BUBBLE_WHOLE_SHARE = 0.06
BUBBLE_POP_S = 0.16


def bubble_share(session, origin):
    return screen.share_near(screen.pixels(session, origin, screen.BUBBLE_BAND),
                             screen.BUBBLE_FILL, 10)


def press_until_poked(session, window, origin, point, timeout=10.0):
    """Presses the primary button on `point` of the pet and keeps it down until the line shows.
    The button is left down."""
    hover(session, point)
    wait_until(lambda: xshape.input_rectangles(session.display, window) > 0,
               what="the pointer tracking to let clicks reach the pet")
    screen.mouse(session, ("mousedown", 1))
    wait_until(lambda: bubble_share(session, origin) > BUBBLE_SHOWN_SHARE, timeout=timeout,
               what="the poke's line after a press on the pet")


def test_a_poke_shows_the_poked_face_and_a_line():
    with Session() as s:
        _, [window] = start_with_pets(s, '{"pet-1":[400,200]}', 1)
        origin = screen.wait_for_pet_drawn(s, window)
        head = (60, 110, 200, 150)
        rest = screen.resting_pixels(s, origin, head)
        assert bubble_share(s, origin) == 0
        s.screenshot("page_poke_before")
        # The poked face holds while the button is down; the line shows for 1.6 s.
        press_until_poked(s, window, origin, at(origin, HEAD_POINT))
        try:
            # The line stays whole once its pop-in is over.
            time.sleep(2 * BUBBLE_POP_S)
            whole = bubble_share(s, origin)
            change = screen.mean_difference(rest, screen.pixels(s, origin, head))
            s.screenshot("page_poke_pressed")
        finally:
            screen.mouse(s, ("mouseup", 1))
        assert whole > BUBBLE_WHOLE_SHARE, f"the line's bubble is not whole: {whole}"
        assert change > 8, f"the head hardly changed: {change}"
        wait_until(lambda: bubble_share(s, origin) == 0, timeout=10, what="the bubble to go")
        # A blink may come at any moment; the face at rest shows again right after it.
        def at_rest():
            return screen.mean_difference(rest, screen.pixels(s, origin, head)) < change / 2
        wait_until(at_rest, timeout=3, what="the face back at rest")


def above_the_pet(session, origin, side=8):
    """The window's rows above the pet square, with `side` columns of the desktop either side:
    (pixels row by row, width)."""
    width = 320 + 2 * side
    return screen.pixels(session, (origin[0] - side, origin[1]),
                         (0, 0, width, screen.PET_SQUARE[1])), width


def drawn_box(pixels, width, side=8):
    """The box (left, top, right, bottom) of what differs from the desktop, in window pixels."""
    drawn = [(i % width - side, i // width) for i, p in enumerate(pixels)
             if any(abs(c - k) > 2 for c, k in zip(p, screen.BACKGROUND))]
    xs, ys = [x for x, _ in drawn], [y for _, y in drawn]
    return (min(xs), min(ys), max(xs), max(ys)) if drawn else None


def test_a_long_line_wraps_inside_the_window():
    with Session() as s:
        folder = os.path.join(s.config_dir, "pets")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, ABC_ID + ".nubblypet"), "w", encoding="utf-8") as f:
            # The longest line a pet file keeps is its first 40 characters.
            f.write(pet_file_text("abc", "Abc", lines=("I like naps in the sun and warm laps too!",)))
        _, [window] = start_with_pets(s, '{"pet-1":{"x":400,"y":200,"pet":"%s"}}' % ABC_ID, 1)
        origin = screen.wait_for_pet_drawn(s, window)
        press_until_poked(s, window, origin, at(origin, BODY_POINT))
        try:
            time.sleep(2 * BUBBLE_POP_S)
            pixels, width = above_the_pet(s, origin)
            s.screenshot("page_long_line")
        finally:
            screen.mouse(s, ("mouseup", 1))
        # The long bubble covers most of the band a line's bubble stands in.
        band = [p for i, p in enumerate(pixels) if 28 <= i % width < 308 and i // width >= 70]
        fill = screen.share_near(band, screen.BUBBLE_FILL, 10)
        assert fill > 0.5, f"no whole bubble in the grab: {fill}"
        left, top, right, bottom = drawn_box(pixels, width)
        assert left >= 2 and right <= 317 and top >= 2, \
            f"the bubble {(left, top, right, bottom)} runs out of the window"
        # A one-line bubble's top stands at 69; the line takes a second one.
        assert top < 60, f"the line did not wrap: {(left, top, right, bottom)}"


def test_a_secondary_click_opens_the_native_pet_menu():
    with Session() as s:
        _, [window] = start_with_pets(s, '{"pet-1":[400,200]}', 1)
        origin = screen.wait_for_pet_drawn(s, window)
        [menu] = open_menu(s, origin)
        s.screenshot("page_menu_open")
        mx, my, mw, mh = s.geometry(menu)
        assert mw > 50 and mh > 50, (mw, mh)
        screen.keys(s, "Escape")
        wait_until(lambda: not screen.popup_menus(s), what="the menu closed")
        assert s.places()["pet-1"]["pet"] == "nubbly"


def test_change_pet_shows_the_chosen_pet_and_records_it():
    with Session() as s:
        _, [window] = start_with_pets(s, '{"pet-1":[400,200]}', 1)
        origin = screen.wait_for_pet_drawn(s, window)
        body = (60, 250, 200, 100)
        before = screen.pixels(s, origin, body)
        open_menu(s, origin)
        # Up from nothing: "Put … away", "Add another …", "Change pet"; then its second entry.
        screen.keys(s, "Up", "Up", "Up", "Right", "Down", "Return")
        wait_until(lambda: s.places()["pet-1"]["pet"] == "mint", timeout=10,
                   what=f"mint recorded, got {s.places_text()}")
        wait_until(lambda: screen.mean_difference(before, screen.pixels(s, origin, body)) > 15,
                   timeout=10, what="mint on the screen")
        s.screenshot("page_change_after")
        assert s.places()["pet-1"] == {"x": 400, "y": 200, "pet": "mint"}


def test_add_another_and_put_away():
    with Session() as s:
        app, [first] = start_with_pets(s, '{"pet-1":[100,200]}', 1)
        origin = screen.wait_for_pet_drawn(s, first)
        open_menu(s, origin)
        screen.keys(s, "Up", "Up", "Return")
        windows = s.wait_for_windows(2)
        [second] = [w for w in windows if w != first]
        assert s.geometry(second)[:2] == (240, 200), s.geometry(second)
        wait_until(lambda: s.places().get("pet-2") == {"x": 240, "y": 200, "pet": "nubbly"},
                   what=f"the second place, got {s.places_text()}")
        s.move_window(second, 700, 200)
        wait_until(lambda: s.places()["pet-2"]["x"] == 700, what="the second window moved")
        second_origin = screen.wait_for_pet_drawn(s, second)
        s.screenshot("page_two_pets")

        # Away with one of two: its window is destroyed and its place forgotten.
        open_menu(s, second_origin)
        screen.keys(s, "Up", "Return")
        wait_until(lambda: s.windows() == [first], what="the second window gone")
        wait_until(lambda: list(s.places()) == ["pet-1"], what=f"pet-2 gone: {s.places_text()}")
        # Away with the last: hidden, not closed; the program and its place stay.
        open_menu(s, origin)
        screen.keys(s, "Up", "Return")
        wait_until(lambda: not s.windows(), what="the last window hidden")
        assert "IsUnMapped" in s.run(["xwininfo", "-id", str(first)]).stdout
        time.sleep(0.5)
        assert app.poll() is None, "the program ended"
        assert s.places() == {"pet-1": {"x": 100, "y": 200, "pet": "nubbly"}}


def test_the_engine_keeps_nothing_of_its_own_on_disk():
    """The page keeps no storage, cache or cookies: after a session the engine has written none
    of its website data (caches, storage, HSTS, media keys) under the user's data or cache
    folders, in folders named after the program."""
    with Session() as s:
        app, [window] = start_with_pets(s, '{"pet-1":{"x":300,"y":200,"pet":"nubbly"}}', 1)
        origin = screen.wait_for_pet_drawn(s, window)
        press_until_poked(s, window, origin, at(origin, HEAD_POINT))
        screen.mouse(s, ("mouseup", 1))
        s.close_window(window)
        assert app.wait(timeout=30) == 0
        for home in (s.data_home, s.env["XDG_CACHE_HOME"]):
            written = []
            for root, dirs, files in os.walk(home):
                written += [os.path.relpath(os.path.join(root, n), home) for n in dirs + files]
            engine = [p for p in written if p.split(os.sep)[0] in ("nubbly-pet", "webkitgtk")]
            assert not engine, f"the engine wrote under {home}: {sorted(engine)}"


def test_dragging_the_pet_moves_its_window_and_its_place():
    with Session() as s:
        _, [window] = start_with_pets(s, '{"pet-1":[300,200]}', 1)
        origin = screen.wait_for_pet_drawn(s, window)
        # A first poke, held until it shows, so the page has made its first sound (which starts
        # the engine's audio, slow here) before the drag's press.
        press_until_poked(s, window, origin, at(origin, BODY_POINT))
        screen.mouse(s, ("mouseup", 1))
        start = at(origin, BODY_POINT)
        screen.press_drag(s, start, (start[0] + 250, start[1] + 120), steps=20)
        wait_until(lambda: s.geometry(window)[:2] != (300, 200), what="the window to move")
        x, y = s.geometry(window)[:2]
        assert abs(x - 550) <= 10 and abs(y - 320) <= 10, (x, y)
        wait_until(lambda: (s.places()["pet-1"]["x"], s.places()["pet-1"]["y"]) == (x, y),
                   what=f"the place to follow, got {s.places_text()} for {(x, y)}")
        moved = screen.wait_for_pet_drawn(s, window)
        s.screenshot("page_drag_after")
        # The pointer tracking follows the window to its new place: the pet takes a poke there.
        press_until_poked(s, window, moved, at(moved, BODY_POINT))
        screen.mouse(s, ("mouseup", 1))


def web_processes(session, app):
    """The ids of the engine's web processes that the program started (at any depth)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    found, todo = [], [app.pid]
    while todo:
        for pid, name in children.get(todo.pop(), []):
            todo.append(pid)
            if name.startswith("WebKitWebProces"):
                found.append(pid)
    return sorted(found)


def poke_until_shown(session, window, origin, point, timeout):
    """Pokes `point` of the pet, press and release, again and again until a line shows. While
    the view loads its page again it still shows its last frame, and a press then reaches no
    page: that press is lost, so one held press proves nothing."""
    hover(session, point)
    deadline = time.monotonic() + timeout
    while True:
        wait_until(lambda: xshape.input_rectangles(session.display, window) > 0,
                   what="the pointer tracking to let clicks reach the pet")
        screen.mouse(session, ("mousedown", 1))
        try:
            # A line shows for well over a second, so a poll this often cannot miss it.
            wait_until(lambda: bubble_share(session, origin) > BUBBLE_SHOWN_SHARE,
                       timeout=min(3.0, max(0.1, deadline - time.monotonic())), interval=0.1,
                       what="the poke's line")
            return
        except AssertionError:
            if time.monotonic() >= deadline:
                raise AssertionError(f"no poke's line within {timeout} s of presses on the pet")
        finally:
            screen.mouse(session, ("mouseup", 1))


def has_reported(pid):
    """Whether a web process has told the program who it is. WebKit hands it a socket for that
    (the number in its third argument, open across the exec) and the process closes it once it
    has written its id; a descriptor of that number opened later is a file, or a socket of its
    own, closed on exec. The program's engine ends the program when a web process dies before
    it has reported, so the tests kill only web processes that have."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            args = f.read().split(b"\0")
        fd = int(args[3])
        if not os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:"):
            return True
        with open(f"/proc/{pid}/fdinfo/{fd}") as f:
            flags = int(next(l for l in f if l.startswith("flags:")).split()[1], 8)
        return bool(flags & os.O_CLOEXEC)
    except FileNotFoundError:
        return os.path.exists(f"/proc/{pid}")
    except (OSError, ValueError, IndexError, StopIteration):
        return False


def replacement_of(session, app, gone):
    """The web process that took over from the `gone` ones, once it has reported."""
    def reported():
        now = [p for p in web_processes(session, app) if p not in gone]
        return now if now and all(has_reported(p) for p in now) else None
    return wait_until(reported, timeout=30, what="a new web process")


def kill_one(session, app):
    """Kills the web process running now; returns the processes killed."""
    processes = replacement_of(session, app, [])
    for process in processes:
        os.kill(process, 9)
    return processes


def kill_then_kill_again_after(gap):
    def kills(session, app):
        start = time.monotonic()
        first = kill_one(session, app)
        second = replacement_of(session, app, first)
        time.sleep(max(0.0, start + gap - time.monotonic()))
        for process in second:
            os.kill(process, 9)
        return first + second
    return kills


def started_at(pid):
    """When a process started, in seconds on the boot clock (the kernel's own record, so a test
    that a busy machine holds up still reads the true moment)."""
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    return int(stat[stat.rindex(")") + 2:].split()[19]) / os.sysconf("SC_CLK_TCK")


def kill_the_starting_replacement(session, app):
    """The original process, then its replacement as soon as it has reported (its page not yet
    drawn): the reload after a death that follows another waits, so the next web process
    starts well after the second death, not at once."""
    first = kill_one(session, app)
    second = replacement_of(session, app, first)
    killed_at = time.clock_gettime(time.CLOCK_BOOTTIME)
    for process in second:
        os.kill(process, 9)
    killed = first + second
    third = wait_until(lambda: [p for p in web_processes(session, app) if p not in killed],
                       timeout=30, interval=0.02, what="the next web process")
    after = min(started_at(p) for p in third) - killed_at
    # The first wait after a second death is 250 ms; the clock counts in ticks of 10 ms.
    assert after >= 0.2, f"a new web process {third} {after:.3f} s after a second death"
    return killed


def kill_every(period, ticks=20):
    """Every `period` seconds, `ticks` times, kills every web process of the program running
    then, whether it has reported or is still starting, as memory pressure or a user would."""
    def kills(session, app):
        killed = []
        start = time.monotonic()
        for tick in range(ticks):
            time.sleep(max(0.0, start + tick * period - time.monotonic()))
            for process in web_processes(session, app):
                try:
                    os.kill(process, 9)
                except ProcessLookupError:
                    continue
                killed.append(process)
        assert killed, f"no web process to kill every {period} s"
        return killed
    return kills


def instances(session):
    """The program's processes on this desktop: those of its binary whose per-user folder is the
    session's."""
    binary = os.path.realpath(program_path())
    marker = f"XDG_CONFIG_HOME={session.config_home}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != binary:
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


PETS_IN_A_ROW = {
    1: '{"pet-1":{"x":100,"y":200,"pet":"nubbly"}}',
    2: '{"pet-1":{"x":100,"y":200,"pet":"nubbly"},"pet-2":{"x":560,"y":200,"pet":"mint"}}',
    3: '{"pet-1":{"x":100,"y":200,"pet":"nubbly"},"pet-2":{"x":460,"y":200,"pet":"mint"},'
       '"pet-3":{"x":820,"y":200,"pet":"mochi"}}',
}


def windows_at(session, spots):
    """The pet windows standing at `spots` (outer top-left corners), one at each and no other,
    in the order of `spots`; a program that has started again over itself has new windows."""
    def standing():
        found = {}
        for window in session.windows():
            found.setdefault(session.geometry(window)[:2], []).append(window)
        if sorted(found) != sorted(spots) or any(len(ws) != 1 for ws in found.values()):
            return None
        return [found[spot][0] for spot in spots]
    return wait_until(standing, timeout=60, interval=0.5,
                      what=f"a pet window at each of {spots}, and no other")


def check_pets_come_back(name, count, kill):
    """Starts `count` pets in a row, kills web processes with `kill`, then: the program runs on
    (or has started again over itself, as one instance), every pet stands at its place, takes
    a poke (its page lives) and shows the pet it showed; the places file is unchanged."""
    body = (60, 250, 200, 100)
    with Session() as s:
        app, windows = start_with_pets(s, PETS_IN_A_ROW[count], count)
        origins = [screen.wait_for_pet_drawn(s, w) for w in windows]
        before = [screen.resting_pixels(s, o, body) for o in origins]
        places = s.places_text()
        try:
            killed = kill(s, app)
            replacement_of(s, app, killed)
        except AssertionError as e:
            raise AssertionError(f"{name}: {e} (the program: {app.poll()})")
        assert app.poll() is None, f"{name}: the program ended ({app.poll()})"
        windows = windows_at(s, origins)
        assert instances(s) == [app.pid], f"{name}: instances {instances(s)}, not [{app.pid}]"
        # Each pet takes a poke again (its page lives, its mask is sent: the window takes clicks
        # on the pet), and shows the pet it showed.
        for window, origin, was in zip(windows, origins, before):
            poke_until_shown(s, window, origin, at(origin, HEAD_POINT), timeout=30)
            # Once the poked face is over (a busy page may take its time), the same pet stands.
            differences = []
            def same_pet():
                differences.append(
                    screen.mean_difference(was, screen.resting_pixels(s, origin, body)))
                return differences[-1] < 8
            try:
                wait_until(same_pet, timeout=30, what="the pet it showed")
            except AssertionError:
                raise AssertionError(
                    f"{name}: another picture after the reload: {differences[-3:]}")
        s.screenshot("page_after_web_process_death_" + name.replace(" ", "_").replace(".", "_"))
        assert s.places_text() == places, name
        assert app.poll() is None, f"{name}: the program ended ({app.poll()})"
        assert instances(s) == [app.pid], f"{name}: instances {instances(s)}, not [{app.pid}]"


def test_pets_come_back_when_the_web_process_dies():
    cases = [
        ("one kill", kill_one),
        ("two kills 2 s apart", kill_then_kill_again_after(2.0)),
        ("a kill of the starting replacement", kill_the_starting_replacement),
    ]
    for name, kill in cases:
        check_pets_come_back(name, 2, kill)


def test_pets_come_back_after_web_process_deaths_at_a_steady_rhythm():
    """Web processes killed at a steady rhythm, sooner or later while one is still starting,
    where the engine ends its program: the program is back by itself."""
    for period in (0.2, 1.0, 3.0):
        for count in (1, 3):
            check_pets_come_back(f"every {period} s with {count} pets", count, kill_every(period))


def kill_until_the_engine_aborts(session, app, timeout=90):
    """Kills every web process of the program the moment it shows, so that a replacement dies
    while it is still starting, until the engine has aborted its program for it (the engine's
    line is in the program's output)."""
    deadline = time.monotonic() + timeout
    while "readPIDFromPeer" not in session.app_log():
        assert time.monotonic() < deadline, f"no engine abort within {timeout} s of kills"
        assert app.poll() is None, f"the program ended ({app.poll()})"
        for process in web_processes(session, app):
            try:
                os.kill(process, 9)
            except ProcessLookupError:
                pass
        time.sleep(0.005)


def message_dialogs(session):
    return [w for w in session.windows()
            if "_NET_WM_WINDOW_TYPE_DIALOG" in session.xprop(w, "_NET_WM_WINDOW_TYPE")]


def test_the_program_back_after_its_engine_aborted_imports_nothing_again_and_stays_one():
    """Started with a pet file it cannot take (its message box is closed), then its engine aborts
    it: the program that comes back has no argument but its own path, shows no message box
    again, and is the one instance that a later launch hands over to."""
    with Session() as s:
        broken = os.path.join(s.home, "broken.nubblypet")
        with open(broken, "w", encoding="utf-8") as f:
            f.write('{"format":"nubblypet","version":1,')
        s.write_places(PETS_IN_A_ROW[1])
        app = s.start_app(args=[broken])
        [dialog] = wait_until(lambda: message_dialogs(s), timeout=20, what="the message box")
        s.run(["xdotool", "windowactivate", "--sync", str(dialog), "key", "Return"])
        wait_until(lambda: not message_dialogs(s), what="the message box closed by OK")
        [window] = s.wait_for_windows(1)
        origin = screen.wait_for_pet_drawn(s, window)
        places = s.places_text()
        kill_until_the_engine_aborts(s, app)
        replacement_of(s, app, [])
        [window] = windows_at(s, [origin])
        poke_until_shown(s, window, origin, at(origin, HEAD_POINT), timeout=30)
        with open(f"/proc/{app.pid}/cmdline", "rb") as f:
            assert f.read().split(b"\0")[:-1] == [program_path().encode()]
        assert not message_dialogs(s), "a message box again: the file was imported again"
        assert instances(s) == [app.pid], instances(s)
        # A later launch hands over to it and ends; the pet stays, still one instance.
        second = s.start_app(name="second")
        assert second.wait(timeout=30) == 0, s.app_log("second")
        assert app.poll() is None and instances(s) == [app.pid], instances(s)
        assert windows_at(s, [origin]) == [window]
        assert s.places_text() == places
