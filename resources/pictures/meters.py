"""The level meter strip: eight level frames that light one more segment
each from the bottom (the first lights none), then two peak frames drawn
over them: the first clear, the second with a mark at the top."""
from canvas import Canvas, frame_strip
from pictures import Picture

WIDTH, HEIGHT = 8, 40
SEGMENTS = 7
SEGMENT = 5
UNLIT = 0xFF202428
LIT = [0xFF30C040] * 4 + [0xFFE0C020] * 2 + [0xFFE03020]
PEAK = 0xFFFFFFFF


def level(lit):
    c = Canvas(WIDTH, HEIGHT, UNLIT)
    for i in range(lit):
        bottom = HEIGHT - 2 - i * SEGMENT
        c.fill(1, bottom - (SEGMENT - 1), WIDTH - 2, SEGMENT - 1, LIT[i])
    return c


def peak(marked):
    c = Canvas(WIDTH, HEIGHT, 0x00000000)
    if marked:
        c.fill(1, 1, WIDTH - 2, 2, PEAK)
    return c


def pictures():
    frames = [level(i) for i in range(SEGMENTS + 1)] + [peak(False), peak(True)]
    return [Picture(1243, frame_strip(frames), frames=len(frames), side_by_side=True, compressed=True)]
