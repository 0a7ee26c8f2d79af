#!/usr/bin/python3
"""Writes faticons_normal.ttf, the toolkit's small icon font, beside this script.

The toolkit names four glyphs by code point: back (U+E016), forward and
disclosure (U+E00B), the check mark of a chosen row (U+E01B) and the drag
handle of a movable row (U+E013). Each is drawn here as straight-edged
outlines on a 1000-unit em, so the font is rebuilt byte for byte the same:
run it again after changing a shape and commit both files.
"""

import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS_PER_EM = 1000
ASCENT = 800
DESCENT = 200
ADVANCE = 1000
# 2026-01-01 in seconds since 1904, so the file does not change with the day it is built.
FIXED_TIMESTAMP = 3850416000

# Icons span 0..700 units upwards from the baseline, like capital letters.
SHAPES = {
    "back": (0xE016, [[(600, 700), (685, 615), (420, 350), (685, 85), (600, 0), (250, 350)]]),
    "forward": (0xE00B, [[(400, 700), (750, 350), (400, 0), (315, 85), (580, 350), (315, 615)]]),
    "check": (0xE01B, [[(150, 350), (235, 435), (400, 270), (765, 635), (850, 550), (400, 100)]]),
    "handle": (0xE013, [[(150, y), (150, y + 80), (850, y + 80), (850, y)] for y in (110, 310, 510)]),
}


def signed_area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def glyph(contours):
    pen = TTGlyphPen(None)
    for points in contours:
        # TrueType fills clockwise outer contours (negative area with y upwards).
        if signed_area(points) > 0:
            points = list(reversed(points))
        pen.moveTo(points[0])
        for point in points[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def notdef():
    pen = TTGlyphPen(None)
    for box in ([(100, 0), (100, 700), (600, 700), (600, 0)], [(150, 50), (550, 50), (550, 650), (150, 650)]):
        pen.moveTo(box[0])
        for point in box[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def build(path):
    names = [".notdef"] + list(SHAPES)
    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.font.recalcTimestamp = False
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({code: name for name, (code, _) in SHAPES.items()})
    glyphs = {".notdef": notdef()}
    glyphs.update({name: glyph(contours) for name, (_, contours) in SHAPES.items()})
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({name: (ADVANCE if name in SHAPES else 700, glyphs[name].xMin) for name in names})
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    builder.setupNameTable({"familyName": "faticons", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, usWinAscent=ASCENT, usWinDescent=DESCENT)
    builder.setupPost()
    builder.updateHead(created=FIXED_TIMESTAMP, modified=FIXED_TIMESTAMP)
    builder.save(path)


if __name__ == "__main__":
    build(os.path.join(os.path.dirname(os.path.abspath(__file__)), "faticons_normal.ttf"))
