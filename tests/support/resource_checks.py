"""Checks of the module's built resources with tools of their own: Pillow
and ImageMagick open the pictures, Pillow's FreeType measures the fonts.
Nothing here uses the resource tools; every failure raises.

check_pictures(records)   every PICTURE opens in both with its map's size
                          and frames, and both decode the same pixels
check_fonts(records, table)
                          each font's strip has 256 markers and advances
                          within 1 pixel of Pillow's length
write_rgba(records, out)  Pillow's RGBA of every picture, rows top first
"""
import os
import struct
import subprocess
import tempfile

from PIL import Image, ImageFont

FONT_FOLDER = '/usr/share/fonts/truetype/dejavu'


def read_map(path, record_size):
    data = open(path, 'rb').read()
    version, count = struct.unpack_from('<iI', data, 0)
    assert version == 3, (path, version)
    assert len(data) == 8 + count * (4 + record_size), (path, len(data), count)
    entries = {}
    for i in range(count):
        at = 8 + i * (4 + record_size)
        ident = struct.unpack_from('<I', data, at)[0]
        assert ident not in entries, (path, ident)
        entries[ident] = data[at + 4:at + 4 + record_size]
    return entries


def picture_maps(records):
    attributes = {}
    folder = os.path.join(records, 'PM')
    for name in sorted(os.listdir(folder)):
        for ident, record in read_map(os.path.join(folder, name), 33).items():
            assert ident not in attributes, ('picture in two maps', ident)
            version, alpha, layout, frames, borders, top, bottom, left, right = struct.unpack('<iBiiiiiii', record)
            assert version == 1 and alpha in (0, 1), (ident, version, alpha)
            attributes[ident] = (alpha, layout, frames, borders, top, bottom, left, right)
    return attributes


def picture_ids(records):
    return sorted(int(n) for n in os.listdir(os.path.join(records, 'PICTURE')))


def picture_path(records, ident):
    return os.path.join(records, 'PICTURE', str(ident))


def check_pictures(records):
    attributes = picture_maps(records)
    ids = picture_ids(records)
    assert sorted(attributes) == ids, 'pictures and map entries differ'
    paths = [picture_path(records, i) for i in ids]
    sizes = subprocess.run(['identify', '-format', '%w %h\n'] + ['tga:' + p for p in paths],
                           check=True, capture_output=True, text=True).stdout.split('\n')
    pillow = b''
    for ident, path, magick_size in zip(ids, paths, sizes):
        image = Image.open(path)
        assert image.format == 'TGA', (ident, image.format)
        header = open(path, 'rb').read(18)
        kind, depth, descriptor = header[2], header[16], header[17]
        assert (kind, depth) in ((2, 24), (2, 32), (10, 32)), (ident, kind, depth)
        assert descriptor & 0x20 == 0, ('rows are stored bottom first', ident)
        width, height = image.size
        assert magick_size == '%d %d' % (width, height), (ident, magick_size, image.size)
        alpha, layout, frames, borders, top, bottom, left, right = attributes[ident]
        frame_width, frame_height = width, height
        if frames >= 2:
            if layout == 1:
                assert height % frames == 0, (ident, height, frames)
                frame_height = height // frames
            else:
                assert width % frames == 0, (ident, width, frames)
                frame_width = width // frames
        if borders & 1:
            assert top + bottom < frame_height, (ident, 'top and bottom borders leave no middle')
        if borders & 2:
            assert left + right < frame_width, (ident, 'left and right borders leave no middle')
        rgba = image.convert('RGBA')
        if not alpha:
            assert all(a == 255 for a in rgba.getdata(3)), (ident, 'alpha in a picture mapped without it')
        pillow += rgba.tobytes()
    with tempfile.TemporaryDirectory() as scratch:
        raw = os.path.join(scratch, 'all.rgba')
        subprocess.run(['convert'] + ['tga:' + p for p in paths] + ['-auto-orient', '-depth', '8', 'rgba:' + raw],
                       check=True)
        magick = open(raw, 'rb').read()
    assert magick == pillow, 'ImageMagick and Pillow decode different pixels'
    print('pictures', len(ids))


def read_table(table):
    rows = {}
    for line in open(table, encoding='utf-8'):
        words = line.split('#', 1)[0].split()
        if words:
            rows[int(words[0])] = (words[1], int(words[2]), words[4], int(words[5], 16), int(words[6], 16),
                                   words[7:] == ['marks'])
    return rows


# The bytes Windows-1252 leaves undefined stand for the control characters
# of the same number, as the system's own conversion has them.
UNDEFINED_1252 = (0x81, 0x8D, 0x8F, 0x90, 0x9D)
TYPOGRAPHIC = [code for code in range(0x80, 0xA0) if code not in UNDEFINED_1252]
# The note values and unit marks that fonts marked so draw instead of the
# face's own characters; 0xA0 is the face's blank no-break space.
DRAWN = range(0xA0, 0xB9)


def windows_1252(code):
    return chr(code) if code in UNDEFINED_1252 else bytes([code]).decode('cp1252')


def strip_advances(path):
    strip = Image.open(path).convert('RGBA')
    width = strip.size[0]
    starts = [x for x in range(width) if strip.getpixel((x, 0)) != (0, 0, 0, 0)]
    assert len(starts) == 256, (path, len(starts))
    assert starts[0] == 0, path
    return [b - a for a, b in zip(starts, starts[1:] + [width])], strip.size[1]


def check_fonts(records, table):
    rows = read_table(table)
    maps = {int(n): sorted(read_map(os.path.join(records, 'FM', n), 4)) for n in os.listdir(os.path.join(records, 'FM'))}
    assert maps == {1: list(range(1, 46)), 10000: [10002, 10003, 10004, 10007, 10008]}, maps
    assert sorted(rows) == maps[1] + maps[10000]
    mapped_pictures = picture_maps(records)
    assert sorted(int(n) for n in os.listdir(os.path.join(records, 'FNT'))) == sorted(rows)
    assert sorted(i for i, row in rows.items() if row[5]) == [27, 28, 32]
    for ident, (face, size, highlight, highlight_colour, caret, marks) in sorted(rows.items()):
        record = open(os.path.join(records, 'FNT', str(ident)), 'rb').read()
        assert len(record) == 40, (ident, len(record))
        fields = struct.unpack('<iiiIiIiIII', record)
        assert fields[:3] == (1, 0, 1) and fields[4] == 1 and fields[6] == 1, (ident, fields)
        strips = [fields[3]] + ([fields[5]] if highlight == 'strip' else [])
        assert (fields[5] != 0) == (highlight == 'strip'), (ident, fields)
        if highlight == 'background':
            assert fields[8] == highlight_colour, (ident, hex(fields[8]))
        assert fields[9] == caret, (ident, hex(fields[9]))
        font = ImageFont.truetype(os.path.join(FONT_FOLDER, face + '.ttf'), size)
        expected = [font.getlength(windows_1252(code)) for code in range(256)]
        for strip in strips:
            assert strip in mapped_pictures and mapped_pictures[strip][0] == 1, (ident, strip)
            advances, height = strip_advances(picture_path(records, strip))
            for code, (advance, length) in enumerate(zip(advances, expected)):
                if marks and code in DRAWN:
                    assert 1 <= advance <= 3 * size, (ident, code, advance)
                else:
                    assert advance >= 1 and abs(advance - length) <= 1, (ident, code, advance, length)
            assert height == sum(font.getmetrics()) + 1, (ident, height)
            # The typographic characters of 0x80-0x9F (ellipsis, dashes,
            # curly quotes, euro, trade mark) leave ink in their cells.
            alpha = Image.open(picture_path(records, strip)).convert('RGBA').getchannel('A')
            starts = [sum(advances[:code]) for code in range(256)]
            for code in TYPOGRAPHIC + (list(DRAWN) if marks else []):
                cell = alpha.crop((starts[code], 1, starts[code] + advances[code], height))
                assert cell.getbbox() is not None, (ident, hex(code))
    print('fonts', len(rows))


def write_rgba(records, out):
    os.makedirs(out, exist_ok=True)
    for ident in picture_ids(records):
        rgba = Image.open(picture_path(records, ident)).convert('RGBA')
        with open(os.path.join(out, '%d.rgba' % ident), 'wb') as f:
            f.write(struct.pack('<II', *rgba.size) + rgba.tobytes())
