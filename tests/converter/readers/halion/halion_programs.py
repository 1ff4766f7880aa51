# HALion programs for the converter's tests: a writer of ".fxp" program
# files ("CcnK", "FPCh", "VsSr", then "HaPa" and "HaSm" chunks, all numbers
# big-endian) with sample zones in record layouts 0, 1 and 2, and a model
# of what the converter makes of each zone, written from the format's rules
# alone.
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'exs'))
from exs_instruments import Zone, clamp, sox_sample, win, unwin, f32, scale_cutoff, check_patch, patch_text, patch_records  # noqa

VERSIONS = {0: 4110, 1: 4111, 2: 4112}


def be32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


class Record:
    def __init__(self, size):
        self.b = bytearray(size)

    def grow(self, at):
        if at > len(self.b):
            self.b += bytes(at - len(self.b))

    def i32(self, at, v):
        self.grow(at + 4)
        self.b[at:at + 4] = be32(v)

    def i16(self, at, v):
        self.grow(at + 2)
        self.b[at:at + 2] = struct.pack('>h', v)

    def f(self, at, v):
        self.grow(at + 4)
        self.b[at:at + 4] = struct.pack('>f', v)

    def d(self, at, v):
        self.grow(at + 8)
        self.b[at:at + 8] = struct.pack('>d', v)

    def u8(self, at, v):
        self.grow(at + 1)
        self.b[at] = v & 0xFF


def record(z, layout):
    """The zone record after the names, from the zone's fields; answers
    the bytes and the positions (relative to N) A, B, S, C."""
    r = Record(1400)
    g = z.get
    if layout == 0:
        r.d(0, g('loopstart', 0.0)); r.d(8, g('loopend', 0.0)); r.i32(44, g('loopon', 0)); r.i32(92, g('loopdir', 0))
        r.d(584, g('volume', 1.0)); r.d(592, g('pan', 0.5)); r.f(616, g('fine', 0.5)); r.f(624, g('cutoff', 1.0))
        r.f(632, g('depth', 0.0)); r.d(648, g('start', 0.0)); r.d(656, g('end', 1000.0)); r.i32(664, g('vgroup', 0))
        for k, at in enumerate((686, 690, 694, 698)):
            r.i16(at, g('keys', (0, 127, 0, 127))[k])
        r.i32(700, g('octave', 0)); r.i32(704, g('ftype', 0)); r.i32(712, g('root', 0)); r.i32(764, g('track', 0))
        r.i32(772, g('coarse', 0))
        for j, v in g('amounts', {}).items():
            r.f(732 + 4 * (j - 22) if j <= 25 else 948 + 4 * (j - 26), v)
        for k, (s, j, d) in enumerate(g('slots', [])):
            at = 512 + 12 * k if k < 6 else 980 + 12 * (k - 6)
            r.i32(at, s); r.i32(at + 4, j); r.i32(at + 8, d)
        S = 1260
        for i, (kind, lo, hi, n) in enumerate(g('sel', [])):
            r.i32(S + 36 + 4 * i, kind)
            r.f(S + 12 * i, lo); r.f(S + 12 * i + 4, hi); r.i32(S + 12 * i + 8, n)
        return bytes(r.b[:max(len(r.b), S + 48)])
    r.d(0, g('volume', 1.0)); r.d(8, g('pan', 0.5)); r.i32(36, g('root', 0)); r.i32(40, g('octave', 0))
    r.i32(44, g('coarse', 0)); r.f(48, g('fine', 0.5)); r.i32(52, g('track', 0))
    fpts, apts = g('fenv', [(0.0, 0.0)]), g('aenv', [(0.0, 1.0)])
    r.i32(68, g('nf', len(fpts)))
    for k, (t, l) in enumerate(fpts):
        r.d(72 + 24 * k, t); r.d(80 + 24 * k, l)
    F1 = 72 + 24 * len(fpts)
    r.i32(F1, g('fsus', 0)); r.f(F1 + 16, g('depth', 0.0)); r.i32(F1 + 20, g('fswitch', 0))
    E0 = F1 + 40
    r.i32(E0, g('na', len(apts)))
    for k, (t, l) in enumerate(apts):
        r.d(E0 + 4 + 24 * k, t); r.d(E0 + 12 + 24 * k, l)
    A = E0 + 4 + 24 * len(apts)
    r.i32(A, g('asus', 0))
    for k, (s, j, d) in enumerate(g('slots', [])):
        r.i32(A + 190 + 12 * k, s); r.i32(A + 194 + 12 * k, j); r.i32(A + 198 + 12 * k, d)
    for j, v in g('amounts', {}).items():
        r.f(A + 336 + 4 * (j - 22), v)
    for o, v in g('depths', {}).items():
        at = (A + 480 + 16 * o if o < 4 else A + 496 + 12 * o) if layout == 2 else A + 448 + 12 * o
        r.f(at, v)
    B = A + (592 if layout == 1 else 640)
    r.f(B, g('cutoff', 1.0)); r.f(B + 4, 0.3); r.i32(B + 8, g('slope', 0)); r.i32(B + 12, g('ftype', 0))
    L = B + 26
    r.d(L, g('loopstart', 0.0)); r.d(L + 8, g('loopend', 0.0)); r.i32(L + 44, g('loopon', 0))
    r.i32(L + 92, g('loopdir', 0))
    r.d(B + 218, g('start', 0.0)); r.d(B + 226, g('end', 1000.0)); r.i32(B + 238, g('vgroup', 0))
    for k, at in enumerate((256, 260, 264, 268)):
        r.i16(B + at, g('keys', (0, 127, 0, 127))[k])
    S = B + 318
    for i, (kind, lo, hi, n) in enumerate(g('sel', [])):
        r.i32(S + 36 + 4 * i, kind)
        if 5 <= kind <= 7:
            r.f(S + 12 * (kind - 5), lo); r.f(S + 12 * (kind - 5) + 4, hi); r.i32(S + 12 * (kind - 5) + 8, n)
    C = B + 392
    curves = g('curves', [])
    r.i32(C, g('curve_count', len(curves)))
    for m, (o, active, xs, ys) in enumerate(curves):
        at = C + 28 * m
        r.u8(at + 5, o); r.u8(at + 7, active)
        for i, (x, y) in enumerate(zip(xs, ys)):
            r.u8(at + 12 + 3 * i, x); r.i16(at + 13 + 3 * i, y)
    r.grow(C + 28 * max(len(curves), 1) + 8)
    return bytes(r.b)


def hasm(z, layout=None):
    """One "HaSm" chunk."""
    layout = z.get('layout', 0) if layout is None else layout
    version = z.get('version', VERSIONS[layout])
    head = bytearray(16)
    head[0:4] = b'HaSm'
    head[8:12] = be32(version)
    names = (z.get('path', '').encode('cp1252') + b'\0' + z.get('name', '').encode('cp1252') + b'\0')
    if z.get('ff'):
        names = b'\xff' + bytes(69) + names
    data = bytes(head) + names + record(z, layout)
    size = z.get('size', len(data) - 8)
    return data[:4] + be32(size) + data[8:]


def hapa(counts, version=4112, voices=(), data_size=None):
    """A "HaPa" part: its two object counts at +16 and +20; the program's
    own part (at offset 60) is 2048 bytes long and holds the voice counts of
    the voice groups at file offset 364 + 4d."""
    b = bytearray(2048 if data_size is None else data_size + 8)
    b[0:4] = b'HaPa'
    b[4:8] = be32(len(b) - 8)
    b[8:12] = be32(version)
    b[16:20] = be32(counts[0])
    b[20:24] = be32(counts[1])
    for d, v in enumerate(voices):
        b[364 - 60 + 4 * d:368 - 60 + 4 * d] = be32(v)
    return bytes(b)


def fxp(chunks, version=4112, voices=(8, 4, 2), counts=None):
    """A program file: the header, the program's part and the chunks."""
    body = b''.join(chunks)
    n = counts if counts is not None else (len(chunks), 0)
    data = hapa(n, version, voices) + body
    header = b'CcnK' + be32(52 + len(data)) + b'FPCh' + be32(1) + b'VsSr' + be32(1) + be32(1)
    header += b'Program'.ljust(28, b'\0') + be32(len(data))
    return header + data


# ---------------------------------------------------------------- the model

VOLUME = [(0, -96), (0.005, -90), (0.01, -85), (0.03, -80), (0.06, -75), (0.08, -70), (0.1, -65), (0.14, -60),
          (0.16, -55.8), (0.3, -50), (0.5, -45), (2, -40), (4, -35), (8.89, -33), (9.6, -30), (10.4, -25),
          (11.2, -21), (12.2, -20), (13.3, -19), (14.4, -18), (15.5, -17), (16.6, -16), (17.7, -15), (19.9, -14),
          (22.2, -13), (25, -12), (28, -11), (31.7, -10), (35.3, -9), (39.8, -8), (44.6, -7), (50.2, -6), (56.2, -5),
          (63.4, -4), (70, -3), (79, -2), (89, -1), (100, 0), (107, 0.5), (112, 1), (117, 1.5), (125, 2), (2.5, 2.5),
          (141.7, 3), (3.5, 3.5), (159, 4), (169, 4.5), (178.4, 5), (190, 5.5), (200, 6), (200, 6.5), (200, 7),
          (200, 7.5), (2008, 8), (200, 8.5), (200, 9), (200, 9.5), (200, 10), (200, 10.5), (200, 11), (200, 11.5),
          (200, 12)]


def volume_db(x):
    """The table read as it stands: the first point whose x equals or lies
    above the value, straight from the point before it."""
    if x < VOLUME[0][0]:
        return VOLUME[0][1]
    for i, (px, py) in enumerate(VOLUME):
        if x == px:
            return py
        if x < px:
            qx, qy = VOLUME[i - 1]
            return qy + (x - qx) * ((py - qy) / (px - qx))
    return 0.0


def halion_source(code):
    return {0: 7, 1: 8, 2: 1, 18: 1, 3: 4, 19: 4, 4: 2, 20: 2, 5: 3, 11: 10, 12: 9, 13: 6, 17: 6, 14: 17,
            16: 20}.get(code, 0)


DESTINATIONS = {1: 24, 2: 2, 3: 3, 4: 4, 17: 2, 18: 5, 19: 7}
DEPTH_INDEX = {3: 6, 4: 8, 5: 10, 7: 0, 8: 1, 9: 2, 10: 3, 14: 4, 18: 5, 19: 7, 20: 9, 21: 11}


def itrunc(v):
    return int(np.trunc(v))


def sat32(v):
    return max(-2 ** 31, min(2 ** 31 - 1, v))


def envelope(points, sustain, start, first_level):
    """(sustain level, attack, decay, release) of envelope points summed by
    the peak onto the start values, in single precision."""
    count = len(points)
    s = min(sustain, count - 1)
    attack, decay, release = (f32(v) for v in start)
    peak, highest = 0, first_level(points[0][1])
    for k in range(1, s + 1):
        if points[k][1] * 127 < highest:
            peak = k
            break
        highest = np.trunc(points[k][1]) * 127
    for k in range(1, peak + 1):
        attack = f32(attack + f32(points[k][0]))
    for k in range(peak + 1, s + 1):
        decay = f32(decay + f32(points[k][0]))
    for k in range(max(s + 1, 0), count):
        release = f32(release + f32(points[k][0]))
    return itrunc(points[max(s, 0)][1] * 127), attack, decay, release


def map_zone(z, voices, located, layout=None):
    """The zone record of a "HaSm" chunk. located maps a stored path to
    (row, located path); a path it does not hold has row -1."""
    layout = z.get('layout', 0) if layout is None else layout
    version = z.get('version', VERSIONS[layout])
    g = z.get
    r = Zone()
    f = r.f
    # Texts longer than 512 characters are cut there.
    stored = g('path', '')[:512].strip()
    row, file = located.get(stored, (-1, stored))
    f.update(file=file, sampleIndex=row,
             name=g('name', '')[:512].rstrip() or stored.replace('\\', '/').split('/')[-1])
    keys = g('keys', (0, 127, 0, 127))
    f.update(lowKey=keys[0], highKey=keys[1], lowVelocity=keys[2], highVelocity=keys[3])
    ls, le = g('loopstart', 0.0), g('loopend', 0.0)
    f.update(sampleStart=itrunc(g('start', 0.0)), sampleEnd=itrunc(g('end', 1000.0)), loopStart=itrunc(ls),
             loopEnd=itrunc(le))
    loops = clamp(g('loopon', 0), 0, 1) if f['loopEnd'] > 0 or f['loopEnd'] > f['loopStart'] else 0
    f.update(loopOn=loops, loopCount=loops, loopMode=0 if not loops else 3 if g('loopdir', 0) > 0 else 2)
    # The program names the loop's last frame; a sample other than a WAV
    # file ends its loop at the frame after (a zone without a sample keeps
    # the last frame).
    last_frame_form = not file or file.lower().endswith('.wav')
    if not last_frame_form:
        f['loopEnd'] += 1
    d = g('vgroup', 0)
    f['maxVoices'] = voices[d] if 0 <= d < len(voices) else 0
    f['voiceGroup'] = d
    if f['sampleEnd'] == 0:
        f['sampleEnd'] = itrunc(le) + 1
    f.update(fadeLowVelo=0, fadeHighVelo=0)
    f['keyTracking'] = abs(g('track', 0) - 1)
    f['rootKey'] = g('root', 0) - 12 * g('octave', 0) + 60
    f['coarseTune'] = g('coarse', 0)
    f['fineTune'] = sat32(sat32(itrunc(f32(200) * f32(g('fine', 0.5)))) - 100)
    f['zonePan'] = itrunc((g('pan', 0.5) - 0.5) * 254)
    f['keyTrackingAmount'] = 100 * f['keyTracking']
    f['reverse'] = 0
    f['zoneVolume'] = itrunc(volume_db(100 * g('volume', 1.0)))
    f.update(releaseTrigger=0, keySwitchLow=0, keySwitchHigh=0, startController=0, startControllerLow=0,
             startControllerHigh=127)
    if version > 4106:
        for kind, lo, hi, n in g('sel', []):
            lo, hi = itrunc(f32(lo) * f32(127)), itrunc(f32(hi) * f32(127))
            if kind == 2:
                f['releaseTrigger'] = 1
            elif kind in (3, 4):
                f.update(startController=64, startControllerLow=0 if kind == 3 else 64,
                         startControllerHigh=63 if kind == 3 else 127)
            elif kind in (5, 6, 7):
                if n == 122:
                    f.update(keySwitchLow=lo, keySwitchHigh=hi)
                elif n == 64:
                    f['startController'] = 64
                elif lo != 0 or hi != 127:
                    f.update(startController=n, startControllerLow=lo, startControllerHigh=hi)
    f['pitchBendDown'] = f['pitchBendUp'] = 2.0
    f['ampEnvIntensity'] = 127
    f.update(ampAttack=f32(0), ampDecay=f32(0.5), ampRelease=f32(0.3), ampSustain=127)
    if layout > 0:
        f['ampSustain'], f['ampAttack'], f['ampDecay'], f['ampRelease'] = envelope(
            g('aenv', [(0.0, 1.0)]), g('asus', 0), (0, 0.5, 0.3), lambda l0: np.trunc(l0) * 127)
    cutoff = scale_cutoff(itrunc(f32(g('cutoff', 1.0)) * f32(127)), 127)
    f['filterCutoff'] = cutoff
    f.update(filterOn=0, filterType=0, filterPoles=2, filterResonance=0)
    if cutoff is not None and cutoff < 20000:
        f.update(filterOn=1, filterType=g('ftype', 0))
        if layout > 0:
            f['filterPoles'] = 2 * g('slope', 0) + 2 if g('slope', 0) > 0 else 2
    f['filterEnvIntensity'] = itrunc(f32(g('depth', 0.0)) * f32(127))
    f.update(filterAttack=f32(0), filterDecay=f32(0.5), filterRelease=f32(2.0), filterSustain=127)
    if layout > 0:
        f['filterEnvOn'] = g('fswitch', 0)
        f['filterSustain'], f['filterAttack'], f['filterDecay'], f['filterRelease'] = envelope(
            g('fenv', [(0.0, 0.0)]), g('fsus', 0), (0, 0.5, 2.0), lambda l0: np.trunc(l0 * 127))
    else:
        f['filterEnvOn'] = 0
    f.update(glideOn=0, glideTime=0, lfo1Waveform=0, lfo2Waveform=0, lfo1Delay=0, lfo2Delay=0, lfo1Frequency=3.0,
             lfo2Frequency=3.0, voiceMode=0, pitchEnvOn=0, pitchSustain=127)
    amounts, depths = g('amounts', {}), g('depths', {})
    for s, j, d in g('slots', []):
        fl = f32(amounts.get(j, 0.0)) if 22 <= j <= 33 else f32(0)
        a100 = itrunc(f32(100) * fl)
        amount = itrunc(f32(1000) * fl) * (abs(a100) // 100) * (1 if a100 >= 0 else -1) if 22 <= j <= 33 else 0
        o = DEPTH_INDEX.get(s, -1)
        depth = 0
        if layout > 0 and o >= 0 and (layout == 2 or o >= 4):
            depth = itrunc(f32(100) * f32(depths.get(o, 0.0)))
        if s <= 0 or d <= 0 or amount == 0:
            continue
        m = dict(source=halion_source(s), destination=DESTINATIONS.get(d, 0), amountMin=-1000, amountRange=2001,
                 amount=amount)
        if depth < 0:
            for co, active, xs, ys in g('curves', []):
                if active == 1 and co == o and s not in (14, 18):
                    yy = [itrunc(-y * 127) for y in ys]
                    m['points'] = list(zip((0,) + tuple(xs) + (127,), [yy[0]] + yy + [yy[3]]))
        r.add(m)
    # A loop of one frame or none is no loop, with any kind of sample.
    if f['loopCount'] > 0:
        if f['loopEnd'] - f['loopStart'] + (1 if last_frame_form else 0) <= 1:
            f.update(loopMode=0, loopOn=0, loopStart=0, loopEnd=f['sampleEnd'] - 1)
        else:
            f['loopOn'] = 1
    return r


def print_model(zones, voices, located, name):
    print('program ' + name)
    for n, z in enumerate(zones):
        print('zone %d' % n)
        for line in map_zone(z, voices, located).lines():
            print(line)
