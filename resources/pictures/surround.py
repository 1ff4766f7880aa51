"""The marks of the surround editor's field, each labelled by the editor
with a text drawn over its middle.

662: a loudspeaker, a dark badge under the light speaker labels.
748: a sound source, a light disc under the dark source numbers.
749: a source's default position, a light ring around a faint disc, drawn
     where a moved source started."""
from canvas import Canvas, argb, channels
from pictures import Picture

FRAME = 0xFF59959E
HANDLE = 0xFF95D4DC
BODY_TOP, BODY = 0xFF3A6A73, 0xFF17333A
SAMPLES = 4


def speaker():
    c = Canvas(24, 16)
    c.vertical_gradient(0, 0, 24, 16, BODY_TOP, BODY)
    c.outline(0, 0, 24, 16, FRAME)
    # Rounded corners: the corner pixels stay clear.
    for x, y in ((0, 0), (23, 0), (0, 15), (23, 15)):
        c.rows[y][x] = 0x00000000
    return c


def ring(size, outer, inner, colour, inside):
    """A ring between two radii in the colour around a disc in the inside
    colour, edges covered by their share of samples."""
    c = Canvas(size, size, 0x00000000)
    centre = size / 2.0
    for y in range(size):
        for x in range(size):
            on_ring = in_disc = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    dx = x + (sx + 0.5) / SAMPLES - centre
                    dy = y + (sy + 0.5) / SAMPLES - centre
                    d2 = dx * dx + dy * dy
                    if d2 <= inner * inner:
                        in_disc += 1
                    elif d2 <= outer * outer:
                        on_ring += 1
            total = SAMPLES * SAMPLES
            if on_ring:
                a, r, g, b = channels(colour)
                c.blend(x, y, argb(a * on_ring // total, r, g, b))
            if in_disc:
                a, r, g, b = channels(inside)
                c.blend(x, y, argb(a * in_disc // total, r, g, b))
    return c


def pictures():
    source = ring(16, 7.5, 6.5, FRAME, HANDLE)
    marker = ring(16, 7.5, 5.5, HANDLE, 0x5059959E)
    return [Picture(662, speaker()), Picture(748, source), Picture(749, marker)]
