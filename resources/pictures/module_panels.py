"""The backgrounds of the filter and effect panels, four variants for each
chain they sit in (the group's, the instrument's, the output section's):
stretchable, so that each panel form keeps its own size."""
from canvas import Canvas, mix
from pictures import Picture

# Variants 0..3 differ in hue; the chains in brightness.
HUES = (0xFF2C4A52, 0xFF3A4A2C, 0xFF4A3A2C, 0xFF3C2C4A)
CHAINS = ((309, 305, 306, 307), (455, 456, 457, 458), (500, 501, 502, 503))
SHADE = (0.0, 0.25, 0.45)


def panel(hue, shade):
    base = mix(hue, 0xFF101214, shade)
    c = Canvas(24, 24)
    c.vertical_gradient(0, 0, 24, 24, mix(base, 0xFFFFFFFF, 0.12), base)
    c.outline(0, 0, 24, 24, mix(base, 0xFF000000, 0.5))
    c.fill(1, 1, 22, 1, mix(base, 0xFFFFFFFF, 0.3))
    return c


def pictures():
    made = []
    for chain, shade in zip(CHAINS, SHADE):
        for ident, hue in zip(chain, HUES):
            made.append(Picture(ident, panel(hue, shade), depth=24, borders=(3, 3, 3, 3)))
    return made
