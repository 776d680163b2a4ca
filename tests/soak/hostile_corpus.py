"""A corpus of hostile pet files, made on the spot: each entry is (file name, what the program
must do with it: "dialog" = show its message dialog, "none" = pass it over, since a launch
argument counts only when it names a regular file)."""

import json
import os

import pet_driver

MAX_PET_FILE_BYTES = 31457280
PNG = "data:image/png;base64,iVBORw0KGgo="


def _doc(**members):
    base = {"format": "nubblypet", "version": 1, "name": "Hostile",
            "layers": {"body": PNG, "head1": PNG, "head2": PNG}}
    base.update(members)
    return json.dumps(base).encode()


def make_corpus(folder):
    os.makedirs(folder, exist_ok=True)
    entries = []

    def write(name, data, expect="dialog"):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        entries.append((name, expect))

    # One byte over the limit (sparse, so it costs no disk); never read.
    path = os.path.join(folder, "too-big.nubblypet")
    with open(path, "wb") as f:
        f.truncate(MAX_PET_FILE_BYTES + 1)
    entries.append(("too-big.nubblypet", "dialog"))
    write("empty.nubblypet", b"")
    write("bom.nubblypet", b"\xef\xbb\xbf" + _doc())
    write("invalid-utf8.nubblypet", _doc(name="\udcff").replace(b'"\\udcff"', b'"\xff\xfe"'))
    write("overlong-utf8.nubblypet", _doc().replace(b"Hostile", b"\xc0\xaf"))
    write("lone-surrogate.nubblypet", _doc().replace(b'"Hostile"', b'"\\ud800"'))
    write("nul-bytes.nubblypet", _doc().replace(b"Hostile", b"Ho\x00stile"))
    # A million open brackets, balanced and not, in a member the reader passes over.
    deep = 1_000_000
    write("deep-balanced.nubblypet",
          b'{"format":"nubblypet","version":1,"x":' + b"[" * deep + b"]" * deep + b"}")
    write("deep-open.nubblypet", b'{"format":"nubblypet","version":1,"x":' + b"[" * deep)
    write("deep-objects.nubblypet", b'{"a":' * deep + b"1" + b"}" * deep)
    # Huge strings: an unterminated one to the limit, an icon far over its own limit.
    write("unterminated-string.nubblypet",
          b'{"format":"nubblypet","name":"' + b"a" * (MAX_PET_FILE_BYTES - 40))
    write("huge-icon.nubblypet", _doc(icon=PNG + "A" * 2_000_000))
    write("huge-sound.nubblypet", _doc(sound="data:audio/wav;base64," + "A" * 5_000_000))
    write("many-lines.nubblypet", _doc(lines=["x"] * 100_000))
    write("huge-number.nubblypet", _doc(version=10 ** 400))
    # Wrong types.
    write("version-text.nubblypet", _doc(version="2"))
    write("version-float.nubblypet", _doc(version=2.0))
    write("layers-array.nubblypet", _doc(layers=[PNG, PNG, PNG]))
    write("layer-number.nubblypet", _doc(layers={"body": PNG, "head1": PNG, "head2": 7}))
    write("lines-null.nubblypet", _doc(lines=None))
    write("top-level-array.nubblypet", b"[1,2,3]")
    write("duplicate-key.nubblypet", _doc()[:-1] + b',"name":"Twice"}')
    write("two-values.nubblypet", _doc() + _doc())
    write("newer-version.nubblypet", _doc(version=3))
    write("no-pictures.nubblypet", _doc(layers={}))
    # Things that are not regular files.
    os.mkfifo(os.path.join(folder, "fifo.nubblypet"))
    entries.append(("fifo.nubblypet", "none"))
    for device in ("zero", "urandom", "null"):
        os.symlink(f"/dev/{device}", os.path.join(folder, f"dev-{device}.nubblypet"))
        entries.append((f"dev-{device}.nubblypet", "none"))
    os.mkdir(os.path.join(folder, "folder.nubblypet"))
    entries.append(("folder.nubblypet", "none"))
    os.symlink("loop.nubblypet", os.path.join(folder, "loop.nubblypet"))
    entries.append(("loop.nubblypet", "none"))
    os.symlink("missing-target", os.path.join(folder, "dangling.nubblypet"))
    entries.append(("dangling.nubblypet", "none"))
    return entries


def valid_file(folder):
    path = os.path.join(folder, "valid-after.nubblypet")
    with open(path, "w") as f:
        f.write(pet_driver.pet_file_text("hostile-after"))
    return path
