"""The output section's pictures: the channel strips' backgrounds (35 a
main output with insert rows, 441 without; 448 an aux channel with insert
rows, 449 without), the section's background (145), the output
configuration dialog's (353), and the insert slots' switches and effect
menus: an empty slot of a main output (742 and 739) or of an aux channel
(741 and 740), a slot holding an effect (744 and 743), and the selected
slot (747 and 746). All stretch over their controls' sizes."""
from canvas import Canvas
from pictures import Picture

EDGE_LIGHT, EDGE_DARK = 0xFF4A555F, 0xFF0E1215
ARROW = 0xFFD8E0E6


def panel(top, bottom, size=24):
    c = Canvas(size, size)
    c.vertical_gradient(0, 0, size, size, top, bottom)
    c.bevel(0, 0, size, size, EDGE_LIGHT, EDGE_DARK)
    return c


def button(top, bottom, edge):
    c = Canvas(16, 14)
    c.vertical_gradient(0, 0, 16, 14, top, bottom)
    c.outline(0, 0, 16, 14, edge)
    return c


def menu(top, bottom, edge, ink):
    c = button(top, bottom, edge)
    c.polygon([(4.0, 5.0), (11.0, 5.0), (7.5, 9.0)], ink)
    return c


def pictures():
    stretched = (4, 4, 4, 4)
    faces = (
        # (switch, menu, top, bottom, edge, arrow)
        (742, 739, 0xFFC9D0D6, 0xFFA7B0B8, 0xFF5A646C, 0xFF2A3238),
        (741, 740, 0xFFC4D6CC, 0xFF9FB5A8, 0xFF53665B, 0xFF24322A),
        (744, 743, 0xFFE2D7B4, 0xFFC3B384, 0xFF6E6440, 0xFF2E2A1C),
        (747, 746, 0xFF3D6FA0, 0xFF244B74, 0xFF9FC3E6, ARROW),
    )
    made = [Picture(35, panel(0xFF2C343B, 0xFF1B2126), depth=24, borders=stretched),
            Picture(441, panel(0xFF2C343B, 0xFF1B2126), depth=24, borders=stretched),
            Picture(448, panel(0xFF2C3B35, 0xFF1B2621), depth=24, borders=stretched),
            Picture(449, panel(0xFF2C3B35, 0xFF1B2621), depth=24, borders=stretched),
            Picture(145, panel(0xFF262D33, 0xFF161B1F), depth=24, borders=stretched),
            Picture(353, panel(0xFF323B42, 0xFF20272C), depth=24, borders=stretched)]
    for switch, menu_id, top, bottom, edge, ink in faces:
        made.append(Picture(switch, button(top, bottom, edge), depth=24, borders=(3, 3, 3, 3)))
        made.append(Picture(menu_id, menu(top, bottom, edge, ink), depth=24, borders=(3, 3, 3, 3)))
    return made
