"""TGA files written field by field, and Pillow's decoding of each.

write_cases(folder) writes one file per case and beside it the pixels
Pillow decodes (RGBA bytes, rows top first, as the TGA reader's words are
compared), then prints one line per case: name, width, height and whether a
pixel is transparent. Pillow widens 5-bit components by 255/31 and reads the
word 0 as opaque black; the reader widens by a shift of 3 and reads 0 as
fully transparent, so 16-bit pixels are mapped from Pillow's values to that
convention (the file's own word decides transparency). Pillow does not load
a true-colour file with a colour map, so it decodes those without it.
"""
import io
import os
import random
import struct

import numpy as np
from PIL import Image


def rle_packets(pixels, size):
    """Run-length packets over a list of pixel byte strings: repeats of 2 or
    more become run packets, the rest literal packets, each at most 128."""
    out = bytearray()
    i = 0
    n = len(pixels)
    while i < n:
        j = i
        while j + 1 < n and pixels[j + 1] == pixels[i] and j - i < 127:
            j += 1
        if j > i:
            out.append(0x80 | (j - i))
            out += pixels[i]
            i = j + 1
            continue
        j = i
        while j + 1 < n and j - i < 127 and pixels[j + 1] != pixels[j]:
            j += 1
        out.append(j - i)
        for p in pixels[i:j + 1]:
            out += p
        i = j + 1
    return bytes(out)


def make_case(rng, image_type, depth, top_first, id_length, colour_map):
    width = rng.randint(1, 37)
    height = rng.randint(1, 23)
    # Pixel values from a small palette, so that runs occur.
    palette_size = rng.choice([1, 3, 40])
    if depth == 16:
        palette = [rng.randrange(0, 0x10000) for _ in range(palette_size)]
        palette[0] = 0
        encode = lambda v: struct.pack('<H', v)
    elif depth == 24:
        palette = [rng.randrange(0, 1 << 24) for _ in range(palette_size)]
        encode = lambda v: struct.pack('<I', v)[:3]
    else:
        palette = [rng.randrange(0, 1 << 32) for _ in range(palette_size)]
        palette[0] = 0xFF000000 | palette[0]
        encode = lambda v: struct.pack('<I', v)
    top_rows = [[rng.choice(palette) for _ in range(width)] for _ in range(height)]
    stored_rows = top_rows if top_first else top_rows[::-1]
    stored = [encode(v) for row in stored_rows for v in row]
    size = depth // 8
    map_length = rng.randint(1, 20) if colour_map else 0
    header = struct.pack('<BBBHHBHHHHBB', id_length, 1 if colour_map else 0, image_type,
                         0, map_length, 24 if colour_map else 0, 0, 0,
                         width, height, depth, 0x20 if top_first else 0)
    id_field = bytes(rng.randrange(256) for _ in range(id_length))
    colour_table = bytes(rng.randrange(256) for _ in range(3 * map_length))
    if image_type == 10:
        # Pillow decodes packets that stay within a row only.
        pixel_data = b''.join(rle_packets(stored[r * width:(r + 1) * width], size) for r in range(height))
    else:
        pixel_data = b''.join(stored)
    data = header + id_field + colour_table + pixel_data

    # Pillow does not load a true-colour file that carries a colour map; it
    # decodes the same file with the map taken out.
    plain_header = struct.pack('<BBBHHBHHHHBB', id_length, 0, image_type, 0, 0, 0, 0, 0,
                               width, height, depth, 0x20 if top_first else 0)
    plain = plain_header + id_field + pixel_data
    decoded = np.asarray(Image.open(io.BytesIO(plain)).convert('RGBA')).copy()
    words = np.array(top_rows, dtype=np.uint32)
    if depth == 16:
        widened = np.array([k * 255 // 31 for k in range(32)])
        back = np.zeros(256, dtype=np.uint8)
        back[widened] = np.arange(32) << 3
        decoded[..., :3] = back[decoded[..., :3]]
        decoded[words == 0] = 0
    transparent = bool((decoded[..., 3] < 255).any())
    return data, decoded, width, height, transparent


def write_cases(folder):
    rng = random.Random(79)
    os.makedirs(folder, exist_ok=True)
    count = 0
    for image_type in (2, 10):
        for depth in (16, 24, 32):
            for top_first in (False, True):
                for id_length, colour_map in ((0, False), (rng.randint(1, 255), False), (0, True), (7, True)):
                    for repeat in range(2):
                        data, decoded, width, height, transparent = make_case(
                            rng, image_type, depth, top_first, id_length, colour_map)
                        name = 'case%03d' % count
                        count += 1
                        with open(os.path.join(folder, name + '.tga'), 'wb') as f:
                            f.write(data)
                        with open(os.path.join(folder, name + '.rgba'), 'wb') as f:
                            f.write(decoded.tobytes())
                        print(name, image_type, depth, width, height, int(transparent))
