#!/usr/bin/python3
"""Writes the tab bar's icons (songs.png, arrangements.png, events.png,
settings.png) beside this script.

Each icon is a black silhouette on transparency, 30 x 30 pixels: the tab
view keeps only the alpha and paints it white. Shapes are described as
inside-tests on a continuous square of 30 units and anti-aliased by 8 x 8
supersampling, so the pictures come out byte for byte the same on every run:
run it again after changing a shape and commit the pictures with it.
"""

import math
import os
import struct
import zlib

SIZE = 30
SAMPLES = 8


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def ellipse(cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1

    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit

    return inside


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return inside


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def songs():
    # Two beamed quavers.
    return union(ellipse(9, 23, 4.2, 3.0, -0.35), ellipse(22, 20, 4.2, 3.0, -0.35),
                 rect(11, 6, 13, 22.5), rect(24, 3, 26, 19.5),
                 polygon([(11, 6), (26, 3), (26, 7), (11, 10)]))


def arrangements():
    # Sections of a song laid end to end on three tracks.
    bars = [(3, 4, 14, 9), (16, 4, 27, 9), (3, 12, 20, 17), (22, 12, 27, 17), (3, 20, 9, 25), (11, 20, 27, 25)]
    return union(*(rounded_rect(*bar, 1.5) for bar in bars))


def events():
    # A list with a play mark before its first line.
    return union(polygon([(3, 3.5), (3, 11.5), (10, 7.5)]),
                 rounded_rect(13, 6, 27, 9, 1.5), rounded_rect(3, 14, 27, 17, 1.5),
                 rounded_rect(3, 22, 27, 25, 1.5))


def settings():
    # A gear of eight teeth round a hole.
    centre, teeth = 15, 8

    def tooth(x, y):
        dx, dy = x - centre, y - centre
        radius = math.hypot(dx, dy)
        angle = math.atan2(dy, dx) % (2 * math.pi / teeth) - math.pi / teeth
        return radius <= 13 and abs(radius * math.sin(angle)) <= 2.4

    return minus(union(ellipse(centre, centre, 10, 10), tooth), ellipse(centre, centre, 4.2, 4.2))


def render(shape):
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            hits = sum(shape(px + (i + 0.5) / SAMPLES, py + (j + 0.5) / SAMPLES)
                       for i in range(SAMPLES) for j in range(SAMPLES))
            row += bytes((0, 0, 0, (hits * 255 + SAMPLES * SAMPLES // 2) // (SAMPLES * SAMPLES)))
        rows.append(bytes(row))
    return rows


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    pixels = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, shape in (("songs", songs), ("arrangements", arrangements), ("events", events),
                        ("settings", settings)):
        with open(os.path.join(folder, name + ".png"), "wb") as out:
            out.write(png(render(shape())))


if __name__ == "__main__":
    main()
