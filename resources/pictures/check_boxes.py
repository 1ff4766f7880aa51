"""The check boxes beside the browser's trees and lists (581): four frames
of 12 x 12 stacked, a ticked box (0), a box of mixed contents (1), an empty
box (2) and no box at all (3), on a clear ground."""
from canvas import Canvas, frame_strip
from pictures import Picture

SIZE = 12
FRAME = 0xFF8E989F
FLOOR = 0xFF20262B
MARK = 0xFF95D4DC


def box():
    c = Canvas(SIZE, SIZE, 0x00000000)
    c.fill(1, 1, SIZE - 2, SIZE - 2, FLOOR)
    c.outline(1, 1, SIZE - 2, SIZE - 2, FRAME)
    return c


def ticked():
    c = box()
    # A tick from the lower left up to the right.
    for x, y in ((3, 6), (4, 7), (5, 8), (6, 7), (7, 6), (8, 5), (9, 4)):
        c.fill(x, y - 1, 1, 2, MARK)
    return c


def mixed():
    c = box()
    c.fill(3, 5, SIZE - 6, 2, MARK)
    return c


def pictures():
    frames = [ticked(), mixed(), box(), Canvas(SIZE, SIZE, 0x00000000)]
    return [Picture(581, frame_strip(frames, side_by_side=False), frames=len(frames), has_alpha=True)]
