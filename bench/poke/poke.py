#!/usr/bin/env python3
"""Pokes, against the reference program (whose page pulls its second face on a press), both
timed the same way in fresh private desktops, rounds interleaved, quiet and beside 8 busy loops:

- window shown to first accepted poke: from the pet window's map, the pointer on the pet's body
  clicks every 150 ms once the pet is drawn, until a poke shows (its line: the pets' bubble, the
  reference's plain line box at the same place, drawn in the same rendering as the poked face).
  Also printed: shown to drawn, and for the program shown to clickable (its input shape no
  longer empty);
- press to first poked frame, for the first press after start (the pet clickable, the pointer
  resting on it) and for later presses: from the press to the first screen grab that shows the
  line; grabs that show the head or the body missing are counted.

  bench/poke/poke.py [--quick] [--rounds K] [--only quiet|load] [--env NAME=VALUE]...

(--env sets a variable for the program only, to try a setting.)

Under load nothing is reniced, so the busy loops compete with the pets as other programs would.
Prints medians and ratios; exits 0 whatever the timings.
"""

import argparse
import contextlib
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The benchmarks' own helpers, and those they share with the tests.
sys.path[:0] = [os.path.join(HERE, "..", "reference"),
                os.path.join(HERE, "..", "..", "tests", "support")]
# After the reference folder: its screen module is the one meant here.
import desktop_session  # noqa: E402
import pet_program  # noqa: E402
import programs  # noqa: E402
from screen import Screen  # noqa: E402
import frames  # noqa: E402
import xshape  # noqa: E402

TITLES = {"program": "Nubbly Pet", "reference": "Reference pet"}
ORIGIN = pet_program.pet_position(0)
BODY_POINT = (ORIGIN[0] + 160, ORIGIN[1] + 300)
BUBBLE_BAND = (20, 66, 280, 42)
BUBBLE_FILL = (0xFF, 0xF8, 0xFC)
CLICK_EVERY_S = 0.15
BUSY_LOOPS = 8


def frame(screen):
    x, y = ORIGIN
    return frames.Frame(time.monotonic(), 320, 360, screen.grab(x, y, 320, 360))


def bubble_shows(f):
    x0, y0, w, h = BUBBLE_BAND
    near = 0
    for y in range(y0, y0 + h):
        line = f.data[(y * f.width + x0) * 4:(y * f.width + x0 + w) * 4]
        for b, g, r in zip(line[0::4], line[1::4], line[2::4]):
            if abs(r - BUBBLE_FILL[0]) <= 10 and abs(g - BUBBLE_FILL[1]) <= 10 \
                    and abs(b - BUBBLE_FILL[2]) <= 10:
                near += 1
    return near / (w * h) > 0.03


def xdotool(session, *argv):
    subprocess.run(["xdotool", *map(str, argv)], env=session.env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def mapped_window(session, who):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLES[who]}$"],
                         env=session.env, capture_output=True, text=True).stdout.split()
    return int(out[0]) if out else None


PROGRAM_ENV = {}
# A pet's first sound starts the engine's media framework. Each desktop here has a fresh cache,
# where it would scan every plugin as on a first run ever, and this machine has no sound server,
# whose sink would keep trying to reach one: keep one plugin registry for every round and pass
# over that sink, as a user's machine after its first run would.
MEDIA_ENV = {
    "GST_PLUGIN_FEATURE_RANK": "pulsesink:NONE",
    "GST_REGISTRY_1_0": os.path.join(os.environ.get(
        "NUBBLY_BENCH_BUILD", os.path.join(pet_program.REPO, "build-bench")),
        "gstreamer-registry.bin"),
}


def start(session, who):
    if who == "reference":
        return programs.start_reference(session, 1, extra_env=MEDIA_ENV)
    return programs.start_program(session, 1, extra_env={**MEDIA_ENV, **PROGRAM_ENV})


def wait_for(predicate, timeout, what, poll=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(poll)
    raise RuntimeError(f"timed out waiting for {what}")


def drawn(screen):
    x, y = ORIGIN
    return programs.drawn_pets(screen, 1) >= 1


@contextlib.contextmanager
def one_pet(who, priority):
    """One pet of `who` in a private desktop of its own, from the moment its window maps:
    (session, screen, window). Everything started is ended when the block ends."""
    with desktop_session.DesktopSession(priority=priority) as session, \
            Screen(session.display) as screen:
        if who == "reference":
            programs.reference_binary()  # built before the clock starts
        proc = start(session, who)
        try:
            yield session, screen, wait_for(lambda: mapped_window(session, who), 60, "the window")
        finally:
            desktop_session.end_process_group(proc)


def first_accepted_poke(who, priority):
    """Seconds from the window's map to the pet drawn, to clickable (program), to a poke shown."""
    with one_pet(who, priority) as (session, screen, window):
        shown = time.monotonic()
        xdotool(session, "mousemove", *BODY_POINT)
        wait_for(lambda: drawn(screen), 60, "the pet drawn")
        drawn_at = time.monotonic()
        clickable_at = None
        deadline = drawn_at + 60
        while time.monotonic() < deadline:
            if who == "program" and clickable_at is None \
                    and xshape.input_rectangles(session.display, window) > 0:
                clickable_at = time.monotonic()
            xdotool(session, "click", 1)
            next_click = time.monotonic() + CLICK_EVERY_S
            while time.monotonic() < next_click:
                f = frame(screen)
                if bubble_shows(f):
                    return {"drawn": drawn_at - shown, "poke": f.at - shown,
                            "clickable": None if clickable_at is None
                            else clickable_at - shown}
                time.sleep(0.01)
        raise RuntimeError("no poke within 60 s of the pet drawn")


def press_to_poked_frame(session, screen):
    """One press on the body: seconds to the first grab that shows the poke's line, and how
    many grabs on the way showed a part of the pet missing."""
    xdotool(session, "mousedown", 1)
    pressed = time.monotonic()
    missing = 0
    try:
        while time.monotonic() - pressed < 5:
            f = frame(screen)
            if f.missing():
                missing += 1
            elif bubble_shows(f):
                return f.at - pressed, missing
        return None, missing
    finally:
        time.sleep(0.2)
        xdotool(session, "mouseup", 1)


def press_latencies(who, priority, later_presses):
    """The first press after start once the pet takes clicks, then `later_presses` more."""
    with one_pet(who, priority) as (session, screen, window):
        xdotool(session, "mousemove", *BODY_POINT)
        wait_for(lambda: drawn(screen), 60, "the pet drawn")
        if who == "program":
            wait_for(lambda: xshape.input_rectangles(session.display, window) > 0, 60,
                     "the pet clickable")
        time.sleep(0.5)
        results = [press_to_poked_frame(session, screen)]
        for _ in range(later_presses):
            time.sleep(2.2)  # the line has gone
            results.append(press_to_poked_frame(session, screen))
        return results


def busy_loops(count):
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]


def median_ms(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) * 1000 if values else float("nan")


def run_case(name, rounds, later_presses):
    loaded = name == "load"
    priority = None if loaded else desktop_session.MEASURING_PRIORITY
    loops = busy_loops(BUSY_LOOPS) if loaded else []
    who = ["reference"] + (["program"] if pet_program.program_binary() else [])
    shown = {w: [] for w in who}
    first = {w: [] for w in who}
    later = {w: [] for w in who}
    missing = {w: 0 for w in who}
    try:
        for _ in range(rounds):
            for w in who:
                try:
                    shown[w].append(first_accepted_poke(w, priority))
                    results = press_latencies(w, priority, later_presses)
                    first[w].append(results[0][0])
                    later[w].extend(r[0] for r in results[1:])
                    missing[w] += sum(r[1] for r in results)
                except Exception as error:
                    print(f"{name} {w}: {error}", file=sys.stderr)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    print(f"== {name}" + (f" ({BUSY_LOOPS} busy loops)" if loaded else ""))
    for w in who:
        runs = shown[w]
        clickable = [r["clickable"] for r in runs if r["clickable"] is not None]
        print(f"{w:10} shown to first accepted poke: median {median_ms([r['poke'] for r in runs]):6.0f} ms"
              f" (max {max((r['poke'] for r in runs), default=0) * 1000:.0f}, n={len(runs)});"
              f" shown to drawn {median_ms([r['drawn'] for r in runs]):.0f} ms"
              + (f", to clickable {median_ms(clickable):.0f} ms" if clickable else ""))
        print(f"{w:10} press to first poked frame: first after start {median_ms(first[w]):5.0f} ms"
              f" (max {max((v for v in first[w] if v), default=0) * 1000:.0f}),"
              f" later {median_ms(later[w]):5.0f} ms (max "
              f"{max((v for v in later[w] if v), default=0) * 1000:.0f}, n={len(later[w])});"
              f" grabs with the pet missing: {missing[w]}")
    if shown.get("program") and shown["reference"]:
        def ratio(a, b):
            return a / b if b else float("nan")
        print(f"ratio shown to first poke, pets / reference: "
              f"{ratio(median_ms([r['poke'] for r in shown['program']]), median_ms([r['poke'] for r in shown['reference']])):.2f}")
        print(f"ratio press to poked frame, pets / reference: first "
              f"{ratio(median_ms(first['program']), median_ms(first['reference'])):.2f}, later "
              f"{ratio(median_ms(later['program']), median_ms(later['reference'])):.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--only", choices=("quiet", "load"))
    parser.add_argument("--env", action="append", default=[])
    args = parser.parse_args()
    PROGRAM_ENV.update(item.split("=", 1) for item in args.env)
    rounds = args.rounds or (1 if args.quick else 3)
    later_presses = 2 if args.quick else 4
    for name in ("quiet", "load"):
        if args.only in (None, name):
            run_case(name, rounds, later_presses)
    return 0


if __name__ == "__main__":
    sys.exit(main())
