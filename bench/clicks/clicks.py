#!/usr/bin/env python3
"""Clicks on a pet that come right as the pointer arrives, in a fresh private desktop (Xvfb,
openbox, picom) with a plain window (xev) under the whole pet window that logs every press it
gets:

- landing: from a spot on the desktop away from the pet, the pointer jumps onto a point well
  inside the pet and the button is clicked 0, 10, 30 and 100 ms later (one xdotool command, so
  no process start lies between). A click that the pet window does not take lands on the window
  beneath; landed = clicks - presses beneath. All must land, whatever the delay.
- error at the outline: the pet window's input shape (X Shape) against the pet as drawn (the
  pixels that differ from the empty desktop, pointer away, at rest), in window pixels: the
  farthest a click is taken outside the drawn pet, and the farthest inside it that a click
  passes. Both are to stay within the hit mask's cell (4 px at scale 1). (The window
  beneath is grabbed before the pet comes, so that only the pet counts as drawn.)

  bench/clicks/clicks.py [--quick] [--clicks N]

Prints the figures and their ratio to what they must be (landed share against 1, error against
the cell); exits 0 whatever they are, non-zero only when the program cannot be run.
"""

import argparse
import collections
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "reference"),
                os.path.join(HERE, "..", "..", "tests", "support")]
import desktop_session  # noqa: E402
from private_desktop import wait_until  # noqa: E402
import pet_program  # noqa: E402
import programs  # noqa: E402
import x_screen  # noqa: E402
import xshape  # noqa: E402

ORIGIN = pet_program.pet_position(0)
CELL = 4
DELAYS_MS = (0, 10, 30, 100)
AWAY = (1500, 900)
# Window pixels well inside the pet (head, body, belly, a foot's height), where no outline error
# can decide where a click goes.
INSIDE_POINTS = ((160, 190), (160, 300), (130, 250), (190, 250), (160, 150))
DRAWN_DIFFERENCE = 6  # on any channel, from the same place before the pet came


def xdotool(session, *argv):
    subprocess.run(["xdotool", *map(str, argv)], env=session.env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def window_titled(session, title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                         env=session.env, capture_output=True, text=True).stdout.split()
    return int(out[0]) if out else None


class Beneath:
    """An xev window under the whole pet window, logging its button presses."""

    def __init__(self, session):
        x, y = ORIGIN
        session.spawn(["xev", "-geometry", f"400x440+{x - 20}+{y - 20}", "-name", "Beneath",
                       "-event", "button"], log="beneath")
        wait_until(lambda: window_titled(session, "Beneath"), 30, 0.05, "the window beneath")
        self.log = session.log_path("beneath")

    def presses(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return len(re.findall(r"ButtonPress event", f.read()))


def window_area(session):
    x, y = ORIGIN
    return x_screen.grab_rgb(session.display, x, y, 320, 360)


def drawn_pixels(session, empty):
    """The window pixels where the pet is drawn now: those that differ from the `empty` grab of
    the same place before the pet came."""
    return {(i % 320, i // 320) for i, (p, e) in enumerate(zip(window_area(session), empty))
            if max(abs(c - b) for c, b in zip(p, e)) > DRAWN_DIFFERENCE}


def in_shape(rects):
    found = set()
    for x, y, w, h in rects:
        for yy in range(max(0, y), min(360, y + h)):
            for xx in range(max(0, x), min(320, x + w)):
                found.add((xx, yy))
    return found


def distances_to(sources):
    """Chebyshev distance from every window pixel to the nearest of `sources` (a BFS)."""
    dist = {p: 0 for p in sources}
    queue = collections.deque(sources)
    while queue:
        x, y = queue.popleft()
        d = dist[(x, y)] + 1
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                q = (x + dx, y + dy)
                if 0 <= q[0] < 320 and 0 <= q[1] < 360 and q not in dist:
                    dist[q] = d
                    queue.append(q)
    return dist


def outline_error(drawn, shape):
    """(taken outside, passed inside): the farthest shape pixel from the drawn pet, the farthest
    drawn pixel from the shape, in pixels; None with no shape or nothing drawn."""
    if not shape or not drawn:
        return None
    to_drawn = distances_to(list(drawn))
    to_shape = distances_to(list(shape))
    outside = max((to_drawn[p] for p in shape - drawn), default=0)
    inside = max((to_shape[p] for p in drawn - shape), default=0)
    return outside, inside


def measure(clicks, grabs):
    binary = pet_program.program_binary()
    if not binary:
        raise RuntimeError("build/nubbly-pet is not built (or set NUBBLY_PET)")
    with desktop_session.DesktopSession(priority=desktop_session.MEASURING_PRIORITY) as session:
        beneath = Beneath(session)
        xdotool(session, "mousemove", *AWAY)
        time.sleep(0.5)
        empty = window_area(session)
        proc = programs.start_program(session, 1)
        try:
            window = wait_until(lambda: window_titled(session, "Nubbly Pet"), 60, 0.05,
                                "the pet window")
            programs.wait_until_drawn(session, proc, 1)
            try:
                wait_until(lambda: xshape.input_rectangles(session.display, window) > 0, 15,
                           0.05, "the pet's input shape")
            except AssertionError:
                # A program that shapes its window only once the pointer is over the pet.
                print("(no input shape with the pointer away)")
            time.sleep(1.0)  # the pet settles after its first drawing
            landed = {}
            for delay in DELAYS_MS:
                before = beneath.presses()
                for i in range(clicks):
                    px, py = INSIDE_POINTS[i % len(INSIDE_POINTS)]
                    point = (ORIGIN[0] + px, ORIGIN[1] + py)
                    xdotool(session, "mousemove", *AWAY)
                    time.sleep(0.15)  # longer than a pointer pass: the pointer is away for it
                    steps = ["mousemove", *point]
                    if delay:
                        steps += ["sleep", delay / 1000]
                    xdotool(session, *steps, "click", 1)
                    time.sleep(0.1)
                time.sleep(0.5)
                landed[delay] = clicks - (beneath.presses() - before)
            xdotool(session, "mousemove", *AWAY)
            time.sleep(2.0)  # the line of the last poke gone, the pet at rest
            shape = in_shape(xshape.input_shape(session.display, window))
            errors = []
            for _ in range(grabs):
                errors.append(outline_error(drawn_pixels(session, empty), shape))
                time.sleep(0.4)
            return landed, errors, len(xshape.input_shape(session.display, window))
        finally:
            desktop_session.end_process_group(proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--clicks", type=int)
    args = parser.parse_args()
    clicks = args.clicks or (5 if args.quick else 20)
    grabs = 2 if args.quick else 6
    landed, errors, rectangles = measure(clicks, grabs)
    print(f"clicks landing on the pet, of {clicks} per delay after the pointer arrives:")
    for delay in DELAYS_MS:
        print(f"  {delay:>3} ms: {landed[delay]:>3} of {clicks}  "
              f"(ratio to all {landed[delay] / clicks:.2f})")
    print(f"input shape: {rectangles} rectangles")
    errors = [e for e in errors if e is not None]
    if not errors:
        print("error at the outline: none to measure (no input shape, or no pet drawn)")
        return 0
    outside = [e[0] for e in errors]
    inside = [e[1] for e in errors]
    print(f"error at the outline over {len(errors)} grabs at rest, px (cell {CELL}):")
    print(f"  taken outside the drawn pet: max {max(outside)}, median "
          f"{statistics.median(outside)}  (ratio to the cell {max(outside) / CELL:.2f})")
    print(f"  passed inside the drawn pet: max {max(inside)}, median "
          f"{statistics.median(inside)}  (ratio to the cell {max(inside) / CELL:.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
