"""The pictures of the browser's information boxes: the file box's
background (72), its pictures for a patch (127, a page with lines), a
sample (146, a waveform) and nothing selected or a file error (147, an
empty frame with a cross), and the module box's 47 module information
pictures (582..608, 610, 611, 613..619, 621..623, 626..632 and 1025), each a
panel of its own hue with its own curve."""
import colorsys
import math

from canvas import Canvas
from pictures import Picture

PANEL_TOP, PANEL_BOTTOM = 0xFF2C343B, 0xFF1B2126
EDGE_LIGHT, EDGE_DARK = 0xFF4A555F, 0xFF0E1215
TILE = 0xFF12171B
INK = 0xFFD8E0E6
MODULE_IDS = list(range(582, 595)) + [1025] + list(range(595, 609)) + [610, 611] + list(range(613, 620)) + \
    [621, 622, 623] + list(range(626, 633))


def background():
    c = Canvas(220, 160)
    c.vertical_gradient(0, 0, 220, 160, PANEL_TOP, PANEL_BOTTOM)
    c.bevel(0, 0, 220, 160, EDGE_LIGHT, EDGE_DARK)
    return c


def tile():
    c = Canvas(33, 34, 0x00000000)
    c.fill(2, 2, 29, 30, TILE)
    c.outline(2, 2, 29, 30, INK)
    return c


def patch_page():
    c = tile()
    c.fill(9, 7, 15, 20, INK)
    c.fill(19, 7, 5, 5, TILE)
    for k in range(4):
        c.fill(11, 13 + 3 * k, 10, 1, TILE)
    return c


def waveform():
    c = tile()
    for x in range(5, 28):
        y = 17 + round(9 * math.sin((x - 5) / 22 * 2 * math.pi) * math.exp(-(x - 5) / 18))
        c.fill(x, min(y, 17), 1, abs(y - 17) + 1, INK)
    return c


def nothing():
    c = tile()
    for k in range(17):
        c.fill(8 + k, 8 + k, 2, 2, INK)
        c.fill(23 - k, 8 + k, 2, 2, INK)
    return c


def module_picture(index):
    """A panel of the index's hue with one of four curves (sine, ramp,
    pulse, envelope) repeated by a count the index chooses."""
    r, g, b = colorsys.hsv_to_rgb((index * 0.618) % 1.0, 0.5, 0.9)
    tone = 0xFF000000 | int(r * 255) << 16 | int(g * 255) << 8 | int(b * 255)
    width, height = 208, 46
    c = Canvas(width, height)
    c.vertical_gradient(0, 0, width, height, PANEL_TOP, PANEL_BOTTOM)
    c.outline(0, 0, width, height, tone)
    shape, cycles = index % 4, index // 4 % 6 + 1
    middle, swing = height // 2, height // 2 - 6
    previous = None
    for x in range(4, width - 4):
        phase = (x - 4) / (width - 8) * cycles % 1.0
        if shape == 0:
            v = math.sin(phase * 2 * math.pi)
        elif shape == 1:
            v = 2 * phase - 1
        elif shape == 2:
            v = 1.0 if phase < 0.5 else -1.0
        else:
            v = 1 - 2 * (phase / 0.2 if phase < 0.2 else math.exp(-(phase - 0.2) * 6))
        y = middle - round(v * swing)
        top = y if previous is None else min(y, previous)
        bottom = y if previous is None else max(y, previous)
        c.fill(x, top, 2, bottom - top + 2, tone)
        previous = y
    return c


def pictures():
    result = [Picture(72, background(), depth=24),
              Picture(127, patch_page()),
              Picture(146, waveform()),
              Picture(147, nothing())]
    result += [Picture(ident, module_picture(i), compressed=True) for i, ident in enumerate(MODULE_IDS)]
    return result
