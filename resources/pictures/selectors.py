"""The selector's pictures: a knob strip whose frames turn its mark from
the lower left to the lower right, with a greyed frame last for the
disabled knob, and the handles of vertical and horizontal faders, each
with its disabled frame."""
import math

from canvas import Canvas, frame_strip
from pictures import Picture

KNOB = 24
KNOB_POSITIONS = 17
BODY = 0xFF586068
MARK = 0xFFF0F4F8
DISABLED_BODY = 0xFF9098A0
DISABLED_MARK = 0xFFC8CCD0
GRIP = 0xFFE8ECF0
HANDLE_TOP, HANDLE_BOTTOM = 0xFFD0D6DC, 0xFF8C949C
DISABLED_HANDLE = 0xFFB8BCC0


def knob(turn, body, mark):
    c = Canvas(KNOB, KNOB)
    centre = KNOB / 2
    c.disc(centre, centre, centre - 1, body)
    # 0 at 135 degrees left of straight up, 1 at 135 degrees right of it.
    angle = math.radians(-135 + 270 * turn)
    c.disc(centre + 7 * math.sin(angle), centre - 7 * math.cos(angle), 2, mark)
    return c


def handle(width, height, enabled):
    c = Canvas(width, height)
    if enabled:
        c.vertical_gradient(0, 0, width, height, HANDLE_TOP, HANDLE_BOTTOM)
    else:
        c.fill(0, 0, width, height, DISABLED_HANDLE)
    c.bevel(0, 0, width, height, 0xFFF4F6F8, 0xFF50565C)
    # A grip line across the middle, along the fader's travel's cross axis.
    if width >= height:
        c.fill(2, height // 2, width - 4, 1, GRIP if enabled else DISABLED_MARK)
    else:
        c.fill(width // 2, 2, 1, height - 4, GRIP if enabled else DISABLED_MARK)
    return c


def pictures():
    turns = [knob(i / (KNOB_POSITIONS - 1), BODY, MARK) for i in range(KNOB_POSITIONS)]
    knobs = frame_strip(turns + [knob(0.5, DISABLED_BODY, DISABLED_MARK)])
    return [Picture(1240, knobs, frames=KNOB_POSITIONS + 1, side_by_side=True, compressed=True),
            Picture(1241, frame_strip([handle(20, 10, True), handle(20, 10, False)], side_by_side=False),
                    frames=2, depth=24),
            Picture(1242, frame_strip([handle(10, 20, True), handle(10, 20, False)]), frames=2,
                    side_by_side=True, depth=24)]
