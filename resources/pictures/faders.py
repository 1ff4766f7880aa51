"""The handles of the parameter faders, one picture per fader look: a
raised block with a grip line across the fader's travel."""
from canvas import Canvas
from pictures import Picture


def handle(width, height, top, bottom, grip):
    c = Canvas(width, height)
    c.vertical_gradient(0, 0, width, height, top, bottom)
    c.bevel(0, 0, width, height, 0xFFF0F4F6, 0xFF40484C)
    if width <= height:
        c.fill(width // 2, 2, 1, height - 4, grip)
    else:
        c.fill(2, height // 2, width - 4, 1, grip)
    return c


def pictures():
    looks = ((426, 9, 16, 0xFFD0D8DC, 0xFF8C989C, 0xFF2A3C40),
             (427, 9, 16, 0xFF95D4DC, 0xFF4E8A94, 0xFF0C2126),
             (272, 7, 12, 0xFFD0D8DC, 0xFF8C989C, 0xFF2A3C40),
             (155, 11, 11, 0xFFC8D0D4, 0xFF808C90, 0xFF2A3C40),
             (104, 9, 16, 0xFFE0C890, 0xFF9C8450, 0xFF40301A),
             (268, 9, 20, 0xFFD0D8DC, 0xFF8C989C, 0xFF2A3C40),
             (273, 7, 15, 0xFFD0D8DC, 0xFF8C989C, 0xFF2A3C40),
             (358, 11, 21, 0xFFD0D8DC, 0xFF8C989C, 0xFF2A3C40))
    return [Picture(ident, handle(w, h, top, bottom, grip), depth=24) for ident, w, h, top, bottom, grip in looks]
