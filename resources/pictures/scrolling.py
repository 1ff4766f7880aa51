"""The skinned scroll bars of the views: tracks and thumbs that stretch
along their bar between fixed end strips, and the square buttons at a bar's
end (a plus and a minus for each bar, a normal and a pressed frame side by
side). Bars are 15 pixels thick. The rack's instrument lists use the
vertical thumb and track under ids of their own."""
from canvas import Canvas, frame_strip
from pictures import Picture

THICKNESS = 15
LENGTH = 16
GROOVE_DARK, GROOVE_LIGHT = 0xFF2A3035, 0xFF4A535A
THUMB_TOP, THUMB_BOTTOM = 0xFFC8D0D6, 0xFF8E989F
EDGE_LIGHT, EDGE_DARK = 0xFFF0F3F5, 0xFF50585E


def track(vertical):
    # A sunken groove: dark edges all round, a lighter floor.
    width, height = (THICKNESS, LENGTH) if vertical else (LENGTH, THICKNESS)
    c = Canvas(width, height, GROOVE_LIGHT)
    c.bevel(0, 0, width, height, GROOVE_DARK, EDGE_DARK)
    return c


def thumb(vertical):
    # A raised bar with rounded-off ends and grip lines in its middle.
    width, height = (THICKNESS, LENGTH) if vertical else (LENGTH, THICKNESS)
    c = Canvas(width, height, 0x00000000)
    if vertical:
        c.horizontal_gradient(1, 0, width - 2, height, THUMB_TOP, THUMB_BOTTOM)
    else:
        c.vertical_gradient(0, 1, width, height - 2, THUMB_TOP, THUMB_BOTTOM)
    c.bevel(1 if vertical else 0, 0 if vertical else 1, width - 2 if vertical else width,
            height if vertical else height - 2, EDGE_LIGHT, EDGE_DARK)
    for i in (-2, 0, 2):
        if vertical:
            c.fill(4, LENGTH // 2 + i, width - 8, 1, EDGE_DARK)
        else:
            c.fill(LENGTH // 2 + i, 4, 1, height - 8, EDGE_DARK)
    return c


def button(plus, pressed):
    c = Canvas(THICKNESS, THICKNESS)
    top, bottom = (THUMB_BOTTOM, THUMB_TOP) if pressed else (THUMB_TOP, THUMB_BOTTOM)
    c.vertical_gradient(0, 0, THICKNESS, THICKNESS, top, bottom)
    c.bevel(0, 0, THICKNESS, THICKNESS, EDGE_DARK if pressed else EDGE_LIGHT, EDGE_LIGHT if pressed else EDGE_DARK)
    middle = THICKNESS // 2
    c.fill(4, middle - 1, THICKNESS - 8, 2, 0xFF202428)
    if plus:
        c.fill(middle - 1, 4, 2, THICKNESS - 8, 0xFF202428)
    return c


def pictures():
    # The tracks stretch between 3-pixel ends, the thumbs between 4-pixel
    # ends; (top, bottom, left, right).
    bars = [
        Picture(470, track(True), depth=24, borders=(3, 3, 0, 0)),
        Picture(471, thumb(True), borders=(4, 4, 0, 0)),
        Picture(472, track(False), depth=24, borders=(0, 0, 3, 3)),
        Picture(473, thumb(False), borders=(0, 0, 4, 4)),
    ]
    # Buttons 1 and 2 of the horizontal bar, 3 and 4 of the vertical one:
    # each pair a plus and a minus.
    buttons = [Picture(ident, frame_strip([button(plus, False), button(plus, True)]), frames=2, side_by_side=True,
                       depth=24)
               for ident, plus in ((396, False), (397, True), (398, False), (399, True))]
    # The rack's instrument lists skin their vertical bar with a thumb (1)
    # and a track (2) of their own ids.
    rack = [
        Picture(1, thumb(True), borders=(4, 4, 0, 0)),
        Picture(2, track(True), depth=24, borders=(3, 3, 0, 0)),
    ]
    return bars + buttons + rack
