"""The switch that lies over each icon of the instrument options' category
icon strip (the icons themselves are the rack's category icons).

1291: the icon switch, 37 x 38, 7 frames side by side in the order the
switch reads them: normal off and on, pressed off and on, hover off and on,
disabled. Off is clear, so that the icon shows through; on is a lit frame
with a light tint."""
from canvas import Canvas, frame_strip
from pictures import Picture

WIDTH, HEIGHT = 37, 38
LIT, HOVER = 0xFFFFC040, 0xFFD8E4EE


def switch_frame(on, look):
    c = Canvas(WIDTH, HEIGHT, 0x00000000)
    if look == 'disabled':
        c.fill(0, 0, WIDTH, HEIGHT, 0x80C8CACC)
        return c
    if on:
        c.fill(0, 0, WIDTH, HEIGHT, 0x30FFC040)
        c.outline(0, 0, WIDTH, HEIGHT, LIT)
        c.outline(1, 1, WIDTH - 2, HEIGHT - 2, LIT)
    elif look == 'hover':
        c.outline(0, 0, WIDTH, HEIGHT, HOVER)
    if look == 'pressed':
        c.fill(2, 2, WIDTH - 4, HEIGHT - 4, 0x40000000)
    return c


def pictures():
    frames = [switch_frame(on, look) for look in ('normal', 'pressed', 'hover') for on in (False, True)]
    frames.append(switch_frame(False, 'disabled'))
    return [Picture(1291, frame_strip(frames), frames=7, side_by_side=True)]
