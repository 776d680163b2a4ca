"""A way out where no tray host shows the tray icon (stock GNOME, a bare window manager): each
pet's own menu then ends with "Quit Nubbly Pet", which ends the program as the tray's entry does.
While a StatusNotifier host (a desktop's panel; here a watcher and host of the test's own on the
session bus) or an XEmbed tray (trayer) shows the icon, the pet's menu is its own, and the way
out comes back when the host goes."""

import os
import signal
import sys

from harness import Session, program_path, tray_icon, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"))
import screen  # noqa: E402
import tray_bus  # noqa: E402
import xshape  # noqa: E402
from screen import HEAD_POINT  # noqa: E402


def tray_host_path():
    return os.environ.get("NUBBLY_TRAY_HOST_BIN",
                          os.path.join(os.path.dirname(program_path()), "tests", "e2e",
                                       "tray_host"))


def start_with_one_pet(session, app_name="app"):
    if session.places() is None:
        session.write_places('{"pet-1":[400,200]}')
    app = session.start_app(name=app_name)
    [window] = session.wait_for_windows(1, timeout=30)
    return app, window, wait_for_pet(session, window)


def wait_for_pet(session, window):
    """The pet drawn and taking clicks on its head; its window's origin."""
    origin = screen.wait_for_pet_drawn(session, window)
    wait_until(lambda: xshape.takes_input_at(session.display, window, HEAD_POINT), timeout=20,
               what="the pet taking clicks on its head")
    return origin


def open_pet_menu(session, origin):
    screen.mouse(session, ("mousemove", origin[0] + HEAD_POINT[0], origin[1] + HEAD_POINT[1]),
                 ("click", 3))
    [menu] = wait_until(lambda: screen.popup_menus(session), timeout=10, what="the pet menu")
    return menu


def pet_menu_height(session, origin):
    """How tall the pet's menu comes up; it is closed again."""
    height = session.geometry(open_pet_menu(session, origin))[3]
    screen.keys(session, "Escape")
    wait_until(lambda: not screen.popup_menus(session), what="the pet menu closed")
    return height


def wait_for_menu(session, origin, wanted, what):
    """Opens the pet's menu until `wanted(height)` holds; the height."""
    return wait_until(lambda: (lambda h: h if wanted(h) else None)(
        pet_menu_height(session, origin)), timeout=40, interval=0.5, what=what)


def choose_last_entry(session, origin):
    open_pet_menu(session, origin)
    screen.keys(session, "Up", "Return")


def put_away_with_the_last_entry(session, app, window, origin):
    """The last entry of the pet's own menu puts the pet away: hidden, the program runs on."""
    choose_last_entry(session, origin)
    wait_until(lambda: window not in session.windows(), what="the pet put away")
    assert app.poll() is None, "the program ended"


def bring_back(session, window):
    """A launch that opens no pet file shows the pets again."""
    again = session.start_app(name="again")
    assert again.wait(timeout=30) == 0, session.app_log("again")
    session.wait_for_windows(1, timeout=20)
    return wait_for_pet(session, window)


def end(proc):
    os.killpg(proc.pid, signal.SIGTERM)
    proc.wait(timeout=20)


def test_without_a_tray_host_the_pet_menu_ends_with_quit_which_ends_the_program():
    with Session() as s:
        app, _, origin = start_with_one_pet(s)
        before = s.places_text()
        open_pet_menu(s, origin)
        s.screenshot("without_tray_pet_menu")
        screen.keys(s, "Up", "Return")
        assert app.wait(timeout=30) == 0
        # Nothing to save on the way out: the places file was up to date.
        assert s.places_text() == before


def test_the_pet_menu_follows_a_status_notifier_host_that_comes_and_goes():
    with Session() as s:
        # A watcher with no host yet, as a desktop's daemon may run without its panel: the
        # icon shows nowhere.
        watcher = s.spawn([tray_host_path(), "--no-host"], log="tray_host")
        wait_until(lambda: "watcher" in s.app_log("tray_host"), what="the watcher on the bus")
        app, window, origin = start_with_one_pet(s)
        wait_until(lambda: "item " in s.app_log("tray_host"), timeout=30,
                   what="the tray icon registered with the watcher")
        with_quit = pet_menu_height(s, origin)

        # A host registers with the watcher: the pet's menu is its own again.
        os.kill(watcher.pid, signal.SIGUSR1)
        own = wait_for_menu(s, origin, lambda h: h < with_quit, "the pet's own menu")
        open_pet_menu(s, origin)
        s.screenshot("without_tray_pet_menu_with_a_host")
        screen.keys(s, "Escape")
        wait_until(lambda: not screen.popup_menus(s), what="the pet menu closed")
        put_away_with_the_last_entry(s, app, window, origin)

        # The watcher goes, and the way out comes back.
        end(watcher)
        origin = bring_back(s, window)
        wait_for_menu(s, origin, lambda h: h == with_quit, "the quit entry back")

        # Watcher and host come together (the AppIndicator extension turned on): the pet's
        # menu is its own, and the tray's quit entry ends the program.
        s.spawn([tray_host_path()], log="tray_host_again")
        wait_for_menu(s, origin, lambda h: h == own, "the pet's own menu again")
        assert tray_bus.choose(s.env, "Quit Nubbly Pet"), "no quit entry in the tray menu"
        assert app.wait(timeout=30) == 0

        # A host there from the start.
        app, _, origin = start_with_one_pet(s, app_name="app_with_host")
        wait_for_menu(s, origin, lambda h: h == own, "the pet's own menu from the start")
        assert app.poll() is None


def test_the_pet_menu_follows_an_xembed_tray_that_comes_and_goes():
    with Session() as s:
        app, window, origin = start_with_one_pet(s)
        with_quit = pet_menu_height(s, origin)

        trayer = s.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                          "--width", "120", "--height", "32", "--SetDockType", "true"],
                         log="trayer")
        wait_until(lambda: tray_icon(s), timeout=20, what="the icon embedded in trayer")
        wait_for_menu(s, origin, lambda h: h < with_quit, "the pet's own menu")
        put_away_with_the_last_entry(s, app, window, origin)

        end(trayer)
        origin = bring_back(s, window)
        wait_for_menu(s, origin, lambda h: h == with_quit, "the quit entry back")
        choose_last_entry(s, origin)
        assert app.wait(timeout=30) == 0
