#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the three icon groups: a stopwatch under "TVL" in blue capitals, green while a session
runs (Z_AKTIV, also MAINICON) and red while none runs (Z_NICHT_AKTIV); 16 x 16 and 32 x 32 in the
16 colours of the classic palette. Writes a PNG of each size and an ICO of each group beside this
script. Only the standard library, so the pictures can be redrawn anywhere:

    python3 resources/icons/make_icons.py
"""
import os
import struct
import zlib

# The 16-colour palette, in its usual order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_RED, DARK_GREEN, NAVY, GREY, RED, GREEN, BLUE, WHITE = 0, 1, 2, 4, 8, 9, 10, 12, 15
CLEAR = None

# Capitals of the short name: 3 x 5 for the small picture, 5 x 7 for the large one.
FONT_SMALL = {
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."],
    "L": ["#..", "#..", "#..", "#..", "###"],
}
FONT_LARGE = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
}


def draw(size, light, dark):
    px = [[CLEAR] * size for _ in range(size)]
    font = FONT_SMALL if size == 16 else FONT_LARGE
    glyph_w = len(font["T"][0])
    gap = 1
    text_w = 3 * glyph_w + 2 * gap
    x0 = (size - text_w) // 2
    for n, letter in enumerate("TVL"):
        for y, row in enumerate(font[letter]):
            for x, c in enumerate(row):
                if c == "#":
                    px[y + (0 if size == 16 else 1)][x0 + n * (glyph_w + gap) + x] = BLUE

    # The watch: a crown on top, a coloured case with a dark rim, a white face, two hands.
    if size == 16:
        cx, cy, r_case, r_face = 7.5, 11.0, 4.6, 2.6
        crown = [(7, 6), (8, 6)]
    else:
        cx, cy, r_case, r_face = 15.5, 21.0, 9.6, 6.0
        crown = [(x, y) for x in (14, 15, 16, 17) for y in (10,)] + [(15, 9), (16, 9)]
    for y in range(size):
        for x in range(size):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= r_face:
                px[y][x] = WHITE
            elif d <= r_case - 1.0:
                px[y][x] = light
            elif d <= r_case:
                px[y][x] = dark
    for x, y in crown:
        px[y][x] = BLACK
    ix, iy = int(cx), int(cy)
    if size == 16:
        hands = [(ix, iy - 1), (ix, iy), (ix + 1, iy)]
    else:
        hands = [(ix, iy - k) for k in range(0, 5)] + [(ix + k, iy) for k in range(1, 4)]
    for x, y in hands:
        px[y][x] = BLACK
    return px


def png(px):
    size = len(px)
    raw = b""
    for row in px:
        raw += b"\x00"
        for c in row:
            raw += bytes(PALETTE[c]) + b"\xff" if c is not None else b"\x00\x00\x00\x00"

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(px):
    """The 4-bit picture and its mask as an icon directory entry holds them, rows bottom up."""
    size = len(px)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    xor = b""
    mask = b""
    for row in reversed(px):
        line = bytearray()
        for x in range(0, size, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            line.append(hi << 4 | lo)
        xor += bytes(line) + b"\x00" * (-len(line) % 4)
        bits = bytearray()
        for x in range(0, size, 8):
            byte = 0
            for k in range(8):
                if row[x + k] is None:
                    byte |= 0x80 >> k
            bits.append(byte)
        mask += bytes(bits) + b"\x00" * (-len(bits) % 4)
    return header + palette + xor + mask


def ico(pictures):
    images = [dib(px) for px in pictures]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for px, data in zip(pictures, images):
        size = len(px)
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    groups = {"Z_AKTIV": (GREEN, DARK_GREEN), "Z_NICHT_AKTIV": (RED, DARK_RED)}
    for name, (light, dark) in groups.items():
        pictures = [draw(16, light, dark), draw(32, light, dark)]
        for px in pictures:
            with open(os.path.join(here, "%s_%d.png" % (name, len(px))), "wb") as f:
                f.write(png(px))
        with open(os.path.join(here, name + ".ico"), "wb") as f:
            f.write(ico(pictures))
    # The program's own icon is the active one.
    with open(os.path.join(here, "Z_AKTIV.ico"), "rb") as f:
        main_icon = f.read()
    with open(os.path.join(here, "MAINICON.ico"), "wb") as f:
        f.write(main_icon)


if __name__ == "__main__":
    main()
