"""Places in the picture map that hold no picture of their own yet: one
transparent pixel each, so that a control naming one draws nothing."""
from canvas import Canvas
from pictures import Picture


def pictures():
    ids = list(range(772, 836)) + list(range(925, 989))
    return [Picture(ident, Canvas(1, 1, 0x00000000), has_alpha=True) for ident in ids]
