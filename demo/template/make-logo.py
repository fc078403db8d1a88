#!/usr/bin/env python3
"""Draws the demo company's logo (a PNG of 240 x 72 pixels) with nothing but
the standard library, so that the template's source stays plain text."""
import struct
import sys
import zlib

WIDTH, HEIGHT = 240, 72


def pixel(x, y):
    # A navy disc with a white wave, and three bars of growing height beside it.
    cx, cy, r = 36, 36, 30
    dx, dy = x - cx, y - cy
    if dx * dx + dy * dy <= r * r:
        wave = cy + 8 * ((x - cx) / r) ** 2 - 6
        if abs(y - wave) < 4:
            return (255, 255, 255, 255)
        return (24, 52, 110, 255)
    for k, height in enumerate((24, 38, 52)):
        left = 84 + k * 22
        if left <= x < left + 14 and HEIGHT - 10 - height <= y < HEIGHT - 10:
            return (0, 140, 120, 255)
    if 150 <= x < 232 and 30 <= y < 42:
        return (200, 160, 40, 255)
    return (0, 0, 0, 0)


def png():
    rows = b"".join(
        b"\x00" + b"".join(struct.pack("4B", *pixel(x, y)) for x in range(WIDTH)) for y in range(HEIGHT))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


sys.stdout.buffer.write(png())
