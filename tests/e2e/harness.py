"""End-to-end harness: the real program on a private X display with a window manager, a
compositor, a session bus and temporary HOME and XDG folders. Python 3 standard library only.

    with Session() as s:
        app = s.start_app()
        [win] = s.wait_for_windows(1)
        assert s.geometry(win) == (480, 220, 320, 360)
"""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "app.nubblypet.NubblyPet"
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


def wait_until(predicate, timeout=10.0, interval=0.1, what="condition"):
    """Polls `predicate` until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class Session:
    """One private desktop. Everything it starts is stopped when the `with` block ends."""

    def __init__(self, window_manager=True, compositor=True, check_log=True,
                 resizable_screen=False):
        """`check_log`: a session whose programs wrote a GLib or GTK critical or warning line
        fails when it ends; only a test that provokes such a line on purpose turns it off.
        `resizable_screen`: an X server whose screen xrandr can resize and reshape (Xorg
        with the dummy video driver) instead of Xvfb, whose one screen size is fixed."""
        self.window_manager = window_manager
        self.compositor = compositor
        self.check_log = check_log
        self.resizable_screen = resizable_screen
        self.app_names = []
        self.processes = []
        self.apps = []

    # ---- lifecycle ---------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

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

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix="nubbly-e2e-")
        self.home = os.path.join(self.tmp, "home")
        self.config_home = os.path.join(self.tmp, "config")
        self.data_home = os.path.join(self.tmp, "data")
        self.runtime_dir = os.path.join(self.tmp, "runtime")
        for path in (self.home, self.config_home, self.data_home, self.runtime_dir):
            os.makedirs(path, mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            # A pet's first sound starts the engine's media framework. With no sound server its
            # audio sink keeps trying to reach one, and a fresh cache means a scan of every
            # plugin; both hold up the page for many seconds. Pass over that sink and keep one
            # plugin registry for every session.
            "GST_PLUGIN_FEATURE_RANK": "pulsesink:NONE",
            "GST_REGISTRY_1_0": os.path.join(out_dir(), "gstreamer-registry.bin"),
        }
        # Xvfb picks a free display itself and names it, so parallel sessions never collide.
        read_end, write_end = os.pipe()
        w, h = SCREEN
        if self.resizable_screen:
            argv = ["Xorg", "-displayfd", str(write_end), "-config", self._dummy_config(w, h),
                    "-logfile", os.path.join(self.tmp, "xorg-server.log"), "-nolisten", "tcp",
                    "-noreset", "-novtswitch"]
        else:
            argv = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{w}x{h}x24",
                    "-nolisten", "tcp"]
        with self._log("xvfb") as log:
            proc = subprocess.Popen(argv, env=self.env, stdout=log, stderr=log,
                                    stdin=subprocess.DEVNULL, start_new_session=True,
                                    pass_fds=(write_end,))
        self.processes.append(proc)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display_number = int(number)
        self.display = f":{self.display_number}"
        self.env["DISPLAY"] = self.display
        wait_until(lambda: self._quiet(["xdpyinfo"]) == 0, what="the X display")
        bus = os.path.join(self.runtime_dir, "bus")
        self._spawn(["dbus-daemon", "--session", "--nofork", f"--address=unix:path={bus}"],
                    "dbus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        wait_until(lambda: os.path.exists(bus), what="the session bus")
        if self.window_manager:
            self._start_window_manager()
        if self.compositor:
            self._spawn(["picom", "--backend", "xrender"], "picom")
            time.sleep(0.3)

    def _dummy_config(self, width, height):
        path = os.path.join(self.tmp, "xorg.conf")
        with open(path, "w") as f:
            f.write(f"""Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "{width}x{height}"
    Virtual 1920 1200
  EndSubSection
EndSection
""")
        return path

    def _wm_ready(self):
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout
        return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in out

    def _start_window_manager(self, attempts=3):
        for attempt in range(attempts):
            proc = self._spawn(["openbox"], "openbox")
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and proc.poll() is None:
                if self._wm_ready():
                    return
                time.sleep(0.1)
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        with open(os.path.join(self.tmp, "openbox.log"), errors="replace") as log:
            raise AssertionError("openbox did not start: " + log.read()[-500:])

    def close(self):
        self.stop()
        self._unmount_leftovers()
        if getattr(self, "tmp", None) and not os.environ.get("NUBBLY_E2E_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)

    def stop(self):
        """Stops everything the session started; its folder stays."""
        for proc in reversed(self.apps + self.processes):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for proc in reversed(self.apps + self.processes):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()
        self.apps, self.processes = [], []

    def _unmount_leftovers(self):
        """Bus-activated helpers (the document portal) may leave a FUSE mount in the runtime
        folder; it is lazily unmounted so the folder can be removed."""
        if not getattr(self, "tmp", None):
            return
        try:
            with open("/proc/mounts") as mounts:
                points = [line.split()[1] for line in mounts]
        except OSError:
            return
        for point in points:
            if point.startswith(self.tmp + "/"):
                subprocess.call(["fusermount", "-u", "-z", point], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def _log(self, name):
        return open(os.path.join(self.tmp, f"{name}.log"), "ab")

    def _spawn(self, argv, name):
        with self._log(name) as log:
            proc = subprocess.Popen(argv, env=self.env, stdout=log, stderr=log,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(proc)
        return proc

    def _quiet(self, argv):
        return subprocess.call(argv, env=self.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    # ---- the program -------------------------------------------------------------------

    def start_app(self, args=(), cwd=None, binary=None, name="app"):
        """Starts the program (or another binary) with its output in <tmp>/<name>.log."""
        argv = [binary or program_path(), *args]
        with self._log(name) as log:
            proc = subprocess.Popen(argv, env=self.env, cwd=cwd or self.home, stdout=log,
                                    stderr=log, stdin=subprocess.DEVNULL,
                                    start_new_session=True)
        self.apps.append(proc)
        if name not in self.app_names:
            self.app_names.append(name)
        return proc

    def app_log(self, name="app"):
        path = os.path.join(self.tmp, f"{name}.log")
        return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""

    def run(self, argv, check=False, timeout=30):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, check=check,
                              timeout=timeout)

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
