# Writers of Akai MPC programs (".pgm") and sounds (".snd"), little-endian,
# and of MPC disks: FAT16 volumes (fat_media.py) whose boot sector carries
# the MPC mark and whose directory entries hold the long names' characters
# 9 to 16 in bytes 12 to 19.
import struct
import sys
import os
import subprocess

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'kurzweil'))
from fat_media import *  # noqa: E402,F401


def program(sounds, notes, record_length=7, name='PROGRAM', count=None):
    """sounds: names; notes: {note: bytes of its record} for notes 35..98."""
    n = len(sounds) if count is None else count
    size = max(17 * len(sounds) + 37 + record_length * 64, 583)
    p = bytearray(size)
    struct.pack_into('<h', p, 2, n)
    for i, s in enumerate(sounds):
        p[4 + 17 * i:4 + 17 * i + 16] = s.encode('latin-1').ljust(16)[:16]
    p[567:583] = name.encode().ljust(16)[:16]
    p[17 * len(sounds) + 36] = record_length
    for note, record in notes.items():
        at = 17 * len(sounds) + 37 + record_length * (note - 35)
        p[at:at + len(record)] = record
    return bytes(p)


def note(sound, mode=0, b3=0, b4=0, b5=0, b6=0, length=7):
    r = bytearray(length)
    values = [0, sound & 0xFF, mode, b3, b4, b5, b6]
    r[:min(length, 7)] = bytes(values[:min(length, 7)])
    return bytes(r)


def snd(name, frames, stereo=False, rate=44100, loop_length=0, loop=False, start=0, end=None, fine=0):
    """A version-4 sound: frames is a list of ints (mono) or of (l, r);
    stereo data is the whole left channel, then the whole right one."""
    h = bytearray(42)
    h[0] = 1
    h[1] = 4
    h[2:18] = name.encode().ljust(16)[:16]
    h[20] = fine & 0xFF
    h[21] = 1 if stereo else 0
    count = len(frames)
    struct.pack_into('<III', h, 22, start, count if end is None else end, count)
    struct.pack_into('<I', h, 34, loop_length)
    h[38] = 1 if loop else 0
    struct.pack_into('<H', h, 40, rate)
    if stereo:
        data = b''.join(struct.pack('<h', f[0]) for f in frames) + b''.join(struct.pack('<h', f[1]) for f in frames)
    else:
        data = b''.join(struct.pack('<h', f) for f in frames)
    return bytes(h) + data


def make_mpc_volume(path, kilobytes=8192, cluster_sectors=2):
    make_volume(path, kilobytes, cluster_sectors)
    raw = bytearray(open(path, 'rb').read())
    raw[3:11] = b'MPC2000 '
    open(path, 'wb').write(raw)


def set_long_name(image, short, tail):
    """Writes characters 9 to 16 of an entry's name into its bytes 12-19."""
    lay = Layout(image)
    at = lay.find(lay.root, short)
    lay.data[at + 12:at + 20] = tail.encode().ljust(8)[:8]
    lay.save(image)
