"""The two scroll parts of an icon strip: the arrows that move it back and
forth, each with a normal and a pressed frame side by side."""
from canvas import Canvas, frame_strip
from pictures import Picture


def arrow(pointing_left, pressed):
    c = Canvas(12, 24)
    c.vertical_gradient(0, 0, 12, 24, 0xFF9AA2AA if pressed else 0xFFD8DDE2, 0xFF80888F if pressed else 0xFFAEB5BC)
    c.bevel(0, 0, 12, 24, 0xFF60676E if pressed else 0xFFF2F4F6, 0xFFF2F4F6 if pressed else 0xFF60676E)
    tip, base = (3.0, 9.0) if pointing_left else (9.0, 3.0)
    c.polygon([(base, 7.0), (tip, 12.0), (base, 17.0)], 0xFF202428)
    return c


def pictures():
    return [Picture(ident, frame_strip([arrow(left, False), arrow(left, True)]), frames=2, side_by_side=True,
                    compressed=True)
            for ident, left in ((472, True), (473, False))]
