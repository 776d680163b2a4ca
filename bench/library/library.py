#!/usr/bin/env python3
"""A large library at start-up: from exec to the first pet drawn with 12 stored pets of 20 MB
each, against the same start with an empty library, in fresh private desktops, rounds
interleaved. The stored files are written an hour old, as a library of yesterday's imports.

  bench/library/library.py [--quick] [--rounds K] [--pets N] [--megabytes M]

Prints medians and the ratio (aim: at most 1.2); exits 0 whatever the timings. The warm
listing itself (what each menu opening costs) is measured by bench_pet_files.
"""

import argparse
import os
import random
import statistics
import string
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "reference"),
                os.path.join(HERE, "..", "..", "tests", "support")]
import desktop_session  # noqa: E402
import pet_program  # noqa: E402
import programs  # noqa: E402


def big_pet_text(name, megabytes, seed):
    """A pet file of about `megabytes` MB whose pictures fill nearly all of it."""
    rng = random.Random(seed)
    chunk = "".join(rng.choice(string.ascii_letters + string.digits + "+/") for _ in range(4096))
    each = megabytes * 1_000_000 // 3
    picture = "data:image/png;base64," + chunk * (each // len(chunk))
    return ('{"format":"nubblypet","version":1,"name":"%s","layers":{"body":"%s","head1":"%s",'
            '"head2":"%s"}}' % (name, picture, picture, picture))


def fill_library(session, pets, megabytes):
    folder = os.path.join(session.env["XDG_CONFIG_HOME"], pet_program.APP_ID, "pets")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    hour_ago = time.time() - 3600
    for i in range(pets):
        path = os.path.join(folder, "my-%016x.nubblypet" % (0xbe7c0000 + i))
        with open(path, "w") as f:
            f.write(big_pet_text(f"Big {i}", megabytes, i))
        os.utime(path, (hour_ago, hour_ago))


def time_to_first_pet(pets, megabytes):
    return programs.seconds_to_first_pet(
        lambda session: programs.start_program(session, 1),
        prepare=(lambda session: fill_library(session, pets, megabytes)) if pets else None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--pets", type=int, default=12)
    parser.add_argument("--megabytes", type=int, default=20)
    args = parser.parse_args()
    if not pet_program.program_binary():
        print("build/nubbly-pet is not built: nothing to measure")
        return 0
    rounds = args.rounds or (2 if args.quick else 7)
    cases = {"empty library": 0, f"{args.pets} x {args.megabytes} MB": args.pets}
    times = {name: [] for name in cases}
    time_to_first_pet(0, args.megabytes)  # warms the file cache; not counted
    for _ in range(rounds):
        for name, pets in cases.items():
            try:
                times[name].append(time_to_first_pet(pets, args.megabytes))
            except Exception as error:
                print(f"{name}: {error}", file=sys.stderr)
    for name, values in times.items():
        if values:
            print(f"{name:16} first pet drawn: median {statistics.median(values) * 1000:7.0f} ms "
                  f"(min {min(values) * 1000:.0f}, max {max(values) * 1000:.0f}, n={len(values)})")
    empty, large = (times[name] for name in cases)
    if empty and large:
        ratio = statistics.median(large) / statistics.median(empty)
        print(f"ratio start-up large library / empty library: {ratio:.2f}  (aim <= 1.2)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
