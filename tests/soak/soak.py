#!/usr/bin/env python3
"""Soak and crash safety of the real program.

Soak: for a while, mixed operations as a user makes them (add pets from the tray and from a
pet's menu, put pets away, move them, import new pet files and new editions of stored ones by a
second launch); after each, the places file must list exactly the open windows at their
positions. At checkpoints with the same three pets open, memory is sampled; it must not grow
without bound.
Crash: SIGKILL at random moments while the program writes (moves, imports of big files,
openings); after each kill the places file and every stored pet must read back, and a restart
must open exactly the recorded pets at their places.

  tests/soak/soak.py [--short] [--seconds S] [--kills K] [--seed N]
"""

import argparse
import json
import os
import random
import sys
import tempfile
import time

import pet_driver
from pet_driver import Program, Tally, wait_until

import pet_program  # found through pet_driver's path

BASE_PETS = 3
MAX_PETS = 7


def derived_id(source_id):
    h = 0xCBF29CE484222325
    for byte in b"id:" + source_id.encode():
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return f"my-{h:016x}"


def places_match_windows(prog):
    """The places file lists exactly the open windows, at their positions."""
    def matches():
        try:
            places = prog.places()
        except (OSError, ValueError):
            return False
        return sorted((x, y) for x, y, _ in places.values()) == sorted(prog.windows().values())
    return wait_until(matches, 10, poll=0.25)


def stored_pets_read_back(prog):
    """Every stored pet is a whole pet file whose name is the id derived from its source id."""
    for name in prog.stored_pets():
        try:
            with open(os.path.join(prog.pets_folder, name), "rb") as f:
                doc = json.loads(f.read().decode("utf-8"))
        except (OSError, ValueError) as error:
            print(f"  stored pet {name} does not read back: {error}")
            return False
        if doc.get("format") != "nubblypet" or name != derived_id(doc["id"]) + ".nubblypet":
            print(f"  stored pet {name} is not the file that was imported")
            return False
        if not all(doc["layers"].get(k, "").startswith("data:image/png;base64,")
                   for k in ("body", "head1", "head2")):
            return False
    return True


class Soak:
    def __init__(self, session, args, tally):
        self.prog = Program(session)
        self.args = args
        self.tally = tally
        self.rng = random.Random(args.seed)
        self.files = tempfile.mkdtemp(prefix="soak-files-", dir=session.tmp)
        self.serial = 0
        self.editions = {}
        self.memory = []

    def write_pet_file(self, serial, pad=0):
        self.editions[serial] = self.editions.get(serial, 0) + 1
        path = os.path.join(self.files, f"pet-{serial}-{self.editions[serial]}.nubblypet")
        with open(path, "w") as f:
            f.write(pet_driver.pet_file_text(serial, self.editions[serial], pad))
        return path

    def start_and_wait(self, count):
        self.prog.start()
        return wait_until(lambda: len(self.prog.windows()) == count, 60, poll=0.25)

    # ---- the mixed operations ------------------------------------------------------------
    def op_add_tray(self):
        name = self.rng.choice(["Nubbly", "Mint", "Mochi"])
        return self.prog.add_from_tray(name) is not None

    def op_add_menu(self):
        return self.prog.add_from_menu(self.rng.choice(sorted(self.prog.windows()))) is not None

    def op_put_away(self):
        return self.prog.put_away(self.rng.choice(sorted(self.prog.windows())))

    def op_move(self):
        windows = self.prog.windows()
        wid = self.rng.choice(sorted(windows))
        slot = self.prog.free_slot(windows)
        self.prog.move(wid, slot)
        return wait_until(lambda: self.prog.windows().get(wid) == slot, 10)

    def op_import_new(self):
        self.serial += 1
        return self.prog.import_file(self.write_pet_file(self.serial), expect_window=True)

    def op_import_reload(self):
        serial = self.rng.choice(sorted(self.editions))
        path = self.write_pet_file(serial)
        with open(path) as f:
            text = f.read()
        stored = os.path.join(self.prog.pets_folder, derived_id(f"soak.{serial}") + ".nubblypet")

        def replaced():
            try:
                with open(stored) as f:
                    return f.read() == text
            except OSError:
                return False
        # A new edition replaces the stored one and reloads the windows that show it; when
        # none shows it (put away since), the import opens a new window.
        return self.prog.import_file(path, expect_window=False) and wait_until(replaced, 20)

    def pick_operation(self):
        count = len(self.prog.windows())
        choices = [self.op_move, self.op_move]
        if count < MAX_PETS:
            choices += [self.op_add_tray, self.op_add_menu, self.op_import_new]
        if count > 2:
            choices += [self.op_put_away, self.op_put_away]
        if self.editions and count < MAX_PETS:
            choices += [self.op_import_reload]
        return self.rng.choice(choices)

    def checkpoint(self):
        """Back to BASE_PETS pets, a moment of rest, then one memory sample."""
        while len(self.prog.windows()) > BASE_PETS:
            self.prog.put_away(sorted(self.prog.windows())[-1])
        while len(self.prog.windows()) < BASE_PETS:
            self.prog.add_from_tray("Nubbly")
        time.sleep(3)
        self.memory.append((self.prog.tree_pss_mib(), self.prog.host_rss_mib()))
        print(f"  checkpoint: {len(self.prog.windows())} pets, tree PSS "
              f"{self.memory[-1][0]:.0f} MiB, host RSS {self.memory[-1][1]:.0f} MiB", flush=True)

    def soak(self):
        t = self.tally
        pet_program.write_places(self.prog.session, BASE_PETS)
        t.check(self.start_and_wait(BASE_PETS), "the program starts with its three pets")
        self.checkpoint()
        deadline = time.monotonic() + self.args.seconds
        done = 0
        while time.monotonic() < deadline and self.prog.alive():
            op = self.pick_operation()
            began = time.monotonic()
            ok = op()
            print(f"  {done + 1:3} {op.__name__[3:]:14} {'ok' if ok else 'FAILED'} "
                  f"({time.monotonic() - began:.1f} s, {len(self.prog.windows())} pets)", flush=True)
            t.check(ok, f"operation {done + 1} {op.__name__[3:]}")
            t.check(places_match_windows(self.prog),
                    f"after {op.__name__[3:]}: the places file lists the open windows")
            done += 1
            if done % 8 == 0:
                self.checkpoint()
        self.checkpoint()
        t.check(self.prog.alive(), f"the program is still running after {done} operations")
        t.check(places_match_windows(self.prog),
                "at the end the places file lists exactly the open windows at their positions")
        t.check(stored_pets_read_back(self.prog), "at the end every stored pet reads back")
        first_pss, first_rss = self.memory[1] if len(self.memory) > 2 else self.memory[0]
        last_pss, last_rss = self.memory[-1]
        t.check(last_pss <= first_pss * 1.25 + 30,
                f"tree PSS bounded ({first_pss:.0f} -> {last_pss:.0f} MiB)")
        t.check(last_rss <= first_rss + 30,
                f"host RSS bounded ({first_rss:.0f} -> {last_rss:.0f} MiB)")
        print(f"  soak: {done} operations", flush=True)

    # ---- kills at random moments -----------------------------------------------------------
    def crash_cycle(self, n):
        t = self.tally
        windows = self.prog.windows()
        moment = self.rng.choice(["move", "import", "open"])
        pending = None
        if moment == "move":
            wid = self.rng.choice(sorted(windows))
            self.prog.move(wid, self.prog.free_slot(windows))
        elif moment == "import":
            self.serial += 1
            path = self.write_pet_file(self.serial, pad=self.rng.randint(1, 12) << 20)
            pending = self.prog.session.spawn([self.prog.binary, path])
        else:
            pet_driver.tray_bus.choose(self.prog.env, "Mint", timeout=5)
        time.sleep(self.rng.uniform(0.0, 0.5))
        self.prog.kill()
        if pending:
            try:
                pending.wait(timeout=10)
            except Exception:
                pet_driver.end_process_group(pending, grace=0)
        try:
            places = self.prog.places()
            ok = True
        except (OSError, ValueError) as error:
            print(f"  places file: {error}")
            places, ok = {}, False
        t.check(ok, f"kill {n} (during {moment}): the places file reads back")
        t.check(stored_pets_read_back(self.prog), f"kill {n}: every stored pet reads back")
        expected = len(places)
        t.check(self.start_and_wait(expected) or expected == 0,
                f"kill {n}: the restart opens the {expected} recorded pets")
        t.check(places_match_windows(self.prog), f"kill {n}: after the restart the places file "
                "lists the open windows")
        print(f"  kill {n} during {moment}: {expected} pets back", flush=True)
        # Back to a handful of pets on free slots for the next cycle.
        while len(self.prog.windows()) > MAX_PETS - 1:
            self.prog.put_away(sorted(self.prog.windows())[-1])
        while len(self.prog.windows()) < 2:
            self.prog.add_from_tray("Nubbly")
        for wid, position in self.prog.windows().items():
            if list(self.prog.windows().values()).count(position) > 1:
                self.prog.move(wid, self.prog.free_slot())

    def crashes(self):
        for n in range(1, self.args.kills + 1):
            if not self.prog.alive():
                self.start_and_wait(len(self.prog.places()))
            self.crash_cycle(n)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--short", action="store_true", help="the CI mode, about two minutes")
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--kills", type=int)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    args.seconds = args.seconds or (45 if args.short else 600)
    args.kills = args.kills if args.kills is not None else (3 if args.short else 20)
    tally = Tally()
    if not pet_program.program_binary():
        print("build/nubbly-pet is not built (or set NUBBLY_PET)")
        tally.check(False, "the program exists")
        return tally.summary()
    print(f"soak: seed {args.seed}, {args.seconds:.0f} s, {args.kills} kills", flush=True)
    with pet_driver.desktop() as session:
        soak = Soak(session, args, tally)
        try:
            soak.soak()
            soak.crashes()
        finally:
            soak.prog.stop()
    return tally.summary()


if __name__ == "__main__":
    sys.exit(main())
