"""Binary records of the module's resources, written field by field in
little-endian order: TGA pictures, picture and font maps, font descriptors."""
import struct

MAP_VERSION = 3
PICTURE_ATTRIBUTES_VERSION = 1
FRAMES_STACKED = 1
FRAMES_SIDE_BY_SIDE = 2
BORDER_TOP_BOTTOM = 1
BORDER_LEFT_RIGHT = 2
FONT_VERSION = 1


def _tga_header(image_type, width, height, depth):
    if not (0 < width <= 0xFFFF and 0 < height <= 0xFFFF):
        raise ValueError('picture size %d x %d does not fit a TGA header' % (width, height))
    # No ID field, no colour map; rows stored bottom first (descriptor bit 5
    # clear); the alpha bits counted in the descriptor's low nibble.
    descriptor = 8 if depth == 32 else 0
    return struct.pack('<BBBHHBHHHHBB', 0, 0, image_type, 0, 0, 0, 0, 0, width, height, depth, descriptor)


def _stored_pixels(rows, depth):
    """Rows of 0xAARRGGBB words, top first, as the file stores them: bottom
    row first, blue, green, red (and alpha) per pixel."""
    out = []
    for row in reversed(rows):
        if depth == 32:
            out.append(b''.join(struct.pack('<I', w) for w in row))
        else:
            out.append(b''.join(struct.pack('<I', w)[:3] for w in row))
    return out


def tga(rows, depth, compressed):
    """A TGA file of the rows: type 2 at 24 or 32 bits, or type 10 at 32."""
    height = len(rows)
    width = len(rows[0]) if rows else 0
    if depth not in (24, 32) or (compressed and depth != 32):
        raise ValueError('pictures are type 2 at 24 or 32 bits or type 10 at 32 bits')
    header = _tga_header(10 if compressed else 2, width, height, depth)
    stored = _stored_pixels(rows, depth)
    if not compressed:
        return header + b''.join(stored)
    return header + b''.join(_run_length_row(line) for line in stored)


def _run_length_row(line):
    """Packets of one stored row: runs of 2 or more equal pixels repeat one
    pixel, the rest go as literals; a packet holds at most 128 pixels and
    never crosses a row."""
    pixels = [line[i:i + 4] for i in range(0, len(line), 4)]
    out = bytearray()
    literal = []

    def flush():
        while literal:
            chunk = literal[:128]
            del literal[:128]
            out.append(len(chunk) - 1)
            out.extend(b''.join(chunk))

    i = 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run >= 2:
            flush()
            out.append(0x80 | (run - 1))
            out.extend(pixels[i])
            i += run
        else:
            literal.append(pixels[i])
            i += 1
    flush()
    return bytes(out)


def picture_attributes(has_alpha, layout, frames, borders, top, bottom, left, right):
    return struct.pack('<iBiiiiiii', PICTURE_ATTRIBUTES_VERSION, 1 if has_alpha else 0, layout, frames, borders,
                       top, bottom, left, right)


def resource_map(entries):
    """A map of (id, record) pairs, by ascending id."""
    out = struct.pack('<iI', MAP_VERSION, len(entries))
    for ident, record in sorted(entries):
        out += struct.pack('<I', ident) + record
    return out


def font_map(ids):
    return resource_map([(ident, struct.pack('<I', 0)) for ident in ids])


def font_record(strip, highlight_strip, caret_picture, highlight_background, caret_colour):
    """A bitmap font (kind 0): its strip pictures and colours."""
    return struct.pack('<iiiIiIiIII', FONT_VERSION, 0, 1, strip, 1, highlight_strip, 1, caret_picture,
                       highlight_background, caret_colour)
