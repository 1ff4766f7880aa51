"""The pictures of the rack's one-line and bank views: the remove switch of
a bank view with its program table shown (768: a tab that runs down into
the corner beside the table) and with the table folded away (260: a plain
end cap), and the background of a one-line view (262 plain, 840 see-through on a
slot with its own picture), which stretches to the width of either
one-line form."""
import os
import sys

from canvas import frame_strip
from pictures import Picture

# The slot views' panels, colours and glyphs are shared with their headers.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rack_slots import EDGE_DARK, INK, LIT, SKIN_BOTTOM, SKIN_TOP, PANEL_BOTTOM, PANEL_TOP, cross, panel


def remove_switch(tab):
    """Off, then on: the cross of the other remove switches; the expanded
    bank's has no lower edge, so that it joins the corner below it."""
    frames = []
    for on in (False, True):
        c = panel(13, 18, 0xFF3A434B, 0xFF262D33)
        if tab:
            c.fill(1, 16, 11, 2, 0xFF262D33)
        else:
            c.fill(0, 17, 13, 1, EDGE_DARK)
        cross(c, LIT if on else INK)
        frames.append(c)
    return frame_strip(frames, side_by_side=False)


def line_background(top, bottom, alpha=0xFF):
    c = panel(48, 37, top, bottom)
    c.fill(0, 36, 48, 1, EDGE_DARK)
    if alpha != 0xFF:
        c.rows = [[(alpha << 24) | (p & 0xFFFFFF) for p in row] for row in c.rows]
    return c


def pictures():
    borders = (3, 3, 3, 3)
    return [Picture(768, remove_switch(True), frames=2),
            Picture(260, remove_switch(False), frames=2),
            Picture(262, line_background(PANEL_TOP, PANEL_BOTTOM), depth=24, borders=borders),
            # Over the slot's own picture the line lets it show through.
            Picture(840, line_background(SKIN_TOP, SKIN_BOTTOM, 0x90), has_alpha=True, borders=borders)]
