#!/usr/bin/env python3
"""Draws the program's 32x32 icon: two linked rings (one file, two names) on a steel-blue tile.

Writes a single-image .ico with a 32-bit BGRA bitmap and its AND mask. Run it again after changing
the drawing: python3 ui/res/make_icon.py ui/res/tandemir.ico
"""
import math
import struct
import sys

SIZE = 32


def pixel(x, y):
    cx, cy = x + 0.5, y + 0.5
    # Rounded tile.
    r = 6.0
    inside_x = min(max(cx, 1 + r), SIZE - 1 - r)
    inside_y = min(max(cy, 1 + r), SIZE - 1 - r)
    if math.hypot(cx - inside_x, cy - inside_y) > r:
        return (0, 0, 0, 0)
    colour = (52, 86, 140, 255)
    # Two rings, the right one drawn over the left except where the left passes over it.
    rings = [((12.0, 16.0), (240, 170, 40)), ((20.0, 16.0), (250, 236, 200))]
    hits = []
    for (rx, ry), c in rings:
        d = math.hypot(cx - rx, cy - ry)
        if 5.0 <= d <= 8.0:
            hits.append(c)
    if hits:
        c = hits[-1]
        # The left ring crosses over the right one in the upper half: they interlock.
        if len(hits) == 2 and cy < 16:
            c = hits[0]
        colour = (*c, 255)
    return colour


def main(path):
    rows = []
    for y in reversed(range(SIZE)):  # bitmaps are stored bottom-up
        row = b""
        for x in range(SIZE):
            r, g, b, a = pixel(x, y)
            row += bytes((b, g, r, a))
        rows.append(row)
    xor = b"".join(rows)
    mask_row_bytes = 4  # 32 bits, already a multiple of 4 bytes
    mask = b""
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if pixel(x, y)[3] == 0:
                bits |= 1 << (31 - x)
        mask += bits.to_bytes(mask_row_bytes, "big")
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tandemir.ico")
