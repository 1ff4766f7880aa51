"""The group editor's list of groups.

384: the edit switch of a group's cell, 128 x 12, two frames stacked (off,
on): a check box at its left end, the rest clear so that the group's name
switch shows beside it.

401 and 402: the background of a group marked in the list's selection (and
of the rename field), stretched over the cell by one-pixel borders; 402
while the group sounds."""
from canvas import Canvas, frame_strip
from pictures import Picture

WIDTH, HEIGHT = 128, 12
BOX_EDGE, BOX_FLOOR = 0xFF59959E, 0xFF12171B
TICK = 0xFF95D4DC


def edit_switch(on):
    c = Canvas(WIDTH, HEIGHT, 0x00000000)
    c.fill(1, 1, 10, 10, BOX_FLOOR)
    c.outline(1, 1, 10, 10, BOX_EDGE)
    if on:
        c.fill(3, 3, 6, 6, TICK)
    return c


def selection(fill, edge):
    c = Canvas(8, 8, fill)
    c.outline(0, 0, 8, 8, edge)
    return c


def pictures():
    return [Picture(384, frame_strip([edit_switch(False), edit_switch(True)], side_by_side=False), frames=2,
                    has_alpha=True),
            Picture(401, selection(0xFF2E4F56, 0xFF59959E), depth=24, borders=(1, 1, 1, 1)),
            Picture(402, selection(0xFF6E5228, 0xFFF4AE44), depth=24, borders=(1, 1, 1, 1))]
