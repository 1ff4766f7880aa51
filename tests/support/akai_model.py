"""What the converter's Akai zone mapping gives for the programs that
akai_media.py writes, computed from the program bytes alone: key and
velocity ranges, zone volume in decibels, tune in cents, pan and the
crossfade widths at the key and velocity range edges, for S1000/S3000
keygroup zones and S5000 ".akp" zones."""

import struct

LOUDNESS = [-96, -96, -95, -95, -94, -94, -93, -93, -92, -91, -90, -88, -86, -85, -83, -81, -79, -77, -76, -75,
            -73, -70, -68, -66, -63, -61, -60, -58, -57, -56, -55, -54, -53, -51, -50, -48, -46, -44, -42, -41,
            -40, -38, -36, -35, -34, -32, -30, -28, -27, -26, -25, -22, -23, -22, -21, -20, -19, -18, -17, -16,
            -15, -15, -14, -14, -14, -13, -13, -12, -11, -11, -10, -10, -9, -9, -8, -8, -7, -6, -6, -5,
            -4, -3, -3, -2, -1, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 5, 5, 5, 6, 8]


def single(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def scaled(value, factor):
    return int(value * single(factor))


def s8(byte):
    return byte - 256 if byte > 127 else byte


def tune_cents(data, at):
    return int(struct.unpack_from('<h', data, at)[0] * 0.390625)


def clamp(value, low, high):
    return max(low, min(high, value))


def overlaps(own, neighbours):
    """The widths by which the first neighbour across each end of the own
    range reaches into it; touching or enclosed ranges do not count."""
    low = next((n[1] - own[0] + 1 for n in neighbours if n[0] < own[0] < n[1]), 0)
    high = next((own[1] - n[0] + 1 for n in neighbours if n[0] < own[1] < n[1]), 0)
    return low, high


def classic_zones(program, sample_names, root_keys, s3000=False):
    """The zones of an S1000/S3000 program: (low key, high key, low velocity,
    high velocity, sample name, volume dB, tune cents, pan, fade low key,
    fade high key, fade low velocity, fade high velocity) for every zone
    naming a listed sample with a high velocity above 0. Key crossfades
    (program byte 41) measure the keygroups' stored ranges against each
    other; velocity crossfades (keygroup byte 30) the keygroup's named zones
    of unequal velocities."""
    stride = 192 if s3000 else 150
    octave, transpose = s8(program[21]), s8(program[75])
    keys = [(program[k * stride + 3], program[k * stride + 4]) for k in range(1, program[42] + 1)]
    zones = []
    for k in range(1, program[42] + 1):
        g = k * stride
        key_fades = overlaps(keys[k - 1], keys[:k - 1] + keys[k:]) if program[41] == 1 else (0, 0)
        velocities = [(program[g + 46 + 24 * z], program[g + 47 + 24 * z]) for z in range(4)]
        named = [decode(program[g + 34 + 24 * z:g + 46 + 24 * z]) != '' for z in range(4)]
        for z in range(4):
            at = g + 34 + 24 * z
            name = decode(program[at:at + 12])
            if name not in sample_names or program[at + 13] == 0:
                continue
            v = s8(program[at + 16])
            volume = clamp(scaled(v, 0.96 if v <= 0 else 0.2) + LOUDNESS[min(program[25], 99)], -96, 12)
            tune = tune_cents(program, 65) + tune_cents(program, g + 5) + tune_cents(program, at + 14) + 1200 * octave
            if s3000:
                tune += 100 * transpose
            root = root_keys[name]
            if program[g + 132 + z] == 1:
                tune = tune - 100 * root + 6000
            velocity_fades = (0, 0)
            if program[g + 30] == 1:
                others = [velocities[o] for o in range(4) if o != z and named[o] and velocities[o][0] != velocities[o][1]]
                velocity_fades = overlaps(velocities[z], others)
            zones.append((clamp(program[g + 3] + 12 * octave - transpose, 0, 127),
                          clamp(program[g + 4] + 12 * octave - transpose, 0, 127),
                          program[at + 12], program[at + 13], name, volume, tune, scaled(s8(program[at + 18]), 1.98))
                         + key_fades + velocity_fades)
    return zones


def akp_zone_model(zone, kloc, out_level=None, tune=(0, 0)):
    """One S5000 zone from its "zone" and "kloc" chunk data (root key 60,
    key tracking from the zone)."""
    v = s8(zone[42])
    if out_level is not None:
        v = clamp(v + s8(out_level), 0, 100)
    volume = scaled(v - 85, 1.1294118) if v < 86 else scaled(v - 85, 0.8)
    cents = s8(zone[36]) + s8(kloc[7]) + tune[1] + 100 * (tune[0] + s8(kloc[6]) + s8(zone[37]))
    if zone[43] == 0:
        cents += 6000 - 100 * 60
    name = zone[2:2 + zone[1]].decode('latin-1')
    # akai_media writes no crossfade switch (kloc byte 13, "prg" byte 5).
    assert kloc[13] == 0
    return (kloc[4], kloc[5], zone[34], zone[35], name, volume, cents, int(s8(zone[39]) * 2.0), 0, 0, 0, 0)


def decode(raw):
    chars = '0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.'
    return ''.join(chars[b] if b < len(chars) else ' ' for b in raw).rstrip()


PATCH_ZONES = r'''
import math, re
def patch_zones(path):
    """The zones of a written instrument as the model gives them: ranges,
    the sample's name, volume dB, tune cents, pan, the four fade widths;
    and xmllint's verdict."""
    import zlib, subprocess, os
    import xml.etree.ElementTree as ET
    text = zlib.decompress(open(path, 'rb').read()[170:])
    open(path + '.xml', 'wb').write(text)
    lint = subprocess.run(['xmllint', '--noout', path + '.xml'], capture_output=True, text=True)
    if lint.returncode != 0:
        print('lint', path, lint.stderr)
    zones = []
    for zone in ET.fromstring(text).iter('V2_Zone'):
        v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
        file = zone.find("Sample/V[@name='file_ex2']").get('value').replace('\\', '/')
        name = re.sub(r'^@[a-z]*F-\d{10}', '', os.path.splitext(os.path.basename(file))[0])
        volume = round(6 * math.log2(float(v['zoneVolume'])))
        zones.append((int(v['lowKey']), int(v['highKey']), int(v['lowVelocity']), int(v['highVelocity']), name,
                      volume, round(1200 * math.log2(float(v['zoneTune']))), round(float(v['zonePan']) * 127),
                      int(v['fadeLowKey']), int(v['fadeHighKey']), int(v['fadeLowVelo']), int(v['fadeHighVelo'])))
    return sorted(zones)


def as_written(model):
    """A model zone as the writer renders it: velocities from 1, volumes
    from -36 dB."""
    lo, hi, lv, hv, name, volume, tune, pan = model[:8]
    return (lo, hi, max(lv, 1), hv, name, max(volume, -36), tune, pan) + tuple(model[8:])
'''


def akp_program_zones(data):
    """The model zones of every named zone of an ".akp" program written by
    akai_media.akp_program (no "out" or "tune" chunk)."""
    zones = []
    pos = 12
    while pos + 8 <= len(data):
        ident, size = data[pos:pos + 4], struct.unpack_from('<I', data, pos + 4)[0]
        if ident == b'kgrp':
            sub, kloc = pos + 8, None
            while sub < pos + 8 + size:
                sid, ssize = data[sub:sub + 4], struct.unpack_from('<I', data, sub + 4)[0]
                body = data[sub + 8:sub + 8 + ssize]
                if sid == b'kloc':
                    kloc = body
                if sid == b'zone' and body[1]:
                    zones.append(akp_zone_model(body, kloc))
                sub += 8 + ssize
        pos += 8 + size + (size & 1)
    return zones
