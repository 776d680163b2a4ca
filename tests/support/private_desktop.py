"""A private desktop to run the real program in: an X server, a window manager, a compositor, a
session bus and a temporary home with its own XDG folders, for the end-to-end tests, the soak and
the benchmarks alike. Python 3 standard library only.

    with PrivateDesktop() as desktop:
        proc = desktop.spawn([binary], log="app")

Everything it starts runs in a process group of its own and is ended by that group's id when the
`with` block ends; nothing else on the machine is touched.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

import process_cost
import x_screen

SCREEN = (1280, 800)
# The window managers a desktop can run, by name, with how each is started. Each owns the WM_S0
# selection and names itself on the root window (_NET_SUPPORTING_WM_CHECK) once it manages the
# screen. KWin and Mutter composite the screen themselves; marco is started without its own.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "kwin_x11": ["kwin_x11", "--replace"],
    "mutter": ["mutter", "--x11", "--replace"],
    "marco": ["marco", "--no-composite", "--replace"],
}
# Handed on from the caller's environment: where the programs are found, nothing of its desktop.
PASSED_ON = ("PATH",)


def wait_until(predicate, timeout=30.0, interval=0.1, what="condition"):
    """Polls `predicate` until it returns a true value, which is returned. The timeout is
    generous for a small machine busy with other work: a wait ends as soon as its state shows."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def end_process_group(proc, grace=3.0):
    """SIGTERM then SIGKILL to the group a program was started in (start_new_session)."""
    if proc.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=wait)
            return
        except subprocess.TimeoutExpired:
            continue


def _signal_group(proc, sig):
    try:
        os.killpg(proc.pid, sig)
    except ProcessLookupError:
        pass


def _wait_for_group(proc, grace):
    """Waits for the program and then for every live process left in its group, killing what
    is still there after `grace` seconds."""
    deadline = time.monotonic() + grace
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        _signal_group(proc, signal.SIGKILL)
        proc.wait()
    killed = False
    while process_cost.live_group_members(proc.pid):
        if time.monotonic() > deadline:
            if killed:
                return
            _signal_group(proc, signal.SIGKILL)
            killed, deadline = True, time.monotonic() + 5.0
        time.sleep(0.05)


class PrivateDesktop:
    """One private desktop; `with` starts it and ends everything it started."""

    def __init__(self, screen=SCREEN, window_manager=True, compositor=True,
                 resizable_screen=False, priority=None, extra_env=None, prefix="nubbly-desktop-",
                 keep_folder=False, window_rules=""):
        """`screen`: (width, height). `window_manager`: a name of WINDOW_MANAGERS, True for
        openbox, False for none. `window_rules`: openbox <application> elements added to
        its stock configuration, for a window manager that treats some windows its own way.
        `resizable_screen`: an X server whose screen xrandr can
        resize and reshape (Xorg with the dummy video driver) instead of Xvfb, whose one screen
        size is fixed. `priority`: a nice value for everything started here, so that other work
        on a shared machine disturbs a measurement less; None keeps the caller's. `extra_env`:
        added to the environment of everything started here. `keep_folder`: the temporary
        folder (logs, home) stays after the end, to be looked at."""
        self.screen = screen
        self.window_manager = "openbox" if window_manager is True else window_manager or None
        self.compositor = compositor
        self.resizable_screen = resizable_screen
        self.priority = priority
        self.extra_env = dict(extra_env or {})
        self.prefix = prefix
        self.keep_folder = keep_folder
        self.window_rules = window_rules
        self.tmp = None
        self.env = None
        self.display = None
        # The desktop's own processes, in start order: the X server first.
        self.processes = []
        # What was started in the desktop with spawn(); ended before the desktop.
        self.programs = []

    # ---- lifecycle ---------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start(self):
        self.tmp = tempfile.mkdtemp(prefix=self.prefix)
        self.home = os.path.join(self.tmp, "home")
        self.config_home = os.path.join(self.tmp, "config")
        self.data_home = os.path.join(self.tmp, "data")
        self.runtime_dir = os.path.join(self.tmp, "runtime")
        for path in (self.home, self.config_home, self.data_home, self.runtime_dir):
            os.makedirs(path, mode=0o700)
        self.env = {name: os.environ[name] for name in PASSED_ON if name in os.environ}
        self.env.setdefault("PATH", "/usr/bin:/bin")
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "LANG": "C.UTF-8",
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
        })
        self.env.update(self.extra_env)
        self._start_x()
        self._start_bus()
        if self.window_manager:
            self._start_window_manager()
        if self.compositor:
            self.start_compositor()

    def start_compositor(self):
        """picom (xrender) composites the screen from now on; `compositing()` says when it has
        taken over."""
        proc = self._start_process(["picom", "--backend", "xrender", "--config", "/dev/null"],
                                   "picom")
        try:
            wait_until(lambda: self.compositing() or proc.poll() is not None, timeout=30,
                       what="the compositor to take the screen")
        except AssertionError:
            pass
        if self.compositing():
            return
        # Kept, with the compositor's log, to be looked at.
        self.keep_folder = True
        code = proc.poll()
        state = "still running" if code is None else f"exited with {code}"
        with open(self.log_path("picom"), errors="replace") as log:
            tail = log.read()[-800:]
        raise AssertionError(f"timed out waiting for the compositor to take the screen: picom "
                             f"{state}; its log ends: {tail!r}; the session is kept in {self.tmp}")

    def stop_compositor(self):
        """Ends the compositor; windows then show on the screen as they are drawn."""
        for proc in [p for p in self.processes if p.args and p.args[0] == "picom"]:
            _signal_group(proc, signal.SIGTERM)
            proc.wait(timeout=10)
            self.processes.remove(proc)
        wait_until(lambda: not self.compositing(), what="the compositor to let go of the screen")

    def compositing(self):
        """Whether a compositor holds the screen (owns the _NET_WM_CM_S0 selection)."""
        return x_screen.selection_owner(self.display, "_NET_WM_CM_S0") != 0

    def _start_x(self):
        # The server picks a free display itself and names it, so parallel desktops never
        # collide.
        read_end, write_end = os.pipe()
        width, height = self.screen
        if self.resizable_screen:
            argv = ["Xorg", "-displayfd", str(write_end), "-config",
                    self._dummy_config(width, height), "-logfile",
                    os.path.join(self.tmp, "xorg-server.log"), "-nolisten", "tcp", "-noreset",
                    "-novtswitch"]
        else:
            # -noreset: without it the server resets whenever its last client leaves, and a
            # client that connects meanwhile (the compositor right after the readiness check,
            # with no window manager holding a connection) is refused the display.
            argv = ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                    f"{width}x{height}x24", "-nolisten", "tcp", "-noreset", "+extension",
                    "Composite"]
        try:
            self._start_process(argv, "xvfb", pass_fds=(write_end,))
        finally:
            os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("the X server did not start")
                number += chunk
        self.display_number = int(number)
        self.display = f":{self.display_number}"
        self.env["DISPLAY"] = self.display
        wait_until(lambda: self._quiet(["xdpyinfo"]) == 0, what="the X display")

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

    def _start_bus(self):
        bus = os.path.join(self.runtime_dir, "bus")
        self._start_process(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                             f"--address=unix:path={bus}"], "dbus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        wait_until(lambda: os.path.exists(bus), what="the session bus")

    def _wm_ready(self):
        """Whether a window manager manages the screen: it owns WM_S0 and has named itself."""
        if not x_screen.selection_owner(self.display, "WM_S0"):
            return False
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout
        return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in out

    def _openbox_config(self):
        """The stock configuration with the window rules added; None when there are none."""
        if not self.window_rules:
            return None
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
            stock = f.read()
        if "</applications>" not in stock:
            raise AssertionError("the stock openbox configuration has no <applications>")
        path = os.path.join(self.tmp, "openbox-rc.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(stock.replace("</applications>", self.window_rules + "\n</applications>", 1))
        return path

    def _start_window_manager(self, attempts=3):
        name = self.window_manager
        argv = list(WINDOW_MANAGERS[name])
        if name == "openbox":
            config = self._openbox_config()
            argv += ["--config-file", config] if config else []
        elif self.window_rules:
            raise AssertionError("window rules are openbox's")
        for _ in range(attempts):
            proc = self._start_process(argv, name)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and proc.poll() is None:
                if self._wm_ready():
                    return
                time.sleep(0.1)
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
            self.processes.remove(proc)
        with open(self.log_path(name), errors="replace") as log:
            raise AssertionError(f"{name} did not start: " + log.read()[-500:])

    def close(self):
        self.stop()
        self._unmount_leftovers()
        if self.tmp and not self.keep_folder:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def stop(self, grace=5.0):
        """Ends everything started here, the programs before the desktop; its folder stays.
        A program's whole group ends before the desktop does, also when the program itself
        has already exited: a child it left starting (a web process) would otherwise meet an
        X server that is gone, which no real session does to it."""
        for proc in reversed(self.programs):
            _signal_group(proc, signal.SIGTERM)
        for proc in reversed(self.programs):
            _wait_for_group(proc, grace)
        for proc in reversed(self.processes):
            if proc.poll() is None:
                _signal_group(proc, signal.SIGTERM)
        for proc in reversed(self.processes):
            try:
                proc.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                _signal_group(proc, signal.SIGKILL)
                proc.wait()
        self.programs, self.processes = [], []

    def _unmount_leftovers(self):
        """Bus-activated helpers (the document portal) may leave a FUSE mount in the runtime
        folder; it is lazily unmounted so the folder can be removed."""
        if not self.tmp:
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

    # ---- starting programs -------------------------------------------------------------

    def log_path(self, name):
        return os.path.join(self.tmp, f"{name}.log")

    def _popen(self, argv, log, env=None, stdout=None, **kw):
        """A process in a group of its own; its output goes to <tmp>/<log>.log (to nowhere when
        `log` is None), its standard output to `stdout` when that is given."""
        priority = self.priority
        nice = (lambda: os.setpriority(os.PRIO_PROCESS, 0, priority)) if priority is not None \
            else None
        with open(self.log_path(log) if log else os.devnull, "ab") as out:
            return subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                    stdout=out if stdout is None else stdout, stderr=out,
                                    start_new_session=True, preexec_fn=nice, **kw)

    def _start_process(self, argv, log, **kw):
        proc = self._popen(argv, log, **kw)
        self.processes.append(proc)
        return proc

    def spawn(self, argv, log=None, extra_env=None, stdout=None, cwd=None):
        """Starts a program in this desktop, in a process group of its own, ended with the
        desktop. `log`: its output goes to <tmp>/<log>.log; None sends it nowhere. `stdout`:
        subprocess.PIPE to read what it prints."""
        env = dict(self.env)
        env.update(extra_env or {})
        proc = self._popen(argv, log, env=env, stdout=stdout, cwd=cwd or self.home)
        self.programs.append(proc)
        return proc

    def desktop_pids(self):
        """The X server and the compositor: they pay for every frame a program shows."""
        return [p.pid for p in self.processes[:1]] + [
            p.pid for p in self.processes if p.args and p.args[0] == "picom"]

    def run(self, argv, check=False, timeout=30):
        """Runs a command in this desktop to its end; its output is captured as text."""
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, check=check,
                              timeout=timeout)

    def _quiet(self, argv):
        return subprocess.call(argv, env=self.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
