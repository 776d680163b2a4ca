"""A screen with no compositor shows a window's transparent pixels black, so there the program cuts
each pet window to what its page draws: the desktop shows around the pet, and a poke's bubble
shows too. A compositor that starts gets the whole, soft-edged window back; one that stops gets
the cut window again, without a restart."""

from harness import Session, hover, wait_until
import screen
import xshape
from screen import BODY_POINT, BUBBLE_SHOWN_SHARE, HEAD_POINT

DESKTOP_COLOUR = "#33aa77"
WINDOW = (0, 0, 320, 360)
# The band above the pet square, where nothing is drawn while no line shows.
ABOVE_PET = (0, 0, 320, 100)
BLACK = (0, 0, 0)
# What the window's empty parts showed before it was cut: an opaque black box.
MOST = 0.9


def desktop_colour(session, origin):
    """The desktop as the screen shows it beside the window (the root's colour without a
    compositor, the compositor's own background with one)."""
    [colour] = screen.pixels(session, (origin[0] - 20, origin[1] + 20), (0, 0, 1, 1))
    return colour


def shares(session, origin, box):
    """The shares of `box` that show the desktop and that are black."""
    pixels = screen.pixels(session, origin, box)
    desktop = desktop_colour(session, origin)
    return screen.share_near(pixels, desktop, 6), screen.share_near(pixels, BLACK, 6)


def pet_drawn(session, origin):
    """The pet's body and head are drawn: neither the desktop nor black shows there."""
    desktop = desktop_colour(session, origin)
    for point in (BODY_POINT, HEAD_POINT):
        [colour] = screen.pixels(session, origin, (*point, 1, 1))
        for unwanted in (desktop, BLACK):
            if all(abs(c - k) <= 12 for c, k in zip(colour, unwanted)):
                return False
    return True


def settled(session, origin):
    """Waits until the window shows about the same on two looks a little apart: as much of it
    black and as much of the desktop above the pet (the pet's breathing moves its outline, which
    hardly changes either)."""
    looks = []

    def same():
        looks.append((shares(session, origin, ABOVE_PET)[0], shares(session, origin, WINDOW)[1]))
        return len(looks) > 1 and all(abs(a - b) < 0.01 for a, b in zip(*looks[-2:]))
    wait_until(same, timeout=60, interval=0.2, what="the window's picture to settle")


def assert_window_shows_desktop(session, origin, what):
    above, _ = shares(session, origin, ABOVE_PET)
    _, black = shares(session, origin, WINDOW)
    assert above > MOST, f"{what}: the desktop shows in {above:.0%} of the band above the pet"
    assert black < 0.05, f"{what}: {black:.0%} of the window is black"
    assert pet_drawn(session, origin), f"{what}: the pet is not drawn"


def test_without_a_compositor_the_window_shows_the_pet_and_its_bubble_only():
    with Session(compositor=False) as s:
        s.run(["xsetroot", "-solid", DESKTOP_COLOUR], check=True)
        s.write_places('{"pet-1":[400,200]}')
        s.start_app()
        [window] = s.wait_for_windows(1)
        origin = (400, 200)
        wait_until(lambda: s.geometry(window)[:2] == origin, what="the window in its place")

        def cut_to_the_pet():
            above, _ = shares(s, origin, ABOVE_PET)
            return xshape.bounding_shaped(s.display, window) and above > MOST and \
                pet_drawn(s, origin)
        wait_until(cut_to_the_pet, timeout=30, interval=0.2, what="the window cut to its pet")
        settled(s, origin)
        s.screenshot("no_compositor_pet")
        assert_window_shows_desktop(s, origin, "no compositor")

        # A poke's line shows in its bubble, over the desktop.
        hover(s, window, origin, HEAD_POINT)
        try:
            with screen.LineWatch(s, origin) as watch:
                since = watch.mark()
                screen.mouse(s, ("mousedown", 1))
                watch.wait_for(since, BUBBLE_SHOWN_SHARE, what="the poke's bubble")
                s.screenshot("no_compositor_bubble")
        finally:
            screen.mouse(s, ("mouseup", 1))
        screen.mouse(s, ("mousemove", 5, 5))

        # A compositor starts: the window is whole again, and transparent where nothing is drawn.
        s.start_compositor()
        wait_until(lambda: not xshape.bounding_shaped(s.display, window),
                   what="the window's cut cleared")
        wait_until(lambda: shares(s, origin, ABOVE_PET)[0] > MOST and pet_drawn(s, origin),
                   timeout=30, what="the composited window transparent around the pet")
        s.screenshot("compositor_started")
        assert_window_shows_desktop(s, origin, "compositor started")

        # It stops: the window is cut to its pet again.
        s.stop_compositor()
        wait_until(lambda: xshape.bounding_shaped(s.display, window), what="the window cut again")
        wait_until(lambda: shares(s, origin, ABOVE_PET)[0] > MOST and pet_drawn(s, origin),
                   timeout=30, what="the pet without the black box again")
        s.screenshot("compositor_stopped")
        assert_window_shows_desktop(s, origin, "compositor stopped")
