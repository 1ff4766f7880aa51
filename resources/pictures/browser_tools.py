"""The picture-only tool buttons of the browser's Files view, each a strip
of four frames stacked in the order the switch reads them (normal,
pressed, hover, disabled), 26 x 18, on the face of the library's push
button.

1260: rescan, a circling arrow.
1261: eject, a triangle over a bar."""
import math

from buttons import DARK, DISABLED, FACE, HOVER, INK, LIGHT, NORMAL, PRESSED
from canvas import Canvas, frame_strip
from pictures import Picture

WIDTH, HEIGHT = 26, 18
LOOKS = (NORMAL, PRESSED, HOVER, DISABLED)


def face(look):
    c = Canvas(WIDTH, HEIGHT)
    top, bottom = FACE[look]
    c.vertical_gradient(0, 0, WIDTH, HEIGHT, top, bottom)
    light, dark = (DARK, LIGHT) if look == PRESSED else (LIGHT, DARK)
    c.bevel(0, 0, WIDTH, HEIGHT, light, dark)
    return c


def rescan(look):
    c = face(look)
    ink = INK[look]
    cx, cy, outer, inner = 13.0, 9.0, 6.0, 4.0
    for step in range(0, 300, 4):
        a = math.radians(step + 30)
        b = math.radians(step + 34)
        c.polygon([(cx + inner * math.cos(a), cy + inner * math.sin(a)),
                   (cx + outer * math.cos(a), cy + outer * math.sin(a)),
                   (cx + outer * math.cos(b), cy + outer * math.sin(b)),
                   (cx + inner * math.cos(b), cy + inner * math.sin(b))], ink)
    tip = math.radians(330)
    x, y = cx + 5.0 * math.cos(tip), cy + 5.0 * math.sin(tip)
    c.polygon([(x - 3.5, y - 1.0), (x + 3.5, y - 1.0), (x, y + 3.5)], ink)
    return c


def eject(look):
    c = face(look)
    ink = INK[look]
    c.polygon([(13.0, 3.0), (19.0, 10.0), (7.0, 10.0)], ink)
    c.fill(7, 12, 12, 2, ink)
    return c


def pictures():
    return [Picture(1260, frame_strip([rescan(look) for look in LOOKS], side_by_side=False), frames=4, depth=24),
            Picture(1261, frame_strip([eject(look) for look in LOOKS], side_by_side=False), frames=4, depth=24)]
