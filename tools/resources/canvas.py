"""A small drawing surface for picture recipes: ARGB pixels drawn by code
(fills, gradients, bevels, outlines, discs), so every picture of the module
is made here rather than copied."""


def argb(a, r, g, b):
    return (a & 255) << 24 | (r & 255) << 16 | (g & 255) << 8 | (b & 255)


def channels(word):
    return word >> 24 & 255, word >> 16 & 255, word >> 8 & 255, word & 255


def mix(c0, c1, t):
    """The colour a fraction t (0..1) of the way from c0 to c1."""
    return argb(*(round(x0 + (x1 - x0) * t) for x0, x1 in zip(channels(c0), channels(c1))))


class Canvas:
    def __init__(self, width, height, colour=0):
        self.width = width
        self.height = height
        self.rows = [[colour] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def fill(self, left, top, width, height, colour):
        for y in range(top, top + height):
            for x in range(left, left + width):
                self.put(x, y, colour)

    def vertical_gradient(self, left, top, width, height, first, last):
        for i in range(height):
            t = i / (height - 1) if height > 1 else 0.0
            self.fill(left, top + i, width, 1, mix(first, last, t))

    def horizontal_gradient(self, left, top, width, height, first, last):
        for i in range(width):
            t = i / (width - 1) if width > 1 else 0.0
            self.fill(left + i, top, 1, height, mix(first, last, t))

    def outline(self, left, top, width, height, colour):
        self.fill(left, top, width, 1, colour)
        self.fill(left, top + height - 1, width, 1, colour)
        self.fill(left, top, 1, height, colour)
        self.fill(left + width - 1, top, 1, height, colour)

    def bevel(self, left, top, width, height, light, dark, depth=1):
        """Raised edges: light above and left, dark below and right."""
        for d in range(depth):
            self.fill(left + d, top + d, width - 2 * d, 1, light)
            self.fill(left + d, top + d, 1, height - 2 * d, light)
            self.fill(left + d, top + height - 1 - d, width - 2 * d, 1, dark)
            self.fill(left + width - 1 - d, top + d, 1, height - 2 * d, dark)

    def disc(self, cx, cy, radius, colour):
        """A filled circle whose edge pixels carry partial alpha."""
        a0, r, g, b = channels(colour)
        steps = 4
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                inside = 0
                for sy in range(steps):
                    for sx in range(steps):
                        px = x + (sx + 0.5) / steps - cx
                        py = y + (sy + 0.5) / steps - cy
                        inside += px * px + py * py <= radius * radius
                if inside:
                    self.blend(x, y, argb(a0 * inside // (steps * steps), r, g, b))

    def blend(self, x, y, colour):
        """Source-over of a colour with alpha onto the pixel."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            return
        sa, sr, sg, sb = channels(colour)
        da, dr, dg, db = channels(self.rows[y][x])
        out_a = sa + da * (255 - sa) // 255
        if out_a == 0:
            self.rows[y][x] = 0
            return

        def over(s, d):
            return (s * sa * 255 + d * da * (255 - sa)) // (out_a * 255)

        self.rows[y][x] = argb(out_a, over(sr, dr), over(sg, dg), over(sb, db))

    def polygon(self, points, colour):
        """A filled polygon by the even-odd rule at pixel centres."""
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.height, int(max(ys)) + 1)):
            cy = y + 0.5
            crossings = []
            for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
                if (y0 <= cy < y1) or (y1 <= cy < y0):
                    crossings.append(x0 + (cy - y0) * (x1 - x0) / (y1 - y0))
            crossings.sort()
            for a, b in zip(crossings[0::2], crossings[1::2]):
                for x in range(max(0, int(round(a))), min(self.width, int(round(b)))):
                    self.rows[y][x] = colour


def frame_strip(frames, side_by_side=True):
    """One canvas holding equal frames next to each other (or stacked)."""
    width, height = frames[0].width, frames[0].height
    count = len(frames)
    strip = Canvas(width * count if side_by_side else width, height if side_by_side else height * count)
    for i, frame in enumerate(frames):
        for y in range(height):
            for x in range(width):
                if side_by_side:
                    strip.rows[y][i * width + x] = frame.rows[y][x]
                else:
                    strip.rows[i * height + y][x] = frame.rows[y][x]
    return strip
