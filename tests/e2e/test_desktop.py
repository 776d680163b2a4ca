"""The pet on a real desktop: clicks that pass through the window but not through the pet,
stroking its head, the tray icon in an XEmbed tray (trayer) with its menu, the file chooser it
opens, the product's page in the user's own browser, the application-menu entry that starts the
program again after "Quit", and the pointer thread, which sleeps while every pet is hidden."""

import os
import re
import subprocess
import time

from harness import (APP_ID, SCREEN, ClickTarget, Session, at, close_menus, dialogs,
                     open_tray_menu, pet_windows, start_trayer, start_with_one_pet_at,
                     wait_for_pets, wait_for_tray_icon, wait_until)
import screen
import tray_bus
import xshape
from pet_files import write_pet_file
from screen import BODY_POINT, HEAD_POINT

# A corner of the pet window that the pet never covers, below the bubble's band.
BARE_CORNER = (8, 350)


def takes_input_at(session, window, point):
    """Whether the window's input shape holds `point` (window pixels)."""
    return xshape.takes_input_at(session.display, window, point)


def wait_for_input_over(session, window, point, origin):
    """Puts the pointer on `point` (window pixels) and waits until the window takes input
    there, as a hand resting on the pet would. The page's hit mask comes a moment after the pet
    is drawn and becomes the window's input shape, which never holds the bare corner."""
    screen.mouse(session, ("mousemove", *at(origin, BARE_CORNER)))
    wait_until(lambda: not takes_input_at(session, window, BARE_CORNER), timeout=30,
               what="the window letting input through beside the pet")
    screen.mouse(session, ("mousemove", *at(origin, point)))
    wait_until(lambda: takes_input_at(session, window, point), timeout=30, interval=0.1,
               what="the window taking input over the pet")


def test_clicks_pass_through_beside_the_pet_and_reach_the_pet_over_it():
    with Session() as s:
        # Under the pet window's lower half, where both the bare corner and the body lie.
        target = ClickTarget(s, "700x500+60+300")
        _, window = start_with_one_pet_at(s, (200, 150))
        origin = screen.wait_for_pet_drawn(s, window)
        beside = at(origin, BARE_CORNER)
        body = at(origin, BODY_POINT)
        wait_for_input_over(s, window, BODY_POINT, origin)

        # Beside the pet the click lands on the window beneath.
        screen.mouse(s, ("mousemove", *beside))
        wait_until(lambda: not takes_input_at(s, window, BARE_CORNER),
                   what="the window letting input through beside the pet")
        screen.mouse(s, ("click", 1))
        wait_until(lambda: target.presses_at(beside), what="the click beside the pet beneath")

        # Over the body the pet takes the press, and the window beneath sees nothing of it.
        wait_for_input_over(s, window, BODY_POINT, origin)
        screen.mouse(s, ("click", 1))
        s.screenshot("desktop_click_on_pet")

        # And beside it again, after the pet had input: through once more.
        screen.mouse(s, ("mousemove", *beside))
        wait_until(lambda: not takes_input_at(s, window, BARE_CORNER),
                   what="the window letting input through beside the pet")
        screen.mouse(s, ("click", 1))
        wait_until(lambda: target.presses_at(beside) == 2, what="the second click beside")
        # The beneath window logs in order, so by now the press on the body would be there.
        assert target.presses_at(body) == 0, target.text()[-400:]


FACE = (40, 40, 240, 320)  # the pet square and the room above it where hearts rise


def stroke_head(session, origin, rest):
    """Small steps to and fro over the head, as a hand strokes, well past the 60 pixels it takes
    before the pet reacts; how far the pet came from `rest` (its resting pixels) meanwhile."""
    head = at(origin, HEAD_POINT)
    best = 0.0
    for step in range(40):
        dx = (step % 10) * 6 if (step // 10) % 2 == 0 else (9 - step % 10) * 6
        screen.mouse(session, ("mousemove", head[0] - 27 + dx, head[1]))
        time.sleep(0.05)
        if step in (20, 30, 39):
            best = max(best, screen.mean_difference(rest, screen.pixels(session, origin, FACE)))
    return best


def test_stroking_the_head_makes_the_pet_happy_and_gives_off_hearts():
    with Session() as s:
        _, window = start_with_one_pet_at(s, (400, 200))
        origin = screen.wait_for_pet_drawn(s, window)
        rest = screen.resting_pixels(s, origin, FACE)
        wait_for_input_over(s, window, HEAD_POINT, origin)
        s.screenshot("desktop_stroke_rest")
        best = stroke_head(s, origin, rest)
        s.screenshot("desktop_stroke_happy")
        assert best > 4, f"the pet hardly changed while stroked: {best}"
        # Off the pet it goes back to rest.
        screen.mouse(s, ("mousemove", origin[0] - 100, origin[1] + 10))
        wait_until(lambda: screen.mean_difference(rest, screen.pixels(s, origin, FACE)) < best / 2,
                   timeout=30, what="the pet back at rest")


def test_the_tray_icon_in_an_xembed_tray_adds_pets_and_hides_and_shows_them():
    with Session() as s:
        start_trayer(s)
        _, first = start_with_one_pet_at(s, (300, 200))
        icon = wait_for_tray_icon(s)
        ix, iy, iw, ih = s.geometry(icon)
        assert iy < 40 and iw > 0 and ih > 0, (ix, iy, iw, ih)

        # Add a pet > Nubbly: a second window, 140 pixels right of the first, and its place.
        open_tray_menu(s, icon)
        s.screenshot("desktop_tray_menu")
        screen.keys(s, "Down", "Right", "Return")
        close_menus(s)
        windows = wait_for_pets(s, 2)
        [second] = [w for w in windows if w != first]
        assert s.geometry(second)[:2] == (440, 200), s.geometry(second)
        wait_until(lambda: (s.places() or {}).get("pet-2") == {"x": 440, "y": 200,
                                                               "pet": "nubbly"},
                   what=f"the added pet's place, got {s.places_text()}")

        # "Hide pets", the second entry: both windows unmapped, the program still running.
        open_tray_menu(s, icon)
        screen.keys(s, "Down", "Down", "Return")
        close_menus(s)
        wait_until(lambda: not pet_windows(s), what="the pets hidden")
        for w in windows:
            assert "IsUnMapped" in s.run(["xwininfo", "-id", str(w)]).stdout
        s.screenshot("desktop_tray_hidden")

        # The rebuilt menu's same entry, now "Show pets": both mapped again where they were.
        open_tray_menu(s, icon)
        screen.keys(s, "Down", "Down", "Return")
        close_menus(s)
        shown = wait_for_pets(s, 2)
        assert sorted(s.geometry(w)[:2] for w in shown) == [(300, 200), (440, 200)]
        # Shown again, a pet feels a stroke at once: the pointer tracking woke with the show.
        rest = screen.resting_pixels(s, (300, 200), FACE)
        assert stroke_head(s, (300, 200), rest) > 4, "a stroke after 'Show pets' did nothing"


def outer_box(session, window):
    """(x, y, width, height) on the screen with the window manager's frame."""
    info = session.run(["xwininfo", "-id", str(window)]).stdout
    value = {k.strip(): v.strip() for k, _, v in
             (line.partition(":") for line in info.splitlines()) if v}
    x, y = int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"])
    width, height = int(value["Width"]), int(value["Height"])
    extents = session.xprop(window, "_NET_FRAME_EXTENTS")
    left, right, top, bottom = (int(v) for v in extents.split(",")) if extents else (0, 0, 0, 0)
    return (x - left, y - top, width + left + right, height + top + bottom)


def on_screen(box):
    x, y, width, height = box
    return x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1]


def test_from_a_file_opens_a_chooser_on_the_screen_at_home_and_imports_the_pick():
    with Session() as s:
        start_trayer(s)
        write_pet_file(s.home, "abc.nubblypet", "abc", "Abc")
        s.write_places('{"pet-1":[300,200]}')
        # Started elsewhere than home, so that the chooser's folder is not the working folder.
        s.start_app(cwd=s.tmp)
        [first] = wait_for_pets(s, 1)
        icon = wait_for_tray_icon(s)

        # Add a pet > From a file…, the last entry of the submenu.
        open_tray_menu(s, icon)
        screen.keys(s, "Down", "Right", "End", "Return")
        [chooser] = wait_until(lambda: dialogs(s), timeout=30, what="the file chooser")
        assert s.xprop(chooser, "_NET_WM_NAME") == '"Nubbly Pet"'
        # It may be resized once shown: wait for it to settle on the screen.
        box = wait_until(lambda: (lambda b: b if on_screen(b) else None)(outer_box(s, chooser)),
                         timeout=30, what=f"the chooser on the screen, at {outer_box(s, chooser)}")
        s.screenshot("desktop_file_chooser")
        assert box[2] >= 400 and box[3] >= 300, f"too small to use: {box}"

        # A bare name typed into the location is looked up in the folder the chooser shows.
        s.run(["xdotool", "windowactivate", "--sync", str(chooser)])
        screen.keys(s, "ctrl+l")
        s.run(["xdotool", "type", "--delay", "50", "abc.nubblypet"], check=True)
        screen.keys(s, "Return")
        wait_until(lambda: not dialogs(s), timeout=30, what="the chooser closed")
        windows = wait_for_pets(s, 2, timeout=30)
        assert first in windows
        wait_until(lambda: len(s.places() or {}) == 2,
                   what=f"the imported pet's place, got {s.places_text()}")


def test_after_quit_the_application_menu_entry_starts_the_program_again():
    with Session() as s:
        start_trayer(s)
        app, _ = start_with_one_pet_at(s, (300, 200))
        entry = os.path.join(s.data_home, "applications", f"{APP_ID}.desktop")
        wait_until(lambda: os.path.exists(entry), timeout=30, what="the desktop entry")
        icon = wait_for_tray_icon(s)

        # "Quit Nubbly Pet", the last entry.
        open_tray_menu(s, icon)
        screen.keys(s, "End", "Return")
        assert app.wait(timeout=15) == 0
        wait_until(lambda: not pet_windows(s), what="the pets gone")

        # An entry the menu lists: valid, not hidden, with a comment and an icon that is there.
        text = open(entry, encoding="utf-8").read()
        keys = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        assert "NoDisplay" not in keys and "Hidden" not in keys, text
        assert keys.get("Comment"), text
        assert keys.get("Icon") == APP_ID, text
        assert os.path.exists(os.path.join(s.data_home, "icons", "hicolor", "48x48", "apps",
                                           f"{APP_ID}.png"))
        validated = s.run(["desktop-file-validate", entry])
        assert validated.returncode == 0 and not validated.stdout.strip(), validated.stdout

        # Started from the entry as a menu would, through GIO.
        s.start_app(binary="gio", args=["launch", entry], name="relaunched")
        try:
            [window] = wait_for_pets(s, 1)
            assert s.geometry(window)[:2] == (300, 200)
        finally:
            # GIO's child outlives GIO, so the session does not know it: stopped here.
            pids = {int(p) for p in (s.xprop(w, "_NET_WM_PID") for w in pet_windows(s))
                    if p.isdigit()}
            for pid in pids:
                os.kill(pid, 15)
            wait_until(lambda: not any(os.path.exists(f"/proc/{pid}") for pid in pids),
                       timeout=30, what="the started program ended")


# System calls that carry a request to the display server or wait for its answer.
DISPLAY_IO = ("writev", "sendmsg", "sendto", "write", "poll", "recvmsg", "recvfrom", "read")


def calls_per_thread(session, pid, seconds):
    """strace on every thread of the program for a while: thread id to its system call names."""
    out = os.path.join(session.tmp, "strace.txt")
    tracer = subprocess.Popen(["strace", "-f", "-qq", "-p", str(pid), "-o", out],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.terminate()
    tracer.wait(timeout=10)
    calls = {}
    with open(out, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^(\d+)\s+(?:<\.\.\. )?(\w+)", line)
            if m:
                calls.setdefault(int(m.group(1)), []).append((m.group(2), line))
    return calls


def pointer_thread(calls):
    """The thread that sleeps the pointer pass's 30 ms between passes."""
    [tid] = [t for t, seen in calls.items()
             if any("nanosleep" in name and "30000000" in line for name, line in seen)]
    return tid


FUTEX = 202  # the system call number of futex on x86-64: a wait on a condition


def waits_for_a_show(pid, tid):
    """Waits until the pointer thread has seen that every pet is hidden: it then waits on a
    condition (futex) instead of sleeping between passes, and is found in that wait on several
    looks in a row."""
    looks = []

    def waiting():
        with open(f"/proc/{pid}/task/{tid}/syscall") as f:
            looks.append(f.read().split()[0])
        return looks[-3:] == [str(FUTEX)] * 3
    wait_until(waiting, timeout=30, what="the pointer thread to wait for a show")


def test_with_every_pet_hidden_the_pointer_thread_sleeps_until_a_pet_is_shown():
    with Session() as s:
        start_trayer(s)
        app, _ = start_with_one_pet_at(s, (300, 200))
        icon = wait_for_tray_icon(s)

        # Shown, each pass reads the cursor from the display: the trace sees that.
        calls = calls_per_thread(s, app.pid, 2.0)
        tid = pointer_thread(calls)
        shown = [name for name, _ in calls[tid] if name in DISPLAY_IO]
        assert len(shown) > 10, f"the visible pass's requests: {calls[tid][:20]}"

        open_tray_menu(s, icon)
        screen.keys(s, "Down", "Down", "Return")
        close_menus(s)
        wait_until(lambda: not pet_windows(s), what="the pets hidden")
        waits_for_a_show(app.pid, tid)
        # Hidden, the thread waits for a show instead of passing 33 times a second: at most the
        # one look it takes every few seconds in case, and nothing asked of the display.
        calls = calls_per_thread(s, app.pid, 3.0)
        passes = [line for name, line in calls.get(tid, []) if "nanosleep" in name]
        hidden = [line for name, line in calls.get(tid, []) if name in DISPLAY_IO]
        assert len(passes) <= 1, f"the pointer thread still makes its passes: {passes[:5]}"
        assert hidden == [], f"display requests with every pet hidden: {hidden[:5]}"

        # "Show pets": the passes and their cursor reads come back at once.
        open_tray_menu(s, icon)
        screen.keys(s, "Down", "Down", "Return")
        close_menus(s)
        wait_for_pets(s, 1)
        calls = calls_per_thread(s, app.pid, 2.0)
        passes = [line for name, line in calls.get(tid, [])
                  if "nanosleep" in name and "30000000" in line]
        again = [name for name, _ in calls.get(tid, []) if name in DISPLAY_IO]
        assert len(passes) > 10 and len(again) > 10, f"after the show: {calls.get(tid, [])[:20]}"


def test_make_your_own_pet_opens_the_page_in_the_users_browser_with_the_users_environment():
    with Session() as s:
        # The user's default browser: it writes down the address it was given and its
        # environment.
        record = os.path.join(s.tmp, "browser.txt")
        browser = os.path.join(s.tmp, "browser.sh")
        with open(browser, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\n{{ echo "$1"; env; }} > "{record}.part" && '
                    f'mv "{record}.part" "{record}"\n')
        os.chmod(browser, 0o755)
        apps = os.path.join(s.data_home, "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "test-browser.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test Browser\n"
                    f"Exec={browser} %u\nMimeType=x-scheme-handler/https;\n")
        os.makedirs(s.config_home, exist_ok=True)
        with open(os.path.join(s.config_home, "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n")
        start_with_one_pet_at(s, (300, 200))
        assert tray_bus.choose(s.env, "Make your own pet\u2026"), "no 'Make your own pet…'"
        wait_until(lambda: os.path.exists(record), timeout=30, what="the browser started")
        url, *environment = open(record, encoding="utf-8").read().splitlines()
        assert url.startswith("https://nubblypet.app/"), url
        names = {line.split("=", 1)[0] for line in environment}
        # The settings the program gives its own engine stay with it (none was in the session's
        # environment, which the browser does get).
        for name in ("JSC_useJIT", "LP_NUM_THREADS", "WEBKIT_SKIA_ENABLE_CPU_RENDERING"):
            assert name not in s.env
            assert name not in names, f"{name} reached the browser"
        assert "HOME" in names and "DISPLAY" in names, sorted(names)
