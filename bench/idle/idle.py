#!/usr/bin/env python3
"""Idle CPU and memory of the pets against the reference program, measured in the same run.

Each case runs in a fresh private desktop (Xvfb, openbox, picom, its own bus and home): start,
wait until every pet is drawn, let it settle, then read the time on a CPU of every thread (from
schedstat, in nanoseconds) and PSS of the whole process tree (the program, its web and network
processes). The desktop's own CPU (X server and compositor) is shown beside it: it pays for
every frame drawn. Frames are counted as the compositor sees them (XDamage on the pet windows);
CPU per frame is steadier than CPU % on a busy machine, where neither program reaches 60 frames
a second.

  bench/idle/idle.py [--quick] [--seconds S] [--settle S] [--repeat K] [--reference-only]
                     [--env NAME=VALUE]... [--feature NAME]... [--only TEXT]...

--env applies to the runs marked "tuned" (reference and pets), --feature to the tuned reference,
to try platform settings. The program is build/nubbly-pet or $NUBBLY_PET (another build, for a
before/after pair).
Prints a table, each goal's ratio against its target, then the other ratios; exits 0 whatever
the timings (it never fails on timing).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The benchmarks' own helpers, and those they share with the tests.
sys.path[:0] = [os.path.join(HERE, "..", "reference"),
                os.path.join(HERE, "..", "..", "tests", "support")]
import desktop_session  # noqa: E402
import process_cost  # noqa: E402
import pet_program  # noqa: E402
import programs  # noqa: E402
import screen  # noqa: E402
import tray_bus  # noqa: E402


class Case:
    def __init__(self, name, who, count, still=False, hidden=False, tuned=False):
        self.name, self.who, self.count = name, who, count
        self.still, self.hidden, self.tuned = still, hidden, tuned


def cases(quick, reference_only, tuned):
    counts = (1, 3) if quick else (1, 3, 10)
    chosen = [Case(f"reference animated {n}", "reference", n) for n in counts]
    chosen += [Case("reference still 3", "reference", 3, still=True),
               Case("reference hidden 3", "reference", 3, hidden=True)]
    if tuned:
        chosen += [Case("reference tuned 3", "reference", 3, tuned=True)]
    if not reference_only and pet_program.program_binary():
        chosen += [Case(f"pets {n}", "program", n) for n in counts]
        chosen += [Case("pets hidden 3", "program", 3, hidden=True)]
        if tuned:
            chosen += [Case("pets tuned 3", "program", 3, tuned=True)]
    return chosen


def visible_windows(session, pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         env=session.env, capture_output=True, text=True)
    return out.stdout.split()


def measure(session, proc, seconds):
    """CPU % of the tree and of the desktop over the same window, the frames its windows
    presented meanwhile, then PSS of the tree."""
    tree = process_cost.process_tree(proc.pid)
    desktop = session.desktop_pids()
    windows = visible_windows(session, proc.pid)
    start_tree, start_desk = process_cost.thread_run_ns(tree), process_cost.thread_run_ns(desktop)
    start = time.monotonic()
    frames = screen.count_frames(session.display, windows, seconds) if windows else 0
    time.sleep(max(0.0, seconds - (time.monotonic() - start)))
    tree = process_cost.process_tree(proc.pid)
    wall = time.monotonic() - start
    end_tree, end_desk = process_cost.thread_run_ns(tree), process_cost.thread_run_ns(desktop)
    cpu = 100.0 * process_cost.run_seconds_between(start_tree, end_tree) / wall
    desk = 100.0 * process_cost.run_seconds_between(start_desk, end_desk) / wall
    return {"cpu": cpu, "desktop_cpu": desk, "pss_mib": process_cost.pss_kib(tree) / 1024,
            "processes": len(tree), "fps": frames / wall,
            "ms_per_frame": 10.0 * cpu / (frames / wall) if frames else 0.0}


def run_case(case, args):
    with desktop_session.DesktopSession(priority=desktop_session.MEASURING_PRIORITY) as session:
        if case.who == "reference":
            env = dict(kv.split("=", 1) for kv in args.env) if case.tuned else {}
            proc = programs.start_reference(session, case.count, still=case.still,
                                            hidden=case.hidden, extra_env=env,
                                            features=args.feature if case.tuned else ())
            programs.wait_for_line(proc, "hidden" if case.hidden else "shown")
        else:
            env = dict(kv.split("=", 1) for kv in args.env) if case.tuned else {}
            proc = programs.start_program(session, case.count, extra_env=env)
            programs.wait_until_drawn(session, proc, case.count)
            if case.hidden and not tray_bus.choose(session.env, "Hide pets"):
                raise RuntimeError("the tray menu has no 'Hide pets'")
        time.sleep(args.settle)
        result = measure(session, proc, args.seconds)
        desktop_session.end_process_group(proc)
        return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="short CI mode")
    parser.add_argument("--seconds", type=float, help="measuring window per case")
    parser.add_argument("--settle", type=float, help="wait after drawing before measuring")
    parser.add_argument("--repeat", type=int, help="rounds over all cases (median kept)")
    parser.add_argument("--reference-only", action="store_true")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--feature", action="append", default=[])
    parser.add_argument("--json", help="also write the results here")
    parser.add_argument("--only", action="append", help="run the cases whose name holds this")
    args = parser.parse_args()
    args.seconds = args.seconds or (3.0 if args.quick else 10.0)
    args.settle = args.settle if args.settle is not None else (2.0 if args.quick else 5.0)
    args.repeat = args.repeat or 1

    chosen = cases(args.quick, args.reference_only, bool(args.env or args.feature))
    if args.only:
        chosen = [c for c in chosen if any(part in c.name for part in args.only)]
    samples = {c.name: [] for c in chosen}
    # Rounds interleave the cases, so a busy machine weighs on all of them alike.
    for _ in range(args.repeat):
        for case in chosen:
            try:
                samples[case.name].append(run_case(case, args))
            except Exception as error:  # a case that cannot run is reported, not fatal
                print(f"{case.name}: {error}", file=sys.stderr)
    results = {name: {key: statistics.median(s[key] for s in runs) for key in runs[0]}
               for name, runs in samples.items() if runs}

    print(f"program: {programs.program_binary() or 'none'}")
    print(f"{'case':28} {'CPU %':>8} {'desktop %':>10} {'PSS MiB':>9} {'procs':>6} "
          f"{'frames/s':>9} {'CPU ms/frame':>13}")
    for name, r in results.items():
        print(f"{name:28} {r['cpu']:8.2f} {r['desktop_cpu']:10.1f} {r['pss_mib']:9.1f} "
              f"{r['processes']:6.0f} {r['fps']:9.1f} {r['ms_per_frame']:13.2f}")

    def value(a, b, key):
        if a in results and b in results and results[b][key] > 0:
            return results[a][key] / results[b][key]
        return None

    def ratio(label, a, b, key):
        v = value(a, b, key)
        if v is not None:
            print(f"ratio {label}: {v:.2f}")

    # The goals, each a ratio of two cases of this run against its target.
    goals = [("3 pets CPU / reference animated 3", "pets 3", "reference animated 3", "cpu", 0.4),
             ("1 pet CPU / reference animated 1", "pets 1", "reference animated 1", "cpu", 0.4),
             ("pets hidden 3 CPU / reference still 3", "pets hidden 3", "reference still 3", "cpu",
              1.0),
             ("pets 10 PSS / pets 1", "pets 10", "pets 1", "pss_mib", 1.6)]
    print()
    print(f"{'goal':40} {'ratio':>6} {'target':>8}")
    for label, a, b, key, target in goals:
        v = value(a, b, key)
        if v is None:
            missing = " and ".join(c for c in (a, b) if c not in results)
            why = ", which --quick leaves out" if args.quick and "10" in missing else ""
            print(f"{label:40} {'-':>6} {'<= ' + str(target):>8}  "
                  f"not measured ({missing} not run{why})")
        else:
            verdict = "met" if v <= target else "not met"
            print(f"{label:40} {v:6.2f} {'<= ' + str(target):>8}  {verdict}")
    print("same look: not part of this run (bench/idle/same_look.py --plain-program BEFORE)")
    print()

    ratio("pets hidden 3 CPU / reference hidden 3", "pets hidden 3", "reference hidden 3", "cpu")
    if args.quick:
        ratio("pets 3 PSS / pets 1", "pets 3", "pets 1", "pss_mib")
    ratio("reference 10 PSS / reference 1", "reference animated 10", "reference animated 1",
          "pss_mib")
    ratio("pets 3 PSS / reference animated 3", "pets 3", "reference animated 3", "pss_mib")
    ratio("reference tuned 3 CPU / reference animated 3", "reference tuned 3",
          "reference animated 3", "cpu")
    ratio("reference tuned 3 PSS / reference animated 3", "reference tuned 3",
          "reference animated 3", "pss_mib")
    ratio("3 pets CPU per frame / reference animated 3", "pets 3", "reference animated 3",
          "ms_per_frame")
    ratio("1 pet CPU per frame / reference animated 1", "pets 1", "reference animated 1",
          "ms_per_frame")
    ratio("pets tuned 3 CPU / pets 3", "pets tuned 3", "pets 3", "cpu")
    ratio("pets tuned 3 CPU per frame / pets 3", "pets tuned 3", "pets 3", "ms_per_frame")
    ratio("reference tuned 3 CPU per frame / reference animated 3", "reference tuned 3",
          "reference animated 3", "ms_per_frame")
    ratio("pets tuned 3 CPU / reference animated 3", "pets tuned 3", "reference animated 3", "cpu")
    ratio("pets tuned 3 PSS / pets 3", "pets tuned 3", "pets 3", "pss_mib")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
