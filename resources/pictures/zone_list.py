"""The marks at the start of a group's row in the mapping editor's zone
list, 9 x 9 on the dark group row: a click left of the row's tenth pixel
opens or closes the group.

468: an open group, a triangle pointing down at the zone rows below.
469: a closed group, a triangle pointing right, its zones hidden."""
from canvas import Canvas
from pictures import Picture

MARK = 0xFF95D4DC
SIZE = 9


def mark(points):
    c = Canvas(SIZE, SIZE, 0x00000000)
    c.polygon(points, MARK)
    return c


def pictures():
    return [Picture(468, mark([(1, 2), (8, 2), (4.5, 7.5)])),
            Picture(469, mark([(2, 1), (7.5, 4.5), (2, 8)]))]
