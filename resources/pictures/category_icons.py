"""The category icons of the instrument options' icon strip, and the switch
that lies over each of them.

1290: the 29 category icons, 37 x 38 each, side by side, in icon order
(catIconIdx 0..28): a tile of its family's colour with a sign drawn on it.
1291: the icon switch, 37 x 38, 7 frames side by side in the order the
switch reads them: normal off and on, pressed off and on, hover off and on,
disabled. Off is clear, so that the icon shows through; on is a lit frame
with a light tint."""
import math

from canvas import Canvas, frame_strip, mix
from pictures import Picture

WIDTH, HEIGHT = 37, 38
INK = 0xFFF6F8FA
SHADE = 0xFF20262C
# The families' tiles; the sign tells the icons of a family apart.
TILES = [0xFF3C6E9E, 0xFF8E4A3A, 0xFF4C8A52, 0xFF7A5A9A, 0xFF9A7A2E, 0xFF2E8A8A]
LIT, HOVER = 0xFFFFC040, 0xFFD8E4EE


def tile(colour):
    c = Canvas(WIDTH, HEIGHT, 0x00000000)
    c.vertical_gradient(2, 2, WIDTH - 4, HEIGHT - 4, mix(colour, 0xFFFFFFFF, 0.25), mix(colour, 0xFF000000, 0.2))
    c.bevel(2, 2, WIDTH - 4, HEIGHT - 4, mix(colour, 0xFFFFFFFF, 0.5), mix(colour, 0xFF000000, 0.5))
    return c


def keys(c, colour):
    c.fill(8, 10, 21, 18, INK)
    for x in range(8, 29, 5):
        c.fill(x, 10, 1, 18, SHADE)
    for x in (11, 16, 26):
        c.fill(x, 10, 3, 10, SHADE)


def strings(c, colour):
    c.disc(15.0, 23.0, 7.0, INK)
    c.disc(15.0, 23.0, 2.5, SHADE)
    c.polygon([(19.0, 19.0), (29.0, 8.0), (31.0, 10.0), (21.0, 21.0)], INK)


def drum(c, colour):
    c.fill(9, 15, 19, 12, INK)
    c.disc(18.5, 15.0, 9.5, mix(INK, SHADE, 0.25))
    c.outline(9, 15, 19, 12, SHADE)
    c.polygon([(10.0, 6.0), (12.0, 5.0), (20.0, 13.0), (18.0, 14.0)], INK)


def wave(c, colour):
    for x in range(7, 31):
        y = 19.0 - 7.0 * math.sin((x - 7) / 24.0 * 2.0 * math.pi)
        c.fill(x, int(y), 1, 3, INK)


def horn(c, colour):
    c.polygon([(7.0, 16.0), (20.0, 16.0), (30.0, 9.0), (30.0, 29.0), (20.0, 22.0), (7.0, 22.0)], INK)


def pipes(c, colour):
    for i, height in enumerate((12, 18, 22, 18, 12)):
        c.fill(8 + 5 * i, 30 - height, 3, height, INK)


def voice(c, colour):
    c.disc(18.5, 14.0, 6.0, INK)
    c.fill(17, 20, 3, 8, INK)
    c.fill(12, 28, 13, 2, INK)


def cloud(c, colour):
    for cx, cy, r in ((13.0, 21.0, 5.0), (19.0, 17.0, 7.0), (25.0, 21.0, 5.0)):
        c.disc(cx, cy, r, INK)
    c.fill(13, 21, 12, 5, INK)


def loop(c, colour):
    c.disc(18.5, 19.0, 9.0, INK)
    c.disc(18.5, 19.0, 6.0, colour)
    c.polygon([(24.0, 7.0), (30.0, 12.0), (23.0, 14.0)], INK)


def blocks(c, colour):
    for i in range(3):
        c.fill(8 + 8 * i, 10 + 4 * i, 6, 18 - 4 * i, INK)


def star(c, colour):
    points = []
    for i in range(10):
        r = 11.0 if i % 2 == 0 else 4.5
        a = math.pi / 2 + i * math.pi / 5
        points.append((18.5 + r * math.cos(a), 19.0 - r * math.sin(a)))
    c.polygon(points, INK)


def tube(c, colour):
    c.polygon([(8.0, 27.0), (27.0, 8.0), (30.0, 11.0), (11.0, 30.0)], INK)
    for i in range(3):
        c.disc(15.0 + 4.0 * i, 23.0 - 4.0 * i, 1.2, SHADE)


def dots(count):
    def draw(c, colour):
        for i in range(count):
            c.disc(10.0 + 8.5 * (i % 3), 12.0 + 8.5 * (i // 3), 3.0, INK)
    return draw


SIGNS = [keys, strings, drum, wave, horn, pipes, voice, cloud, loop, blocks, star, tube] + \
    [dots(n) for n in range(1, 7)]


def icon(index):
    colour = TILES[index % len(TILES)]
    c = tile(colour)
    SIGNS[index % len(SIGNS)](c, colour)
    # Icons past the signs' count carry a corner mark of their own.
    if index >= len(SIGNS):
        c.fill(WIDTH - 9, 4, 5, 5, LIT)
    return c


def switch_frame(on, look):
    c = Canvas(WIDTH, HEIGHT, 0x00000000)
    if look == 'disabled':
        c.fill(0, 0, WIDTH, HEIGHT, 0x80C8CACC)
        return c
    if on:
        c.fill(0, 0, WIDTH, HEIGHT, 0x30FFC040)
        c.outline(0, 0, WIDTH, HEIGHT, LIT)
        c.outline(1, 1, WIDTH - 2, HEIGHT - 2, LIT)
    elif look == 'hover':
        c.outline(0, 0, WIDTH, HEIGHT, HOVER)
    if look == 'pressed':
        c.fill(2, 2, WIDTH - 4, HEIGHT - 4, 0x40000000)
    return c


def pictures():
    icons = frame_strip([icon(i) for i in range(29)])
    frames = [switch_frame(on, look) for look in ('normal', 'pressed', 'hover') for on in (False, True)]
    frames.append(switch_frame(False, 'disabled'))
    return [Picture(1290, icons, frames=29, side_by_side=True),
            Picture(1291, frame_strip(frames), frames=7, side_by_side=True)]
