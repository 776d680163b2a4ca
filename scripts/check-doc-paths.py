#!/usr/bin/env python3
"""Fails when README.md or a page of docs/ names, in backticks, a path of the tree that is not
there, and names each place; changes nothing. So the docs cannot drift from the tree again.

A word in backticks counts as a path of the tree when its first part is a top-level entry of
the tree (`src/`, `tests/`, `README.md`, ...). `<name>` and `*` stand for any one part,
`{a,b}` for either; what the build or a run makes (git-ignored, such as `tests/e2e/out/`)
counts as there.
"""
import fnmatch
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPAN = re.compile(r"`([^`]+)`")
FENCE = re.compile(r"^```.*?^```", re.M | re.S)
PLACEHOLDER = re.compile(r"<[^<>/]*>")
BRACES = re.compile(r"\{([^{}]*)\}")
# Trailing punctuation of prose, and the ":line" or "#anchor" a reader may add.
TAIL = re.compile(r"[.,;:)]+$|[:#].*$")


def top_level_entries():
    return {name for name in os.listdir(ROOT) if name != ".git"}


def ignored_patterns():
    try:
        with open(os.path.join(ROOT, ".gitignore"), encoding="utf-8") as f:
            lines = [line.strip() for line in f]
    except FileNotFoundError:
        return []
    return [line for line in lines if line and not line.startswith("#")]


def is_ignored(path, patterns):
    parts = path.rstrip("/").split("/")
    for pattern in patterns:
        anchored = pattern.startswith("/")
        pattern = pattern.strip("/")
        prefixes = ["/".join(parts[: n + 1]) for n in range(len(parts))]
        if anchored and any(fnmatch.fnmatchcase(p, pattern) for p in prefixes):
            return True
        if not anchored and any(fnmatch.fnmatchcase(part, pattern) for part in parts):
            return True
    return False


def expand_braces(word):
    match = BRACES.search(word)
    if not match:
        return [word]
    head, tail = word[: match.start()], word[match.end() :]
    return [w for choice in match.group(1).split(",") for w in expand_braces(head + choice + tail)]


def exists(path):
    pattern = PLACEHOLDER.sub("*", path)
    full = os.path.join(ROOT, pattern)
    if any(ch in pattern for ch in "*?["):
        return bool(glob.glob(full))
    return os.path.exists(full)


def candidate_paths(span, tops):
    for word in span.split():
        word = TAIL.sub("", word.strip("\"'"))
        if "/" not in word and word not in tops:
            continue
        if word.split("/")[0] not in tops:
            continue
        yield from expand_braces(word)


def main():
    tops = top_level_entries()
    patterns = ignored_patterns()
    docs = ["README.md"] + sorted(glob.glob("docs/*.md", root_dir=ROOT))
    missing = []
    for doc in docs:
        with open(os.path.join(ROOT, doc), encoding="utf-8") as f:
            text = f.read()
        # A fenced block is a picture of the tree or a command, not a span; a span may wrap.
        text = FENCE.sub(lambda m: "\n" * m.group(0).count("\n"), text)
        for match in SPAN.finditer(text):
            number = text.count("\n", 0, match.start()) + 1
            for path in candidate_paths(match.group(1), tops):
                if not exists(path) and not is_ignored(path, patterns):
                    missing.append(f"{doc}:{number}: `{path}` is not in the tree")
    for line in missing:
        print(line, file=sys.stderr)
    if missing:
        return 1
    print(f"check-doc-paths: every path named in {len(docs)} documents is in the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
