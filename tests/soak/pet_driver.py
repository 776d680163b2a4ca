"""Drives the real program in a private desktop the way a user does: the tray menu (over the
bus, as a tray host would), the pet's own menu (right click and keys), window moves through
the window manager, and pet files handed over by a second launch. Reads back its files."""

import base64
import json
import os
import subprocess
import sys
import time

# The helpers the soak shares with the end-to-end tests and the benchmarks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import pet_program  # noqa: E402
import process_cost  # noqa: E402
import tray_bus  # noqa: E402
import xshape  # noqa: E402
from popup_menus import popup_menus  # noqa: E402
from private_desktop import PrivateDesktop, end_process_group  # noqa: E402

REPO = pet_program.REPO
# Free places for pets, five to a row, two rows; new windows are moved onto one of them so that
# no pet covers another (the pet menu is opened by a click on the pet).
SLOTS = [pet_program.pet_position(i) for i in range(10)]
# Where the pet menu's click lands: the pet's head (window pixels).
HEAD = (160, 200)
# Generous for a small busy machine: a wait ends as soon as what it waits for shows.
PATIENCE = 30


def desktop():
    """A private desktop with room for ten pets."""
    return PrivateDesktop(screen=pet_program.ROOMY_SCREEN, prefix="nubbly-soak-")


def wait_until(predicate, timeout, poll=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(poll)


def _unique_pairs(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key")
    return dict(pairs)


def read_places_strictly(path):
    """The places file as {label: (x, y, pet)}, or raises: it must be exactly what the program
    writes (an object of label to {x, y, pet}, integers and a text)."""
    with open(path, "rb") as f:
        data = json.loads(f.read().decode("utf-8"), object_pairs_hook=_unique_pairs)
    if not isinstance(data, dict):
        raise ValueError("not an object")
    places = {}
    for label, place in data.items():
        if not isinstance(place, dict) or set(place) != {"x", "y", "pet"}:
            raise ValueError(f"bad place for {label}")
        if not all(type(place[k]) is int for k in ("x", "y")) or type(place["pet"]) is not str:
            raise ValueError(f"bad value in {label}")
        places[label] = (place["x"], place["y"], place["pet"])
    return places


def pet_file_text(serial, edition=1, pad=0):
    """A valid pet file with the built-in mint pictures, source id soak.<serial>."""
    layers = {}
    for layer in ("body", "head1", "head2", "head3", "head4"):
        with open(os.path.join(REPO, "page", "pets", "mint", f"{layer}.png"), "rb") as f:
            layers[layer] = "data:image/png;base64," + base64.b64encode(f.read()).decode()
    doc = {"format": "nubblypet", "version": 1, "name": f"Soak {serial}", "id": f"soak.{serial}",
           "layers": layers, "lines": [f"edition {edition}"], "icon": "star", "sound": "pop"}
    if pad:
        doc["padding"] = "x" * pad
    return json.dumps(doc)


class Program:
    """One running program (first instance) in `session`."""

    def __init__(self, session):
        self.session = session
        self.env = session.env
        self.binary = pet_program.program_binary()
        self.folder = os.path.join(self.env["XDG_CONFIG_HOME"], pet_program.APP_ID)
        self.places_path = os.path.join(self.folder, "pets.json")
        self.pets_folder = os.path.join(self.folder, "pets")
        self.proc = None

    # ---- life ---------------------------------------------------------------------------
    def start(self, args=()):
        self.proc = self.session.spawn([self.binary, *args])
        return self.proc

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self):
        end_process_group(self.proc, grace=0)

    def stop(self):
        if self.proc:
            end_process_group(self.proc)

    def second_launch(self, args, timeout=30):
        """Runs a second instance with `args`; its exit code, or None when it hangs."""
        proc = self.session.spawn([self.binary, *args])
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            end_process_group(proc, grace=0)
            return None

    # ---- what is on the screen ----------------------------------------------------------
    def _xdotool(self, *args):
        out = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                             timeout=20)
        return out.stdout

    def windows(self):
        """{X window id: (x, y)} of the visible pet windows (320 x 360, class nubbly-pet)."""
        found = {}
        for wid in self._xdotool("search", "--onlyvisible", "--class", "nubbly-pet").split():
            geometry = self._xdotool("getwindowgeometry", "--shell", wid)
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            if values.get("WIDTH") == "320" and values.get("HEIGHT") == "360":
                found[wid] = (int(values["X"]), int(values["Y"]))
        return found

    def dialogs(self):
        """X window ids of the visible message dialogs titled Nubbly Pet."""
        dialogs = []
        for wid in self._xdotool("search", "--onlyvisible", "--name", "^Nubbly Pet$").split():
            kind = subprocess.run(["xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"], env=self.env,
                                  capture_output=True, text=True).stdout
            if "DIALOG" in kind:
                dialogs.append(wid)
        return dialogs

    def close_dialogs(self):
        for wid in self.dialogs():
            self._xdotool("windowactivate", "--sync", wid, "key", "Return")
        wait_until(lambda: not self.dialogs(), 5)

    def move(self, wid, position):
        self._xdotool("windowmove", wid, str(position[0]), str(position[1]))

    def free_slot(self, windows=None):
        taken = set((windows or self.windows()).values())
        return next((slot for slot in SLOTS if slot not in taken), None)

    def settle_new_window(self, before, timeout=30):
        """Waits for a window that was not in `before` and moves it onto a free slot."""
        new = wait_until(lambda: set(self.windows()) - set(before), timeout)
        if not new:
            return None
        wid = sorted(new)[0]
        windows = self.windows()
        slot = self.free_slot({w: p for w, p in windows.items() if w != wid})
        if slot:
            self.move(wid, slot)
            wait_until(lambda: self.windows().get(wid) == slot, 10)
        return wid

    # ---- what the user does --------------------------------------------------------------
    def add_from_tray(self, pet_name="Nubbly"):
        before = self.windows()
        if not tray_bus.choose(self.env, pet_name):
            return None
        return self.settle_new_window(before)

    def pet_menu(self, wid, keys):
        """Opens the pet menu of window `wid` with a right click on its head and types `keys`
        into it; None, or the step that did not happen. A window just opened takes no clicks
        until its page has sent its mask, and a menu takes the keyboard before it shows."""
        if not wait_until(lambda: not popup_menus(self.env), PATIENCE):
            return "the menu opened before still shows"
        x, y = self.windows()[wid]
        display = self.env["DISPLAY"]
        self._xdotool("mousemove", str(x + HEAD[0]), str(y + HEAD[1]))
        if not wait_until(lambda: xshape.takes_input_at(display, int(wid), HEAD), PATIENCE):
            return f"the pet window {wid} did not take input at its head"
        self._xdotool("click", "3")
        if not wait_until(lambda: popup_menus(self.env), PATIENCE):
            return f"no pet menu showed after a right click on the pet window {wid}"
        self._xdotool("key", *keys)
        return None

    def add_from_menu(self, wid):
        before = self.windows()
        if not self.menu_done(wid, ["Down", "Down", "Return"]):
            return None
        return self.settle_new_window(before)

    def put_away(self, wid):
        if not self.menu_done(wid, ["Down", "Down", "Down", "Return"]):
            return False
        if not wait_until(lambda: wid not in self.windows(), PATIENCE):
            print(f"    put away: the pet window {wid} still shows", flush=True)
            return False
        return True

    def menu_done(self, wid, keys):
        failed = self.pet_menu(wid, keys)
        if failed:
            print(f"    pet menu: {failed}", flush=True)
        return failed is None

    def import_file(self, path, expect_window):
        """Hands a pet file to the running program; the new window when one is expected."""
        before = self.windows()
        code = self.second_launch([path])
        if code != 0:
            return False
        if expect_window:
            return self.settle_new_window(before) is not None
        return True

    # ---- what it keeps -------------------------------------------------------------------
    def places(self):
        return read_places_strictly(self.places_path)

    def stored_pets(self):
        if not os.path.isdir(self.pets_folder):
            return []
        return sorted(n for n in os.listdir(self.pets_folder) if n.endswith(".nubblypet"))

    def tree_pss_mib(self):
        return process_cost.pss_kib(process_cost.process_tree(self.proc.pid)) / 1024

    def host_rss_mib(self):
        return process_cost.rss_kib(self.proc.pid) / 1024


class Tally:
    """Counts checks; prints each failure at once, and `N passed, M failed` at the end."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAIL {what}", flush=True)
        return bool(ok)

    def summary(self):
        print(f"{self.passed} passed, {self.failed} failed", flush=True)
        return 0 if self.failed == 0 else 1
