"""The popped-up menus of an X display (xwininfo and xprop): a program's menu shows as a top-level
window of a menu type once it has taken the pointer and the keyboard."""

import subprocess


def _run(env, argv):
    return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=30).stdout


def popup_menus(env):
    """Viewable top-level windows whose type is a popup or drop-down menu, on the display of
    `env`."""
    found = []
    for line in _run(env, ["xwininfo", "-root", "-children"]).splitlines():
        line = line.strip()
        if not line.startswith("0x"):
            continue
        window = line.split()[0]
        kind = _run(env, ["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"])
        if "MENU" in kind and "IsViewable" in _run(env, ["xwininfo", "-id", window]):
            found.append(int(window, 16))
    return found
