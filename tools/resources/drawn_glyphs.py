"""Glyphs drawn by code in place of a face's own at some bytes: the note
values a tempo-synchronised knob's unit button shows (0xA0 to 0xAD) and the
unit marks beside a knob's value (0xAE to 0xB8). Each is drawn four times
larger, as white coverage on black, and scaled down to the cell."""
from PIL import Image, ImageDraw, ImageFont

SCALE = 4
FIRST_NOTE = 0xA0
# Whole, half, quarter, 8th, 16th, 32nd, 64th, each plain then triplet.
NOTE_FLAGS = (None, 0, 0, 1, 2, 3, 4)
FIRST_MARK = 0xAE
MARKS = ('dB', 'Hz', '%', 'st', 'ms', 'oct', 's', 'ct', 'kHz', 'x', 'bpm')
MARK_FACE = 'DejaVuSansCondensed'
LAST = FIRST_MARK + len(MARKS) - 1


def codes():
    return range(FIRST_NOTE, LAST + 1)


def _note(index, height):
    """(width, coverage bytes) of note value index 0..13."""
    value, triplet = divmod(index, 2)
    flags = NOTE_FLAGS[value]
    hollow = value < 2
    width = max(5, height * 2 // 3) + (4 if triplet else 0) + (2 if flags else 0)
    big = Image.new('L', (width * SCALE, height * SCALE), 0)
    draw = ImageDraw.Draw(big)
    s = SCALE
    head_w, head_h = 4.2 * s, 3.0 * s
    head_x, head_y = 0.5 * s, height * s - head_h - 1.5 * s
    box = (head_x, head_y, head_x + head_w, head_y + head_h)
    if hollow:
        draw.ellipse(box, outline=255, width=s)
    else:
        draw.ellipse(box, fill=255)
    if flags is not None:
        stem_x = head_x + head_w - s
        top = 1.0 * s
        draw.rectangle((stem_x, top, stem_x + s - 1, head_y + head_h / 2), fill=255)
        for f in range(flags):
            y = top + f * 1.6 * s
            draw.line((stem_x + s / 2, y, stem_x + 2.6 * s, y + 2.0 * s), fill=255, width=s)
    if triplet:
        font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf', int(height * s * 0.5))
        draw.text(((width - 4) * s, 0), '3', font=font, fill=255)
    small = big.resize((width, height), Image.BOX)
    return width, small.tobytes()


def _mark(text, height, size):
    font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/%s.ttf' % MARK_FACE, max(6, size - 2) * SCALE)
    width = max(1, round(font.getlength(text) / SCALE) + 1)
    big = Image.new('L', (width * SCALE, height * SCALE), 0)
    ascent, _ = font.getmetrics()
    # Sitting on the face's own baseline, which lies two thirds down.
    baseline = height * SCALE * 3 // 4
    ImageDraw.Draw(big).text((0, baseline - ascent), text, font=font, fill=255)
    small = big.resize((width, height), Image.BOX)
    return width, small.tobytes()


def glyph(code, height, size):
    """(advance, coverage bytes row by row) of a drawn byte."""
    if code < FIRST_MARK:
        return _note(code - FIRST_NOTE, height)
    return _mark(MARKS[code - FIRST_MARK], height, size)
