"""Choosing an entry of a program's tray menu the way a tray host does: through the menu the
indicator exports on the session bus (com.canonical.dbusmenu), with gdbus."""

import re
import subprocess
import time

_ITEM = re.compile(r"\((\d+), \{([^{}]*)\}")
_LABEL = re.compile(r"'label': <'((?:[^'\\]|\\.)*)'>")


def _gdbus(env, *args):
    out = subprocess.run(["gdbus", "call", "--session", *args], env=env, capture_output=True,
                         text=True, timeout=10)
    return out.stdout if out.returncode == 0 else None


def _menu_objects(env):
    names = _gdbus(env, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                   "--method", "org.freedesktop.DBus.ListNames") or ""
    for name in re.findall(r"'(:[0-9.]+)'", names):
        tree = subprocess.run(["gdbus", "introspect", "--session", "--dest", name, "--object-path",
                               "/", "--recurse"], env=env,
                              capture_output=True, text=True, timeout=10).stdout
        for path in re.findall(r"^\s*node (\S+/Menu)\b", tree, re.M):
            yield name, path


def menu_items(env):
    """(bus name, object path, {label: item id}) of the first exported tray menu, or None."""
    for name, path in _menu_objects(env):
        layout = _gdbus(env, "--dest", name, "--object-path", path, "--method",
                        "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        if layout:
            items = {}
            for item_id, props in _ITEM.findall(layout):
                label = _LABEL.search(props)
                if label:
                    # Menu labels may carry mnemonic underscores; both spellings find the item.
                    items[label.group(1)] = int(item_id)
                    items.setdefault(label.group(1).replace("_", ""), int(item_id))
            return name, path, items
    return None


def choose(env, label, timeout=20.0):
    """Clicks the tray entry `label`; False when no exported menu holds it in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = menu_items(env)
        if found and label in found[2]:
            name, path, items = found
            return _gdbus(env, "--dest", name, "--object-path", path, "--method",
                          "com.canonical.dbusmenu.Event", "--", str(items[label]), "clicked",
                          "<int32 0>", "0") is not None
        time.sleep(0.5)
    return False
