#!/usr/bin/env python3
"""Draws the lobby rank icons (24x24 RGBA PNGs) into assets/marvolund/ranks/24.

Ranks 0..7 climb from a dot through bronze, silver and gold chevrons to a
gold star; rank_unknown.png is a grey ring. Only the standard library is
used, and the same run gives the same bytes.

    tools/make_rank_icons.py [OUTDIR]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 24
SAMPLES = 4  # per axis, for the soft edges

BRONZE = (205, 127, 50)
SILVER = (200, 210, 220)
GOLD = (255, 210, 60)
GREY = (150, 150, 150)
OUTLINE = (20, 20, 24)


def chevron(cy, half_width=8.0, height=4.0, thickness=2.2):
    """A downward-pointing V centred on x = 12 with its tip at y = cy + height."""

    def inside(x, y):
        dx = abs(x - 12.0)
        if dx > half_width:
            return False
        line_y = cy + height * (1.0 - dx / half_width)
        return line_y - thickness <= y <= line_y

    return inside


def dot(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def star(cx, cy, outer, inner):
    points = []
    for k in range(10):
        angle = -math.pi / 2 + k * math.pi / 5
        r = outer if k % 2 == 0 else inner
        points.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))

    def inside(x, y):
        crossings = False
        for i in range(len(points)):
            (x1, y1), (x2, y2) = points[i], points[i - 1]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                crossings = not crossings
        return crossings

    return inside


def bar(y0, y1, x0=4.0, x1=20.0):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def chevrons(count, colour):
    shapes = []
    top = 12.0 - (count * 4.0 + 2.0) / 2.0
    for i in range(count):
        shapes.append((chevron(top + i * 4.2), colour))
    return shapes


def rank_shapes(rank):
    if rank == 0:
        return [(dot(12, 12, 3.2), BRONZE)]
    if rank <= 3:
        return chevrons(rank, BRONZE)
    if rank <= 6:
        return chevrons(rank - 3, SILVER) + [(bar(19.0, 21.0), SILVER)]
    return [(star(12, 12.5, 10.5, 4.4), GOLD)]


def render(shapes):
    """RGBA rows: each shape with a dark outline one texel wide, supersampled."""
    pixels = bytearray(SIZE * SIZE * 4)
    offsets = [(ox, oy) for ox in (-1, 0, 1) for oy in (-1, 0, 1) if (ox, oy) != (0, 0)]
    for py in range(SIZE):
        for px in range(SIZE):
            colour_sum = [0.0, 0.0, 0.0]
            cover = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    hit = None
                    for inside, colour in shapes:
                        if inside(x, y):
                            hit = colour
                    if hit is None:
                        for inside, _ in shapes:
                            if any(inside(x + ox * 0.9, y + oy * 0.9) for ox, oy in offsets):
                                hit = OUTLINE
                                break
                    if hit is not None:
                        cover += 1
                        for k in range(3):
                            colour_sum[k] += hit[k]
            if cover:
                i = (py * SIZE + px) * 4
                for k in range(3):
                    pixels[i + k] = int(round(colour_sum[k] / cover))
                pixels[i + 3] = int(round(255 * cover / (SAMPLES * SAMPLES)))
    return bytes(pixels)


def png(rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + rgba[y * SIZE * 4:(y + 1) * SIZE * 4] for y in range(SIZE))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "marvolund", "ranks", "24")
    os.makedirs(out, exist_ok=True)
    icons = {"rank%d.png" % r: rank_shapes(r) for r in range(8)}
    icons["rank_unknown.png"] = [(ring(12, 12, 8.0, 5.0), GREY)]
    for name, shapes in icons.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(render(shapes)))
        print(os.path.join(out, name))


if __name__ == "__main__":
    main()
