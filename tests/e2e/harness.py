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

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The helpers the tests share with the soak and the benchmarks.
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from pet_program import APP_ID  # noqa: E402
from private_desktop import PrivateDesktop, wait_until  # noqa: E402,F401  (the tests' wait)

WINDOW_TITLE = "Nubbly Pet"
SCREEN = (1280, 800)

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

    def wait_for_windows(self, count, title=WINDOW_TITLE, timeout=15.0):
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
