"""Clicks that come right as the pointer arrives, as a quick hand makes them: on the pet they poke
it (or open its menu), beside its outline they reach the window beneath, at once and without the
pointer resting first. Also at scale factor 2."""

from harness import ClickTarget, Session, at, pet_windows, wait_for_pets, wait_until
import screen
import xshape
from screen import BODY_POINT, BUBBLE_SHOWN_SHARE, HEAD_POINT, bubble_share

# Where the pointer waits between clicks: on the desktop, away from the pet window.
AWAY = (20, 20)


def start_one_pet(session, position, scale=1):
    if scale != 1:
        session.env["GDK_SCALE"] = str(scale)
    session.write_places('{"pet-1":[%d,%d]}' % position)
    session.start_app()
    [window] = wait_for_pets(session, 1)
    screen.mouse(session, ("mousemove", *AWAY))
    origin = wait_for_drawn(session, window, scale)
    # The mask comes a moment after the pet is drawn; from then on the pet takes clicks with
    # the pointer anywhere.
    wait_until(lambda: xshape.takes_input_at(session.display, window, scaled(BODY_POINT, scale)),
               timeout=30, what="the pet taking clicks before the pointer comes")
    return window, origin


def scaled(point, scale):
    return (point[0] * scale, point[1] * scale)


def wait_for_drawn(session, window, scale):
    if scale == 1:
        return screen.wait_for_pet_drawn(session, window)
    x, y, _, _ = wait_until(lambda: session.geometry(window), what="the window's place")
    return (x, y)


def click_on_arrival(session, point, button=1):
    """Moves the pointer onto `point` and clicks in the same instant (one xdotool command)."""
    screen.mouse(session, ("mousemove", *point, "click", button))


def no_line(session, origin):
    return bubble_share(session, origin) == 0


def outline_points(session, window, row):
    """Window pixels on `row` just outside and just inside the left end of the pet's input shape
    (its outline on that row)."""
    spans = [(x, w) for x, y, w, h in xshape.input_shape(session.display, window)
             if y <= row < y + h]
    assert spans, f"no input on row {row}"
    left = min(x for x, _ in spans)
    return (left - 2, row), (left + 1, row)


def test_a_click_right_as_the_pointer_arrives_pokes_the_pet():
    with Session() as s:
        target = ClickTarget(s, "700x500+60+300")
        _, origin = start_one_pet(s, (200, 150))
        body = at(origin, BODY_POINT)
        for round in range(3):
            with screen.LineWatch(s, origin) as watch:
                since = watch.mark()
                click_on_arrival(s, body)
                watch.wait_for(since, BUBBLE_SHOWN_SHARE,
                               what=f"the poke's line after click {round + 1} on arrival")
            if round == 0:
                s.screenshot("quick_click_poke")
            screen.mouse(s, ("mousemove", *AWAY))
            wait_until(lambda: no_line(s, origin), timeout=30, what="the line gone")
        # The window beneath logs in order: a click beside the pet lands there, the three
        # clicks on the body before it did not.
        beside = at(origin, (8, 350))
        click_on_arrival(s, beside)
        wait_until(lambda: target.presses_at(beside), what="the click beside the pet beneath")
        assert target.presses_at(body) == 0, target.text()[-400:]


def test_a_right_click_right_after_a_move_opens_the_pet_menu():
    with Session() as s:
        _, origin = start_one_pet(s, (300, 150))
        click_on_arrival(s, at(origin, HEAD_POINT), button=3)
        wait_until(lambda: screen.popup_menus(s), timeout=30, what="the pet menu")
        s.screenshot("quick_click_menu")
        screen.keys(s, "Escape")
        wait_until(lambda: not screen.popup_menus(s), what="the menu closed")


def test_a_click_beside_the_outline_passes_and_just_inside_it_pokes():
    with Session() as s:
        # Beneath the pet window from the head down (not the bubble's band: the window beneath
        # is white, as the bubble is).
        target = ClickTarget(s, "500x400+150+300")
        window, origin = start_one_pet(s, (200, 150))
        outside, inside = outline_points(s, window, HEAD_POINT[1])
        click_on_arrival(s, at(origin, outside))
        wait_until(lambda: target.presses_at(at(origin, outside)),
                   what="the click beside the outline beneath")
        assert no_line(s, origin)
        with screen.LineWatch(s, origin) as watch:
            since = watch.mark()
            click_on_arrival(s, at(origin, inside))
            watch.wait_for(since, BUBBLE_SHOWN_SHARE,
                           what="the poke's line after a click just inside the outline")
        s.screenshot("quick_click_outline")
        screen.mouse(s, ("mousemove", *AWAY))
        click_on_arrival(s, at(origin, outside))
        wait_until(lambda: target.presses_at(at(origin, outside)) == 2,
                   what="the second click beside the outline")
        assert target.presses_at(at(origin, inside)) == 0, target.text()[-400:]


def test_at_scale_two_the_input_shape_is_the_pet_in_physical_pixels():
    with Session() as s:
        window, origin = start_one_pet(s, (100, 40), scale=2)
        assert s.geometry(window)[2:] == (640, 720)
        for point, takes in ((HEAD_POINT, True), (BODY_POINT, True), ((8, 350), False),
                             ((4, 4), False)):
            assert xshape.takes_input_at(s.display, window, scaled(point, 2)) == takes, point
        target = ClickTarget(s, "300x200+110+720")
        beside = at(origin, scaled((8, 350), 2))
        click_on_arrival(s, beside)
        wait_until(lambda: target.presses_at(beside), what="the click beside the pet beneath")
        assert [w for w in pet_windows(s)] == [window]
