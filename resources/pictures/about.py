"""The about box's pictures, all of picture map 10000.

10010: the header banner, 560 x 64.
10011: a page switch's caption plate, 108 x 28, two frames: unlit, lit.
10012: the marker beside a page switch, 8 x 28, two frames: none, a notch
       pointing into the page area.
10013: the close button, 110 x 26, two frames: normal, pressed.
10020-10024: a page switch's icon, 20 x 20, two frames: dim, lit.
10030-10034: the badge at the head of a page, 24 x 24, one frame.

Each page has an accent colour of its own, shown by its icon when lit and
by its badge."""
import math

from canvas import Canvas, frame_strip, mix
from pictures import Picture

MAP = 10000
PANEL = 0xFF1E2228
PLATE = 0xFF2A3038
PLATE_EDGE = 0xFF343B44
LIT_TOP, LIT_BOTTOM = 0xFF3C78C8, 0xFF2C5FA6
LIT_EDGE = 0xFF6FA0E0
DIM = 0xFF5A626C
# About, Update, User Library, Support, Various.
ACCENTS = (0xFF4A90E2, 0xFF4CB050, 0xFFE0A030, 0xFFA070D0, 0xFF30B0B0)


def banner():
    c = Canvas(560, 64)
    c.horizontal_gradient(0, 0, 560, 64, 0xFF16324F, 0xFF1E2228)
    # A decaying wave across the right half: a recorded note's envelope.
    for x in range(300, 548):
        t = (x - 300) / 248.0
        height = 22.0 * (1.0 - t) ** 1.5 + 1.0
        phase = (x - 300) / 7.0
        y = 32.0 + height * math.sin(phase)
        c.disc(float(x), y, 1.3, mix(0xFF6FA0E0, 0xFF3A4450, t))
    c.fill(0, 63, 560, 1, 0xFF3C78C8)
    return c


def plate(lit):
    c = Canvas(108, 28)
    if lit:
        c.vertical_gradient(0, 0, 108, 28, LIT_TOP, LIT_BOTTOM)
        c.outline(0, 0, 108, 28, LIT_EDGE)
    else:
        c.fill(0, 0, 108, 28, PLATE)
        c.outline(0, 0, 108, 28, PLATE_EDGE)
    return c


def marker(lit):
    c = Canvas(8, 28, PANEL)
    if lit:
        c.polygon([(0.0, 6.0), (8.0, 14.0), (0.0, 22.0)], LIT_TOP)
    return c


def close_button(pressed):
    c = Canvas(110, 26)
    top, bottom = (0xFF2C5FA6, 0xFF3C78C8) if pressed else (0xFF3C78C8, 0xFF2C5FA6)
    c.vertical_gradient(0, 0, 110, 26, top, bottom)
    c.bevel(0, 0, 110, 26, 0xFF2C5FA6 if pressed else LIT_EDGE, LIT_EDGE if pressed else 0xFF1F4478)
    return c


def icon(index, lit):
    c = Canvas(20, 20, PANEL)
    ink = ACCENTS[index] if lit else DIM
    if index == 0:
        # A dot over a bar: information.
        c.disc(10.0, 4.5, 2.2, ink)
        c.fill(8, 8, 4, 10, ink)
    elif index == 1:
        # An arrow up: something newer.
        c.polygon([(10.0, 1.0), (18.0, 10.0), (2.0, 10.0)], ink)
        c.fill(7, 10, 6, 9, ink)
    elif index == 2:
        # Three books on a shelf.
        for x, height in ((2, 14), (8, 16), (14, 12)):
            c.fill(x, 18 - height, 4, height, ink)
        c.fill(1, 18, 18, 2, ink)
    elif index == 3:
        # A ring and a dot: help.
        c.disc(10.0, 8.0, 7.0, ink)
        c.disc(10.0, 8.0, 4.0, PANEL)
        c.fill(10, 8, 8, 5, PANEL)
        c.disc(10.0, 17.0, 2.0, ink)
    else:
        # Three dots: the rest.
        for x in (4.0, 10.0, 16.0):
            c.disc(x, 10.0, 2.3, ink)
    return c


def badge(index):
    c = Canvas(24, 24, 0xFF2A2F36)
    c.disc(12.0, 12.0, 11.0, ACCENTS[index])
    c.disc(12.0, 12.0, 5.0, mix(ACCENTS[index], 0xFFFFFFFF, 0.6))
    return c


def pictures():
    made = [Picture(10010, banner(), picture_map=MAP, depth=24),
            Picture(10011, frame_strip([plate(False), plate(True)], side_by_side=False), picture_map=MAP, frames=2,
                    depth=24),
            Picture(10012, frame_strip([marker(False), marker(True)], side_by_side=False), picture_map=MAP,
                    frames=2, depth=24),
            Picture(10013, frame_strip([close_button(False), close_button(True)], side_by_side=False),
                    picture_map=MAP, frames=2, depth=24)]
    for i in range(5):
        made.append(Picture(10020 + i, frame_strip([icon(i, False), icon(i, True)], side_by_side=False),
                            picture_map=MAP, frames=2, depth=24))
        made.append(Picture(10030 + i, badge(i), picture_map=MAP, depth=24))
    return made
