"""Bitmap fonts of the module from the table in resources/fonts: each row
names a DejaVu face, a pixel size, the text colour, the highlight (a second
strip in another colour, or a background colour) and the caret colour.
FreeType (through Pillow) renders the 256 glyphs into a strip whose top row
marks where each glyph starts: glyph n is the Windows-1252 character of byte
n, the code page of all text the fonts draw, except where a row asks for the
drawn note values and unit marks (drawn_glyphs) at 0xA0 to 0xB8."""
import os

from PIL import Image, ImageDraw, ImageFont

import drawn_glyphs
import records
from canvas import Canvas, argb, channels
from pictures import Picture

FONT_FOLDER = '/usr/share/fonts/truetype/dejavu'
# Strip pictures: 2000 + font id for the fonts of map 1, 2100 + (id - 10000)
# for those of map 10000; highlight strips 300 above their font's strip.
HIGHLIGHT_OFFSET = 300
MARKER = 0xFF000000
FIRST_MAP_FONTS = 10000


class FontRow:
    def __init__(self, ident, face, size, colour, highlight_kind, highlight_colour, caret, drawn=False):
        self.ident = ident
        self.face = face
        self.size = size
        self.colour = colour
        self.highlight_kind = highlight_kind
        self.highlight_colour = highlight_colour
        self.caret = caret
        # The drawn note values and unit marks replace the face's glyphs.
        self.drawn = drawn

    def font_map(self):
        return 1 if self.ident < FIRST_MAP_FONTS else 10000

    def strip_id(self):
        return 2000 + self.ident if self.ident < FIRST_MAP_FONTS else 2100 + self.ident - FIRST_MAP_FONTS

    def highlight_strip_id(self):
        return self.strip_id() + HIGHLIGHT_OFFSET if self.highlight_kind == 'strip' else 0


def face_path(face):
    return os.path.join(FONT_FOLDER, face + '.ttf')


def read_table(path):
    rows = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            where = '%s:%d' % (path, number)
            if len(words) not in (7, 8) or words[4] not in ('strip', 'background') or \
                    (len(words) == 8 and words[7] != 'marks'):
                raise SystemExit(where + ': expected id face size colour strip|background colour caret [marks]')
            ident, size = int(words[0]), int(words[2])
            if ident in rows:
                raise SystemExit(where + ': font %d is listed twice' % ident)
            if not os.path.exists(face_path(words[1])):
                raise SystemExit(where + ': no face ' + words[1])
            rows[ident] = FontRow(ident, words[1], size, int(words[3], 16), words[4], int(words[5], 16),
                                  int(words[6], 16), len(words) == 8)
    return rows


# Windows-1252 leaves five bytes undefined; like the system's own conversion
# they stand for the control characters of the same number, which DejaVu
# draws as its missing-glyph box, as it does the controls below 0x20.
UNDEFINED_1252 = (0x81, 0x8D, 0x8F, 0x90, 0x9D)


def character(code):
    """The character of a Windows-1252 byte."""
    return chr(code) if code in UNDEFINED_1252 else bytes([code]).decode('cp1252')


def glyph_advances(font):
    """The advance of each byte's character, at least one pixel."""
    return [max(1, round(font.getlength(character(code)))) for code in range(256)]


def strip(row, colour):
    """The glyph strip of a font in one colour: a marker row, then the
    glyphs side by side, each cut to its own advance."""
    font = ImageFont.truetype(face_path(row.face), row.size)
    ascent, descent = font.getmetrics()
    height = ascent + descent
    advances = glyph_advances(font)
    drawn = {}
    if row.drawn:
        for code in drawn_glyphs.codes():
            drawn[code] = drawn_glyphs.glyph(code, height, row.size)
            advances[code] = drawn[code][0]
    canvas = Canvas(sum(advances), height + 1)
    a, r, g, b = channels(colour)
    pen = 0
    for code, advance in enumerate(advances):
        canvas.rows[0][pen] = MARKER
        if code in drawn:
            coverage = drawn[code][1]
        else:
            cell = Image.new('L', (advance, height), 0)
            ImageDraw.Draw(cell).text((0, 0), character(code), font=font, fill=255)
            coverage = cell.tobytes()
        for y in range(height):
            for x in range(advance):
                cover = coverage[y * advance + x]
                if cover:
                    canvas.blend(pen + x, y + 1, argb(a * cover // 255, r, g, b))
        pen += advance
    return canvas


def build(rows):
    """(strip pictures, "FNT" records by id, font ids by map)."""
    pictures, fonts, maps = [], {}, {}
    for ident in sorted(rows):
        row = rows[ident]
        pictures.append(Picture(row.strip_id(), strip(row, row.colour), picture_map=row.font_map(),
                                compressed=True, has_alpha=True))
        if row.highlight_kind == 'strip':
            pictures.append(Picture(row.highlight_strip_id(), strip(row, row.highlight_colour),
                                    picture_map=row.font_map(), compressed=True, has_alpha=True))
        background = row.highlight_colour if row.highlight_kind == 'background' else 0xFFFFFFFF
        fonts[ident] = records.font_record(row.strip_id(), row.highlight_strip_id(), 0, background, row.caret)
        maps.setdefault(row.font_map(), []).append(ident)
    return pictures, fonts, maps
