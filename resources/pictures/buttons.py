"""The library's own button pictures, each a strip of frame groups in the
order the switch reads them: the normal group, the pressed group, the hover
group, then one disabled frame.

1230: a two-state toggle (off, on), 36 x 18 per frame, 7 frames.
1231: a push button of any size (borders of 4 on every side), 4 frames.
1232: the menu button, as the push button with a drop arrow in its wider
right border, 4 frames."""
from canvas import Canvas, frame_strip
from pictures import Picture

NORMAL, PRESSED, HOVER, DISABLED = range(4)
FACE = {NORMAL: (0xFFD8DDE2, 0xFFAEB5BC), PRESSED: (0xFF9AA2AA, 0xFF80888F),
        HOVER: (0xFFEEF2F6, 0xFFC4CBD2), DISABLED: (0xFFC8CACC, 0xFFC0C2C4)}
LIGHT, DARK = 0xFFF2F4F6, 0xFF60676E
INK = {NORMAL: 0xFF202428, PRESSED: 0xFF202428, HOVER: 0xFF202428, DISABLED: 0xFF9498A0}
LIT = 0xFF3FA34D


def toggle(on, look):
    c = Canvas(36, 18)
    slot = LIT if on and look != DISABLED else FACE[look][1]
    c.fill(2, 5, 32, 8, slot)
    c.outline(2, 5, 32, 8, DARK if look != DISABLED else FACE[DISABLED][1])
    knob = 0xFFF4F6F8 if look != PRESSED else 0xFFD0D4D8
    if look == HOVER:
        knob = 0xFFFFFFFF
    # Off at the left end, on at the right; disabled in neither place.
    centre = 9.0 if not on else 27.0
    if look == DISABLED:
        centre = 18.0
    c.disc(centre, 9.0, 7.0, DARK if look != DISABLED else FACE[DISABLED][1])
    c.disc(centre, 9.0, 6.0, knob if look != DISABLED else FACE[DISABLED][0])
    return c


def push(look, width=24, arrow=False):
    c = Canvas(width, 20)
    top, bottom = FACE[look]
    c.vertical_gradient(0, 0, width, 20, top, bottom)
    light, dark = (DARK, LIGHT) if look == PRESSED else (LIGHT, DARK)
    c.bevel(0, 0, width, 20, light, dark)
    if arrow:
        x = width - 11.0
        c.polygon([(x, 8.0), (x + 7.0, 8.0), (x + 3.5, 12.0)], INK[look])
    return c


def pictures():
    toggles = [toggle(False, NORMAL), toggle(True, NORMAL), toggle(False, PRESSED), toggle(True, PRESSED),
               toggle(False, HOVER), toggle(True, HOVER), toggle(False, DISABLED)]
    looks = (NORMAL, PRESSED, HOVER, DISABLED)
    return [Picture(1230, frame_strip(toggles, side_by_side=False), frames=7, compressed=True),
            Picture(1231, frame_strip([push(look) for look in looks], side_by_side=False), frames=4,
                    borders=(4, 4, 4, 4), depth=24),
            Picture(1232, frame_strip([push(look, 30, True) for look in looks], side_by_side=False), frames=4,
                    borders=(4, 4, 4, 14), depth=24)]
