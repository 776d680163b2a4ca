#!/usr/bin/env python3
"""Runs a Google Benchmark program and prints each case's time as a ratio against the
reference case measured in the same run.

  gbench_ratios.py BINARY REFERENCE_CASE [--quick] [benchmark flags...]
"""

import json
import subprocess
import sys


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    binary, reference, *flags = sys.argv[1:]
    if "--quick" in flags:
        flags.remove("--quick")
        flags.append("--benchmark_min_time=0.05")
    out = subprocess.run([binary, "--benchmark_format=json", *flags], capture_output=True,
                         text=True)
    if out.returncode != 0:
        print(out.stderr, file=sys.stderr)
        return out.returncode
    runs = {b["name"]: b for b in json.loads(out.stdout)["benchmarks"]
            if b.get("run_type", "iteration") == "iteration"}
    base = runs.get(reference)
    for name, run in runs.items():
        if "error_message" in run:
            print(f"{name:28} error: {run['error_message']}")
            continue
        line = f"{name:28} {run['real_time']:12.3f} {run['time_unit']}"
        if base and name != reference:
            line += f"   ratio against {reference}: {run['real_time'] / base['real_time']:.2f}"
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
