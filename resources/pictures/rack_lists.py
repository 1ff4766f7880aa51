"""The ghost (1026) that follows the pointer while a slot view of the rack
is dragged to another place of its page: a see-through plate with a light
edge that stretches to any size."""
from canvas import Canvas
from pictures import Picture

GHOST_FILL, GHOST_EDGE = 0x60A0C8D0, 0xC0E0F0F4


def pictures():
    c = Canvas(16, 16, GHOST_FILL)
    c.bevel(0, 0, 16, 16, GHOST_EDGE, GHOST_EDGE)
    return [Picture(1026, c, has_alpha=True, borders=(2, 2, 2, 2))]
