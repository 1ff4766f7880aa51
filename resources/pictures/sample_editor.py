"""The wave editor's pictures.

462: the switch of a loop slot other than the current one, 75 x 14 (the
     current one shows the master strip's 302): off, on; its light amber.
476: the floating loop editor window's background."""
from canvas import Canvas, frame_strip
from pictures import Picture

EDGE_LIGHT, EDGE_DARK = 0xFF4A5660, 0xFF0C1014
FACE_TOP, FACE_BOTTOM = 0xFF3A444C, 0xFF262E34
PRESSED_TOP, PRESSED_BOTTOM = 0xFF1C2226, 0xFF2A3238
LIT, LIT_EDGE = 0xFFF4AE44, 0xFF6E5228
DARK_LIGHT = 0xFF3A3020


def loop_switch(on):
    c = Canvas(75, 14)
    top, bottom = (PRESSED_TOP, PRESSED_BOTTOM) if on else (FACE_TOP, FACE_BOTTOM)
    c.vertical_gradient(0, 0, 75, 14, top, bottom)
    light, dark = (EDGE_DARK, EDGE_LIGHT) if on else (EDGE_LIGHT, EDGE_DARK)
    c.bevel(0, 0, 75, 14, light, dark)
    c.fill(4, 4, 6, 6, LIT if on else DARK_LIGHT)
    c.outline(3, 3, 8, 8, LIT_EDGE if on else EDGE_DARK)
    return c


def background():
    c = Canvas(640, 380, 0xFF3A4046)
    c.vertical_gradient(0, 0, 640, 380, 0xFF464C52, 0xFF2E3338)
    return c


def pictures():
    return [Picture(462, frame_strip([loop_switch(False), loop_switch(True)], side_by_side=False), frames=2),
            Picture(476, background())]
