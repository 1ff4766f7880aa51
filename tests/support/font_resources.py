"""Font resources as the module holds them, made for the font library's
tests: a proportional glyph strip of DejaVu Sans drawn by Pillow, "FNT"
records and an "FM" map, written field by field.

write(folder, size) writes:
  strip.tga     32 bits, top-first: a marker row with one pixel at the start
                of each of the 256 glyphs (glyph n the Windows-1252
                character of byte n, each at least one pixel wide), the
                glyphs in black below it
  lengths.txt   Pillow's advance of each of the 256 characters
  font-N.fnt    records: 1 kind 0 over strip 7, no highlight strip, no
                caret, transparent highlight background; 2 kind 0 with
                highlight strip 7 and caret picture 9; 3 version 2; 4 cut
                short; 5 kind 2; 6 kind 7
  map.fm        version 3 listing ids 1 to 6
"""
import math
import os
import struct

from PIL import Image, ImageDraw, ImageFont

DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'


def fnt(version, kind, strip, highlight, caret, background, caret_colour):
    return struct.pack('<iiIIIIIIII', version, kind, 1, strip, 1, highlight, 1, caret, background, caret_colour)


# The bytes Windows-1252 leaves undefined stand for the control characters
# of the same number.
UNDEFINED_1252 = (0x81, 0x8D, 0x8F, 0x90, 0x9D)


def character(code):
    return chr(code) if code in UNDEFINED_1252 else bytes([code]).decode('cp1252')


def write(folder, size):
    os.makedirs(folder, exist_ok=True)
    font = ImageFont.truetype(DEJAVU, size)
    lengths = [font.getlength(character(code)) for code in range(256)]
    widths = [max(1, math.ceil(length)) for length in lengths]
    height = size + size // 4 + 1
    strip = Image.new('RGBA', (sum(widths), height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(strip)
    x = 0
    for code, width in enumerate(widths):
        strip.putpixel((x, 0), (255, 0, 0, 255))
        if code >= 0x20:
            draw.text((x, 1 + size), character(code), fill=(0, 0, 0, 255), font=font, anchor='ls')
        x += width
    strip.putpixel((0, 0), (255, 0, 0, 255))
    pixels = b''.join(struct.pack('<BBBB', b, g, r, a) for r, g, b, a in strip.getdata())
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, strip.width, height, 32, 0x28)
    files = {
        'strip.tga': header + pixels,
        'lengths.txt': ' '.join(repr(length) for length in lengths).encode(),
        'font-1.fnt': fnt(1, 0, 7, 0, 0, 0x00FFFFFF, 0xFF112233),
        'font-2.fnt': fnt(1, 0, 7, 7, 9, 0x3680A0FF, 0xFFFFFFFF),
        'font-3.fnt': fnt(2, 0, 7, 0, 0, 0, 0),
        'font-4.fnt': fnt(1, 0, 7, 0, 0, 0, 0)[:20],
        'font-5.fnt': fnt(1, 2, 0, 0, 0, 0xFFFFFFFF, 0xFF000000),
        'font-6.fnt': fnt(1, 7, 7, 0, 0, 0xFFFFFFFF, 0xFF000000),
        'map.fm': struct.pack('<ii', 3, 6) + b''.join(struct.pack('<II', i, 0) for i in range(1, 7)),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)
