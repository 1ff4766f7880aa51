"""Ensoniq disks with nested directories and instrument files, written field
by field, with the requests a listing answers and the items each gives.

    ensoniq_listing.py FOLDER

writes FOLDER/disk.img, FOLDER/disk.gkh (the same disk behind 58 bytes) and
FOLDER/piano.efe, and prints for each request

    REQ <file type> <location> <path>
    ITEM <name>|<path>|<file type>|<partition>|<location>|<size>|<has children>|<item name>
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'support'))
import ensoniq_media as em  # noqa: E402

folder = sys.argv[1]
NOTES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']


def note(key):
    return NOTES[key % 12] + str(key // 12 - 1)


def rate_text(code):
    import numpy
    index = 100 - code
    value = em.RATES[index if 0 <= index <= 100 else 100]
    return '%f' % (numpy.float32(value) * numpy.float32(1000))


def make_instrument(names, copies=None, keys=None):
    copies = copies or {}
    wavesamples = {}
    for n, name in names.items():
        low, high = (keys or {}).get(n, (21 + n, 40 + n))
        wavesamples[n] = em.wavesample(name, range(10 * n + 8), root=48 + n, rate=90 - n, owner=copies.get(n, 0),
                                       extra={274: low, 276: high})
    return em.instrument(wavesamples, [em.layer([n for n in names] * 3)] + [None] * 7)


entry = em.directory_entry
directory = em.directory


piano, piano_at = make_instrument({1: 'PIANO LOW', 2: 'PIANO HIGH', 5: 'PIANO COPY'}, copies={5: 2})
strings, strings_at = make_instrument({3: 'STRINGS'})
bass, bass_at = make_instrument({1: 'BASS', 7: 'BASS 7'})
PIANO, STRINGS, BASS, SUB = 40, 80, 120, 30
image = bytearray(em.disk([(piano, PIANO), (strings, STRINGS), (bass, BASS)], blocks_total=200))
image[512 + 38:512 + 40] = b'ID'
image[1024 + 28:1024 + 30] = b'OS'
root = [entry(3, 'PIANO', len(piano) // 512, PIANO), entry(2, 'STRING SECT', 2, SUB),
        entry(3, 'STRINGS', len(strings) // 512, STRINGS), entry(1, 'OS FILE', 3, 150)]
sub = [entry(3, 'BASS', len(bass) // 512, BASS), entry(5, 'SEQUENCE', 4, 160)]
image[3 * 512:5 * 512] = directory(root)
image[SUB * 512:(SUB + 2) * 512] = directory(sub)
paths = {'img': os.path.join(folder, 'disk.img'), 'gkh': os.path.join(folder, 'disk.gkh')}
open(paths['img'], 'wb').write(image)
open(paths['gkh'], 'wb').write(em.gkh(bytes(image)))
efe = os.path.join(folder, 'piano.efe')
open(efe, 'wb').write(em.efe_file(piano))


def item(name, path, kind, partition, location, size, children, item_name=''):
    print('ITEM %s|%s|%d|%d|%d|%d|%d|%s' % (name, path, kind, partition, location, size, children, item_name))


def list_directory(path, entries, request_location, sectors):
    print('REQ %d %d %s' % (31 if request_location else 0, request_location, path))
    for e in entries:
        kind = e[1]
        name = e[2:14].decode('latin-1').rstrip(' ')
        blocks, first = struct.unpack('>H', e[14:16])[0], struct.unpack('>I', e[18:22])[0]
        if kind == 2:
            item(name, path + '\\' + name, 31, request_location, first, blocks * 512 * len(sectors[first]), 1)
        else:
            item(name, path + '\\' + name, 30 if kind == 3 else 283, request_location, first, blocks * 512,
                 0 if kind == 3 else 1)


def list_instrument(path, inst, offsets, location, shift):
    print('REQ 30 %d %s' % (location, path))
    for n, at in sorted(offsets['wavesamples'].items()):
        rec = inst[at:at + 288]
        name = rec[10:22].decode('latin-1').rstrip(' ') + ' (%d' % n + (', Copy of %d' % rec[34] if rec[34] else '') + ')'
        item(name, path + '\\' + name, 81, location, at + shift, em_size(inst, at), 1)


def em_size(data, at):
    b = data[at:at + 4]
    return b[0] * 16 + b[3] * 256 + b[2] * 65536 + b[1] // 16


for kind in ['img', 'gkh']:
    top = '{%s}' % paths[kind]
    list_directory(top, root, 0, {SUB: sub})
    list_directory(top + '\\STRING SECT', sub, SUB, {})
    shift = 58 if kind == 'gkh' else 0
    list_instrument(top + '\\PIANO', piano, piano_at, PIANO, shift)
    list_instrument(top + '\\STRING SECT\\BASS', bass, bass_at, BASS, shift)

print('REQ 192 0 %s' % efe)
for n, at in sorted(piano_at['wavesamples'].items()):
    rec = piano[at:at + 288]
    name = rec[10:22].decode('latin-1').rstrip(' ') + ' (%d)' % n
    item(name, efe, 81, 0, at + 512, em_size(piano, at), 1,
         '%s-%s; RootKey: %s; %sHz' % (note(rec[274]), note(rec[276]), note(rec[170]), rate_text(rec[272])))
layer_at = piano_at['layers'][0]
print('REQ 80 %d %s' % (layer_at + 512, efe))
previous = 0
for k in range(88):
    n = piano[layer_at + 48 + 2 * k]
    if n and n != previous:
        at = piano_at['wavesamples'][n]
        rec = piano[at:at + 288]
        item(rec[10:22].decode('latin-1').rstrip(' ') + ' (%d)' % n, efe, 81, 0, at + 512, em_size(piano, at), 1)
    previous = n
