"""The cells of a bank's program table, each a plate that stretches to the
cell between 2-pixel edges: a program (283), the bank's current program
(282), a program under the mouse or under a drop (286), the current program
under the mouse (289), and the see-through plate that follows a dragged
program (287)."""
from canvas import Canvas
from pictures import Picture

SIZE = 16
EDGES = (2, 2, 2, 2)


def plate(top, bottom, light, dark):
    c = Canvas(SIZE, SIZE)
    c.vertical_gradient(0, 0, SIZE, SIZE, top, bottom)
    c.bevel(0, 0, SIZE, SIZE, light, dark)
    return c


def pictures():
    ghost = Canvas(SIZE, SIZE, 0x70486C78)
    ghost.bevel(0, 0, SIZE, SIZE, 0xD0D8F0F4, 0xD0D8F0F4)
    return [
        Picture(283, plate(0xFF222A30, 0xFF1A2025, 0xFF2E373E, 0xFF12171B), depth=24, borders=EDGES),
        Picture(282, plate(0xFF2E6E78, 0xFF1F4E56, 0xFF5FA4AE, 0xFF143036), depth=24, borders=EDGES),
        Picture(286, plate(0xFF3A4650, 0xFF2C353D, 0xFF6A7884, 0xFF1A2025), depth=24, borders=EDGES),
        Picture(289, plate(0xFF4A98A4, 0xFF357580, 0xFF95D4DC, 0xFF1F4E56), depth=24, borders=EDGES),
        Picture(287, ghost, has_alpha=True, borders=EDGES),
    ]
