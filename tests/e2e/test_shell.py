"""The GTK shell itself, through the shell probe (the real shell with test pages): the command
channel, the command grant, events, a 30 MiB reply, and the refusal of navigations and of new
windows."""

import json
import os

from harness import Session, wait_until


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
        s.start_app(binary=probe_path(), name="probe")
        wait_until(lambda: stage(s, "pet-1", "after") and stage(s, "other", "after"),
                   timeout=30, what=f"the probe pages' reports: {reports(s)}")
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
