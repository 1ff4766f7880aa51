"""Picture resources as the module holds them, made for the picture library's
tests: "PICTURE" records (TGA files) and "PM" maps, written field by field.

write(folder) writes:
  picture1.tga  4 x 6, 32 bits, run-length, bottom-up, pixels with alpha
  picture2.tga  3 x 2, 24 bits, uncompressed, top-first
  picture5.tga  2 x 2, 32 bits, uncompressed, one translucent pixel (in no map)
  picture6.tga  2 x 1, 32 bits, all opaque (in no map)
  picture1.rgba Pillow's decoding of picture1, rows top first
  map1.pm       version 3: id 2 (alpha, 2 frames side by side), id 1 (no
                alpha, 3 stacked frames, top and bottom borders 1)
  map2.pm       version 3: id 1 again (alpha, 2 frames), id 70000
  map-v2.pm     version 2 followed by entries that must not be read
  map-v4.pm     version 4
  map-short.pm  version 3 claiming 1000 entries, holding one
"""
import io
import os
import struct

from PIL import Image


def tga(image_type, width, height, depth, top_first, pixel_bytes):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, image_type, 0, 0, 0, 0, 0, width, height, depth,
                         0x20 if top_first else 0)
    return header + pixel_bytes


def attributes(has_alpha, layout, count, borders, top, bottom, left, right):
    return struct.pack('<iBiiiiiii', 1, has_alpha, layout, count, borders, top, bottom, left, right)


def picture_map(version, entries, count=None):
    out = struct.pack('<ii', version, len(entries) if count is None else count)
    for ident, record in entries:
        out += struct.pack('<I', ident) + record
    return out


def write(folder):
    os.makedirs(folder, exist_ok=True)
    files = {}
    # Rows stored bottom first; one run of 4 pixels, then literals.
    words = [0x80FF0000 + i for i in range(20)]
    packets = b'\x83' + struct.pack('<I', 0x40102030)
    packets += b'\x13' + b''.join(struct.pack('<I', w) for w in words)
    files['picture1.tga'] = tga(10, 4, 6, 32, False, packets)
    files['picture2.tga'] = tga(2, 3, 2, 24, True, bytes(range(1, 19)))
    files['picture5.tga'] = tga(2, 2, 2, 32, True, struct.pack('<4I', 0xFF000001, 0xFF000002, 0x7F000003,
                                                                 0xFF000004))
    files['picture6.tga'] = tga(2, 2, 1, 32, True, struct.pack('<2I', 0xFF0000AA, 0xFF0000BB))
    decoded = Image.open(io.BytesIO(files['picture1.tga'])).convert('RGBA')
    files['picture1.rgba'] = decoded.tobytes()
    files['map1.pm'] = picture_map(3, [(2, attributes(1, 2, 2, 0, 0, 0, 0, 0)),
                                       (1, attributes(0, 1, 3, 1, 1, 1, 0, 0))])
    files['map2.pm'] = picture_map(3, [(1, attributes(1, 1, 2, 0, 0, 0, 0, 0)),
                                       (70000, attributes(0, 1, 0, 0, 0, 0, 0, 0))])
    files['map-v2.pm'] = picture_map(2, [(1, attributes(1, 1, 2, 0, 0, 0, 0, 0))])
    files['map-v4.pm'] = picture_map(4, [(1, attributes(1, 1, 2, 0, 0, 0, 0, 0))])
    files['map-short.pm'] = picture_map(3, [(1, attributes(1, 1, 2, 0, 0, 0, 0, 0))], count=1000)
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
