"""The GTK shell itself, through the shell probe (the real shell with test pages): the command
channel, the command grant, events, a 30 MiB reply, and the refusal of navigations and of new
windows."""

import http.server
import json
import os
import threading

from harness import PATIENCE, Session, wait_until
import screen

# The probe's pages run every check of theirs before they report "after", a 30 MiB reply among
# them: on a small busy machine that takes a while.
PAGE_LOAD = 120


def probe_path():
    return os.environ.get("NUBBLY_PROBE_BIN") or os.path.join(
        os.path.dirname(os.environ.get("NUBBLY_BIN", "build/nubbly-pet")), "tests", "e2e",
        "shell_probe")


def reports(session):
    lines = []
    for line in session.app_log("probe").splitlines():
        try:
            value = json.loads(line)
        except ValueError:
            continue
        if isinstance(value, dict) and "stage" in value:
            lines.append(value)
    return lines


def stage(session, label, name):
    for report in reports(session):
        if report["label"] == label and report["stage"] == name:
            return report
    return None


def test_commands_events_grant_and_refused_navigation():
    with Session() as s:
        s.run(["xdotool", "mousemove", "7", "9"])
        s.start_app(binary=probe_path(), name="probe")
        wait_until(lambda: stage(s, "pet-1", "after") and stage(s, "other", "after"),
                   timeout=PAGE_LOAD, what="the probe pages' reports")
        page = "nubbly://localhost/probe.html"
        for label in ("pet-1", "other"):
            assert stage(s, label, "loaded")["href"] == page
            unknown = stage(s, label, "unknown")["result"]
            assert unknown["status"] == 400 and "no_such_thing" in unknown["body"], unknown
            big = stage(s, label, "big")
            assert big["status"] == 200 and big["length"] == (30 << 20) + 2, big
            assert stage(s, label, "open")["opened"] is False
            # The page is still there after it tried to go elsewhere.
            assert stage(s, label, "after")["href"] == page
        granted = stage(s, "pet-1", "listen")["result"]
        assert granted["status"] == 200 and isinstance(json.loads(granted["body"]), int)
        event = wait_until(lambda: stage(s, "pet-1", "event"), what="the event")
        assert event["name"] == "probe-ping" and event["payload"] == {"n": 1}
        refused = stage(s, "other", "listen")["result"]
        assert refused["status"] == 400, refused
        assert stage(s, "other", "event") is None
        # Queries from another thread see that thread's own hides and shows at once; the
        # pointer is read where the X server has it.
        visibility = stage(s, "pet-1", "visibility")["result"]
        assert visibility["status"] == 200, visibility
        answer = json.loads(visibility["body"])
        assert answer["seen"] == [False, True] * 50, answer["seen"]
        assert answer["cursor"] == [7.0, 9.0], answer


def all_stages(session, label, name):
    return [r for r in reports(session) if r["label"] == label and r["stage"] == name]


class ProbeSession(Session):
    """A session whose program is the probe, its pet-1 page done with its own checks."""

    def __enter__(self):
        super().__enter__()
        try:
            self.start_app(binary=probe_path(), name="probe")
            wait_until(lambda: stage(self, "pet-1", "after"), timeout=PAGE_LOAD,
                       what="the probe page")
        except BaseException:
            self.close()
            raise
        return self


def drag(session, start, end):
    session.run(["xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1"])
    for i in range(1, 11):
        x = start[0] + (end[0] - start[0]) * i // 10
        y = start[1] + (end[1] - start[1]) * i // 10
        session.run(["xdotool", "mousemove", str(x), str(y)])
    session.run(["xdotool", "mouseup", "1"])


def check_window_drag(window_manager):
    with ProbeSession(window_manager=window_manager) as s:
        [window] = s.wait_for_windows(1, title="probe pet-1")
        assert s.geometry(window)[:2] == (100, 100), s.geometry(window)
        drag(s, (150, 150), (350, 250))
        wait_until(lambda: s.geometry(window)[:2] == (300, 200),
                   what=f"the dragged window, at {s.geometry(window)}")
        assert stage(s, "pet-1", "drag")["result"]["status"] == 200
        wait_until(lambda: any(r["x"] == 300 and r["y"] == 200
                               for r in all_stages(s, "pet-1", "moved")), what="moved event")
        # A second drag works too: the page saw the new press.
        drag(s, (350, 250), (450, 300))
        wait_until(lambda: s.geometry(window)[:2] == (400, 250),
                   what=f"the second drag, at {s.geometry(window)}")
        assert len(all_stages(s, "pet-1", "press")) == 2
        return len(all_stages(s, "pet-1", "release"))


def test_window_drag_with_a_window_manager():
    check_window_drag(window_manager=True)


def test_window_drag_without_a_window_manager():
    check_window_drag(window_manager=False)


def open_probe_menu(session):
    """A secondary click on the probe's page; its menu once it shows (a menu takes the keyboard
    before it shows)."""
    session.run(["xdotool", "mousemove", "150", "150", "click", "3"])
    return wait_until(lambda: screen.popup_menus(session), timeout=PATIENCE,
                      what="the page's menu after a secondary click")


def test_page_menu_answers_the_choice_or_null():
    with ProbeSession() as s:
        open_probe_menu(s)
        s.run(["xdotool", "key", "Down", "Return"])
        first = wait_until(lambda: stage(s, "pet-1", "menu"), what="the menu's answer")
        assert first["chosen"] == {"status": 200, "body": '"probe-a"'}, first
        wait_until(lambda: not screen.popup_menus(s), what="the first menu gone")
        open_probe_menu(s)
        s.run(["xdotool", "key", "Escape"])
        wait_until(lambda: len(all_stages(s, "pet-1", "menu")) == 2, what="the second answer")
        assert all_stages(s, "pet-1", "menu")[1]["chosen"] == {"status": 200, "body": "null"}


class RecordingServer(http.server.ThreadingHTTPServer):
    """A server on another origin that answers everything and records the paths asked of it."""

    def __init__(self):
        self.paths = []
        recorded = self.paths

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                recorded.append(self.path)
                body = {"/script.js": b"fetch('/__ipc/report', {method: 'POST', body: "
                                      b"JSON.stringify({stage: 'remote script ran'})});",
                        "/image.png": b""}.get(self.path, b"{}")
                self.send_response(200)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def address(self):
        return f"http://127.0.0.1:{self.server_address[1]}"


def test_page_policy_unreadable_command_names_and_menu_bounds():
    server = RecordingServer()
    try:
        # The server answers whoever asks: the refusals below are the page's policy.
        import urllib.request
        with urllib.request.urlopen(server.address + "/fetch", timeout=10) as answer:
            assert answer.status == 200
        server.paths.clear()
        with Session() as s:
            s.env["NUBBLY_PROBE_REMOTE"] = server.address
            s.start_app(binary=probe_path(), name="probe")
            wait_until(lambda: stage(s, "pet-1", "after"), timeout=PAGE_LOAD,
                       what="the probe page's reports")
            outside = stage(s, "pet-1", "outside")["result"]
            assert outside["fetched"] == "refused", outside
            assert outside["image"] is False and outside["script"] is False, outside
            assert outside["data_picture"] is True, outside
            assert outside["violations"] == ["connect-src", "img-src", "script-src-elem"], outside
            assert server.paths == [], server.paths
            assert stage(s, "pet-1", "remote script ran") is None
            # A command name that cannot be read is no command, and no page either.
            unreadable = stage(s, "pet-1", "unreadable")["result"]
            assert unreadable == {"status": 400, "body": "command my%zzpet not found"}, unreadable
            menus = stage(s, "pet-1", "menus")["result"]
            assert menus["3"]["status"] == 200 and menus["4"]["status"] == 400, menus
            assert menus["3000"]["status"] == 400, menus
            assert menus["oldest"]["status"] == 400, menus
            assert "not found" in menus["oldest"]["body"], menus
            # The page still reaches its own commands and events under its policy.
            assert stage(s, "pet-1", "listen")["result"]["status"] == 200
            wait_until(lambda: stage(s, "pet-1", "event"), what="the event")
    finally:
        server.shutdown()
        server.server_close()
