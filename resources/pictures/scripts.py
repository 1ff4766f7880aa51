"""The script panels' pictures.

323: a script button, a toggle over a push face: off and on in the normal,
     pressed and hover groups (6 frames).
324: a script menu button with its drop arrow, 4 frames.
337: the script editor panel's background, 633 x 350, with the well of
     the text.
342: the script slot panel's background, 633 x 401.
349: the frame of a one-line script label; 989 the same in the performance
     view.
350: the frame behind every other script widget."""
from canvas import Canvas, frame_strip
from pictures import Picture

NORMAL, PRESSED, HOVER, DISABLED = range(4)
FACE = {NORMAL: (0xFF39434B, 0xFF262D33), PRESSED: (0xFF1E242A, 0xFF161B20),
        HOVER: (0xFF46525B, 0xFF2E363D), DISABLED: (0xFF30363B, 0xFF2A3035)}
LIT = (0xFF8ED39A, 0xFF4FA55D)
EDGE_LIGHT, EDGE_DARK = 0xFF56626C, 0xFF0E1215
PANEL_TOP, PANEL_BOTTOM = 0xFF2C343B, 0xFF1B2126


def push(look, on=False, width=24, arrow=False):
    c = Canvas(width, 18)
    top, bottom = LIT if on and look != DISABLED else FACE[look]
    c.vertical_gradient(0, 0, width, 18, top, bottom)
    light, dark = (EDGE_DARK, EDGE_LIGHT) if look == PRESSED else (EDGE_LIGHT, EDGE_DARK)
    c.bevel(0, 0, width, 18, light, dark)
    if arrow:
        x = width - 11.0
        c.polygon([(x, 7.0), (x + 7.0, 7.0), (x + 3.5, 11.0)], 0xFFD8E0E6)
    return c


def well(top, bottom, edge):
    c = Canvas(16, 16)
    c.vertical_gradient(0, 0, 16, 16, top, bottom)
    c.outline(0, 0, 16, 16, edge)
    return c


def background_of(width, height):
    c = Canvas(width, height)
    c.vertical_gradient(0, 0, width, height, PANEL_TOP, PANEL_BOTTOM)
    c.bevel(0, 0, width, height, EDGE_LIGHT, EDGE_DARK)
    return c


def background():
    c = background_of(633, 401)
    # The tab row.
    c.fill(0, 0, 633, 14, 0xFF1B2126)
    return c


def editor_background():
    c = background_of(633, 350)
    # The text well around the editors, light under their dark text.
    c.fill(16, 27, 601, 295, 0xFF0E1215)
    c.vertical_gradient(17, 28, 599, 293, 0xFFF4F6F8, 0xFFE8ECEF)
    # The title field's frame and the status line's well.
    c.outline(225, 5, 101, 16, EDGE_DARK)
    c.fill(55, 327, 557, 16, 0xFF161B20)
    return c


def pictures():
    toggles = [push(look, on) for look in (NORMAL, PRESSED, HOVER) for on in (False, True)]
    looks = (NORMAL, PRESSED, HOVER, DISABLED)
    return [Picture(323, frame_strip(toggles, side_by_side=False), frames=6, borders=(4, 4, 4, 4), depth=24),
            Picture(324, frame_strip([push(look, width=30, arrow=True) for look in looks], side_by_side=False),
                    frames=4, borders=(4, 4, 4, 14), depth=24),
            Picture(337, editor_background(), depth=24),
            Picture(342, background(), depth=24),
            Picture(349, well(0xFF10151A, 0xFF141A1F, EDGE_DARK), borders=(3, 3, 3, 3), depth=24),
            Picture(350, well(0xFF232A30, 0xFF1D2328, EDGE_DARK), borders=(3, 3, 3, 3), depth=24),
            Picture(989, well(0xFF1A1F24, 0xFF14181C, 0xFF4A555F), borders=(3, 3, 3, 3), depth=24)]
