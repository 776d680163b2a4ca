#!/usr/bin/env python3
"""Start-up: from exec to the first pet drawn on the screen, against the reference program's
first window drawn, both timed the same way (screenshots of the pet's place until it shows a
pet's worth of colour) in fresh private desktops, rounds interleaved.

  bench/startup/startup.py [--quick] [--rounds K]

Prints medians and the ratio; exits 0 whatever the timings.
"""

import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The benchmarks' own helpers, and those they share with the tests.
sys.path[:0] = [os.path.join(HERE, "..", "reference"),
                os.path.join(HERE, "..", "..", "tests", "support")]
import desktop_session  # noqa: E402
import pet_program  # noqa: E402
import programs  # noqa: E402


def time_to_first_pet(who):
    if who == "reference":
        programs.reference_binary()  # built before the clock starts
        return programs.seconds_to_first_pet(lambda session: programs.start_reference(session, 1))
    return programs.seconds_to_first_pet(lambda session: programs.start_program(session, 1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--rounds", type=int)
    args = parser.parse_args()
    rounds = args.rounds or (3 if args.quick else 9)
    who = ["reference"] + (["program"] if pet_program.program_binary() else [])
    times = {w: [] for w in who}
    time_to_first_pet("reference")  # warms the file cache for both; not counted
    for _ in range(rounds):
        for w in who:
            try:
                times[w].append(time_to_first_pet(w))
            except Exception as error:
                print(f"{w}: {error}", file=sys.stderr)
    for w, values in times.items():
        if values:
            print(f"{w:10} first pet drawn: median {statistics.median(values) * 1000:7.0f} ms "
                  f"(min {min(values) * 1000:.0f}, max {max(values) * 1000:.0f}, n={len(values)})")
    if times.get("program") and times["reference"]:
        ratio = statistics.median(times["program"]) / statistics.median(times["reference"])
        print(f"ratio start-up pets / reference first window: {ratio:.2f}  (goal <= 1.3)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
