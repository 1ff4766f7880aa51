"""The start-up window's pictures, of picture map 10000.

10040: the start-up window's progress meter, 368 x 10, 24 frames stacked:
       frame i fills i / 23 of the bar from the left."""
from canvas import Canvas, frame_strip
from pictures import Picture

MAP = 10000
WIDTH, HEIGHT = 368, 10
FRAMES = 24
TROUGH = 0xFF14181C
EDGE = 0xFF343B44
FILL_TOP, FILL_BOTTOM = 0xFF4A90E2, 0xFF2C5FA6


def bar(index):
    c = Canvas(WIDTH, HEIGHT, TROUGH)
    filled = (WIDTH - 2) * index // (FRAMES - 1)
    if filled > 0:
        c.vertical_gradient(1, 1, filled, HEIGHT - 2, FILL_TOP, FILL_BOTTOM)
    c.outline(0, 0, WIDTH, HEIGHT, EDGE)
    return c


def pictures():
    return [Picture(10040, frame_strip([bar(i) for i in range(FRAMES)], side_by_side=False), picture_map=MAP,
                    frames=FRAMES, depth=24)]
