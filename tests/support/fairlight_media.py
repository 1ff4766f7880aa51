"""Fairlight media and media of code 25 written field by field, with the
requests their listings answer and the items each gives.

    fairlight_media.py FOLDER

writes FOLDER/fairlight.img and FOLDER/dir25.img and prints per request

    REQ <file type> <location> <size> <path>
    ITEM <name>|<path>|<file type>|<partition>|<location>|<size>|<has children>
"""
import os
import struct
import sys

folder = sys.argv[1]
SECTOR = 512


def item(name, path, kind, partition, location, size, children):
    print('ITEM %s|%s|%d|%d|%d|%d|%d' % (name, path + '\\' + name, kind, partition, location, size, children))


# Fairlight: volume headers every 4 sectors from 8 to 1424, file headers of
# 256 bytes past them.
image = bytearray(1700 * SECTOR)
image[32:36] = b'ASTE'
image[4 * SECTOR:4 * SECTOR + 16] = b'_FAIRLIGHT_WORM_'
volumes = {8: 'Strings   ', 12: 'Drums', 400: 'Voices'}
files = {8: [('Violin A', 1234), ('\tCello', 99), ('Viola  ', 7)], 400: [('Choir', 4096)]}
next_header = 1500 * 2  # in 256-byte units
expected_files = {}
for sector, name in volumes.items():
    image[sector * SECTOR + 48:sector * SECTOR + 48 + len(name)] = name.encode('latin-1')
    location = sector * 2
    table = sector * SECTOR + 512
    listed = []
    for i, (fname, size) in enumerate(files.get(sector, []), start=1):
        position = next_header
        next_header += 1
        value = (position - 2 * location) * 256 + i - 256
        struct.pack_into('>I', image, table + 4 * (i - 1), value)
        at = position * 256
        image[at + 42:at + 42 + len(fname)] = fname.encode('latin-1')
        struct.pack_into('>I', image, at + 18, size)
        listed.append((fname.strip(' \t'), position, location, size))
    if listed:
        struct.pack_into('>I', image, table + 4 * len(listed), 1)
    expected_files[sector] = listed
path = os.path.join(folder, 'fairlight.img')
open(path, 'wb').write(image)
top = '{%s}' % path
print('REQ 0 0 0 %s' % top)
for sector in range(8, 1425, 4):
    item(volumes.get(sector, '').rstrip(' '), top, 261, 0, sector * 2, 4, 1)
for sector, name in volumes.items():
    vpath = top + '\\' + name.rstrip(' ')
    print('REQ 261 %d 4 %s' % (sector * 2, vpath))
    for fname, position, location, size in expected_files[sector]:
        item(fname, vpath, 262, location, position, size, 1)

# Code 25: a directory of 32 sectors named by sector 0.
image = bytearray(60 * SECTOR)
image[0:14] = b'Peavey  DPM-SP'
directory = 20
struct.pack_into('>I', image, 124, directory)
entries = {0: ('BANK ONE', 5), 3: ('PADS', 300), 511: ('LAST ENTRY 14C', 65535), 7: ('UNUSED', 0)}
path = os.path.join(folder, 'dir25.img')
for index, (name, start) in entries.items():
    at = directory * SECTOR + 32 * index
    image[at:at + 14] = name.encode('latin-1').ljust(14)
    struct.pack_into('>H', image, at + 14, start)
open(path, 'wb').write(image)
top = '{%s}' % path
print('REQ 0 0 0 %s' % top)
for index, (name, start) in sorted(entries.items()):
    if start:
        item(name.rstrip(' '), top, 29, directory * SECTOR + 32 * index, (start + 7) * 256, 15, 1)
