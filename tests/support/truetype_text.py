"""Pillow's view of TrueType text, for the font tests.

Text arrives as Windows-1252 byte values so that the bytes drawn by the
program and the characters Pillow draws are the same.

lengths(path, sizes)  prints, per size, Pillow's advance of every byte
                      0x20..0xFF as one line of numbers
sentence(path, sizes, values, x, y, width, height)
                      lays the text out with each advance rounded up to a
                      whole pixel, baseline one size below y, and prints
                      per size the ink box (left top right bottom,
                      exclusive) and the total coverage (sum of 0..255
                      levels). Pillow hints the outlines it renders, which
                      moves the coverage of small sizes by up to a sixth;
                      the coverage is taken from the text drawn at eight
                      times the size, where hinting hardly moves an edge,
                      averaged over 8 x 8 blocks.
subset(path, text, out)
                      writes a copy of the face holding only the
                      characters of text
"""
import math

from PIL import Image, ImageDraw, ImageFont


def character(value):
    return bytes([value]).decode('cp1252', errors='replace')


def lengths(path, sizes):
    for size in sizes:
        font = ImageFont.truetype(path, size)
        print(' '.join(repr(font.getlength(character(v))) for v in range(0x20, 0x100)))


def draw_line(font, scale, values, pens, baseline, width, height):
    mask = Image.new('L', (width * scale, height * scale), 0)
    draw = ImageDraw.Draw(mask)
    for value, pen in zip(values, pens):
        draw.text((pen * scale, baseline * scale), character(value), fill=255, font=font, anchor='ls')
    return mask


def sentence(path, sizes, values, x, y, width, height):
    for size in sizes:
        font = ImageFont.truetype(path, size)
        pens = [x]
        for value in values:
            pens.append(pens[-1] + math.ceil(font.getlength(character(value))))
        mask = draw_line(font, 1, values, pens, y + size, width, height)
        large = draw_line(ImageFont.truetype(path, 8 * size), 8, values, pens, y + size, width, height)
        left, top, right, bottom = mask.getbbox()
        print(left, top, right, bottom, round(sum(large.getdata()) / 64))


def subset(path, text, out):
    from fontTools import subset as subsetting
    from fontTools.ttLib import TTFont
    font = TTFont(path)
    subsetter = subsetting.Subsetter()
    subsetter.populate(text=text)
    subsetter.subset(font)
    font.save(out)
