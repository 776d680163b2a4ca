#!/usr/bin/env python3
"""A burst of imports: 100 different pet files handed over in one second launch to the running
program, from that launch's exec until every one has its place in the places file (stored, and
its window opened). The reference, measured in the same desktop just before: one such file
handed over alone, the same way. A burst that runs at the speed of its single imports gives a
ratio of about 1 (or less, where imports overlap); one that slows down as pets pile up, far more.

  bench/burst/burst.py [--quick] [--rounds K] [--files N]

Prints the times and the ratio; exits 0 whatever the timings.
"""

import argparse
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The benchmarks' own helpers, and those they share with the tests.
sys.path[:0] = [os.path.join(HERE, "..", "reference"),
                os.path.join(HERE, "..", "..", "tests", "support")]
# Appended: the bench has a screen module of its own.
import desktop_session  # noqa: E402
import pet_program  # noqa: E402
import programs  # noqa: E402
from pet_files import write_pet_file  # noqa: E402


def places(session):
    path = os.path.join(session.env["XDG_CONFIG_HOME"], pet_program.APP_ID, "pets.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def imported_pets_placed(session):
    """How many places show an imported pet (the program names each one it stores)."""
    shown = {place.get("pet") for place in places(session).values() if isinstance(place, dict)}
    return len(shown - {"nubbly"})


def hand_over(session, app, paths, total, timeout):
    """Seconds from a second launch with `paths` until `total` imported pets have places."""
    start = time.monotonic()
    launch = session.spawn([pet_program.program_binary(), *paths])
    deadline = start + timeout
    while imported_pets_placed(session) < total:
        if app.poll() is not None:
            raise RuntimeError(f"the program ended with {app.returncode}")
        if time.monotonic() > deadline:
            raise RuntimeError(f"{imported_pets_placed(session)} of {total} pets placed "
                               f"within {timeout} s")
        time.sleep(0.05)
    elapsed = time.monotonic() - start
    launch.wait(timeout=30)
    return elapsed


def one_round(count):
    with desktop_session.DesktopSession(priority=desktop_session.MEASURING_PRIORITY) as session:
        folder = os.path.join(session.tmp, "files")
        paths = [write_pet_file(folder, f"p{i:03d}.nubblypet", f"bench.burst{i:03d}",
                                f"Burst {i}") for i in range(count + 1)]
        app = programs.start_program(session, 1)
        try:
            programs.wait_until_drawn(session, app, 1)
            single = hand_over(session, app, paths[:1], 1, timeout=60)
            burst = hand_over(session, app, paths[1:], 1 + count, timeout=60 + 10 * count)
            return single, burst
        finally:
            desktop_session.end_process_group(app)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--files", type=int, default=100)
    args = parser.parse_args()
    if not pet_program.program_binary():
        print("build/nubbly-pet is not built (or set NUBBLY_PET): nothing measured")
        return 0
    rounds = args.rounds or (1 if args.quick else 3)
    singles, bursts = [], []
    for _ in range(rounds):
        try:
            single, burst = one_round(args.files)
        except Exception as error:
            print(f"round: {error}", file=sys.stderr)
            continue
        singles.append(single)
        bursts.append(burst)
    if not bursts:
        return 0
    single, burst = statistics.median(singles), statistics.median(bursts)
    print(f"one import handed over:     median {single * 1000:7.0f} ms (n={len(singles)})")
    print(f"{args.files} imports handed over:  median {burst * 1000:7.0f} ms "
          f"(min {min(bursts) * 1000:.0f}, max {max(bursts) * 1000:.0f}), "
          f"{burst / args.files * 1000:.0f} ms each")
    print(f"ratio burst / ({args.files} x one import): {burst / (args.files * single):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
