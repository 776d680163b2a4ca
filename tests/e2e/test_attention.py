"""Pets do not demand the user's attention. A pet window comes up without taking the focus, and
KWin marks every window whose activation it refused as demanding attention; the program takes
that mark back, at start-up and for a pet that arrives while another program's window is
active."""

import os
import sys

from harness import Session, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"))
import screen  # noqa: E402
import x_screen  # noqa: E402
from pet_files import write_pet_file  # noqa: E402

ATTENTION = "_NET_WM_STATE_DEMANDS_ATTENTION"


def start_kwin(session):
    # Without its compositor, which would take the machine's time for nothing here.
    session.spawn(["kwin_x11", "--replace"], log="kwin", extra_env={"KWIN_COMPOSE": "N"})
    wait_until(lambda: x_screen.selection_owner(session.display, "WM_S0"), timeout=90,
               what="KWin managing the screen")


def active_window(session):
    out = session.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout
    return int(out.split()[-1], 16) if "window id #" in out else 0


def state_of(session, window):
    return session.xprop(window, "_NET_WM_STATE")


def settled(session, windows):
    """The states of `windows` once KWin keeps each above the others and none demands
    attention; None until then."""
    states = {w: state_of(session, w) for w in windows}
    if all("_NET_WM_STATE_ABOVE" in st and ATTENTION not in st for st in states.values()):
        return states
    return None


def test_under_kwin_no_pet_window_demands_attention():
    with Session(window_manager=False, compositor=False) as s:
        start_kwin(s)
        # The user works in a window of another program.
        s.spawn(["xev", "-geometry", "300x200+900+500", "-name", "user's window"])
        user = wait_until(lambda: active_window(s), timeout=30, what="the user's window active")

        s.write_places('{"pet-1":[100,150],"pet-2":[400,150]}')
        app = s.start_app()
        pets = s.wait_for_windows(2, timeout=30)
        for window in pets:
            screen.wait_for_pet_drawn(s, window)
        wait_until(lambda: settled(s, pets), timeout=20,
                   what=f"pets kept above without attention, got "
                        f"{[state_of(s, w) for w in pets]}")

        # A pet file opened while the user's window is active: KWin refuses the new pet's
        # activation, as the program asks, and the pet does not want attention for that.
        path = write_pet_file(os.path.join(s.tmp, "files"), "abc.nubblypet", "abc", "Abc")
        second = s.start_app(args=[path], name="second")
        assert second.wait(timeout=30) == 0, s.app_log("second")
        everyone = s.wait_for_windows(3, timeout=30)
        [arrived] = [w for w in everyone if w not in pets]
        screen.wait_for_pet_drawn(s, arrived)
        wait_until(lambda: settled(s, everyone), timeout=20,
                   what=f"the new pet without attention, got {state_of(s, arrived)}")
        assert active_window(s) == user, "a pet took the focus"
        assert app.poll() is None
