"""Pictures of the module from the recipes in resources/pictures: each
recipe file defines pictures() returning Picture records, drawn by code."""
import importlib.util
import os
import struct
import sys

import records

TOOLS = os.path.dirname(os.path.abspath(__file__))
if TOOLS not in sys.path:
    sys.path.insert(0, TOOLS)


class Picture:
    """One "PICTURE" resource and its attributes in a picture map, or with
    a hot spot one "CURSOR" resource."""

    def __init__(self, ident, canvas, picture_map=1, frames=0, side_by_side=False, borders=None,
                 depth=32, compressed=False, has_alpha=None, hot_spot=None):
        self.ident = ident
        # (x, y) inside the picture: a "CURSOR" record instead of a picture.
        self.hot_spot = hot_spot
        self.canvas = canvas
        self.picture_map = picture_map
        self.frames = frames
        self.side_by_side = side_by_side
        # (top, bottom, left, right); a pair left at 0 has no border bit.
        self.borders = borders or (0, 0, 0, 0)
        self.depth = depth
        self.compressed = compressed
        self.has_alpha = depth == 32 and any(w >> 24 != 255 for row in canvas.rows for w in row) \
            if has_alpha is None else has_alpha

    def frame(self):
        """(width, height, left-right borders, top-bottom borders) of one
        frame, as the picture library gives it."""
        top, bottom, left, right = self.borders
        count = self.frames or 1
        width, height = self.canvas.width, self.canvas.height
        if self.side_by_side:
            width //= count
        else:
            height //= count
        return width, height, bool(left or right), bool(top or bottom)

    def tga(self):
        return records.tga(self.canvas.rows, self.depth, self.compressed)

    def cursor(self):
        """The "CURSOR" record: the hot spot's x and y (16 bits each, least
        significant byte first), then the picture as TGA."""
        x, y = self.hot_spot
        if not (0 <= x < self.canvas.width and 0 <= y < self.canvas.height):
            raise SystemExit('cursor %d: hot spot outside the picture' % self.ident)
        return struct.pack('<HH', x, y) + self.tga()

    def attributes(self):
        top, bottom, left, right = self.borders
        flags = (records.BORDER_TOP_BOTTOM if top or bottom else 0) | \
            (records.BORDER_LEFT_RIGHT if left or right else 0)
        layout = records.FRAMES_SIDE_BY_SIDE if self.side_by_side else records.FRAMES_STACKED
        return records.picture_attributes(self.has_alpha, layout, self.frames, flags, top, bottom, left, right)


def load_recipes(folder):
    """The pictures and the cursors (those with a hot spot) of the recipe
    files, by file name order, each by id: the two number apart, and an id
    made twice among either fails."""
    pictures = {}
    cursors = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith('.py'):
            continue
        path = os.path.join(folder, name)
        recipe = importlib.util.spec_from_file_location('recipe_' + name[:-3], path)
        module = importlib.util.module_from_spec(recipe)
        recipe.loader.exec_module(module)
        for picture in module.pictures():
            made, kind = (cursors, 'cursor') if picture.hot_spot is not None else (pictures, 'picture')
            if picture.ident in made:
                raise SystemExit('%s: %s %d is made twice' % (path, kind, picture.ident))
            made[picture.ident] = picture
    return pictures, cursors
