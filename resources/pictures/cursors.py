"""The module's own three cursors: an arrow, a cross of move arrows and a
pointing hand, each a "CURSOR" record with its hot spot (the arrow's tip,
the cross's middle, the finger's tip) and no picture id of its own."""
from canvas import Canvas
from pictures import Picture

INK = 0xFF000000
EDGE = 0xFFFFFFFF


def arrow():
    c = Canvas(16, 24)
    outline = [(0.0, 0.0), (0.0, 17.0), (4.5, 13.0), (8.0, 21.0), (11.0, 20.0), (7.5, 12.0), (13.0, 12.0)]
    c.polygon(outline, EDGE)
    inner = [(1.0, 2.5), (1.0, 14.5), (4.8, 11.2), (8.5, 19.5), (9.7, 19.0), (6.2, 10.8), (10.6, 10.8)]
    c.polygon(inner, INK)
    return c


def move():
    c = Canvas(21, 21)
    for x0, y0, w, h in ((9, 2, 3, 17), (2, 9, 17, 3)):
        c.fill(x0 - 1, y0 - 1, w + 2, h + 2, EDGE)
    for x0, y0, w, h in ((9, 2, 3, 17), (2, 9, 17, 3)):
        c.fill(x0, y0, w, h, INK)
    for points in (((10.5, 0.0), (6.0, 5.0), (15.0, 5.0)), ((10.5, 21.0), (6.0, 16.0), (15.0, 16.0)),
                   ((0.0, 10.5), (5.0, 6.0), (5.0, 15.0)), ((21.0, 10.5), (16.0, 6.0), (16.0, 15.0))):
        c.polygon(list(points), INK)
    return c


def hand():
    c = Canvas(17, 22)
    # The raised index finger, three folded fingers, the palm and the thumb.
    parts = [(6, 0, 4, 12), (9, 7, 3, 6), (11, 8, 3, 6), (13, 9, 3, 6), (3, 12, 13, 7), (1, 9, 4, 5), (5, 19, 9, 3)]
    for x, y, w, h in parts:
        c.fill(x - 1, y - 1, w + 2, h + 2, INK)
    for x, y, w, h in parts:
        c.fill(x, y, w, h, EDGE)
    for x in (9, 11, 13):
        c.fill(x, 8, 1, 5, INK)
    return c


def pictures():
    return [Picture(500, arrow(), hot_spot=(0, 0)), Picture(501, move(), hot_spot=(10, 10)),
            Picture(502, hand(), compressed=True, hot_spot=(7, 0))]
