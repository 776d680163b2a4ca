"""The per-user pet-file type on the real desktop: the XDG files the first start writes, as a
file manager reads them (GIO); a second start that writes nothing; and a file opened through
GIO, and through a plain xdg-open, handed to the running instance."""

import os
import re
import shutil
import time

from harness import ABC_ID, APP_ID, Session, program_path, wait_until
from pet_files import write_pet_file
import screen

MIME_TYPE = "application/x-nubblypet"
DESKTOP_ID = f"{APP_ID}.desktop"


def desktop_entry(session):
    return os.path.join(session.data_home, "applications", DESKTOP_ID)


def association_files(session):
    """Every file of the registration, with its modification time and size."""
    found = {}
    for top in ("applications", "mime", "icons"):
        for folder, _, names in os.walk(os.path.join(session.data_home, top)):
            for name in names:
                path = os.path.join(folder, name)
                info = os.stat(path)
                found[path] = (info.st_mtime_ns, info.st_size)
    mimeapps = os.path.join(session.config_home, "mimeapps.list")
    if os.path.exists(mimeapps):
        info = os.stat(mimeapps)
        found[mimeapps] = (info.st_mtime_ns, info.st_size)
    return found


def content_type(session, path):
    """The type GIO (and so a file manager) gives the file, or "" when it gives none."""
    out = session.run(["gio", "info", "-a", "standard::content-type", path]).stdout
    found = re.search(r"^\s*standard::content-type:\s*(\S+)", out, re.MULTILINE)
    return found.group(1) if found else ""


def default_application(session, mime_type):
    """The desktop entry GIO opens files of the type with, or "" when there is none."""
    out = session.run(["gio", "mime", mime_type]).stdout
    found = re.search(r"^Default application for .*:\s*(\S+)\s*$", out, re.MULTILINE)
    return found.group(1) if found else ""


def start_registered(session):
    """Starts the program and waits until the registration is complete and announced."""
    app = session.start_app()
    session.wait_for_windows(1)
    wait_until(lambda: os.path.exists(desktop_entry(session)), timeout=30,
               what="the desktop entry")
    # The MIME database is rebuilt by the announcement, after the files are written.
    wait_until(lambda: content_type(session, write_probe(session)) == MIME_TYPE,
               timeout=30, what="the pet-file type in the MIME database")
    return app


def write_probe(session):
    path = os.path.join(session.tmp, "probe.nubblypet")
    if not os.path.exists(path):
        write_pet_file(session.tmp, "probe.nubblypet", "probe", "Probe")
    return path


def stop(session, app):
    app.terminate()
    app.wait(timeout=15)
    wait_until(lambda: not session.windows(), what="the first instance's windows gone")


def test_first_start_registers_the_type_and_a_second_start_writes_nothing():
    with Session() as s:
        app = start_registered(s)
        assert default_application(s, MIME_TYPE) == DESKTOP_ID
        entry = open(desktop_entry(s), encoding="utf-8").read()
        exec_line = next(line for line in entry.splitlines() if line.startswith("Exec="))
        # The path bare (it has no character that needs quotes), as xdg-open can run it.
        assert exec_line == f"Exec={os.path.realpath(program_path())} %f", exec_line
        assert f"MimeType={MIME_TYPE};" in entry, entry
        written = association_files(s)
        stop(s, app)

        # Same executable: the check finds the entry current and touches nothing.
        s.start_app(name="second")
        s.wait_for_windows(1)
        quiet_until = time.monotonic() + 3
        while time.monotonic() < quiet_until:
            assert association_files(s) == written, "a second start rewrote the registration"
            time.sleep(0.2)


def test_a_program_started_from_another_path_rewrites_the_entry():
    with Session() as s:
        app = start_registered(s)
        stop(s, app)
        # A copy elsewhere, as after a reinstall: the entry must name the new executable.
        moved = os.path.join(s.tmp, "elsewhere", "nubbly-pet")
        os.makedirs(os.path.dirname(moved))
        shutil.copy2(os.path.realpath(program_path()), moved)
        s.start_app(binary=moved, name="moved")
        s.wait_for_windows(1)
        wait_until(lambda: f"Exec={moved} %f" in open(desktop_entry(s), encoding="utf-8").read(),
                   timeout=30, what="the entry naming the moved program")
        assert default_application(s, MIME_TYPE) == DESKTOP_ID


def opening_hands_the_file_to_the_running_instance(opener, shot):
    with Session() as s:
        app = start_registered(s)
        source = write_pet_file(os.path.join(s.tmp, "downloads"), "abc.nubblypet", "abc", "Abc")
        # The opener starts a second instance of the program and waits for it: a while on a
        # busy machine.
        opened = s.run([*opener, source], timeout=120)
        assert opened.returncode == 0, opened.stderr
        windows = s.wait_for_windows(2, timeout=30)
        stored = os.path.join(s.config_dir, "pets", f"{ABC_ID}.nubblypet")
        wait_until(lambda: os.path.exists(stored), what="the stored pet file")
        assert open(stored, encoding="utf-8").read() == open(source, encoding="utf-8").read()
        wait_until(lambda: any(p.get("pet") == ABC_ID for p in (s.places() or {}).values()),
                   what=f"the imported pet's place, got {s.places_text()}")
        assert app.poll() is None, "the running instance ended"
        for window in windows:
            screen.wait_for_pet_drawn(s, window)
        s.screenshot(shot)


def test_gio_open_hands_the_file_to_the_running_instance():
    opening_hands_the_file_to_the_running_instance(["gio", "open"], "association_gio_open")


def test_a_plain_xdg_open_hands_the_file_to_the_running_instance():
    # With no desktop environment, xdg-open knows a file's type only through the mimetype tool.
    assert shutil.which("mimetype"), "no mimetype tool: install libfile-mimeinfo-perl"
    opening_hands_the_file_to_the_running_instance(["xdg-open"], "association_xdg_open")


def test_the_users_own_edits_survive_a_restart():
    with Session() as s:
        app = start_registered(s)
        stop(s, app)
        # A menu editor hides the entry; the user picks another program for pet files.
        entry_path = desktop_entry(s)
        hidden = open(entry_path, encoding="utf-8").read() + "NoDisplay=true\n"
        with open(entry_path, "w", encoding="utf-8") as f:
            f.write(hidden)
        other = os.path.join(s.data_home, "applications", "other-viewer.desktop")
        with open(other, "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"
                    f"MimeType={MIME_TYPE};\n")
        mimeapps = os.path.join(s.config_home, "mimeapps.list")
        chosen = f"[Default Applications]\n{MIME_TYPE}=other-viewer.desktop;\n"
        with open(mimeapps, "w", encoding="utf-8") as f:
            f.write(chosen)
        assert default_application(s, MIME_TYPE) == "other-viewer.desktop"
        written = association_files(s)

        s.start_app(name="second")
        s.wait_for_windows(1)
        # The registration runs within a moment of the window; give it ample time to err.
        quiet_until = time.monotonic() + 3
        while time.monotonic() < quiet_until:
            assert association_files(s) == written, "the restart rewrote the registration"
            time.sleep(0.2)
        assert open(entry_path, encoding="utf-8").read() == hidden
        assert open(mimeapps, encoding="utf-8").read() == chosen
        assert default_application(s, MIME_TYPE) == "other-viewer.desktop"


def test_an_entry_naming_another_program_is_written_again():
    with Session() as s:
        entry_path = desktop_entry(s)
        os.makedirs(os.path.dirname(entry_path))
        with open(entry_path, "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Nubbly Pet\n"
                    f"Exec=/opt/gone/nubbly-pet %f\nMimeType={MIME_TYPE};\nNoDisplay=true\n")
        start_registered(s)
        expected = f"Exec={os.path.realpath(program_path())} %f"
        wait_until(lambda: expected in open(entry_path, encoding="utf-8").read(), timeout=30,
                   what="the entry naming this program")
        entry = open(entry_path, encoding="utf-8").read()
        assert "NoDisplay" not in entry, entry
        assert "StartupWMClass=" in entry, entry
        wait_until(lambda: default_application(s, MIME_TYPE) == DESKTOP_ID, timeout=30,
                   what="the default application")
