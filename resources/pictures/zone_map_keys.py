"""The keyboard strip under the mapping editor's zone map: one picture per
octave label and horizontal zoom step, 43 pixels high, the keys drawn where
the zone map form finds them for a click (the key shapes at step 1, scaled
by 2/3, 1, 5/3 or 8/3 across).

378, 3, 4, 5: a whole octave, 48, 72, 120 and 192 wide.
467, 466, 465, 464: the top eight keys (G8 ends the keyboard), 35, 52, 86
and 138 wide.
477: the floating mapping editor window's background."""
from canvas import Canvas
from pictures import Picture

HEIGHT = 43
UPPER = [(1, 6), (6, 13), (13, 18), (18, 25), (25, 30), (31, 36), (36, 43), (43, 48), (48, 55), (55, 60),
         (60, 67), (67, 72)]
LOWER = {0: (1, 10), 2: (11, 20), 4: (21, 30), 5: (31, 40), 7: (41, 52), 9: (52, 62), 11: (63, 72)}
BLACK = {1, 3, 6, 8, 10}
FRAME, WHITE, EBONY = 0xFF202428, 0xFFF2F2EE, 0xFF1A1C1E


def octave(width, scale, keys=12):
    c = Canvas(width, HEIGHT, FRAME)

    def span(left, right):
        x0 = int(left * scale)
        return x0, max(1, int(right * scale + 0.5) - x0)

    for k in range(keys):
        x, w = span(*UPPER[k])
        if k in BLACK:
            c.fill(x, 2, w, 23, EBONY)
        else:
            c.fill(x, 2, max(1, w - 1), 23, WHITE)
            lx, lw = span(*LOWER[k])
            c.fill(lx, 25, max(1, lw - 1), 16, WHITE)
    return c


def background():
    c = Canvas(640, 360, 0xFF3A4046)
    c.vertical_gradient(0, 0, 640, 360, 0xFF464C52, 0xFF2E3338)
    return c


def pictures():
    steps = [(378, 48, 467, 35, 2 / 3), (3, 72, 466, 52, 1), (4, 120, 465, 86, 5 / 3), (5, 192, 464, 138, 8 / 3)]
    found = []
    for whole, width, top, top_width, scale in steps:
        found.append(Picture(whole, octave(width, scale)))
        found.append(Picture(top, octave(top_width, scale, keys=8)))
    found.append(Picture(477, background()))
    return found
