"""The pictures of the header above the instrument editor: the title
lettering (496), the sunken frame behind each group of buttons (73, drawn
stretched by its borders), and its buttons, each a strip of the normal,
pressed, hover and disabled looks one above the other: back to the rack
(497, a wide bar with an upward arrow), undo and redo (578, 579: arrows
turning counter-clockwise and clockwise), the history lists (666, a small
downward arrow), save (702, a disk), previous and next instrument (499,
498: left and right arrows)."""
import math

from PIL import Image, ImageDraw, ImageFont

from canvas import Canvas, argb, channels, frame_strip
from pictures import Picture

NORMAL, PRESSED, HOVER, DISABLED = range(4)
FACE = {NORMAL: (0xFF3A434B, 0xFF262D33), PRESSED: (0xFF1F252A, 0xFF2C343B),
        HOVER: (0xFF48535C, 0xFF2F373E), DISABLED: (0xFF2C3238, 0xFF252A2F)}
EDGE_LIGHT, EDGE_DARK = 0xFF4A555F, 0xFF0E1215
INK = {NORMAL: 0xFFD8E0E6, PRESSED: 0xFFB8C2CA, HOVER: 0xFFFFFFFF, DISABLED: 0xFF5A636B}
WELL, WELL_DARK, WELL_LIGHT = 0xFF15191D, 0xFF0B0E11, 0xFF343C44
TITLE_INK = 0xFF8A9096
SAMPLES = 4


def coverage(c, inside, colour):
    """Blends the colour over every pixel by the share of its sub-samples
    for which inside(x, y) holds."""
    a0, r, g, b = channels(colour)
    for y in range(c.height):
        for x in range(c.width):
            hits = sum(inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
                       for sy in range(SAMPLES) for sx in range(SAMPLES))
            if hits:
                c.blend(x, y, argb(a0 * hits // (SAMPLES * SAMPLES), r, g, b))


def in_polygon(points):
    def inside(px, py):
        odd = False
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 <= py < y1 or y1 <= py < y0) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
                odd = not odd
        return odd
    return inside


def button(width, look, glyph):
    c = Canvas(width, 20)
    top, bottom = FACE[look]
    c.vertical_gradient(0, 0, width, 20, top, bottom)
    light, dark = (EDGE_DARK, EDGE_LIGHT) if look == PRESSED else (EDGE_LIGHT, EDGE_DARK)
    c.bevel(0, 0, width, 20, light, dark)
    # Pressed, the glyph sinks by a pixel.
    glyph(c, INK[look], 1.0 if look == PRESSED else 0.0)
    return c


def strip(ident, width, glyph):
    looks = (NORMAL, PRESSED, HOVER, DISABLED)
    return Picture(ident, frame_strip([button(width, look, glyph) for look in looks], side_by_side=False),
                   frames=4)


def up_arrow(c, ink, d):
    cx, cy = c.width / 2 + d, 10.0 + d
    coverage(c, in_polygon([(cx - 7, cy + 1), (cx, cy - 6), (cx + 7, cy + 1), (cx + 2.5, cy + 1),
                            (cx + 2.5, cy + 6), (cx - 2.5, cy + 6), (cx - 2.5, cy + 1)]), ink)


def side_arrow(right):
    def draw(c, ink, d):
        cx, cy, s = c.width / 2 + d, 10.0 + d, 1 if right else -1
        coverage(c, in_polygon([(cx - 7 * s, cy - 2), (cx, cy - 2), (cx, cy - 6), (cx + 7 * s, cy),
                                (cx, cy + 6), (cx, cy + 2), (cx - 7 * s, cy + 2)]), ink)
    return draw


def small_down_arrow(c, ink, d):
    cx, cy = c.width / 2 + d, 10.0 + d
    coverage(c, in_polygon([(cx - 3, cy - 2), (cx + 3, cy - 2), (cx, cy + 2)]), ink)


def turning_arrow(clockwise):
    """An arch over the top, its head at the end it turns to (the right
    end clockwise, the left end counter-clockwise), pointing down."""
    def draw(c, ink, d):
        cx, cy, r_in, r_out = c.width / 2 + d, 12.0 + d, 3.2, 5.6
        s = 1 if clockwise else -1

        def arch(px, py):
            dx, dy = px - cx, py - cy
            angle = math.degrees(math.atan2(dx * s, -dy)) % 360
            return r_in * r_in <= dx * dx + dy * dy <= r_out * r_out and (angle >= 250 or angle <= 95)
        coverage(c, arch, ink)
        hx, hy = cx + s * 4.4, cy + 0.5
        coverage(c, in_polygon([(hx - 3.5, hy), (hx + 3.5, hy), (hx, hy + 4.0)]), ink)
    return draw


def disk(c, ink, d):
    left, top = round(c.width / 2 - 6 + d), round(4 + d)
    c.outline(left, top, 12, 12, ink)
    c.fill(left + 1, top + 1, 1, 1, ink)
    # The shutter above, the label below.
    c.fill(left + 3, top + 1, 6, 4, ink)
    c.fill(left + 3, top + 7, 6, 4, ink)


def title():
    """"instrument edit" in the bold face, anti-aliased from four times the
    size, in the unlit caption grey."""
    width, height = 103, 9
    font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf', 10 * SAMPLES)
    big = Image.new('L', (width * SAMPLES, height * SAMPLES), 0)
    ascent, _ = font.getmetrics()
    ImageDraw.Draw(big).text((0, 8 * SAMPLES - ascent), 'instrument edit', font=font, fill=255)
    small = big.resize((width, height), Image.BOX).tobytes()
    _, r, g, b = channels(TITLE_INK)
    c = Canvas(width, height)
    for y in range(height):
        for x in range(width):
            c.rows[y][x] = argb(small[y * width + x], r, g, b)
    return c


def well():
    c = Canvas(12, 12, WELL)
    c.bevel(0, 0, 12, 12, WELL_DARK, WELL_LIGHT)
    return c


def pictures():
    return [Picture(496, title()),
            Picture(73, well(), depth=24, borders=(2, 2, 2, 2)),
            strip(497, 172, up_arrow),
            strip(578, 27, turning_arrow(False)),
            strip(579, 27, turning_arrow(True)),
            strip(666, 11, small_down_arrow),
            strip(702, 38, disk),
            strip(499, 38, side_arrow(False)),
            strip(498, 38, side_arrow(True))]
