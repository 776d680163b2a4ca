#!/usr/bin/env python3
"""Does a setting keep the look? Screenshots of one pet over a breathe cycle, plain and with
the setting, then for every frame with the setting the closest plain frame (the same moment of
the breathe): the pixels that still differ clearly must be a handful, not the piled-up
semi-transparent trails of WebKit's non-composited modes.

  bench/idle/same_look.py [--reference] [--env NAME=VALUE]... [--feature NAME]...
  bench/idle/same_look.py --plain-program OLD_BINARY   (a change built into the program: the
                                                        plain frames come from the build before)
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The benchmarks' own helpers, and those they share with the tests.
sys.path[:0] = [os.path.join(HERE, "..", "reference"),
                os.path.join(HERE, "..", "..", "tests", "support")]
import desktop_session  # noqa: E402
import pet_program  # noqa: E402
import programs  # noqa: E402
from screen import Screen  # noqa: E402

FRAMES = 26  # over 3.4 s: a whole 3.2 s breathe, one frame every 130 ms


def clearly_different(a, b, level=64):
    count = 0
    for i in range(0, len(a), 4):
        if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > level:
            count += 1
    return count


def frames(reference, env, features, program=None):
    if program:
        os.environ["NUBBLY_PET"] = program
    with desktop_session.DesktopSession(priority=desktop_session.MEASURING_PRIORITY) as session:
        if reference:
            proc = programs.start_reference(session, 1, extra_env=env, features=features)
        else:
            proc = programs.start_program(session, 1, extra_env=env)
        programs.wait_until_drawn(session, proc, 1)
        time.sleep(3)
        x, y = pet_program.pet_position(0)
        shots = []
        with Screen(session.display) as screen:
            for _ in range(FRAMES):
                shots.append(screen.grab(x, y, 320, 360))
                time.sleep(0.13)
        desktop_session.end_process_group(proc)
        return shots


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reference", action="store_true")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--feature", action="append", default=[])
    parser.add_argument("--plain-program", help="the program whose frames count as plain")
    args = parser.parse_args()
    env = dict(kv.split("=", 1) for kv in args.env)
    tested = pet_program.program_binary()
    plain = frames(args.reference, {}, (), args.plain_program)
    tuned = frames(args.reference, env, args.feature, tested if args.plain_program else None)
    # Plain against plain shows what sampling the breathe at other moments costs by itself.
    own = [min(clearly_different(a, b) for k, b in enumerate(plain) if k != j)
           for j, a in enumerate(plain)]
    worst = [min(clearly_different(t, p) for p in plain) for t in tuned]
    print(f"plain vs plain, closest frame: median {sorted(own)[len(own) // 2]}, max {max(own)} "
          "pixels clearly different")
    print(f"setting vs plain, closest frame: median {sorted(worst)[len(worst) // 2]}, "
          f"max {max(worst)} pixels clearly different (of {320 * 360})")
    # A blink comes at a random moment, so a blinking frame may find no plain frame of the same
    # moment of the breathe: its count is that of the face, not of the setting.
    print(f"frames with no clearly different pixel: plain {own.count(0)}, setting "
          f"{worst.count(0)} of {FRAMES}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
