"""Pictures of the three cursors the editor draws itself: the arrow, the
pointing hand's stand-in (a cross of move arrows) and the text beam."""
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


def beam():
    c = Canvas(9, 18)
    c.fill(3, 0, 3, 18, EDGE)
    c.fill(0, 0, 9, 3, EDGE)
    c.fill(0, 15, 9, 3, EDGE)
    c.fill(4, 1, 1, 16, INK)
    c.fill(1, 1, 7, 1, INK)
    c.fill(1, 16, 7, 1, INK)
    return c


def pictures():
    return [Picture(500, arrow()), Picture(501, move()), Picture(502, beam(), compressed=True)]
