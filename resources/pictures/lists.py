"""The selection frame of lists and trees and the backgrounds of list
headers."""
from canvas import Canvas
from pictures import Picture

FRAME = 0xFF3A8FD0


def selection_frame():
    # A frame drawn around the selected row at any size: one-pixel border
    # strips around a translucent tint.
    c = Canvas(8, 8, 0x303A8FD0)
    c.outline(0, 0, 8, 8, FRAME)
    return Picture(580, c, borders=(1, 1, 1, 1))


def header(ident, top, bottom):
    # A raised header band that stretches sideways between its end strips.
    c = Canvas(16, 18)
    c.vertical_gradient(0, 0, 16, 18, top, bottom)
    c.bevel(0, 0, 16, 18, 0xFFF4F6F8, 0xFF70767C)
    return Picture(ident, c, depth=24, borders=(0, 0, 2, 2))


def pictures():
    return [selection_frame(), header(304, 0xFFE2E6EA, 0xFFB8BEC4), header(669, 0xFF505860, 0xFF30363C)]
