"""The bypass switch and preset menu button of the filter and effect panels,
one look for each chain they sit in (the group's, the instrument's, the
output section's), all stretching over their controls' sizes.

Bypass switches (300 group, 460 instrument, 505 output section): two frames
stacked, off then on; a bypassed effect shows amber.
Preset buttons (242 group, 243 instrument, 504 output section) with a drop
arrow in their wider right border; 317 (group) and 459 (instrument) are the
highlighted looks a form may choose for its preset button."""
from canvas import Canvas, frame_strip, mix
from pictures import Picture

EDGE_LIGHT, EDGE_DARK = 0xFF6A7A84, 0xFF0E1215
BYPASSED = 0xFFE0A030
ARROW = 0xFFD8E0E6
# The chains' faces: group, instrument, output section.
FACES = {'group': 0xFF3A5560, 'instrument': 0xFF3F5A44, 'output': 0xFF3A4046}
HIGHLIGHT = 0xFF4F86A8


def face(colour, width=16, height=14):
    c = Canvas(width, height)
    c.vertical_gradient(0, 0, width, height, mix(colour, 0xFFFFFFFF, 0.18), mix(colour, 0xFF000000, 0.2))
    c.bevel(0, 0, width, height, EDGE_LIGHT, EDGE_DARK)
    return c


def bypass(colour):
    return frame_strip([face(colour), face(BYPASSED)], side_by_side=False)


def preset(colour):
    c = face(colour, 24)
    c.polygon([(15.0, 5.0), (21.0, 5.0), (18.0, 9.0)], ARROW)
    return c


def pictures():
    stretched = (3, 3, 3, 3)
    menu = (3, 3, 3, 10)
    made = []
    for ident, chain in ((300, 'group'), (460, 'instrument'), (505, 'output')):
        made.append(Picture(ident, bypass(FACES[chain]), frames=2, depth=24, borders=stretched))
    for ident, chain in ((242, 'group'), (243, 'instrument'), (504, 'output')):
        made.append(Picture(ident, preset(FACES[chain]), depth=24, borders=menu))
    for ident, chain in ((317, 'group'), (459, 'instrument')):
        made.append(Picture(ident, preset(mix(FACES[chain], HIGHLIGHT, 0.6)), depth=24, borders=menu))
    return made
