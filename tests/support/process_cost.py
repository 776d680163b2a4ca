"""CPU and memory of a process tree, from /proc."""

import os
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    with open(f"/proc/{pid}/stat", "rb") as f:
        text = f.read().decode(errors="replace")
    # The command name may hold spaces and parentheses; the fields follow the last ")".
    return text[text.rindex(")") + 2:].split()


def _processes():
    """(pid, stat fields) of every process alive now."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            yield int(entry), _stat_fields(entry)
        except OSError:
            continue


def process_tree(pid):
    """`pid` and all its descendants alive now."""
    children = {}
    for child, fields in _processes():
        try:
            children.setdefault(int(fields[1]), []).append(child)
        except (ValueError, IndexError):
            continue
    tree, todo = [], [pid]
    while todo:
        current = todo.pop()
        tree.append(current)
        todo.extend(children.get(current, []))
    return tree


def live_group_members(group):
    """The processes of a process group that are not zombies (an orphan's zombie may never be
    reaped where the first process does not reap)."""
    return [pid for pid, fields in _processes()
            if len(fields) > 2 and fields[0] != "Z" and fields[2] == str(group)]


def thread_ticks(pid):
    """(name, utime + stime in clock ticks) of each thread of `pid`; none once it is gone."""
    threads = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return threads
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/stat", "rb") as f:
                text = f.read().decode(errors="replace")
        except OSError:
            continue
        fields = text[text.rindex(")") + 2:].split()
        threads.append((text[text.index("(") + 1:text.rindex(")")],
                        int(fields[11]) + int(fields[12])))
    return threads


def cpu_seconds(pids):
    """utime + stime of each pid, summed (a pid that is gone counts nothing)."""
    total = 0
    for pid in pids:
        try:
            fields = _stat_fields(pid)
            total += int(fields[11]) + int(fields[12])
        except (OSError, ValueError, IndexError):
            pass
    return total / CLOCK_TICKS


def thread_run_ns(pids):
    """{(pid, tid): nanoseconds on a CPU} of every thread of `pids` alive now, from schedstat:
    exact where utime + stime count in clock ticks (10 ms), which a tree that idles at 0.1 % of a
    core fills once or twice in ten seconds."""
    ran = {}
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tasks:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    ran[(pid, tid)] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
    return ran


def run_seconds_between(start, end):
    """Seconds on a CPU between two thread_run_ns readings: threads that started meanwhile count
    all they ran; a thread that ended meanwhile counts nothing, which a settled tree seldom
    has."""
    return sum(ns - start.get(key, 0) for key, ns in end.items()) / 1e9


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except (OSError, ValueError):
            pass
    return total


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure_cpu(pids_of, seconds):
    """Percent of one core used by the tree over `seconds` of wall time.

    `pids_of` is called at the start and at the end, so processes started in between count
    from the end reading only; the trees measured here are settled.
    """
    pids = pids_of()
    start_cpu, start = cpu_seconds(pids), time.monotonic()
    time.sleep(seconds)
    end_cpu, end = cpu_seconds(pids), time.monotonic()
    return 100.0 * (end_cpu - start_cpu) / (end - start)
