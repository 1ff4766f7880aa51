"""The wave editor's pictures.

462: the switch of a loop slot other than the current one, 75 x 14 (the
     current one shows the master strip's 302): off, on; its light amber.
476: the floating loop editor window's background.
411, 412, 414: the slice tool switches, 20 x 16 per frame, stacked in
     the order normal, pressed, hover, disabled: a plus sign (add), a bin
     with an arrow (remove), a padlock (keep).
413: the slice sensitivity knob, 20 x 20, its mark turning from the lower
     left to the lower right over 17 frames side by side, a greyed frame
     last."""
import math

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


TOOL_W, TOOL_H = 20, 16
TOOL_LOOKS = ("normal", "pressed", "hover", "disabled")
INK = {"normal": 0xFFD8DEE4, "pressed": 0xFFF4AE44, "hover": 0xFFFFFFFF, "disabled": 0xFF5A646C}


def tool_face(look):
    c = Canvas(TOOL_W, TOOL_H)
    top, bottom = (PRESSED_TOP, PRESSED_BOTTOM) if look == "pressed" else (FACE_TOP, FACE_BOTTOM)
    if look == "hover":
        top, bottom = 0xFF46525A, 0xFF303A40
    c.vertical_gradient(0, 0, TOOL_W, TOOL_H, top, bottom)
    light, dark = (EDGE_DARK, EDGE_LIGHT) if look == "pressed" else (EDGE_LIGHT, EDGE_DARK)
    c.bevel(0, 0, TOOL_W, TOOL_H, light, dark)
    return c


def plus_sign(look):
    c = tool_face(look)
    c.fill(6, 7, 8, 2, INK[look])
    c.fill(9, 4, 2, 8, INK[look])
    return c


def bin_with_arrow(look):
    c = tool_face(look)
    ink = INK[look]
    c.fill(4, 4, 7, 1, ink)
    c.outline(5, 5, 5, 8, ink)
    c.fill(7, 6, 1, 6, ink)
    # The arrow points into the bin from the right.
    c.fill(12, 8, 5, 1, ink)
    c.fill(12, 7, 1, 3, ink)
    c.fill(13, 6, 1, 1, ink)
    c.fill(13, 10, 1, 1, ink)
    return c


def padlock(look):
    c = tool_face(look)
    ink = INK[look]
    c.outline(7, 3, 6, 5, ink)
    c.fill(6, 7, 8, 6, ink)
    c.fill(9, 9, 2, 2, FACE_BOTTOM)
    return c


def tool_strip(draw):
    return frame_strip([draw(look) for look in TOOL_LOOKS], side_by_side=False)


KNOB, KNOB_POSITIONS = 20, 17


def knob(turn, body, mark):
    c = Canvas(KNOB, KNOB)
    centre = KNOB / 2
    c.disc(centre, centre, centre - 1, EDGE_DARK)
    c.disc(centre, centre, centre - 2, body)
    # 0 at 135 degrees left of straight up, 1 at 135 degrees right of it.
    angle = math.radians(-135 + 270 * turn)
    c.disc(centre + 5.5 * math.sin(angle), centre - 5.5 * math.cos(angle), 1.6, mark)
    return c


def pictures():
    turns = [knob(i / (KNOB_POSITIONS - 1), FACE_TOP, LIT) for i in range(KNOB_POSITIONS)]
    knobs = frame_strip(turns + [knob(0.5, 0xFF2A3036, 0xFF5A646C)])
    return [Picture(411, tool_strip(plus_sign), frames=4),
            Picture(412, tool_strip(bin_with_arrow), frames=4),
            Picture(413, knobs, frames=KNOB_POSITIONS + 1, side_by_side=True),
            Picture(414, tool_strip(padlock), frames=4),
            Picture(462, frame_strip([loop_switch(False), loop_switch(True)], side_by_side=False), frames=2),
            Picture(476, background())]
