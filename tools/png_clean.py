#!/usr/bin/env python3
"""Rewrite PNG files in place with only IHDR, IDAT and IEND, refusing anything but 8-bit RGBA.

The page and the tests rely on plain 8-bit RGBA pictures (colour type 6) without extra chunks,
so the renderer's background, gamma and text chunks are dropped and IDAT is recompressed.
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        yield kind, data[pos + 8 : pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def clean(path):
    with open(path, "rb") as f:
        data = f.read()
    ihdr, idat = None, b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            ihdr = body
        elif kind == b"IDAT":
            idat += body
    if ihdr is None or not idat:
        raise ValueError(f"{path}: no IHDR or IDAT")
    depth, colour_type, interlace = ihdr[8], ihdr[9], ihdr[12]
    if depth != 8 or colour_type != 6 or interlace != 0:
        raise ValueError(f"{path}: depth {depth}, colour type {colour_type}, interlace {interlace}")
    raw = zlib.decompress(idat)
    out = SIGNATURE + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    for name in sys.argv[1:]:
        clean(name)
