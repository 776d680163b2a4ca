"""Starting the reference program and the real one in a private desktop, N pets each, and
waiting until every pet is drawn."""

import os
import select
import subprocess
import time

import desktop_session
from pet_program import REPO, pet_position, program_binary, write_places
from screen import Screen, colourful_samples

# Coloured samples (every 6th pixel both ways) that one drawn pet shows at least.
SAMPLES_PER_PET = 150


def reference_binary():
    """Builds the reference program on first use, into build-bench/ (ignored by git)."""
    build = os.environ.get("NUBBLY_BENCH_BUILD", os.path.join(REPO, "build-bench"))
    binary = os.path.join(build, "reference", "nubbly-reference")
    source = os.path.join(REPO, "bench", "reference")
    subprocess.run(["cmake", "-S", source, "-B", os.path.join(build, "reference"), "-G", "Ninja"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(build, "reference")], check=True,
                   stdout=subprocess.DEVNULL)
    return binary


def start_reference(session, count, still=False, hidden=False, extra_env=None, features=()):
    argv = [reference_binary(), "--windows", str(count)]
    for feature in features:
        argv += ["--feature", feature]
    argv += ["--still"] if still else []
    argv += ["--hidden"] if hidden else []
    return session.spawn(argv, extra_env=extra_env, stdout=subprocess.PIPE)


def start_program(session, count, extra_env=None, args=()):
    binary = program_binary()
    if not binary:
        raise RuntimeError("build/nubbly-pet is not built (or set NUBBLY_PET)")
    write_places(session, count)
    return session.spawn([binary, *args], extra_env=extra_env)


def drawn_pets(screen, count):
    """How many of the first `count` pet places show a drawn pet."""
    drawn = 0
    for i in range(count):
        x, y = pet_position(i)
        if colourful_samples(screen.grab(x, y, 320, 360), 320, 360) >= SAMPLES_PER_PET:
            drawn += 1
    return drawn


def seconds_to_first_pet(launch, prepare=None):
    """Seconds from `launch(session)` until its first pet is drawn, each time on a new desktop;
    `prepare(session)` runs before the clock starts."""
    with desktop_session.DesktopSession(priority=desktop_session.MEASURING_PRIORITY) as session:
        if prepare:
            prepare(session)
        start = time.monotonic()
        proc = launch(session)
        try:
            wait_until_drawn(session, proc, 1)
            return time.monotonic() - start
        finally:
            desktop_session.end_process_group(proc)


def wait_until_drawn(session, proc, count, timeout=60.0, poll=0.02):
    """Seconds from now until the screen shows at least `count` pets' worth of colour."""
    start = time.monotonic()
    with Screen(session.display) as screen:
        while time.monotonic() - start < timeout:
            if proc.poll() is not None:
                raise RuntimeError(f"{proc.args[0]} ended with {proc.returncode}")
            if drawn_pets(screen, count) >= count:
                return time.monotonic() - start
            time.sleep(poll)
    raise RuntimeError(f"{count} pets not drawn within {timeout} s")


def wait_for_line(proc, word, timeout=60.0):
    """Reads the reference's report lines until one starts with `word`."""
    deadline = time.monotonic() + timeout
    pending = getattr(proc, "pending_output", b"")
    fd = proc.stdout.fileno()
    while True:
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            if line.decode().startswith(word):
                proc.pending_output = pending
                return line.decode().split()
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        pending += chunk
    proc.pending_output = pending
    raise RuntimeError(f"no '{word}' line from the reference")
