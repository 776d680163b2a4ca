"""A private desktop to measure in: Xvfb, openbox, picom, a session bus and a temporary home.

Everything it starts is ended when the `with` block ends, by the ids it started.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

SCREEN = (1920, 1080)
# Measured programs run ahead of other work on the machine when we may raise them (root).
MEASURING_PRIORITY = -10 if os.geteuid() == 0 else None


def _wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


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


class DesktopSession:
    def __init__(self, compositor=True, window_manager=True, priority=None):
        """`priority`: a nice value for everything started here (the X server, the compositor
        and the programs measured), so that other work on a shared machine disturbs the
        measurement less; None keeps the caller's."""
        self.priority = priority
        self.compositor = compositor
        self.window_manager = window_manager
        self._procs = []
        self.root = None
        self.env = None
        self.display = None

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="nubbly-bench-")
        home = os.path.join(self.root, "home")
        dirs = {
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
        }
        for path in dirs.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND", "LP_", "WEBKIT_"))}
        env.update(dirs)
        env["GDK_BACKEND"] = "x11"
        env["NO_AT_BRIDGE"] = "1"
        try:
            self._start_x(env)
            self._start_bus(env)
            if self.window_manager:
                self._spawn(["openbox", "--sm-disable"], env)
                time.sleep(0.3)
            if self.compositor:
                self._spawn(["picom", "--backend", "xrender", "--config", "/dev/null"], env)
                time.sleep(0.3)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        self.env = env
        return self

    def _spawn(self, argv, env, **kw):
        priority = self.priority
        nice = (lambda: os.setpriority(os.PRIO_PROCESS, 0, priority)) if priority is not None \
            else None
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                stdout=kw.pop("stdout", subprocess.DEVNULL),
                                stderr=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=nice, **kw)
        self._procs.append(proc)
        return proc

    def _start_x(self, env):
        read_fd, write_fd = os.pipe()
        width, height = SCREEN
        self.xvfb = self._spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                 f"{width}x{height}x24", "-nolisten", "tcp", "+extension",
                                 "Composite"], env, pass_fds=(write_fd,))
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        env["DISPLAY"] = self.display

    def _start_bus(self, env):
        socket = os.path.join(self.root, "bus")
        self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                     f"--address=unix:path={socket}"], env)
        _wait_for(lambda: os.path.exists(socket), 10, "the session bus")
        env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={socket}"

    def spawn(self, argv, extra_env=None, stdout=subprocess.DEVNULL):
        """Starts a program in this desktop, in a process group of its own."""
        env = dict(self.env)
        env.update(extra_env or {})
        return self._spawn(argv, env, stdout=stdout)

    def desktop_pids(self):
        """The X server and the compositor: they pay for every frame a program shows."""
        return [p.pid for p in self._procs[:1]] + [
            p.pid for p in self._procs if p.args and p.args[0] == "picom"]

    def __exit__(self, *exc):
        for proc in reversed(self._procs):
            end_process_group(proc)
        self._procs.clear()
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
        return False
