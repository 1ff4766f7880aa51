"""The lit scales of the level meters: green at the quiet end through
yellow to red at full level, one picture for each size of meter form, and
the tick overlays of the wide meters at a quarter, half and three quarters
of their length. The unlit parts, the clip lights and the segment marks are
plain colours of the forms."""
from canvas import Canvas, mix
from pictures import Picture

QUIET = 0xFF2FBF4F
LOUD = 0xFFE0C020
FULL = 0xFFE8321E
TICK = 0x66000000


def scale_colour(t):
    """The scale's colour a fraction t of the way from quiet to full."""
    return mix(QUIET, LOUD, t / 0.7) if t < 0.7 else mix(LOUD, FULL, (t - 0.7) / 0.3)


def upright(width, height):
    c = Canvas(width, height)
    for y in range(height):
        c.fill(0, y, width, 1, scale_colour((height - 1 - y) / max(height - 1, 1)))
    return c


def lying(width, height):
    c = Canvas(width, height)
    for x in range(width):
        c.fill(x, 0, 1, height, scale_colour(x / max(width - 1, 1)))
    return c


def ticks(width, height):
    c = Canvas(width, height, 0x00000000)
    for quarter in (1, 2, 3):
        c.fill(width * quarter // 4, 0, 1, height, TICK)
    return c


def pictures():
    return [
        Picture(1270, upright(4, 73)),     # forms 31 and 90
        Picture(1271, upright(9, 24)),     # forms 135 and 136
        Picture(1272, upright(9, 12)),     # form 149
        Picture(1273, upright(4, 12)),     # form 150
        Picture(1274, upright(4, 139)),    # form 162
        Picture(1275, lying(75, 7)),       # form 154
        Picture(1276, lying(75, 14)),      # form 155
        Picture(1277, lying(18, 7)),       # form 147's bar
        Picture(1278, ticks(75, 7)),       # form 154's overlay
        Picture(1279, ticks(75, 14)),      # form 155's overlay
    ]
