"""The on-screen keyboard's pictures.

Keys: one picture per white-key note name (C 644, D 645, E 646, F 648,
G 649, A 641, B 650, the top C 647) and one for every black key (643).
Each is a stacked strip of ten frames: one image per key value (0 plain,
1 and 2 tinted, 3 red for key switches, 4 blue for keys that zones play),
then the pressed variant of each in the same order.

Wheels: the pitch wheel's handle 638 and the modulation wheel's 639, a
ribbed wheel face sliding in its slot. Octave switches: up 640 and down
642, two frames (normal, pressed). The keyboard's background 842 lies
under the keys."""
from canvas import Canvas, frame_strip, mix
from pictures import Picture

WHITE_HEIGHT, BLACK_HEIGHT, BLACK_WIDTH = 66, 40, 8
WHITE_FACES = (0xFFF2F2EE, 0xFFD8EAD0, 0xFFEEE6B8, 0xFFE06050, 0xFF5A8CE0)
BLACK_FACES = (0xFF1A1C1E, 0xFF2E4A2A, 0xFF5A5020, 0xFFB03028, 0xFF2E5CB0)
GAP, SHADE = 0xFF3A3E42, 0xFF000000


def white_key(width, face, pressed, last):
    c = Canvas(width, WHITE_HEIGHT)
    top = mix(face, SHADE, 0.35) if pressed else face
    c.vertical_gradient(0, 0, width, WHITE_HEIGHT, top, mix(top, SHADE, 0.12))
    # A pressed key sinks: its lower lip shows less.
    lip = 2 if pressed else 4
    c.fill(0, WHITE_HEIGHT - lip, width, lip, mix(top, SHADE, 0.25))
    c.fill(width - 1, 0, 1, WHITE_HEIGHT, GAP)
    # The top key closes the keyboard with a wider edge.
    if last:
        c.fill(width - 2, 0, 1, WHITE_HEIGHT, GAP)
    return c


def black_key(face, pressed):
    c = Canvas(BLACK_WIDTH, BLACK_HEIGHT)
    top = mix(face, 0xFFFFFFFF, 0.3) if pressed else face
    c.fill(0, 0, BLACK_WIDTH, BLACK_HEIGHT, top)
    c.fill(1, BLACK_HEIGHT - (3 if pressed else 6), BLACK_WIDTH - 2, 2, mix(top, 0xFFFFFFFF, 0.2))
    c.outline(0, 0, BLACK_WIDTH, BLACK_HEIGHT, SHADE)
    return c


def key_strip(draw):
    return frame_strip([draw(face, pressed) for pressed in (False, True) for face in range(5)], side_by_side=False)


def white(ident, width, last=False):
    strip = key_strip(lambda value, pressed: white_key(width, WHITE_FACES[value], pressed, last))
    return Picture(ident, strip, frames=10, compressed=True)


def wheel(ident):
    c = Canvas(17, 11)
    c.vertical_gradient(0, 0, 17, 11, 0xFFB8C0C4, 0xFF606A70)
    c.bevel(0, 0, 17, 11, 0xFFE0E6E8, 0xFF30383C)
    for y in (3, 5, 7):
        c.fill(2, y, 13, 1, 0xFF40484C)
    return Picture(ident, c, depth=24)


def arrow(ident, up):
    frames = []
    for pressed in (False, True):
        c = Canvas(8, 9, 0xFF1E2228)
        ink = 0xFF95D4DC if not pressed else 0xFFFFFFFF
        tip, base = (1.0, 7.0) if up else (7.0, 1.0)
        c.polygon([(0.0, base + 1.0), (8.0, base + 1.0), (4.0, tip)] if up else
                  [(0.0, base), (8.0, base), (4.0, tip + 1.0)], ink)
        frames.append(c)
    return Picture(ident, frame_strip(frames, side_by_side=False), frames=2, depth=24)


def background():
    c = Canvas(590, 69, 0xFF101416)
    c.vertical_gradient(0, 0, 590, 3, 0xFF6E1E1E, 0xFF401010)
    return Picture(842, c, compressed=True)


def pictures():
    widths = {644: 12, 645: 12, 646: 11, 648: 12, 649: 12, 641: 12, 650: 11}
    keys = [white(ident, width) for ident, width in widths.items()]
    keys.append(white(647, 12, last=True))
    keys.append(Picture(643, key_strip(lambda value, pressed: black_key(BLACK_FACES[value], pressed)), frames=10,
                        compressed=True))
    return keys + [wheel(638), wheel(639), arrow(640, True), arrow(642, False), background()]
