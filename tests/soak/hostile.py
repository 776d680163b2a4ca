#!/usr/bin/env python3
"""Hostile pet files through the command line of a first launch and through second launches:
each gets its message dialog or is passed over (what is not a regular file), nothing is stored,
nothing crashes or hangs, and a good file afterwards is still imported.

  tests/soak/hostile.py [--short] [--only NAME]...

--short hands the files over a few at a time instead of one second launch each.
"""

import argparse
import os
import sys
import time

import hostile_corpus
import pet_driver
from pet_driver import Program, Tally, wait_until

import pet_program  # found through pet_driver's path


def dialogs_settle(prog, at_least, timeout=20):
    """Waits until `at_least` dialogs show, then a moment more for any late one."""
    wait_until(lambda: len(prog.dialogs()) >= at_least, timeout, poll=0.3)
    time.sleep(1.0)
    return len(prog.dialogs())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--only", action="append")
    args = parser.parse_args()
    tally = Tally()
    if not pet_program.program_binary():
        tally.check(False, "the program exists")
        return tally.summary()
    with pet_driver.desktop() as session:
        folder = os.path.join(session.tmp, "hostile")
        corpus = [e for e in hostile_corpus.make_corpus(folder)
                  if not args.only or e[0] in args.only]
        must = sum(1 for _, expect in corpus if expect == "dialog")
        paths = [os.path.join(folder, name) for name, _ in corpus]
        prog = Program(session)

        # All of them on the command line of the first launch.
        prog.start(paths)
        tally.check(wait_until(lambda: len(prog.windows()) == 1, 60),
                    "first launch: the default pet opens")
        shown = dialogs_settle(prog, must, timeout=60)
        tally.check(shown == must, f"first launch: {shown} dialogs for {must} files that need one")
        tally.check(prog.alive(), "first launch: the program survives the corpus")
        tally.check(prog.stored_pets() == [], "first launch: nothing is stored")
        prog.close_dialogs()

        # Handed over by second launches: one file each, or a few at a time in the short mode.
        size = 8 if args.short else 1
        for first in range(0, len(corpus), size):
            group = list(zip(corpus, paths))[first:first + size]
            names = ", ".join(name for (name, _), _ in group) if size == 1 else \
                f"files {first + 1}-{first + len(group)}"
            wanted = sum(1 for (_, expect), _ in group if expect == "dialog")
            began = time.monotonic()
            code = prog.second_launch([path for _, path in group], timeout=30)
            tally.check(code == 0, f"{names}: the second launch ends with 0 (got {code})")
            shown = dialogs_settle(prog, wanted, timeout=10 if wanted else 0)
            tally.check(shown == wanted, f"{names}: {shown} dialogs, expected {wanted}")
            tally.check(prog.alive(), f"{names}: the program is still running")
            tally.check(prog.stored_pets() == [], f"{names}: nothing is stored")
            prog.close_dialogs()
            print(f"  {names:30} {time.monotonic() - began:5.1f} s", flush=True)

        # A good file still goes through afterwards: no import is stuck behind a bad one.
        good = hostile_corpus.valid_file(folder)
        tally.check(prog.import_file(good, expect_window=True),
                    "a valid file after the corpus opens its pet")
        tally.check(len(prog.stored_pets()) == 1, "the valid file is stored")
        tally.check(len(prog.places()) == 2, "the places file lists both pets")
        prog.stop()
    return tally.summary()


if __name__ == "__main__":
    sys.exit(main())
