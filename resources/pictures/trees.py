"""The node icons of trees, one strip per text size: 218 with frames of 16 x
16 for the normal font, 763 with frames of 20 x 20 for the large one.

The frames come in groups. The first eighteen: a computer (0 closed, 1
open), a removable drive (2, 3), a fixed drive (4, 5), a disc (6, 7), a
folder (8, 9) and the folder while selected (10, 11), then the same six
things as nodes without children: computer 12, removable 13, drive 14,
disc 15, folder 16 and the selected folder 17. From 18 on, groups of six
for 21 kinds of device, each in a colour of its own: the icon and open icon
of a node with children, the same two while selected, then a node without
children and that node selected."""
from canvas import Canvas, frame_strip, mix
from pictures import Picture

INK = 0xFF30363C
LIGHT = 0xFFF4F6F8
SELECTED_RING = 0xFF3A8FD0
FOLDER = 0xFFE0B050
DRIVE = 0xFF9AA4AE
DISC = 0xFFC8D0D8
# The device kinds' colours, around the colour wheel in steps the eye
# tells apart.
DEVICE_COLOURS = [
    0xFFD05050, 0xFFD08040, 0xFFC8B040, 0xFF90C040, 0xFF50B050, 0xFF40B090, 0xFF40A8C0,
    0xFF4080D0, 0xFF5060D0, 0xFF8050D0, 0xFFB050C0, 0xFFD05090, 0xFF907060, 0xFF708090,
    0xFFA0A040, 0xFF60A070, 0xFF6070A0, 0xFFA06080, 0xFF808080, 0xFFB09070, 0xFF70B0B0,
]


class Icon:
    """A square canvas drawn on a 16-unit grid scaled to its size."""

    def __init__(self, size):
        self.size = size
        self.canvas = Canvas(size, size)

    def at(self, units):
        return round(units * self.size / 16)

    def box(self, left, top, width, height, colour):
        x, y = self.at(left), self.at(top)
        self.canvas.fill(x, y, max(1, self.at(left + width) - x), max(1, self.at(top + height) - y), colour)

    def frame(self, left, top, width, height, colour):
        x, y = self.at(left), self.at(top)
        self.canvas.outline(x, y, max(1, self.at(left + width) - x), max(1, self.at(top + height) - y), colour)

    def shape(self, points, colour):
        scale = self.size / 16
        self.canvas.polygon([(x * scale, y * scale) for x, y in points], colour)

    def disc(self, cx, cy, radius, colour):
        scale = self.size / 16
        self.canvas.disc(cx * scale, cy * scale, radius * scale, colour)


def folder(icon, colour, opened):
    icon.box(1, 3, 6, 2, mix(colour, INK, 0.2))
    icon.box(1, 4, 14, 10, colour)
    icon.frame(1, 4, 14, 10, mix(colour, INK, 0.5))
    if opened:
        # The front flap tilted towards the viewer over a dark inside.
        icon.box(2, 6, 12, 7, mix(colour, INK, 0.55))
        icon.shape([(3, 8), (16, 8), (14, 14), (1, 14)], mix(colour, LIGHT, 0.35))


def computer(icon, opened):
    icon.box(1, 2, 14, 9, INK)
    icon.box(2, 3, 12, 7, 0xFF70B0E0 if opened else 0xFF4070A0)
    icon.box(6, 11, 4, 2, INK)
    icon.box(3, 13, 10, 2, DRIVE)


def drive(icon, colour, opened, lamp):
    icon.box(1, 5, 14, 7, colour)
    icon.frame(1, 5, 14, 7, mix(colour, INK, 0.6))
    icon.box(2, 6, 12, 2, mix(colour, LIGHT, 0.5))
    icon.box(11, 9, 2, 2, lamp if opened else mix(lamp, INK, 0.6))


def disc(icon, opened):
    icon.disc(8, 8, 7, mix(DISC, INK, 0.35))
    icon.disc(8, 8, 6.2, 0xFFE8ECF0 if opened else DISC)
    icon.disc(8, 8, 2, INK)
    icon.disc(8, 8, 1, LIGHT)


def device(icon, colour, opened):
    # A cabinet with a band in the kind's colour; open, its front lifts.
    icon.box(2, 2, 12, 12, 0xFFD8DCE0)
    icon.frame(2, 2, 12, 12, INK)
    icon.box(3, 4, 10, 3, colour)
    icon.box(4, 9, 8, 1, INK)
    icon.box(4, 11, 8, 1, INK)
    if opened:
        icon.shape([(2, 2), (14, 2), (12, 0), (4, 0)], mix(colour, LIGHT, 0.4))


def selected(icon):
    icon.frame(0, 0, 16, 16, SELECTED_RING)


def make(size, draw, chosen=False):
    icon = Icon(size)
    draw(icon)
    if chosen:
        selected(icon)
    return icon.canvas


def strip(size):
    frames = []
    fixed = [
        lambda i, o: computer(i, o),
        lambda i, o: drive(i, 0xFFB8C0C8, o, 0xFF50C050),
        lambda i, o: drive(i, DRIVE, o, 0xFF40A0F0),
        lambda i, o: disc(i, o),
        lambda i, o: folder(i, FOLDER, o),
    ]
    for draw in fixed:
        for opened in (False, True):
            frames.append(make(size, lambda i, d=draw, o=opened: d(i, o)))
    for opened in (False, True):
        frames.append(make(size, lambda i, o=opened: folder(i, FOLDER, o), chosen=True))
    for draw in fixed:
        frames.append(make(size, lambda i, d=draw: d(i, False)))
    frames.append(make(size, lambda i: folder(i, FOLDER, False), chosen=True))
    for colour in DEVICE_COLOURS:
        for chosen in (False, True):
            for opened in (False, True):
                frames.append(make(size, lambda i, c=colour, o=opened: device(i, c, o), chosen))
        for chosen in (False, True):
            frames.append(make(size, lambda i, c=colour: device(i, c, False), chosen))
    return frames


def pictures():
    out = []
    for ident, size in ((218, 16), (763, 20)):
        frames = strip(size)
        assert len(frames) == 144
        out.append(Picture(ident, frame_strip(frames, side_by_side=False), frames=len(frames), compressed=True))
    return out
