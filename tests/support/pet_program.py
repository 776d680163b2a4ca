"""The real program as the soak and the benchmarks start it: where it is built, its folder in a
private desktop, and pets laid out where none covers another."""

import json
import os

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "app.nubblypet.NubblyPet"
# Room for ten pets at pet_position(0..9).
ROOMY_SCREEN = (1920, 1080)


def pet_position(index):
    """Five to a row, so that no pet covers another (the reference uses the same places)."""
    return 20 + (index % 5) * 340, 20 + (index // 5) * 380


def program_binary():
    """build/nubbly-pet, or the program named by $NUBBLY_PET; None when neither is there."""
    for candidate in (os.environ.get("NUBBLY_PET"), os.path.join(REPO, "build", "nubbly-pet")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def write_places(desktop, count, pet="nubbly"):
    """A places file with `count` pets of kind `pet` at pet_position(0..count-1)."""
    folder = os.path.join(desktop.env["XDG_CONFIG_HOME"], APP_ID)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    places = {}
    for i in range(count):
        x, y = pet_position(i)
        places[f"pet-{i + 1}"] = {"x": x, "y": y, "pet": pet}
    with open(os.path.join(folder, "pets.json"), "w") as f:
        json.dump(places, f, separators=(",", ":"), sort_keys=True)
    return folder
