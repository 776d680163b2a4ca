"""End-to-end harness: the real program on a private desktop (tests/support/private_desktop.py:
an X display, a window manager, a compositor, a session bus and temporary HOME and XDG folders),
and what the tests read of it. Python 3 standard library only.

    with Session() as s:
        app = s.start_app()
        [win] = s.wait_for_windows(1)
        assert s.geometry(win) == (480, 220, 320, 360)
"""

import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# The helpers the tests share with the soak and the benchmarks, and what only these tests read
# off the screen.
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "fixtures"))
from pet_program import APP_ID  # noqa: E402
from private_desktop import PrivateDesktop, wait_until  # noqa: E402,F401  (the tests' wait)
import screen  # noqa: E402
import tray_bus  # noqa: E402
import xshape  # noqa: E402

WINDOW_TITLE = "Nubbly Pet"
SCREEN = (1280, 800)
# The user pet id of a pet file whose own id is "abc".
ABC_ID = "my-07ce9b450de12eea"

# A GLib log line of level critical or warning, from any domain: "(prog:123): Gdk-CRITICAL **: …",
# "GLib-GObject-WARNING", or "** (prog:123): WARNING **: …" for the default domain.
GLIB_PROBLEM_LINE = re.compile(r"\([^()\s]+:\d+\): (?:[\w.-]+-)?(?:CRITICAL|WARNING) \*\*")
# The accessibility bus belongs to the desktop, not to the program: a minimal system has none, and
# the engine's late connection to it can race the end of a session.
ACCESSIBILITY_BUS_LINE = re.compile(r"atspi|org\.a11y")


def program_path():
    return os.environ.get("NUBBLY_BIN", os.path.join(ROOT, "build", "nubbly-pet"))


def out_dir():
    path = os.environ.get("NUBBLY_E2E_OUT", os.path.join(ROOT, "tests", "e2e", "out"))
    os.makedirs(path, exist_ok=True)
    return path


def media_env():
    """A pet's first sound starts the engine's media framework. With no sound server its audio
    sink keeps trying to reach one, and a fresh cache means a scan of every plugin; both hold up
    the page for many seconds. Pass over that sink and keep one plugin registry for every
    session."""
    return {"GST_PLUGIN_FEATURE_RANK": "pulsesink:NONE",
            "GST_REGISTRY_1_0": os.path.join(out_dir(), "gstreamer-registry.bin")}


class Session(PrivateDesktop):
    """One private desktop for a test. Everything it starts is stopped when the `with` block
    ends."""

    def __init__(self, window_manager=True, compositor=True, check_log=True,
                 resizable_screen=False, screen=SCREEN, window_rules=""):
        """`check_log`: a session whose programs wrote a GLib or GTK critical or warning line
        fails when it ends; only a test that provokes such a line on purpose turns it off.
        `screen`: (width, height) of the X screen. `window_rules`: openbox <application>
        elements, for a window manager that places some windows its own way.
        `resizable_screen`: an X server whose screen xrandr can resize and reshape (Xorg
        with the dummy video driver) instead of Xvfb, whose one screen size is fixed."""
        super().__init__(screen=screen, window_manager=window_manager, compositor=compositor,
                         resizable_screen=resizable_screen, window_rules=window_rules,
                         extra_env=media_env(),
                         prefix="nubbly-e2e-", keep_folder=bool(os.environ.get("NUBBLY_E2E_KEEP")))
        self.check_log = check_log
        self.app_names = []

    def __exit__(self, exc_type, *exc):
        problems = []
        try:
            self.stop()
            if exc_type is None and self.check_log:
                problems = self.log_problems()
        finally:
            self.close()
        if problems:
            raise AssertionError("GLib/GTK problems in the program's output:\n" +
                                 "\n".join(problems[:10]))
        return False

    def log_problems(self):
        """Every critical or warning line the programs started here wrote, with its log."""
        found = []
        for name in self.app_names:
            for line in self.app_log(name).splitlines():
                if GLIB_PROBLEM_LINE.search(line) and not ACCESSIBILITY_BUS_LINE.search(line):
                    found.append(f"{name}.log: {line.strip()}")
        return found

    # ---- the program -------------------------------------------------------------------

    def start_app(self, args=(), cwd=None, binary=None, name="app"):
        """Starts the program (or another binary) with its output in <tmp>/<name>.log."""
        proc = self.spawn([binary or program_path(), *args], log=name, cwd=cwd)
        if name not in self.app_names:
            self.app_names.append(name)
        return proc

    def app_log(self, name="app"):
        path = self.log_path(name)
        return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""

    # ---- files -------------------------------------------------------------------------

    @property
    def config_dir(self):
        return os.path.join(self.config_home, APP_ID)

    @property
    def places_path(self):
        return os.path.join(self.config_dir, "pets.json")

    def places(self):
        """The places file as JSON, or None when it is missing or not JSON."""
        try:
            with open(self.places_path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def places_text(self):
        try:
            with open(self.places_path, encoding="utf-8") as f:
                return f.read()
        except OSError:
            return None

    def write_places(self, text):
        os.makedirs(self.config_dir, mode=0o700, exist_ok=True)
        with open(self.places_path, "w", encoding="utf-8") as f:
            f.write(text)

    # ---- windows -----------------------------------------------------------------------

    def windows(self, title=WINDOW_TITLE):
        """Mapped windows with the given title: the pet windows, not the tray icon's plug."""
        found = self.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"]).stdout
        # The tray icon's XEmbed fallback bears the same title; it is an embedded plug.
        return [int(w) for w in found.split() if not self.xprop(int(w), "_XEMBED_INFO")]

    def wait_for_windows(self, count, title=WINDOW_TITLE, timeout=30.0):
        return wait_until(lambda: (lambda ws: ws if len(ws) == count else None)(
            self.windows(title)), timeout=timeout, what=f"{count} window(s) titled {title!r}")

    def geometry(self, window):
        """(x, y, width, height) as xdotool reports them."""
        out = self.run(["xdotool", "getwindowgeometry", str(window)]).stdout
        x = y = w = h = None
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("Position:"):
                x, y = (int(v) for v in line.split()[1].split(","))
            elif line.startswith("Geometry:"):
                w, h = (int(v) for v in line.split()[1].split("x"))
        return (x, y, w, h)

    def xprop(self, window, prop):
        """The value text of one X property ('' when not set)."""
        out = self.run(["xprop", "-id", str(window), prop]).stdout.strip()
        if "not found" in out or "=" not in out:
            return ""
        return out.split("=", 1)[1].strip()

    def move_window(self, window, x, y):
        self.run(["xdotool", "windowmove", str(window), str(x), str(y)], check=True)

    def close_window(self, window):
        """Asks the window manager to close the window, as a user's close would."""
        self.run(["wmctrl", "-i", "-c", hex(window)], check=True)

    def screenshot(self, name):
        path = os.path.join(out_dir(), f"{name}.png")
        self.run(["import", "-window", "root", path], check=True)
        return path


# ---- what the tests do on a session's desktop ----------------------------------------------
# Generous for a small machine that is busy with other work: a wait ends as soon as its state
# shows, so only a failure waits this long.
PATIENCE = 30


def at(origin, point):
    """A point of a window (window pixels) on the screen, for a window at `origin`."""
    return (origin[0] + point[0], origin[1] + point[1])


def dialogs(session):
    """Mapped dialogs titled "Nubbly Pet": messages and the file chooser (the pet windows bear the
    title too)."""
    return [w for w in session.windows()
            if "_NET_WM_WINDOW_TYPE_DIALOG" in session.xprop(w, "_NET_WM_WINDOW_TYPE")]


def pet_windows(session):
    """The mapped pet windows: titled "Nubbly Pet", neither a dialog nor the tray icon's plug."""
    return [w for w in session.windows() if w not in dialogs(session)]


def wait_for_pets(session, count, timeout=PATIENCE):
    return wait_until(lambda: (lambda ws: ws if len(ws) == count else None)(pet_windows(session)),
                      timeout=timeout, what=f"{count} pet window(s)")


def start_with_one_pet_at(session, position):
    """Starts the program with one pet saved at `position`; (the program, its window) once the
    window is mapped and the places file written."""
    session.write_places('{"pet-1":[%d,%d]}' % position)
    app = session.start_app()
    [window] = wait_for_pets(session, 1)
    wait_until(lambda: session.places() is not None, what="the places file")
    return app, window


def hover(session, window, origin, point, timeout=PATIENCE):
    """Puts the pointer on `point` of the pet (window pixels) and waits until the window takes
    input there: its page has sent the mask that makes it take clicks, as a hand sees the pet
    answer."""
    screen.mouse(session, ("mousemove", *at(origin, point)))
    wait_until(lambda: xshape.takes_input_at(session.display, window, point), timeout=timeout,
               what=f"the pet window taking input at {point}")


def open_menu(session, window, origin):
    """A secondary click on the pet's head; the pet menu once it shows."""
    hover(session, window, origin, screen.HEAD_POINT)
    screen.mouse(session, ("click", 3))
    return wait_until(lambda: screen.popup_menus(session), timeout=PATIENCE,
                      what="the pet menu after a secondary click on the pet")


def program_answers(session):
    """Waits until the program answers on the session bus (its tray menu's layout). Its main loop
    takes such a call after whatever was handed to it before, so that is done by then: a check
    that something did not happen comes after this."""
    wait_until(lambda: tray_bus.menu_items(session.env), timeout=PATIENCE,
               what="the program to answer on the bus")


class ClickTarget:
    """An xev window that logs the button presses it receives."""

    def __init__(self, session, geometry):
        self.session = session
        self.log = session.log_path("click_target")
        session.spawn(["xev", "-geometry", geometry, "-name", "Click Target", "-event",
                       "button"], log="click_target")
        [self.window] = session.wait_for_windows(1, title="Click Target")

    def text(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def presses_at(self, point):
        """How many button presses arrived with the pointer at `point` on the screen."""
        pattern = r"ButtonPress event[^\n]*\n[^\n]*root:\(%d,%d\)" % point
        return len(re.findall(pattern, self.text()))


# ---- the tray icon in an XEmbed tray ---------------------------------------------------------

def start_trayer(session):
    session.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                   "--width", "120", "--height", "32", "--SetDockType", "true"], log="trayer")
    wait_until(lambda: session.run(["xdotool", "search", "--class", "trayer"]).stdout.strip(),
               what="trayer's window")


def xembed_windows(session):
    """Windows carrying _XEMBED_INFO: the tray icons embedded in the tray host."""
    tree = session.run(["xwininfo", "-root", "-tree"]).stdout
    ids = [int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M)]
    return [w for w in ids if session.xprop(w, "_XEMBED_INFO")]


def tray_icon(session):
    icons = [w for w in xembed_windows(session)
             if "IsViewable" in session.run(["xwininfo", "-id", str(w)]).stdout]
    return icons[0] if len(icons) == 1 else None


def wait_for_tray_icon(session):
    return wait_until(lambda: tray_icon(session), timeout=PATIENCE,
                      what="the icon embedded in trayer")


def open_tray_menu(session, icon):
    x, y, w, h = session.geometry(icon)
    screen.mouse(session, ("mousemove", x + w // 2, y + h // 2, "click", 1))
    return wait_until(lambda: screen.popup_menus(session), timeout=PATIENCE,
                      what="the tray menu")


def close_menus(session):
    wait_until(lambda: not screen.popup_menus(session), what="the tray menu closed")
