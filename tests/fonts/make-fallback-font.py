#!/usr/bin/env python3
# Builds hexview-fallback.ttf: the few glyphs the paint tests need from a fallback font,
# taken from Noto Sans, Noto Sans Thai and Noto Sans CJK (SIL OFL 1.1, see OFL.txt), plus
# one plain bar (U+A500) that rises far above any row, to show row clipping.
# Needs fontTools; usage: make-fallback-font.py NotoSans.ttf NotoSansThai.ttf NotoSansCJK.ttc
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont

sans, thai, cjk = sys.argv[1:4]
sources = [(TTFont(sans), 0xFFFD), (TTFont(thai), 0x0E01), (TTCollection(cjk).fonts[0], 0x65E5)]

glyphs, advances, cmap = {}, {}, {}
empty = TTGlyphPen(None)
glyphs[".notdef"] = empty.glyph()
advances[".notdef"] = (600, 0)
for font, code in sources:
    name = font.getBestCmap()[code]
    glyph_set = font.getGlyphSet()
    recording = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(recording)
    pen = TTGlyphPen(None)
    recording.replay(Cu2QuPen(pen, max_err=1.0, reverse_direction="CFF " in font))
    ours = "uni%04X" % code
    glyphs[ours] = pen.glyph()
    advances[ours] = (glyph_set[name].width, 0)
    cmap[code] = ours

bar = TTGlyphPen(None)
for x, y in [(100, -250), (100, 2000), (500, 2000), (500, -250)]:
    (bar.moveTo if x == 100 and y == -250 else bar.lineTo)((x, y))
bar.closePath()
glyphs["uniA500"] = bar.glyph()
advances["uniA500"] = (600, 0)
cmap[0xA500] = "uniA500"

builder = FontBuilder(1000, isTTF=True)
builder.setupGlyphOrder(list(glyphs))
builder.setupCharacterMap(cmap)
builder.setupGlyf(glyphs)
builder.setupHorizontalMetrics(advances)
builder.setupHorizontalHeader(ascent=1069, descent=-293)
builder.setupNameTable({"familyName": "HexView Test Fallback", "styleName": "Regular"})
builder.setupOS2(sTypoAscender=1069, sTypoDescender=-293, usWinAscent=1069, usWinDescent=293)
builder.setupPost()
builder.save("hexview-fallback.ttf")
