#!/usr/bin/python3
"""Builds every resource of the module from the sources in resources/ into
a folder of records, one file per (type, id) named TYPE/ID, and, when asked,
the C++ source that links them into the module.

    build_resources.py SOURCE_FOLDER RECORD_FOLDER [GENERATED_CPP]

The same sources give the same bytes on every run: inputs are read in
sorted order and nothing depends on time or place."""
import os
import shutil
import sys

# Nothing is written beside the tools or the recipes.
sys.dont_write_bytecode = True
TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)

import fonts  # noqa: E402
import forms  # noqa: E402
import pack  # noqa: E402
import pictures  # noqa: E402
import records  # noqa: E402
import texts  # noqa: E402

TRUETYPE_FACES = {1: 'DejaVuSans'}


def build(source):
    """Every record as {(type, id): bytes}."""
    out = {}
    made, cursors = pictures.load_recipes(os.path.join(source, 'pictures'))
    strips, font_records, font_maps = fonts.build(fonts.read_table(os.path.join(source, 'fonts', 'fonts.txt')))
    for strip in strips:
        if strip.ident in made:
            raise SystemExit('picture %d is both a recipe and a font strip' % strip.ident)
        made[strip.ident] = strip
    picture_maps = {1: [], 10000: []}
    for ident in sorted(made):
        picture = made[ident]
        out[('PICTURE', ident)] = picture.tga()
        picture_maps[picture.picture_map].append((ident, picture.attributes()))
    for ident, cursor in cursors.items():
        out[('CURSOR', ident)] = cursor.cursor()
    for map_id, entries in picture_maps.items():
        out[('PM', map_id)] = records.resource_map(entries)
    for ident, record in font_records.items():
        out[('FNT', ident)] = record
    for map_id, ids in font_maps.items():
        out[('FM', map_id)] = records.font_map(ids)
    for ident, face in TRUETYPE_FACES.items():
        with open(fonts.face_path(face), 'rb') as f:
            out[('TTFd', ident)] = f.read()
    mapped = {'pictures': set(made), 'fonts': set(font_records),
              'frames': {ident: picture.frame() for ident, picture in made.items()}}
    for ident, data in forms.compile_folder(os.path.join(source, 'forms'), mapped).items():
        out[('FRM', ident)] = data
    for ident, data in texts.compile_folder(os.path.join(source, 'text')).items():
        out[('TEXT', ident)] = data
    return out


def write_records(resources, folder):
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    for (kind, ident), data in sorted(resources.items()):
        os.makedirs(os.path.join(folder, kind), exist_ok=True)
        with open(os.path.join(folder, kind, str(ident)), 'wb') as f:
            f.write(data)


def main(argv):
    if len(argv) not in (3, 4):
        raise SystemExit(__doc__)
    resources = build(argv[1])
    write_records(resources, argv[2])
    if len(argv) == 4:
        pack.write_if_changed(argv[3], pack.source(resources))


if __name__ == '__main__':
    main(sys.argv)
