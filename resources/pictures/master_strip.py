"""The master strip's pictures, switch strips top to bottom in the order the
switch reads them.

302: the Extern Sync switch, 75 x 14: off, on.
652: the Tap button, 35 x 35: normal, pressed, disabled.
653: the metronome's beat light, 14 x 6: dark, lit.
655: the small on switches of the metronome and the tuning tone, 14 x 11:
     off, on.
656 and 658: the key down and key up arrows, 36 x 5: normal, pressed.
668: the shade laid over the tempo knob while the host sets the tempo,
     38 x 38."""
from canvas import Canvas, frame_strip
from pictures import Picture

PANEL = 0xFF1E2228
EDGE_LIGHT, EDGE_DARK = 0xFF4A5660, 0xFF0C1014
FACE_TOP, FACE_BOTTOM = 0xFF3A444C, 0xFF262E34
PRESSED_TOP, PRESSED_BOTTOM = 0xFF1C2226, 0xFF2A3238
LIT = 0xFF95D4DC
LIT_EDGE = 0xFF59959E
DARK_LIGHT = 0xFF20363A
ARROW = 0xFFC8D4DA




def face(width, height, pressed, disabled=False):
    c = Canvas(width, height)
    top, bottom = (PRESSED_TOP, PRESSED_BOTTOM) if pressed else (FACE_TOP, FACE_BOTTOM)
    if disabled:
        top, bottom = 0xFF2A2F33, 0xFF24282C
    c.vertical_gradient(0, 0, width, height, top, bottom)
    light, dark = (EDGE_DARK, EDGE_LIGHT) if pressed else (EDGE_LIGHT, EDGE_DARK)
    c.bevel(0, 0, width, height, light, dark)
    return c


def sync_switch(on):
    """A button with a light at its left end that shows the state."""
    c = face(75, 14, on)
    c.fill(4, 4, 6, 6, LIT if on else DARK_LIGHT)
    c.outline(3, 3, 8, 8, LIT_EDGE if on else EDGE_DARK)
    return c


def small_switch(on):
    c = Canvas(14, 11)
    c.fill(0, 0, 14, 11, EDGE_DARK)
    c.fill(1, 1, 12, 9, LIT if on else 0xFF2E3A40)
    c.bevel(0, 0, 14, 11, EDGE_DARK, EDGE_LIGHT)
    return c


def beat_light(lit):
    c = Canvas(14, 6, EDGE_DARK)
    c.fill(1, 1, 12, 4, 0xFFFFE070 if lit else 0xFF3A3420)
    return c


def arrow(up, pressed):
    c = face(36, 5, pressed)
    mid = 18.0
    if up:
        c.polygon([(mid - 3.0, 4.0), (mid + 3.0, 4.0), (mid, 1.0)], ARROW)
    else:
        c.polygon([(mid - 3.0, 1.0), (mid + 3.0, 1.0), (mid, 4.0)], ARROW)
    return c


def shade(width, height):
    return Canvas(width, height, 0xB01E2228)


def pictures():
    return [Picture(302, frame_strip([sync_switch(False), sync_switch(True)], side_by_side=False), frames=2),
            Picture(652, frame_strip([face(35, 35, False), face(35, 35, True), face(35, 35, False, True)],
                                     side_by_side=False), frames=3),
            Picture(653, frame_strip([beat_light(False), beat_light(True)], side_by_side=False), frames=2),
            Picture(655, frame_strip([small_switch(False), small_switch(True)], side_by_side=False), frames=2),
            Picture(656, frame_strip([arrow(False, False), arrow(False, True)], side_by_side=False), frames=2),
            Picture(658, frame_strip([arrow(True, False), arrow(True, True)], side_by_side=False), frames=2),
            Picture(668, shade(38, 38))]
