"""The pictures of the rack's slot views: the instrument header's
backgrounds (153 plain, 771 with the slot's own picture, 838 and 839 the
same above the instrument editor), the performance view's (770, 837 with
the slot's picture), the spacer below a header (251, 836), the header's
edit switch (103 for an instrument without file, 990 with one; off and on),
its small remove, size and aux switches (258, 259, 704; 882, 883, 881 on
a slot's own picture), the output and MIDI channel menus (172), the status
lights (2500: off, none purged, some purged, all purged, an unused level,
the change flash, an unused level), the note activity light (2501: off,
lit), the solo and mute buttons (2502, 2503: off, on) and the 58 category
icons (670, 672..698, 762, 992..1020).
"""
import colorsys

from canvas import Canvas, frame_strip
from pictures import Picture

PANEL_TOP, PANEL_BOTTOM = 0xFF2C343B, 0xFF1B2126
HIGHLIGHT_TOP, HIGHLIGHT_BOTTOM = 0xFF3A4650, 0xFF242C33
SKIN_TOP, SKIN_BOTTOM = 0xFF33302A, 0xFF1F1C18
EDGE_LIGHT, EDGE_DARK = 0xFF4A555F, 0xFF0E1215
INK = 0xFFD8E0E6
LIT = 0xFF58C06A


def panel(width, height, top, bottom):
    c = Canvas(width, height)
    c.vertical_gradient(0, 0, width, height, top, bottom)
    c.bevel(0, 0, width, height, EDGE_LIGHT, EDGE_DARK)
    return c


def header(top, bottom):
    c = panel(633, 68, top, bottom)
    # The wells of the name, the read-outs and the meters.
    for left, t, w, h in ((68, 6, 293, 24), (104, 28, 89, 35), (256, 28, 138, 35), (527, 8, 83, 34)):
        c.fill(left, t, w, h, 0xFF12171B)
        c.outline(left, t, w, h, EDGE_DARK)
    c.fill(618, 0, 1, 68, EDGE_DARK)
    return c


def toggle_switch(width, height, glyph):
    """Off, then on: a dark button with a light glyph that turns green."""
    frames = []
    for on in (False, True):
        c = panel(width, height, 0xFF3A434B, 0xFF262D33)
        glyph(c, LIT if on else INK)
        frames.append(c)
    return frame_strip(frames, side_by_side=False)


def cross(c, colour):
    for i in range(4, min(c.width, c.height) - 4):
        c.put(i, i, colour)
        c.put(c.width - 1 - i, i, colour)


def small_box(c, colour):
    c.outline(4, 5, c.width - 8, c.height - 10, colour)


def aux_bars(c, colour):
    for k in range(3):
        c.fill(3 + 3 * k, c.height - 4 - 3 * (k + 1), 2, 3 * (k + 1), colour)


def edit_glyph(c, colour, with_file):
    # A pencil, with a page behind it for an instrument that has a file.
    if with_file:
        c.outline(6, 4, 11, 13, colour)
    c.polygon([(14.0, 15.0), (24.0, 5.0), (27.0, 8.0), (17.0, 18.0)], colour)


def letter(strokes):
    """A glyph of filled strokes (left, top, width, height) centred in a
    17 x 23 button."""
    def draw(c, colour):
        for left, top, width, height in strokes:
            c.fill(4 + left, 6 + top, width, height, colour)
    return draw


# The solo and mute buttons: a lit face when on.
SOLO = letter([(0, 0, 9, 2), (0, 0, 2, 6), (0, 5, 9, 2), (7, 5, 2, 6), (0, 9, 9, 2)])
MUTE = letter([(0, 0, 2, 11), (7, 0, 2, 11), (2, 1, 2, 3), (5, 1, 2, 3), (4, 3, 1, 3)])


def lit_switch(glyph, lit):
    frames = []
    for on in (False, True):
        c = panel(17, 23, *((lit, 0xFF3A434B) if on else (0xFF3A434B, 0xFF262D33)))
        glyph(c, 0xFF101418 if on else INK)
        frames.append(c)
    return frame_strip(frames, side_by_side=False)


def menu_button():
    frames = []
    for face in ((0xFF2A3238, 0xFF1C2226), (0xFF1C2226, 0xFF2A3238), (0xFF333C43, 0xFF232A2F), (0xFF22282C, 0xFF22282C)):
        c = panel(40, 15, *face)
        c.polygon([(31.0, 6.0), (37.0, 6.0), (34.0, 10.0)], INK)
        frames.append(c)
    return frame_strip(frames, side_by_side=False)


def lights():
    # Frame n shows level n of a monitor whose maximum is 7.
    colours = (0xFF1A2024, 0xFF3FA34D, 0xFFD8B032, 0xFFD04A3A, 0xFF1A2024, 0xFF6FB8FF, 0xFF1A2024)
    frames = []
    for colour in colours:
        c = Canvas(15, 14, 0x00000000)
        c.disc(7.0, 7.0, 5.0, EDGE_DARK)
        c.disc(7.0, 7.0, 4.0, colour)
        frames.append(c)
    return frame_strip(frames, side_by_side=False)


def activity_light():
    frames = []
    for colour in (0xFF1A2024, LIT):
        c = Canvas(8, 8, 0x00000000)
        c.disc(3.5, 3.5, 3.5, EDGE_DARK)
        c.disc(3.5, 3.5, 2.5, colour)
        frames.append(c)
    return frame_strip(frames, side_by_side=False)


def category_icon(index):
    """A tile of its own hue with a glyph chosen by the index."""
    r, g, b = colorsys.hsv_to_rgb((index * 0.618) % 1.0, 0.55, 0.85)
    tone = 0xFF000000 | int(r * 255) << 16 | int(g * 255) << 8 | int(b * 255)
    c = Canvas(33, 34, 0x00000000)
    c.fill(2, 2, 29, 30, 0xFF12171B)
    c.outline(2, 2, 29, 30, tone)
    kind = index % 4
    if kind == 0:
        c.disc(16.5, 17.0, 8.0, tone)
    elif kind == 1:
        c.polygon([(16.5, 7.0), (26.0, 26.0), (7.0, 26.0)], tone)
    elif kind == 2:
        c.fill(9, 10, 15, 14, tone)
    else:
        for k in range(index // 4 % 5 + 1):
            c.fill(7 + 4 * k, 26 - 3 * (k + 1), 3, 3 * (k + 1), tone)
    return c


def category_ids():
    return [670] + list(range(672, 699)) + [762] + list(range(992, 1021))


def pictures():
    result = [Picture(153, header(PANEL_TOP, PANEL_BOTTOM), depth=24),
              Picture(771, header(SKIN_TOP, SKIN_BOTTOM), depth=24),
              Picture(838, header(HIGHLIGHT_TOP, HIGHLIGHT_BOTTOM), depth=24),
              Picture(839, header(HIGHLIGHT_TOP, SKIN_BOTTOM), depth=24),
              Picture(770, panel(633, 132, PANEL_BOTTOM, PANEL_BOTTOM), depth=24),
              Picture(837, panel(633, 132, SKIN_BOTTOM, SKIN_BOTTOM), depth=24),
              Picture(251, Canvas(633, 4, 0xFF0E1215), depth=24),
              Picture(836, Canvas(633, 4, 0xFF1F1C18), depth=24),
              Picture(103, toggle_switch(33, 20, lambda c, ink: edit_glyph(c, ink, False)), frames=2),
              Picture(990, toggle_switch(33, 20, lambda c, ink: edit_glyph(c, ink, True)), frames=2),
              Picture(172, menu_button(), frames=4, borders=(3, 3, 3, 12), depth=24),
              Picture(2500, lights(), frames=7, has_alpha=True),
              Picture(2501, activity_light(), frames=2, has_alpha=True),
              Picture(2502, lit_switch(SOLO, 0xFFE0C040), frames=2, depth=24),
              Picture(2503, lit_switch(MUTE, 0xFFE05A40), frames=2, depth=24)]
    for ident, glyph in ((258, cross), (259, small_box), (704, aux_bars)):
        result.append(Picture(ident, toggle_switch(13, 18, glyph), frames=2))
    for ident, glyph in ((882, cross), (881, aux_bars), (883, small_box)):
        result.append(Picture(ident, toggle_switch(13, 18, glyph), frames=2))
    for index, ident in enumerate(category_ids()):
        result.append(Picture(ident, category_icon(index), has_alpha=True))
    return result
