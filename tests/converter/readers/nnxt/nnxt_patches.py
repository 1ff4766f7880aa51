# NN-XT patches for the converter's tests: a writer of ".sxt" files from
# sample references, group records, zone records and sample links, small
# sample files made by sox, random zone records from a seed, and a model of
# what each zone record becomes in the converter's zone record, written
# from the format's rules alone.
import os
import random
import struct
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support'))
from lfo_law import lfo_rate as module_lfo_rate  # noqa

f32 = np.float32


# A group's portamento is steps of 20 ms; the zone keeps seconds.
def portamento_seconds(value):
    return float(f32(value) * f32(0.02))


def be32(value):
    return struct.pack('>i', value)


def text(value):
    data = value.encode('cp1252') if isinstance(value, str) else value
    return be32(len(data)) + data


def chunk(ident, data):
    return ident + be32(len(data)) + data + (b'\0' if len(data) % 2 else b'')


def computer_parts(os_path):
    """The absolute part's texts of a file-system path: the root, the drive
    of the file-system root and the folders and the file."""
    return ['My Computer', 'Local Disk (C:)'] + [p for p in os_path.split('/') if p]


def refe(relative=None, library=None, absolute=None, kind=0, file_name='', library_name='', tail=('', ''),
         odd=None):
    """One sample reference. relative is (levels, components), library is
    (name, components), absolute is (location text, texts). odd forces the
    parity of the data length by lengthening the last text."""
    last = tail[1]
    while True:
        data = b'\xbc\x01\x01\x00\x00' * 2
        if relative is None:
            data += b'\0'
        else:
            data += b'\1' + be32(relative[0]) + be32(len(relative[1])) + b''.join(text(c) for c in relative[1])
        data += b'\xbc\x01\x02\x00\x00'
        if library is None:
            data += b'\0'
        else:
            data += b'\1' + text(library[0]) + be32(len(library[1])) + b''.join(text(c) for c in library[1])
        data += b'\xbc\x01\x04\x00\x00'
        if absolute is None:
            data += b'\0'
        else:
            data += (b'\1' + text(absolute[0]) + bytes([kind]) + be32(len(absolute[1])) +
                     b''.join(text(c) for c in absolute[1]) + b'\0')
        data += text(file_name) + text(library_name) + text(tail[0]) + b'\x0d' + text(last)
        if odd is None or (len(data) % 2 == 1) == odd:
            return chunk(b'REFE', data)
        last += 'x'


def group(voices=0, key_mode=46, portamento=0, lfo_rate=0):
    return bytes([voices & 255, key_mode & 255, portamento & 255]) + be32(lfo_rate)


class Zone:
    def __init__(self):
        self.b = bytearray(241)

    def u8(self, offset, value):
        self.b[offset] = value & 255

    def s16(self, offset, value):
        self.b[offset:offset + 2] = struct.pack('>h', value)

    def s32(self, offset, value):
        self.b[offset:offset + 4] = struct.pack('>i', value)


def link(sample):
    return b'\0' if sample is None else b'\1' + b'\0' * 6 + be32(sample)


def body(groups, zones, links, group_count=None, zone_count=None, length=None):
    data = (b'\0' * 10 + be32(len(groups) if group_count is None else group_count) + b''.join(groups) +
            b'\0' * 5 + be32(len(zones) if zone_count is None else zone_count) +
            b''.join(bytes(z.b) for z in zones) + b''.join(links))
    out = chunk(b'BODY', data)
    if length is not None:
        out = out[:4] + be32(length) + out[8:]
    return out


def patch(refs, name, body_chunk, author=True, container_length=None):
    refs_data = b''.join(refs)
    length = 4 + len(refs_data) if container_length is None else container_length
    out = b'FORM' + be32(0) + b'PTCH' + b'RREF' + be32(length) + b'\0\0\0\1' + refs_data
    name_bytes = name.encode('cp1252')
    out += chunk(b'PNAM', b'\0' * 6 + be32(len(name_bytes)) + name_bytes)
    if author:
        out += chunk(b'AUTH', text('Someone'))
    out += chunk(b'PARM', b'\0\0\0')
    return out + body_chunk


def sox_sample(path, frames, rate=44100):
    # A file without an extension is written as WAV data.
    typed = [] if os.path.splitext(path)[1] else ['-t', 'wav']
    subprocess.run(['sox', '-r', str(rate), '-n', '-b', '16', '-c', '1'] + typed + [path, 'synth', '%ds' % frames,
                    'sine', '440'], check=True)


def random_zone(rng, groups, references):
    z = Zone()
    choice = rng.random()
    z.s32(0, rng.randrange(groups) if choice < 0.8 else rng.choice([-1, groups, 10 ** 6]))
    low = rng.randrange(128)
    z.u8(4, low)
    z.u8(5, rng.randrange(low, 128))
    lv = rng.choice([0, 1, 2, 40, 126, 127, 200])
    z.u8(6, lv)
    z.u8(7, rng.choice([60, 127]))
    z.u8(8, rng.randrange(128))
    z.s16(9, rng.randrange(-50, 51))
    start = rng.randrange(0, 100)
    z.s32(11, start)
    z.s32(15, rng.randrange(400, 2000))
    loop_start = rng.randrange(100, 300)
    z.s32(19, loop_start)
    z.s32(23, rng.choice([loop_start, loop_start + rng.randrange(1, 300)]))
    z.u8(31, rng.randrange(6))
    z.u8(33, rng.choice([0, 30, 100, -5]))
    z.u8(34, rng.choice([0, 20, 90, -3]))
    z.u8(35, rng.choice([0, 1, 1, 2]))
    amount = lambda: rng.choice([0, rng.randrange(-1000, 1001)])
    for offset in (36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 104, 108, 112, 126, 130, 161, 224):
        z.s32(offset, amount())
    for offset in (80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91):
        z.u8(offset, rng.choice([0, 1, 1, 2]))
    z.s32(93, rng.randrange(-3000, 9000))
    z.s32(98, rng.randrange(-5000, 5000))
    z.u8(102, rng.choice([0, 1]))
    z.u8(103, rng.choice([99, 100, 101, 102, 103, 104, 105]))
    z.u8(116, rng.choice([0, 87]))
    z.s32(117, rng.randrange(-3000, 9000))
    z.s32(121, rng.randrange(-5000, 5000))
    z.u8(125, rng.choice([0, 1]))
    times = lambda: rng.choice([-20000, -14400, -8000, 0, 2000, 5350, 6774, 7000, rng.randrange(-14400, 6774)])
    for offset in (134, 139, 144, 149, 157, 197, 202, 207, 212, 220):
        z.s32(offset, times())
    for offset in (138, 143, 148, 201, 206, 211):
        z.u8(offset, rng.choice([0, 1]))
    z.s32(153, rng.randrange(0, 1001))
    z.s32(165, rng.choice([0, -1, 1, rng.randrange(-1000, 1001)]))
    z.s32(169, rng.choice([0, 1, rng.randrange(-2400, 2401)]))
    z.u8(173, rng.randrange(0, 25))
    z.u8(174, rng.randrange(-3, 4))
    z.s16(175, rng.randrange(-12, 13))
    z.s16(177, rng.randrange(-50, 51))
    z.s16(181, rng.choice([0, 100, -100, 50]))
    z.u8(183, rng.choice([0, 1, 1, 2]))
    z.s32(184, rng.randrange(0, 14400))
    z.s32(188, rng.randrange(0, 1001))
    z.u8(192, rng.choice([59, 60, 61, 62, 63, 64, 65]))
    z.s32(193, rng.choice([0, 100, rng.randrange(-1000, 1001)]))
    z.s32(216, rng.choice([-1440, 0, rng.randrange(-1440, 1)]))
    z.s32(228, rng.choice([-2000, -1440, 0, 1440, rng.randrange(-1440, 1441)]))
    z.s32(232, rng.randrange(-1000, 1001))
    return z


def random_groups(rng, count):
    return [group(rng.choice([0, 1, 4]), rng.choice([46, 47, 45]), rng.choice([0, 0, 30]),
                  rng.randrange(-3000, 9000)) for _ in range(count)]


# The time curves of the device: breakpoint to seconds.
ATTACK_X = [-14400, -10440, -8129, -7138, -5818, -5159, -4498, -4197, -3178, -2187, -1392, -868, -538, -208, 0, 134,
            464, 794, 1124, 1454, 1786, 2117, 2447, 2776, 3107, 3768, 4098, 4758, 5418, 5310, 6774]
ATTACK_Y = [0.001, 0.002, 0.0091, 0.0162, 0.0347, 0.0508, 0.0744, 0.09, 0.2, 0.3, 0.4, 0.6, 0.7, 0.9, 1.0, 1.1, 1.3,
            1.6, 1.9, 2.3, 2.8, 3.4, 4.1, 5.0, 6.0, 8.8, 10.7, 15.6, 22.9, 33.5, 50.0]
DECAY_X = [-14400, -8458, -7110, -6807, -5880, -5162, -4496, -3896, -3450, -3173, -2851, -2515, -2198, -1856, -1537,
           -1528, -1200, -939, -536, -211, 0, 117, 335, 831, 1162, 1493, 1823, 2151, 2483, 2813, 3474, 4794, 5784,
           6444, 6774]
DECAY_Y = [0.001, 0.0302, 0.0535, 0.0784, 0.0948, 0.2, 0.3, 0.4, 0.5, 0.6, 0.8, 0.9, 1.1, 1.4, 1.6, 1.7, 2.0, 2.4,
           2.9, 3.5, 4.0, 4.3, 5.3, 6.5, 7.8, 9.5, 11.5, 13.9, 16.8, 20.3, 29.8, 63.8, 113.0, 165.4, 200.2]


def breakpoints(xs, ys, x):
    if x < xs[0]:
        return ys[0]
    for i in range(len(xs)):
        if x == xs[i]:
            return ys[i]
        if x < xs[i]:
            return ys[i - 1] + (x - xs[i - 1]) * (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1])
    return 0.0


def attack_time(v):
    return float(f32(breakpoints(ATTACK_X, ATTACK_Y, float(v))))


def decay_time(v):
    return float(f32(breakpoints(DECAY_X, DECAY_Y, float(v))))


def scaled(value, factor):
    return int(np.trunc(f32(value) * f32(factor)))


def permille(p, q):
    return int(np.trunc(f32(p * q) / f32(1000)))


def hertz(value):
    return 440.0 * 2.0 ** ((value - 6900) / 1200.0)


def lfo_rate(value):
    """The module runs LFOs from its slowest to its fastest run."""
    return module_lfo_rate(hertz(value))


def lfo_delay(value):
    """Seconds of 2 ^ (value / 1200), up to the module's 5 s, as its
    milliseconds."""
    return min(2.0 ** (value / 1200.0), 5.0) * 1000.0


FIELDS = ['lowKey', 'highKey', 'lowVelocity', 'highVelocity', 'rootKey', 'coarseTune', 'fineTune', 'sampleStart',
          'sampleEnd', 'loopStart', 'loopEnd', 'loopCount', 'loopMode', 'cycleMode', 'startControllerLow',
          'startControllerHigh', 'voiceGroup', 'maxVoices', 'voiceMode', 'glideTime', 'glideOn', 'fadeLowKey',
          'fadeHighKey', 'pitchBendUp', 'pitchBendDown', 'keyTrackingAmount', 'keyTracking', 'filterOn',
          'filterCutoff', 'filterResonance', 'filterType', 'filterPoles', 'filterEnvOn', 'filterEnvIntensity',
          'filterAttack', 'filterHold', 'filterDecay', 'filterSustain', 'filterRelease', 'filterEnvRetrigger',
          'velocityToCutoff', 'pitchEnvOn', 'pitchEnvIntensity', 'pitchAttack', 'pitchHold', 'pitchDecay',
          'pitchSustain', 'pitchRelease', 'zoneVolume', 'zonePan', 'velocityToVolume', 'ampEnvOn', 'ampAttack',
          'ampHold', 'ampDecay', 'ampSustain', 'ampRelease', 'ampEnvRetrigger', 'lfo1Frequency', 'lfo1Delay',
          'lfo1Waveform', 'lfo2Frequency', 'lfo2Delay', 'lfo2Waveform']

DEFAULTS = dict(loopCount=0, loopMode=0, cycleMode=0, startControllerLow=0, startControllerHigh=127, voiceGroup=-1,
                maxVoices=0, voiceMode=0, glideTime=0.0, glideOn=0, fadeLowKey=0, fadeHighKey=0, filterOn=0,
                filterCutoff=20000, filterResonance=0, filterType=0, filterPoles=2, filterEnvOn=0,
                filterEnvIntensity=127, filterAttack=0.0, filterHold=0.0, filterDecay=0.5, filterSustain=127,
                filterRelease=2.0, filterEnvRetrigger=1, velocityToCutoff=0, pitchEnvOn=0, pitchEnvIntensity=0,
                pitchAttack=0.0, pitchHold=0.0, pitchDecay=0.0, pitchSustain=0, pitchRelease=0.0,
                ampEnvRetrigger=1, lfo1Delay=0.0, lfo2Delay=0.0)


def model_zone(zones, groups, k, wav):
    """The zone record number k as the converter's zone: one line of
    name=value pairs and the modulation slots (source:destination:
    control:amount). wav tells whether the zone's loop end names the loop's
    last frame: its sample is a ".wav" file (a file sox wrote, without
    loops of its own), or it has none."""
    b = bytes(zones[k].b)
    u8 = lambda o: b[o]
    s8 = lambda o: struct.unpack_from('>b', b, o)[0]
    s16 = lambda o: struct.unpack_from('>h', b, o)[0]
    s32 = lambda o: struct.unpack_from('>i', b, o)[0]
    f = dict(DEFAULTS)
    f['lowKey'], f['highKey'] = u8(4), u8(5)
    f['lowVelocity'] = 0 if u8(6) < 2 else min(u8(6), 127)
    f['highVelocity'], f['rootKey'], f['fineTune'] = u8(7), u8(8), s16(9)
    f['sampleStart'], f['sampleEnd'], f['loopStart'], f['loopEnd'] = s32(11), s32(15), s32(19), s32(23)
    modes = {0: (0, 0), 1: (1, 2), 2: (1, 6), 3: (1, 3), 4: (0, 7)}
    if u8(31) in modes:
        f['loopCount'], f['loopMode'] = modes[u8(31)]
    # The record's loop end is the frame after the loop; the writer takes a
    # ".wav" file's loop end for the last frame instead.
    if f['loopCount'] == 1 and wav:
        f['loopEnd'] = s32(23) - 1
    if u8(35) == 1:
        partners = []
        for i, other in enumerate(zones):
            r = bytes(other.b)
            if i != k and r[0:4] == b[0:4] and r[35] == 1 and r[5] >= f['lowKey'] and r[4] <= f['highKey'] and \
                    r[7] >= f['lowVelocity'] and r[6] <= f['highVelocity']:
                partners.append(i)
        if partners:
            f['cycleMode'] = 1 + len([i for i in partners if i < k])
            f['startControllerLow'], f['startControllerHigh'] = 0, 64
    number = s32(0)
    g = groups[number] if 0 <= number < len(groups) else None
    if g is not None:
        f['voiceGroup'], f['maxVoices'] = number, g[0]
        if g[0] == 1:
            f['voiceMode'] = 2 if g[1] == 46 else 1
        f['glideTime'] = portamento_seconds(g[2])
        if g[2] > 0:
            f['glideOn'] = 1
    if s8(33) > f['lowKey']:
        f['fadeLowKey'] = s8(33) - f['lowKey']
    if 0 < s8(34) < f['highKey']:
        f['fadeHighKey'] = f['highKey'] - s8(34)
    f['pitchBendUp'] = f['pitchBendDown'] = float(u8(173))
    f['coarseTune'] = 12 * s8(174) + s16(175)
    f['fineTune'] += s16(177)
    f['keyTrackingAmount'] = s16(181)
    f['keyTracking'] = min(max(s16(181), 0), 1)
    first = groups[0] if groups else None

    def envelope():
        return (0.0 if u8(143) == 1 else attack_time(s32(139)), 0.0 if u8(148) == 1 else attack_time(s32(144)),
                decay_time(s32(149)), scaled(s32(153), 0.127), decay_time(s32(157)))

    f['filterOn'] = u8(183)
    if u8(183) == 1:
        cutoff = int(hertz(s32(184)))
        f['filterCutoff'] = cutoff
        if cutoff > 20000:
            f['filterOn'] = 0
        f['filterResonance'] = scaled(s32(188), 0.127)
        mode = u8(192)
        types = {65: 0, 61: 0, 60: 0, 63: 1, 62: 2, 64: 3}
        if mode in types:
            f['filterType'] = types[mode]
        f['filterPoles'] = 4 if mode == 60 else 1 if mode == 65 else 2
        f['filterEnvOn'] = min(max(s32(165), 0), 1)
        if f['filterEnvOn'] == 1:
            f['filterEnvIntensity'] = scaled(s32(165), 0.127)
            (f['filterAttack'], f['filterHold'], f['filterDecay'], f['filterSustain'],
             f['filterRelease']) = envelope()
        if first is not None:
            f['filterEnvRetrigger'] = abs(46 - first[1])
        f['velocityToCutoff'] = min(max(int(np.trunc(f32(scaled(s32(60), 0.127)) * f32(2.1))), -127), 127)
    f['pitchEnvOn'] = min(max(s32(169), 0), 1)
    if f['pitchEnvOn'] == 1:
        f['pitchEnvIntensity'] = s32(169)
        if f['filterEnvOn'] == 1:
            values = (f['filterAttack'], f['filterHold'], f['filterDecay'], f['filterSustain'], f['filterRelease'])
        else:
            values = envelope()
        f['pitchAttack'], f['pitchHold'], f['pitchDecay'], f['pitchSustain'], f['pitchRelease'] = values
    v = s32(228)
    if v >= 0:
        f['zoneVolume'] = min(float(np.trunc(f32(v) * f32(0.014184397))), 36.0)
    else:
        f['zoneVolume'] = -96.0 - float(np.trunc(((max(v, -1440) + 1440) / 1440.0) ** 0.33 * -96.0))
    f['zonePan'] = scaled(s32(232), 0.127)
    f['velocityToVolume'] = scaled(s32(68), 0.127)
    f['ampEnvOn'] = 1
    f['ampAttack'] = 0.0 if u8(206) == 1 else attack_time(s32(202))
    f['ampHold'] = 0.0 if u8(211) == 1 else attack_time(s32(207))
    f['ampDecay'] = decay_time(s32(212))
    f['ampSustain'] = 127 - scaled(s32(216), -0.088194445)
    f['ampRelease'] = decay_time(s32(220))
    if first is not None:
        f['ampEnvRetrigger'] = abs(46 - first[1])
    rate = struct.unpack_from('>i', g, 3)[0] if u8(116) == 87 and g is not None else s32(93)
    f['lfo1Frequency'] = float(f32(lfo_rate(rate)))
    if u8(102) == 0:
        f['lfo1Delay'] = float(f32(lfo_delay(s32(98))))
    f['lfo1Waveform'] = {100: 1, 101: 8, 102: 9, 103: 3, 104: 11, 105: 10}.get(u8(103), 1)
    f['lfo2Frequency'] = float(f32(lfo_rate(s32(117))))
    if u8(125) == 0:
        f['lfo2Delay'] = float(f32(lfo_delay(s32(121))))
    f['lfo2Waveform'] = 1
    if first is not None:
        if first[0] == 1:
            f['voiceMode'] = abs(first[1] - 47) + 1
        if first[2] > 0:
            f['glideOn'] = 1
            if abs(first[1] - 46) == 1 and f['voiceMode'] == 1:
                f['voiceMode'] = 2
            f['glideTime'] = portamento_seconds(first[2])

    slots = []

    def add(destination, source, amount, control=0, low=None, span=None):
        if low is None:
            low, span = (-2400, 4801) if destination == 4 else (-1000, 2001)
        if amount == 0:
            return
        for slot in slots:
            if slot[0] == source and slot[1] == destination and slot[2] == control:
                slot[3] = min(max(slot[3] + amount, slot[4]), slot[4] + slot[5] - 1)
                return
        slots.append([source, destination, control, amount, low, span])

    for i, destination in ((0, 1), (1, 12), (2, 4), (4, 2), (5, 14)):
        a = s32(36 + 4 * i)
        for button, flag in ((0, 80 + i), (1, 86 + i)):
            if u8(flag) != 1 or a == 0:
                continue
            if i == 2:
                add(4, 7, permille(s32(104), s32(44 if button == 0 else 68)), 2 + button)
            else:
                add(destination, 2, a)
    if s32(64):
        add(12, 1, s32(64))
    if s32(72):
        add(5, 1, s32(72))
    if s32(76):
        add(23, 1, s32(60))
    if s32(193) not in (0, 100):
        add(1, 6, scaled(s32(193), 0.10583334), 0, -127, 255)
    if s32(161):
        add(9, 6, s32(161))
    if s32(224):
        add(6, 6, s32(224))
    if s32(108) and s32(44):
        add(1, 7, s32(44), 2)
    if s32(112) and s32(44):
        add(2, 7, permille(s32(44), s32(112)), 2)
    if s32(126):
        # Cents, as the first LFO's pitch routing; the writer takes an LFO's
        # pitch without a controller in tenths of a cent.
        add(4, 8, s32(126) * 10, 0, -24000, 48001)
    if s32(130):
        add(3, 8, s32(130))

    # A loop of one frame or none is no loop, with any kind of sample.
    if f['loopCount'] > 0:
        if f['loopEnd'] - f['loopStart'] + (1 if wav else 0) <= 1:
            f['loopMode'], f['loopStart'] = 0, 0
            f['loopEnd'] = f['sampleEnd'] - 1
        elif f['loopMode'] == 0:
            f['loopMode'] = 2
    if f['voiceMode'] == 2:
        f['filterEnvRetrigger'] = 0
    line = ' '.join('%s=%r' % (name, f[name]) for name in FIELDS)
    return line + ' mods=' + ','.join('%d:%d:%d:%d' % tuple(s[:4]) for s in slots)
