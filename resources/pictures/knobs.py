"""The parameter knob's pictures: two knob strips whose frames turn a mark
from the lower left to the lower right, the value rings drawn behind the
knobs (an arc that grows with the value over a dim track), and the panels
behind a knob with its value and name, plain and highlighted."""
import math

from canvas import Canvas, argb, channels, frame_strip
from pictures import Picture

POSITIONS = 33
KNOB = 21
RING = 37
# The turn runs from 135 degrees left of straight up to 135 right of it.
SWEEP = 270.0


def turn_angle(t):
    return math.radians(-SWEEP / 2 + SWEEP * t)


def knob(t, body, rim, mark):
    c = Canvas(KNOB, KNOB)
    centre = KNOB / 2
    c.disc(centre, centre, centre - 0.5, rim)
    c.disc(centre, centre - 0.5, centre - 2, body)
    a = turn_angle(t)
    for r in (3.0, 4.5, 6.0, 7.5):
        c.disc(centre + r * math.sin(a), centre - r * math.cos(a), 1.0, mark)
    return c


def ring(t, track, lit):
    """An arc of width 3 on a circle of radius 16, lit from the start of
    the turn up to t; pixels are covered by 4 x 4 samples."""
    c = Canvas(RING, RING)
    centre = RING / 2
    outer, inner = 17.0, 14.0
    end = -SWEEP / 2 + SWEEP * t
    for y in range(RING):
        for x in range(RING):
            covered_track = covered_lit = 0
            for sy in range(4):
                for sx in range(4):
                    px = x + (sx + 0.5) / 4 - centre
                    py = y + (sy + 0.5) / 4 - centre
                    d = math.hypot(px, py)
                    if not inner <= d <= outer:
                        continue
                    # Degrees clockwise from straight up.
                    angle = math.degrees(math.atan2(px, -py))
                    if abs(angle) > SWEEP / 2:
                        continue
                    if angle <= end and t > 0:
                        covered_lit += 1
                    else:
                        covered_track += 1
            for colour, covered in ((track, covered_track), (lit, covered_lit)):
                if covered:
                    a, r, g, b = channels(colour)
                    c.blend(x, y, argb(a * covered // 16, r, g, b))
    return c


def knob_strip(body, rim, mark):
    return frame_strip([knob(i / (POSITIONS - 1), body, rim, mark) for i in range(POSITIONS)])


def ring_strip(track, lit):
    return frame_strip([ring(i / (POSITIONS - 1), track, lit) for i in range(POSITIONS)])


def panel(width, top, bottom, edge):
    """The place of a knob, its value and its name."""
    c = Canvas(width, 39)
    c.vertical_gradient(0, 0, width, 39, top, bottom)
    c.outline(0, 0, width, 39, edge)
    # The value box under the name.
    c.fill(45, 22, width - 47, 15, 0xFF0C1A1E)
    c.outline(45, 22, width - 47, 15, 0xFF2E4A50)
    return c


def pictures():
    made = [Picture(17, knob_strip(0xFF3A4A50, 0xFF14201F, 0xFFE8F0F2), frames=POSITIONS, side_by_side=True,
                    compressed=True),
            Picture(508, knob_strip(0xFF5C6E74, 0xFF20302F, 0xFFFFFFFF), frames=POSITIONS, side_by_side=True,
                    compressed=True)]
    for ident, lit in ((296, 0xFF95D4DC), (297, 0xFFE0B050), (298, 0xFF7CD67C), (339, 0xFFD07CD6),
                       (346, 0xFFE07860)):
        made.append(Picture(ident, ring_strip(0xFF2A3C40, lit), frames=POSITIONS, side_by_side=True,
                            compressed=True))
    for ident, width, top, bottom, edge in ((18, 87, 0xFF26363A, 0xFF1A2628, 0xFF3C5458),
                                            (87, 87, 0xFF2C3034, 0xFF1E2226, 0xFF464C52),
                                            (101, 87, 0xFF2A3238, 0xFF1C2228, 0xFF44505A),
                                            (407, 87, 0xFF30302C, 0xFF22221E, 0xFF505046),
                                            (31, 87, 0xFF3A3026, 0xFF2A2218, 0xFF5A4A38),
                                            (507, 87, 0xFF222A30, 0xFF161C22, 0xFF3A4650),
                                            (431, 89, 0xFF2C3034, 0xFF1E2226, 0xFF464C52),
                                            (884, 87, 0xFF3C5A62, 0xFF2A4046, 0xFF95D4DC)):
        made.append(Picture(ident, panel(width, top, bottom, edge), depth=24))
    return made
