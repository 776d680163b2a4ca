"""Pokes as the screen shows them, frame by frame: every frame every 25 ms around the first poke
after start and later ones shows the pet whole, for a built-in and an imported pet; a click
right after the pet is drawn pokes it; the first poke's line comes about as soon as a later one's,
and the audio renders nothing once the pet is idle again."""

import os
import time

from harness import ABC_ID, PATIENCE, Session, hover, wait_until
import frames
import process_cost
import screen
from pet_files import pet_file_text
from screen import BUBBLE_SHOWN_SHARE

PLACE = (400, 200)


def start_showing(session, pet):
    """One pet window at PLACE showing `pet`: a built-in name, or "imported" for a stored file."""
    if pet == "imported":
        folder = os.path.join(session.config_dir, "pets")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, ABC_ID + ".nubblypet"), "w", encoding="utf-8") as f:
            f.write(pet_file_text("abc", "Abc"))
        pet = ABC_ID
    session.write_places('{"pet-1":{"x":%d,"y":%d,"pet":"%s"}}' % (*PLACE, pet))
    session.start_app()
    [window] = session.wait_for_windows(1)
    return window


def bubble_shows(frame):
    x0, y0, w, h = screen.BUBBLE_BAND
    near = 0
    for y in range(y0, y0 + h):
        line = frame.data[(y * frame.width + x0) * 4:(y * frame.width + x0 + w) * 4]
        for b, g, r in zip(line[0::4], line[1::4], line[2::4]):
            if all(abs(c - k) <= 10 for c, k in zip((r, g, b), screen.BUBBLE_FILL)):
                near += 1
    return near / (w * h) > BUBBLE_SHOWN_SHARE


def save_frames(name, recorded, picked):
    folder = os.path.join(os.environ.get("NUBBLY_E2E_OUT", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "out")), name)
    os.makedirs(folder, exist_ok=True)
    for i in picked:
        recorded[i].save_ppm(os.path.join(folder, f"frame-{i:04d}.ppm"))
    return folder


def more_frames(recorder, count=12):
    """Waits until the recorder has taken `count` frames more (about 0.3 s of them on a quiet
    machine): the frames around a press or a release, however slowly they come."""
    wanted = len(recorder.frames) + count
    wait_until(lambda: len(recorder.frames) >= wanted, timeout=PATIENCE, interval=0.02,
               what=f"{count} frames more")


def test_every_frame_around_pokes_shows_the_whole_pet():
    for pet in ("nubbly", "imported"):
        with Session() as s:
            window = start_showing(s, pet)
            origin = screen.wait_for_pet_drawn(s, window)
            hover(s, window, origin, screen.BODY_POINT)
            presses = []
            with frames.FrameRecorder(s.display, (*origin, 320, 360)) as recorder:
                more_frames(recorder)
                for n in range(4):  # the first poke after start, then three more
                    presses.append(time.monotonic())
                    screen.mouse(s, ("mousedown", 1))
                    more_frames(recorder)
                    wait_until(lambda: bubble_shows(recorder.frames[-1]), timeout=30,
                               interval=0.05, what=f"{pet}: the line of poke {n}")
                    screen.mouse(s, ("mouseup", 1))
                    # Each poke brings up a new bubble: the last one has gone first.
                    wait_until(lambda: not bubble_shows(recorder.frames[-1]), timeout=30,
                               interval=0.05, what=f"{pet}: the line of poke {n} to go")
                    more_frames(recorder)
            recorded = recorder.frames
            assert len(recorded) > 40, f"{pet}: only {len(recorded)} frames captured"
            broken = [(i, f.missing()) for i, f in enumerate(recorded) if f.missing()]
            if broken:
                folder = save_frames(f"poke_frames_{pet}", recorded,
                                     [i for i, _ in broken[:20]])
                raise AssertionError(
                    f"{pet}: {len(broken)} of {len(recorded)} frames miss part of the pet, "
                    f"the first at {recorded[broken[0][0]].at - presses[0]:.3f} s after the "
                    f"first press: {broken[:8]} (frames in {folder})")


def test_a_click_right_after_the_pet_is_drawn_pokes_it():
    with Session() as s:
        # The pointer already rests where the pet's body will be, as a user's hand waits.
        body = (PLACE[0] + screen.BODY_POINT[0], PLACE[1] + screen.BODY_POINT[1])
        screen.mouse(s, ("mousemove", *body))
        window = start_showing(s, "nubbly")
        grabber = frames.Grabber(s.display, (*PLACE, 320, 360))
        try:
            def drawn():
                f = grabber.grab()
                return f if not f.missing() else None
            wait_until(drawn, timeout=60, interval=0.02, what="the pet drawn")
            # One click, at once: no retry.
            screen.mouse(s, ("click", 1))
            wait_until(lambda: bubble_shows(grabber.grab()), timeout=30, interval=0.05,
                       what="the poke's line after a click as soon as the pet was drawn")
        finally:
            grabber.close()
        assert s.geometry(window)[:2] == PLACE


def press_to_line(session, grabber, timeout=15):
    """Seconds from a press on the pet to the first grab that shows the poke's line; the press
    is held until then and released after."""
    pressed = time.monotonic()
    screen.mouse(session, ("mousedown", 1))
    try:
        while time.monotonic() - pressed < timeout:
            frame = grabber.grab()
            if bubble_shows(frame):
                return frame.at - pressed
        raise AssertionError(f"no line within {timeout} s of a press")
    finally:
        screen.mouse(session, ("mouseup", 1))


def web_audio_ticks(app_pid):
    """Processor ticks used so far by the threads of the program's child processes (its web
    processes) that render its audio."""
    return sum(ticks for pid in process_cost.process_tree(app_pid) if pid != app_pid
               for name, ticks in process_cost.thread_ticks(pid) if "webaudio" in name)


def test_the_first_poke_answers_like_later_ones_and_its_sound_rests_after():
    with Session() as s:
        window = start_showing(s, "nubbly")
        app = s.programs[-1]
        origin = screen.wait_for_pet_drawn(s, window)
        hover(s, window, origin, screen.BODY_POINT)
        # A hand takes a moment to click: the pause of the scene played here (the page warms
        # its audio meanwhile, which nothing outside it shows).
        time.sleep(1.5)
        grabber = frames.Grabber(s.display, (*origin, 320, 360))
        try:
            latencies = []
            for _ in range(4):
                latencies.append(press_to_line(s, grabber))
                # The line goes 1.6 s after its press; the next press brings up a new one.
                wait_until(lambda: not bubble_shows(grabber.grab()), timeout=30, interval=0.05,
                           what="the line to go")
        finally:
            grabber.close()
        first, later = latencies[0], latencies[1:]
        # The first poke once waited for the engine's audio to start, several times a later one.
        assert first <= 2 * max(later) + 0.25, \
            f"first poke {first * 1000:.0f} ms to its line, later ones " \
            f"{[round(v * 1000) for v in later]} ms"
        # Idle again, the audio renders nothing: a context left running costs the processor.
        time.sleep(5 + 2)
        before = web_audio_ticks(app.pid)
        time.sleep(3)
        used = web_audio_ticks(app.pid) - before
        assert used <= 1, f"the audio threads used {used} ticks in 3 s with no sound"
