"""The backgrounds of the modulator panels: 363 for the one-row panels
(52 pixels high), 364 for the two-row ones (94) and 365 for the tall
ones (136). The column of the common controls (bypass, presets, the
"Modulation" switch and the target name) keeps its width when the
picture stretches; the rest stretches over the panel."""
from canvas import Canvas, mix
from pictures import Picture

HUE = 0xFF2E4650
COLUMN = 72
WIDTH = COLUMN + 24


def background(height, accent):
    base = mix(HUE, accent, 0.2)
    c = Canvas(WIDTH, height)
    c.vertical_gradient(0, 0, WIDTH, height, mix(base, 0xFFFFFFFF, 0.12), base)
    column = mix(base, 0xFF000000, 0.25)
    c.vertical_gradient(1, 1, COLUMN - 2, height - 2, mix(column, 0xFFFFFFFF, 0.08), column)
    c.fill(COLUMN - 1, 2, 1, height - 4, mix(base, 0xFF000000, 0.45))
    c.outline(0, 0, WIDTH, height, mix(base, 0xFF000000, 0.5))
    c.fill(1, 1, WIDTH - 2, 1, mix(base, 0xFFFFFFFF, 0.3))
    return c


def pictures():
    return [Picture(ident, background(height, accent), depth=24, borders=(3, 3, COLUMN, 3))
            for ident, height, accent in ((363, 52, 0xFF2C4A52), (364, 94, 0xFF3A4A2C), (365, 136, 0xFF3C2C4A))]
