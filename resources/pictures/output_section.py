"""The background (145) of the output section: a dark plate, a shade
lighter along its top where the button bar sits, with a light top edge.
It stretches to any size, as the section grows with its effect panel."""
from canvas import Canvas
from pictures import Picture

SIZE = 32
BAR_TOP, BAR_BOTTOM = 0xFF343A41, 0xFF262B31
PLATE = 0xFF1E2228
EDGE_LIGHT, EDGE_DARK = 0xFF4A535A, 0xFF101316


def pictures():
    c = Canvas(SIZE, SIZE, PLATE)
    c.vertical_gradient(0, 0, SIZE, 12, BAR_TOP, BAR_BOTTOM)
    c.bevel(0, 0, SIZE, SIZE, EDGE_LIGHT, EDGE_DARK)
    return [Picture(145, c, depth=24, borders=(12, 4, 4, 4))]
