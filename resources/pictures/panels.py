"""The hint panel that shows a control's hint text."""
from canvas import Canvas
from pictures import Picture


def pictures():
    c = Canvas(12, 12)
    c.vertical_gradient(0, 0, 12, 12, 0xFFFFF9D8, 0xFFF2E6A8)
    c.outline(0, 0, 12, 12, 0xFF6E6440)
    return [Picture(664, c, depth=24, compressed=False, borders=(2, 2, 2, 2))]
