"""What the converter's Akai zone mapping gives for the programs that
akai_media.py writes, computed from the program bytes alone: key and
velocity ranges, zone volume in decibels, tune in cents, pan and the
crossfade widths at the key and velocity range edges, for S1000/S3000
keygroup zones and S5000 ".akp" zones; and the filter and the amplitude
and filter envelopes that the loaded zone's group holds."""

import struct

LOUDNESS = [-96, -96, -95, -95, -94, -94, -93, -93, -92, -91, -90, -88, -86, -85, -83, -81, -79, -77, -76, -75,
            -73, -70, -68, -66, -63, -61, -60, -58, -57, -56, -55, -54, -53, -51, -50, -48, -46, -44, -42, -41,
            -40, -38, -36, -35, -34, -32, -30, -28, -27, -26, -25, -22, -23, -22, -21, -20, -19, -18, -17, -16,
            -15, -15, -14, -14, -14, -13, -13, -12, -11, -11, -10, -10, -9, -9, -8, -8, -7, -6, -6, -5,
            -4, -3, -3, -2, -1, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 5, 5, 5, 6, 8]


def run(table, first, last, start, step):
    table[first:last + 1] = [start + step * i for i in range(last - first + 1)]


def s1000_times():
    """Envelope times in seconds by S1000/S3000 byte."""
    t = [0.0] * 100
    run(t, 0, 32, 0.0, 0.001)
    t[33] = 0.034
    run(t, 34, 47, 0.035, 0.005)
    t[48:52] = [0.125, 0.15, 0.175, 0.12]
    run(t, 52, 59, 0.125, 0.025)
    run(t, 60, 63, 0.35, 0.05)
    t[64:75] = [0.6, 0.7, 0.8, 0.87, 0.95, 1, 1.25, 1.5, 1.8, 1.95, 2.15]
    run(t, 75, 84, 2.3, 0.1)
    t[85:90] = [3.4, 3.7, 4, 4.5, 5]
    run(t, 90, 99, 6, 2)
    return t


def s5000_times():
    """Envelope times in seconds by S5000 byte."""
    t = [0.0] * 101
    run(t, 0, 5, 0, 0.002)
    run(t, 6, 9, 0.011, 0.001)
    run(t, 10, 14, 0.016, 0.002)
    t[15:17] = [0.027, 0.029]
    run(t, 17, 20, 0.032, 0.004)
    t[21:25] = [0.05, 0.056, 0.064, 0.072]
    run(t, 25, 34, 0.084, 0.008)
    run(t, 35, 38, 0.17, 0.01)
    run(t, 39, 46, 0.25, 0.05)
    run(t, 47, 52, 0.7, 0.1)
    run(t, 53, 56, 1.4, 0.2)
    run(t, 57, 60, 2.25, 0.25)
    run(t, 61, 72, 3.5, 0.5)
    run(t, 73, 77, 10, 1)
    t[78:82] = [16, 18, 19, 21.5]
    run(t, 82, 86, 24, 2)
    run(t, 87, 94, 33, 1)
    run(t, 95, 100, 42, 1)
    return t


# The loaded filter's type by kind (low, high, band pass) and pole count;
# the writer renders an odd pole count as two poles.
FILTER_TYPES = {(0, 2): 6, (1, 2): 7, (2, 2): 4, (0, 4): 8, (1, 4): 9, (2, 4): 10}


def sound(filter_on, kind, poles, cutoff_hz, resonance, amp, filter_env, filter_amount):
    """A zone's filter and envelopes as its loaded group holds them: filter
    type (0 for none), target cutoff in Hz (a high pass aims at a quarter),
    resonance; the amplitude envelope (attack, decay, sustain 0..1, release
    of at least 4 ms); the filter envelope's depth and stages, or None when
    it is off."""
    if not filter_on:
        return (0, 0, 0.0, amp_stages(amp), None)
    poles = {1: 2, 3: 4}.get(poles, poles)
    env = None
    if filter_amount != 0 and not (filter_env[0] == 0 and filter_env[2] == 127 and filter_env[3] != 0):
        env = (filter_amount / 127,) + amp_stages(filter_env)
    return (FILTER_TYPES[(kind, poles)], cutoff_hz // 4 if kind == 1 else cutoff_hz, resonance / 127,
            amp_stages(amp), env)


def amp_stages(stages):
    """Envelope stages as the loaded envelope holds them: times in
    milliseconds, the sustain level 0..1."""
    attack, decay, sustain, release = stages
    return (1000 * single(attack), 1000 * single(decay), sustain / 127, 1000 * max(single(release), single(0.004)))


def classic_sound(program, k, z):
    """The filter and envelopes of zone z of S1000 keygroup k (from 1)."""
    times = s1000_times()
    g = k * 150
    at = g + 34 + 24 * z
    amp = (times[program[g + 12]], times[program[g + 13]], scaled(program[g + 14], 1.2828283), times[program[g + 15]])
    filter_env = (times[program[g + 20]], times[program[g + 21]], scaled(program[g + 22], 1.2828283),
                  times[program[g + 23]])
    cutoff = scaled(clamp(program[g + 7] + s8(program[at + 17]), 0, 99), 202.0202)
    return sound(program[g + 7] != 99, 0, 1, cutoff, 0, amp, filter_env, scaled(s8(program[g + 11]), 1.27))


def akp_sound(filt, amp_env, filter_env, zone):
    """The filter and envelopes of an S5000 zone from its keygroup's "filt",
    first and second "env " and its "zone" chunk data."""
    times = s5000_times()
    kind = 1 if 6 <= filt[1] <= 8 else 2 if 3 <= filt[1] <= 5 else 0
    poles = 4 if filt[1] in (1, 4) else 1 if filt[1] in (6, 8) else 2
    return sound(filt[2] < 99, kind, poles, scaled(clamp(filt[2] + s8(zone[38]), 0, 100), 200.0),
                 scaled(filt[3], 50.0), (times[amp_env[1]], times[amp_env[3]], scaled(amp_env[7], 1.27), times[amp_env[4]]),
                 (times[filter_env[1]], times[filter_env[3]], scaled(filter_env[7], 1.27), times[filter_env[4]]),
                 scaled(s8(filter_env[9]), 1.27))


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


def named_zones(program, sample_names, s3000=False):
    """(keygroup from 1, zone) of every zone naming a listed sample with a
    high velocity above 0."""
    stride = 192 if s3000 else 150
    for k in range(1, program[42] + 1):
        for z in range(4):
            at = k * stride + 34 + 24 * z
            if decode(program[at:at + 12]) in sample_names and program[at + 13] != 0:
                yield k, z


def classic_zone_sounds(program, sample_names):
    """classic_sound of every zone that classic_zones gives an S1000
    program, in its order."""
    return [classic_sound(program, k, z) for k, z in named_zones(program, sample_names)]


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
    for k, z in named_zones(program, sample_names, s3000):
        g = k * stride
        key_fades = overlaps(keys[k - 1], keys[:k - 1] + keys[k:]) if program[41] == 1 else (0, 0)
        velocities = [(program[g + 46 + 24 * o], program[g + 47 + 24 * o]) for o in range(4)]
        named = [decode(program[g + 34 + 24 * o:g + 46 + 24 * o]) != '' for o in range(4)]
        at = g + 34 + 24 * z
        name = decode(program[at:at + 12])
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


def akp_program_sounds(data):
    """akp_sound of every zone that akp_program_zones gives, in its order."""
    sounds = []
    pos = 12
    while pos + 8 <= len(data):
        ident, size = data[pos:pos + 4], struct.unpack_from('<I', data, pos + 4)[0]
        if ident == b'kgrp':
            sub, envs, filt = pos + 8, [], None
            while sub < pos + 8 + size:
                sid, ssize = data[sub:sub + 4], struct.unpack_from('<I', data, sub + 4)[0]
                body = data[sub + 8:sub + 8 + ssize]
                if sid == b'env ':
                    envs.append(body)
                if sid == b'filt':
                    filt = body
                if sid == b'zone' and body[1]:
                    sounds.append(akp_sound(filt, envs[0], envs[1], body))
                sub += 8 + ssize
        pos += 8 + size + (size & 1)
    return sounds
