"""The selection frame of lists and trees, the backgrounds of list headers,
and the icons lists draw at the start of their rows.

219 and 766: the browser's file icons, 34 frames stacked, 14 x 14 for the
normal font and 18 x 18 for the large one. Frame 0 a sample, 1 an
instrument, 2 a multi, 4 a sample inside a container, 5 a bank, 6 and 7
folders of the two kinds, 8 the folder above, 9 to 25 and 27 to 33 objects
of other formats (a page with a band of its own colour), 26 any other file.

661: a row indicator, 12 x 12, 2 frames stacked: off, on."""
import math

from canvas import Canvas, frame_strip
from pictures import Picture

FRAME = 0xFF3A8FD0
INK = 0xFF30363C
PAPER = 0xFFF4F6F8
FOLDER, FOLDER_EDGE = 0xFFE8C060, 0xFF9A7A28
# The bands of the foreign formats' pages, repeated as needed.
BANDS = [0xFFD05040, 0xFF40A060, 0xFF4070D0, 0xFFC08030, 0xFF9050C0, 0xFF30A0A0, 0xFFB04080, 0xFF708090]


def selection_frame():
    # A frame drawn around the selected row at any size: one-pixel border
    # strips around a translucent tint.
    c = Canvas(8, 8, 0x303A8FD0)
    c.outline(0, 0, 8, 8, FRAME)
    return Picture(580, c, borders=(1, 1, 1, 1))


def header(ident, top, bottom):
    # A raised header band that stretches sideways between its end strips.
    c = Canvas(16, 18)
    c.vertical_gradient(0, 0, 16, 18, top, bottom)
    c.bevel(0, 0, 16, 18, 0xFFF4F6F8, 0xFF70767C)
    return Picture(ident, c, depth=24, borders=(0, 0, 2, 2))


def page(c, size, band=None, offset=0):
    """A sheet with a folded corner, its band (when given) along the foot."""
    left, top = 2 + offset, 1 + offset
    width, height = size - 5, size - 3
    fold = max(3, size // 4)
    c.fill(left, top, width, height, PAPER)
    c.outline(left, top, width, height, INK)
    for i in range(fold):
        c.fill(left + width - fold + i, top, fold - i, 1, 0)
        c.put(left + width - fold + i, top + i, INK)
    c.fill(left + width - fold, top + fold - 1, fold, 1, INK)
    c.fill(left + width - fold, top, 1, fold, INK)
    if band is not None:
        c.fill(left + 1, top + height - 1 - max(2, size // 5), width - 2, max(2, size // 5), band)


def wave(c, size, colour):
    """A few periods of a sine across the middle of the sheet."""
    middle = size / 2.0
    amplitude = size / 5.0
    for x in range(4, size - 4):
        y = middle - amplitude * math.sin((x - 4) * 2 * math.pi / (size / 2.5))
        c.put(x, int(round(y)), colour)
        c.put(x, int(round(y)) + 1, colour)


def keys(c, size, colour):
    """White and black keys in the sheet's lower half."""
    top = size // 2
    for x in range(4, size - 4, 2):
        c.fill(x, top, 1, size // 3, colour)
    for x in range(5, size - 5, 4):
        c.fill(x, top, 2, size // 5, INK)


def folder(c, size, mark=None, arrow=False):
    tab = size // 3
    c.fill(1, 2, tab, 2, FOLDER)
    c.fill(1, 3, size - 2, size - 5, FOLDER)
    c.outline(1, 3, size - 2, size - 5, FOLDER_EDGE)
    c.fill(1, 2, tab, 1, FOLDER_EDGE)
    if mark is not None:
        c.disc(size / 2.0, size / 2.0 + 1, size / 6.0, mark)
    if arrow:
        mid = size / 2.0
        c.polygon([(mid - size / 5.0, mid + 1), (mid, mid - size / 5.0), (mid + size / 5.0, mid + 1)], INK)
        c.fill(int(mid) - 1, int(mid), 2, size // 4, INK)


def file_icon(frame, size):
    c = Canvas(size, size)
    if frame in (6, 7, 8):
        folder(c, size, mark=0xFF3A8FD0 if frame == 7 else None, arrow=frame == 8)
        return c
    if frame == 5:
        # A bank: three instruments on top of each other.
        for offset in (2, 1, 0):
            page(c, size - 2, 0xFF4070D0, offset)
        return c
    if frame == 2:
        page(c, size - 1, 0xFF9050C0, 1)
        page(c, size - 1, 0xFF9050C0)
        keys(c, size - 1, 0xFFFFFFFF)
        return c
    if frame in (0, 4):
        page(c, size, 0xFF40A060 if frame == 0 else 0xFF30A0A0)
        wave(c, size, 0xFF208040 if frame == 0 else 0xFF207878)
        return c
    if frame == 1:
        page(c, size, 0xFF4070D0)
        keys(c, size, 0xFFFFFFFF)
        return c
    if frame in (3, 26):
        page(c, size)
        return c
    page(c, size, BANDS[frame % len(BANDS)])
    if frame in (32, 33):
        # Sample files another format names: the sheet of a sample.
        wave(c, size, 0xFF208040)
    return c


def file_icons(ident, size):
    return Picture(ident, frame_strip([file_icon(f, size) for f in range(34)], side_by_side=False), frames=34)


def indicator(lit):
    c = Canvas(12, 12)
    c.disc(6.0, 6.0, 4.5, 0xFF30363C)
    c.disc(6.0, 6.0, 3.5, 0xFF40D060 if lit else 0xFF707880)
    return c


def pictures():
    return [selection_frame(), header(304, 0xFFE2E6EA, 0xFFB8BEC4), header(669, 0xFF505860, 0xFF30363C),
            file_icons(219, 14), file_icons(766, 18),
            Picture(661, frame_strip([indicator(False), indicator(True)], side_by_side=False), frames=2)]
