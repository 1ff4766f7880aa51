"""The pictures of the module icons and of the module list's entries.

130, 131: the icon's tile, 44 x 44, not selected and selected.
765, 764: the icon's remove button, 8 x 9, not selected and selected, two
frames stacked (normal, pressed).
The module pictures, 38 x 23, one pair (not selected / selected) per kind of
module: each a small panel of the kind's hue with the kind's sign drawn on
it (a filter's response, an EQ's bands, a modulator's curve, an effect's
emblem). Pairs: 510..577 by twos, 609/612, 620/624, 625/633, 1021/1022,
1023/1024.
1100, 1101: the module list's entry panel, 215 x 48 and stretching, not
selected and selected."""
import math

from canvas import Canvas, frame_strip, mix
from pictures import Picture

TILE_TOP, TILE_BOTTOM = 0xFFC4CBD1, 0xFF8E989F
TILE_SELECTED_TOP, TILE_SELECTED_BOTTOM = 0xFF5C7F93, 0xFF35505F
EDGE_LIGHT, EDGE_DARK = 0xFF5A6671, 0xFF0E1215
INK = 0xFFD8E0E6

# (not selected id, selected id, sign, hue)
MODULES = [
    (510, 511, 'versatile', 0.58), (512, 513, 'bandpass', 0.55), (514, 515, 'chorus', 0.75),
    (516, 517, 'compressor', 0.08), (518, 519, 'dbd', 0.33), (520, 521, 'delay', 0.70),
    (522, 523, 'distortion', 0.02), (524, 525, 'ahdsr', 0.33), (526, 527, 'eq1', 0.50),
    (528, 529, 'eq2', 0.50), (530, 531, 'eq3', 0.50), (532, 533, 'external', 0.15),
    (534, 535, 'flanger', 0.78), (536, 537, 'flexible', 0.33), (538, 539, 'highpass', 0.55),
    (540, 541, 'convolution', 0.66), (542, 543, 'inverter', 0.10), (544, 545, 'multi', 0.42),
    (546, 547, 'random', 0.42), (548, 549, 'rectangle', 0.42), (550, 551, 'sawtooth', 0.42),
    (552, 553, 'sine', 0.42), (554, 555, 'triangle', 0.42), (556, 557, 'lofi', 0.05),
    (558, 559, 'lowpass', 0.55), (560, 561, 'bandreject', 0.55), (562, 563, 'notches', 0.55),
    (564, 565, 'phaser', 0.80), (566, 567, 'reverb', 0.72), (568, 569, 'saturation', 0.04),
    (570, 571, 'surround', 0.12), (572, 573, 'stereo', 0.14), (574, 575, 'steps', 0.38),
    (576, 577, 'vowel', 0.58), (609, 612, 'follower', 0.36), (620, 624, 'glide', 0.40),
    (625, 633, 'sends', 0.18), (1021, 1022, 'gainer', 0.10), (1023, 1024, 'limiter', 0.08),
]

WIDTH, HEIGHT = 38, 23


def hue_colour(hue, saturation, value):
    import colorsys
    r, g, b = colorsys.hsv_to_rgb(hue % 1.0, saturation, value)
    return 0xFF000000 | int(r * 255) << 16 | int(g * 255) << 8 | int(b * 255)


def plot(c, function, colour, left=3, right=WIDTH - 3, top=3, bottom=HEIGHT - 3):
    """Draws y = function(t) for t in 0..1 across the panel, y in 0..1
    from the bottom up, joined column by column."""
    previous = None
    for x in range(left, right):
        t = (x - left) / max(1, right - left - 1)
        v = min(1.0, max(0.0, function(t)))
        y = round(bottom - 1 - v * (bottom - top - 1))
        y0 = y if previous is None else min(y, previous)
        y1 = y if previous is None else max(y, previous)
        c.fill(x, y0, 1, y1 - y0 + 1, colour)
        previous = y


def bump(t, centre, width):
    return math.exp(-((t - centre) / width) ** 2)


CURVES = {
    'lowpass': lambda t: 0.75 if t < 0.55 else 0.75 * math.exp(-(t - 0.55) * 7),
    'highpass': lambda t: 0.75 if t > 0.45 else 0.75 * math.exp(-(0.45 - t) * 7),
    'bandpass': lambda t: 0.1 + 0.7 * bump(t, 0.5, 0.15),
    'bandreject': lambda t: 0.75 - 0.7 * bump(t, 0.5, 0.1),
    'notches': lambda t: 0.75 - 0.6 * bump(t, 0.3, 0.06) - 0.6 * bump(t, 0.7, 0.06),
    'vowel': lambda t: 0.15 + 0.6 * bump(t, 0.25, 0.07) + 0.45 * bump(t, 0.65, 0.07),
    'versatile': lambda t: 0.2 + 0.55 * bump(t, 0.35, 0.12) + 0.3 * bump(t, 0.8, 0.08),
    'eq1': lambda t: 0.4 + 0.4 * bump(t, 0.5, 0.12),
    'eq2': lambda t: 0.4 + 0.35 * bump(t, 0.3, 0.1) - 0.3 * bump(t, 0.72, 0.1),
    'eq3': lambda t: 0.4 + 0.3 * bump(t, 0.2, 0.08) - 0.3 * bump(t, 0.5, 0.08) + 0.35 * bump(t, 0.8, 0.08),
    'sine': lambda t: 0.5 + 0.45 * math.sin(t * 4 * math.pi),
    'rectangle': lambda t: 0.9 if (t * 2) % 1.0 < 0.5 else 0.1,
    'triangle': lambda t: 1 - abs((t * 2) % 1.0 * 2 - 1),
    'sawtooth': lambda t: (t * 2) % 1.0,
    'random': lambda t: [0.3, 0.8, 0.5, 0.1, 0.9, 0.4, 0.7, 0.2][min(7, int(t * 8))],
    'multi': lambda t: 0.5 + 0.3 * math.sin(t * 6 * math.pi) + 0.15 * math.sin(t * 17 * math.pi),
    'ahdsr': lambda t: t / 0.15 if t < 0.15 else (1.0 if t < 0.3 else
                                                   (0.6 if t < 0.75 else 0.6 * (1 - (t - 0.75) / 0.25))),
    'flexible': lambda t: 0.9 * abs(math.sin(t * 3.2)) * (1 - t) + 0.1 * t,
    'dbd': lambda t: t / 0.2 if t < 0.2 else (1 - (t - 0.2) * 0.6 if t < 0.7 else 0.7 * (1 - (t - 0.7) / 0.3)),
    'steps': lambda t: [0.2, 0.7, 0.4, 0.9, 0.3, 0.6][min(5, int(t * 6))],
    'follower': lambda t: 0.5 + 0.4 * abs(math.sin(t * 9)) * math.exp(-t * 1.5),
    'glide': lambda t: 0.15 + 0.7 / (1 + math.exp(-(t - 0.5) * 12)),
    'external': lambda t: 0.5 + 0.35 * math.sin(t * 2 * math.pi) * (1 - t * 0.5),
    'compressor': lambda t: t if t < 0.5 else 0.5 + (t - 0.5) * 0.3,
    'limiter': lambda t: min(t, 0.6),
    'inverter': lambda t: 1 - t,
    'saturation': lambda t: 0.5 + 0.45 * math.tanh((t - 0.5) * 6),
    'distortion': lambda t: 0.5 + 0.45 * max(-1, min(1, 3 * math.sin(t * 4 * math.pi))),
    'lofi': lambda t: round((0.5 + 0.45 * math.sin(t * 2 * math.pi)) * 4) / 4,
    'gainer': lambda t: 0.2 + 0.6 * t,
}


def bars(c, heights, colour):
    count = len(heights)
    step = (WIDTH - 6) // count
    for i, h in enumerate(heights):
        top = round(HEIGHT - 4 - h * (HEIGHT - 8))
        c.fill(4 + i * step, top, max(1, step - 1), HEIGHT - 3 - top, colour)


def emblem(c, sign, colour):
    """The signs of the effects that no curve tells."""
    if sign in ('chorus', 'flanger', 'phaser'):
        shift = {'chorus': 0.08, 'flanger': 0.15, 'phaser': 0.25}[sign]
        plot(c, lambda t: 0.5 + 0.35 * math.sin(t * 4 * math.pi), colour)
        plot(c, lambda t: 0.5 + 0.35 * math.sin((t + shift) * 4 * math.pi), mix(colour, 0xFF000000, 0.35))
    elif sign == 'delay':
        bars(c, [1.0, 0.0, 0.7, 0.0, 0.45, 0.0, 0.25], colour)
    elif sign == 'reverb':
        bars(c, [1.0, 0.8, 0.65, 0.5, 0.4, 0.3, 0.22, 0.15, 0.1, 0.06], colour)
    elif sign == 'convolution':
        plot(c, lambda t: 0.5 + 0.45 * math.exp(-t * 4) * math.sin(t * 40), colour)
    elif sign == 'sends':
        bars(c, [0.8, 0.5, 0.65, 0.3], colour)
    elif sign == 'surround':
        for k in range(5):
            a = k * 2 * math.pi / 5 - math.pi / 2
            c.disc(WIDTH / 2 + 12 * math.cos(a), HEIGHT / 2 + 7 * math.sin(a), 1.6, colour)
        c.disc(WIDTH / 2, HEIGHT / 2, 2.0, mix(colour, 0xFFFFFFFF, 0.4))
    elif sign == 'stereo':
        c.disc(WIDTH / 2 - 7, HEIGHT / 2, 5.0, colour)
        c.disc(WIDTH / 2 + 7, HEIGHT / 2, 5.0, mix(colour, 0xFF000000, 0.3))
    else:
        plot(c, CURVES[sign], colour)


def module_picture(sign, hue, selected):
    c = Canvas(WIDTH, HEIGHT)
    top = hue_colour(hue, 0.45, 0.42 if selected else 0.30)
    bottom = hue_colour(hue, 0.55, 0.25 if selected else 0.16)
    c.vertical_gradient(0, 0, WIDTH, HEIGHT, top, bottom)
    c.outline(0, 0, WIDTH, HEIGHT, hue_colour(hue, 0.5, 0.85 if selected else 0.5))
    emblem(c, sign, hue_colour(hue, 0.25 if selected else 0.4, 1.0 if selected else 0.8))
    return c


def tile(selected):
    c = Canvas(44, 44)
    first, last = (TILE_SELECTED_TOP, TILE_SELECTED_BOTTOM) if selected else (TILE_TOP, TILE_BOTTOM)
    c.vertical_gradient(0, 0, 44, 44, first, last)
    c.bevel(0, 0, 44, 44, mix(first, 0xFFFFFFFF, 0.3), EDGE_DARK)
    return c


def remove_button(selected, pressed):
    c = Canvas(8, 9)
    face = 0xFF8A3A34 if selected else 0xFF5A3430
    c.fill(0, 0, 8, 9, mix(face, 0xFF000000, 0.3) if pressed else face)
    c.outline(0, 0, 8, 9, EDGE_DARK)
    for k in range(4):
        c.fill(2 + k, 2 + k, 1, 1, INK)
        c.fill(5 - k, 2 + k, 1, 1, INK)
        c.fill(2 + k, 3 + k, 1, 1, INK)
        c.fill(5 - k, 3 + k, 1, 1, INK)
    return c


def entry_panel(selected):
    c = Canvas(215, 48)
    first, last = (0xFF3C5666, 0xFF263843) if selected else (0xFF2C343B, 0xFF1E252B)
    c.vertical_gradient(0, 0, 215, 48, first, last)
    c.bevel(0, 0, 215, 48, mix(first, 0xFFFFFFFF, 0.25), EDGE_DARK)
    return c


def pictures():
    made = [Picture(130, tile(False), depth=24), Picture(131, tile(True), depth=24),
            Picture(765, frame_strip([remove_button(False, False), remove_button(False, True)],
                                     side_by_side=False), frames=2, depth=24),
            Picture(764, frame_strip([remove_button(True, False), remove_button(True, True)],
                                     side_by_side=False), frames=2, depth=24),
            Picture(1100, entry_panel(False), depth=24, borders=(3, 3, 3, 3)),
            Picture(1101, entry_panel(True), depth=24, borders=(3, 3, 3, 3))]
    for normal, selected, sign, hue in MODULES:
        made.append(Picture(normal, module_picture(sign, hue, False), compressed=True))
        made.append(Picture(selected, module_picture(sign, hue, True), compressed=True))
    return made
