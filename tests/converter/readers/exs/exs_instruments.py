# EXS24 instruments for the converter's tests: a writer of ".exs" files in
# either byte order from zone, group, sample and parameter records, and a
# model of what the converter makes of them (the parameter lookup, the
# modulation-slot search, the program numbering, each zone's record and the
# listings), written from the format's rules alone.
import os
import struct
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support'))
from lfo_law import lfo_rate  # noqa
from stored_paths import sample_path  # noqa

f32 = np.float32

HEADER, ZONE, GROUP, SAMPLE, PARAMS = range(5)
ZONE_DATA, GROUP_DATA, SAMPLE_DATA, PARAM_DATA = 136, 112, 336, 304


class Chunk:
    """One chunk: the 84-byte header and its data, numbers in the file's
    byte order."""

    def __init__(self, kind, data_size, big, j_mask=False, name='', stored_size=None):
        self.big = big
        self.b = bytearray(84 + data_size)
        self.b[0] = 0 if big else 1
        self.b[1] = 1
        self.b[3] = kind
        self.i32(4, data_size if stored_size is None else stored_size)
        magic = bytearray(b'SOBT' if big else b'TBOS')
        if j_mask:
            magic[3 if big else 0] = ord('J')
        self.b[16:20] = magic
        self.text(20, name, 64)

    def u8(self, at, v):
        self.b[at] = v & 0xFF

    def i16(self, at, v):
        self.b[at:at + 2] = struct.pack('>h' if self.big else '<h', v)

    def i32(self, at, v):
        self.b[at:at + 4] = struct.pack('>I' if self.big else '<I', v & 0xFFFFFFFF)

    def text(self, at, value, length):
        data = value.encode('cp1252')[:length - 1]
        self.b[at:at + len(data)] = data


def zone_chunk(z, big, j_mask=False):
    c = Chunk(ZONE, z.get('data', ZONE_DATA), big, j_mask, z.get('name', 'zone'), z.get('stored_size'))
    for at, key in ((84, 'options'), (85, 'root'), (90, 'lokey'), (91, 'hikey'), (93, 'lovel'), (94, 'hivel'),
                    (117, 'loopon')):
        c.u8(at, z.get(key, {'root': 60, 'hikey': 127, 'hivel': 127}.get(key, 0)))
    for at, key in ((86, 'fine'), (87, 'pan'), (88, 'volume'), (164, 'coarse')):
        c.u8(at, z.get(key, 0))
    for at, key in ((96, 'start'), (100, 'end'), (104, 'loopstart'), (108, 'loopend'), (172, 'group'),
                    (176, 'sample')):
        c.i32(at, z.get(key, {'end': 1000, 'group': -1}.get(key, 0)))
    return bytes(c.b)


def group_chunk(g, big, j_mask=False):
    c = Chunk(GROUP, GROUP_DATA, big, j_mask, g.get('name', 'group'))
    for at, key in ((140, 'attack'), (144, 'decay'), (148, 'sustain'), (152, 'release')):
        c.i32(at, g.get(key, 0))
    # The exclusion byte is the last byte of the release offset's field.
    for at, key in ((84, 'volume'), (85, 'pan'), (86, 'voices'), (89, 'lovel'), (90, 'hivel'), (125, 'cutoff'),
                    (127, 'resonance'), (155, 'exclude'), (157, 'release_trigger'), (159, 'switch_key'),
                    (169, 'ctrl'), (170, 'ctrl_lo'), (171, 'ctrl_hi'), (178, 'plain_lo'), (179, 'plain_hi')):
        if key != 'exclude' or key in g:
            c.u8(at, g.get(key, {'hivel': 127}.get(key, 0)))
    for at, kind in zip((168, 176, 177), g.get('sel', (2, 2, 2))):
        c.u8(at, kind)
    return bytes(c.b)


def sample_chunk(s, big, j_mask=False):
    c = Chunk(SAMPLE, SAMPLE_DATA, big, j_mask, s['name'])
    c.text(164, s.get('folder', ''), 256)
    tag = s.get('tag', 'WAVE')
    c.b[112:116] = tag.encode('ascii')
    return bytes(c.b)


def param_chunk(params, big, j_mask=False, cut=None):
    c = Chunk(PARAMS, PARAM_DATA, big, j_mask, 'Param')
    c.i32(84, 100)
    for n, (ident, value) in enumerate(params[:100]):
        c.u8(88 + n, ident)
        c.i16(2 * (88 + n) + 12, value)
    return bytes(c.b[:cut] if cut is not None else c.b)


def instrument(zones=(), groups=(), samples=(), params=(), big=False, j_mask=False, temp=False, counts=None,
               with_params=True, header_kind=HEADER, header_size=None):
    """A whole file: header, zones, groups, samples, parameters. counts
    overrides the header's three counts; header_size stores another size
    for the header's 16 data bytes."""
    h = Chunk(header_kind, 100 if header_size is None else 16, big, j_mask, 'Instrument', header_size)
    if temp:
        h.b[12:16] = b'TEMP'
    zc, gc, sc = counts or (len(zones), len(groups), len(samples))
    h.i32(88, zc)
    h.i32(92, gc)
    h.i32(96, sc)
    data = bytes(h.b)
    data += b''.join(zone_chunk(z, big, j_mask) for z in zones)
    data += b''.join(group_chunk(g, big, j_mask) for g in groups)
    data += b''.join(sample_chunk(s, big, j_mask) for s in samples)
    if with_params:
        data += param_chunk(list(params), big, j_mask)
    return data


def win(os_path):
    """A file-system path in the form instruments store: "C:" and
    backslashes."""
    return 'C:' + os_path.replace('/', '\\')


def unwin(path):
    return path[2:].replace('\\', '/') if path.startswith('C:') else path


def sox_sample(path, frames, kind='wav', rate=44100):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # A file without an extension is told its kind.
    typed = [] if os.path.splitext(path)[1] else ['-t', kind]
    subprocess.run(['sox', '-r', str(rate), '-n', '-b', '16', '-c', '1'] + typed + [path, 'synth', '%ds' % frames,
                    'sine', '440', 'vol', '0.5'], check=True)


# ---------------------------------------------------------------- the model

DEFAULTS = {7: -4, 8: 0, 3: 2, 4: -1, 10: 0, 5: 64, 20: 0, 72: 0, 73: 0, 44: 0, 243: 0, 30: 1000, 29: 0, 75: 100,
            46: 0, 90: -60, 89: 0, 60: 0, 61: 98, 62: 0, 64: 0, 63: 34, 76: 0, 77: 0, 78: 0, 79: 0, 80: 9, 92: 0,
            91: 0, 82: 0, 83: 55, 84: 0, 81: 127, 85: 17, 95: 33, 98: 0, 97: 0, 165: 1, 167: 98, 166: -1, 172: 64}

TIMES = [0, 0.000009, 0.000024, 0.000049, 0.000092, 0.000157, 0.000252, 0.000384, 0.000562, 0.000797, 0.001097,
         0.001476, 0.001946, 0.002519, 0.00321, 0.004035, 0.005009, 0.00615, 0.007475, 0.008235, 0.009004, 0.010757,
         0.012753, 0.015015, 0.017566, 0.020428, 0.023627, 0.027187, 0.031136, 0.0355, 0.040307, 0.045586, 0.051368,
         0.057684, 0.060131, 0.064564, 0.072043, 0.080152, 0.088929, 0.098406, 0.10896, 0.11961, 0.13141, 0.14407,
         0.15762, 0.17211, 0.18757, 0.20405, 0.22159, 0.24025, 0.26145, 0.28105, 0.30331, 0.32685, 0.35175, 0.37803,
         0.40577, 0.435, 0.46579, 0.49818, 0.53223, 0.568, 0.60554, 0.64491, 0.68616, 0.72939, 0.77461, 0.8219,
         0.87132, 0.92294, 0.97682, 1.033, 1.0916, 1.1526, 1.2162, 1.2824, 1.3512, 1.4228, 1.4972, 1.5745, 1.6547,
         1.7379, 1.8243, 1.9138, 2.0066, 2.1027, 2.2022, 2.3052, 2.4118, 2.522, 2.636, 2.7538, 2.8755, 3.0012,
         3.1309, 3.2649, 3.3423, 3.403, 3.5455, 3.6925, 3.844, 4, 4.1608, 4.3264, 4.4969, 4.6724, 4.8529, 5.0387,
         5.2297, 5.4261, 5.628, 5.8354, 6.0486, 6.2675, 6.4923, 6.7232, 6.9601, 7.2032, 7.4526, 7.7085, 7.9709,
         8.2399, 8.5157, 8.7984, 9.088, 9.3848, 9.6887, 10]

LFO_RATES = [0.135, 0.15, 0.16, 0.17, 0.18, 0.19, 0.21, 0.225, 0.24, 0.25, 0.27, 0.3, 0.34, 0.36, 0.4, 0.45, 0.51,
             0.57, 0.64, 0.68, 0.76, 0.86, 0.91, 1.0, 1.3, 1.45, 1.53, 1.72, 1.92, 2.0, 2.1, 2.3, 2.6, 2.43, 2.73, 3.0,
             3.2, 3.43, 3.86, 4.3, 4.8, 5.15, 5.45, 5.78, 6.12, 6.8, 7.3, 7.7, 8.0, 8.66, 9.2, 9.7, 10.3, 11.5, 13.0,
             13.75, 15.5, 17.0, 18.5, 20.0, 24.5, 30.0, 35.0]

PITCH_CENTS = [0, 2, 4, 6, 8, 11, 13, 16, 18, 21, 24, 27, 30, 34, 37, 41, 45, 49, 53, 58, 63, 65, 70, 76, 82, 88, 95,
               102, 110, 118, 128, 137, 148, 160, 172, 187, 200, 219, 238, 260, 285, 313, 345, 382, 427, 480, 545, 625,
               729, 867, 1058, 1200]


def cutoff_curve(index):
    """The cutoff curve's entry where the format's rules pin it; None
    elsewhere."""
    for first, last, base, step in ((0, 18, 57, 2), (19, 33, 96, 3), (34, 45, 142, 4), (46, 54, 191, 5),
                                    (55, 61, 237, 6), (62, 68, 280, 7)):
        if first <= index <= last:
            return base + step * (index - first)
    return {69: 330, 100: 669, 127: 1221, 128: 1248, 191: 4965, 223: 9970, 254: 19570, 255: 20000}.get(index)


def scale_cutoff(value, maximum):
    index = int(min(max(f32(256) / f32(maximum + 1) * f32(value), 0), 255))
    return cutoff_curve(index)


def source_code(code):
    table = {-17: 0, -16: 0, -10: 0, -14: 10, -13: 9, -12: 7, -11: 8, -8: 17, -7: 3, -5: 4, -4: 6, -3: 1, 1: 2}
    if code in table:
        return table[code]
    return code + 256 if code > 0 else 0


def destination_code(code):
    return {2: 26, 4: 23, 5: 27, 6: 4, 8: 1, 9: 24, 10: 2, 12: 2, 13: 2, 11: 3, 16: 14, 17: 17, 20: 5, 21: 6, 22: 7,
            24: 8, 25: 9, 26: 10}.get(code, 0)


def pitch_cents(a):
    if a < 0:
        return -pitch_cents(-a)
    if a > 999:
        return 1200
    c = int(f32(a) * f32(0.05))
    return PITCH_CENTS[c] + int((PITCH_CENTS[c + 1] - PITCH_CENTS[c]) * (a - 20 * c) / 20)


def clamp(v, lo, hi):
    return max(lo, min(v, hi))


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class Params:
    """The parameter chunk: its (identifier, value) entries, in order."""

    def __init__(self, entries):
        self.entries = [(i, v) for i, v in entries[:100]] + [(0, 0)] * (100 - len(entries[:100]))
        self.extended = any(i >= 96 for i, _ in self.entries)

    def p(self, ident):
        for i, v in self.entries:
            if i == ident:
                return v
        return DEFAULTS.get(ident, 0)

    def mod_slot(self, wanted):
        source = amount = -1
        for n, (d, value) in enumerate(self.entries):
            if not (173 <= d <= 232 and (d - 173) % 6 == 0) or destination_code(value) != wanted:
                continue
            k = (d - 173) // 6
            amount = self.p(d + 3)
            source = source_code(self.entries[n + 1][1] if n + 1 < 100 else 0)
            if amount != 0 and self.p(244 + k) == 0 and source != 0:
                break
        return source, amount


def number_programs(zones, groups, split, target=271):
    """The program number of every zone and the number of programs."""
    if target in (271, 272, 251, 192, 193) and not split or not groups:
        return [0] * len(zones), 1
    entries, numbers = [], []
    for z in zones:
        g = groups[z['group']] if 0 <= z.get('group', -1) < len(groups) else None
        number = 65536 if g and g.get('exclude', 0) == 1 else 0
        sel = (True, g.get('switch_key', 0)) if g and 1 in g.get('sel', ()) else (False, 0)
        if sel not in entries:
            entries.append(sel)
        numbers.append(number | entries.index(sel))
    default = next((i for i, e in enumerate(entries) if not e[0]), None)
    if default is None:
        highest, candidates = 128, []
        for i, (_, key) in enumerate(entries):
            if key >= highest:
                highest = key
                candidates.append(i)
        default = candidates[-1] if len(candidates) == 1 else None
    if default:
        numbers = [default if n == 0 else 0 if n == default else n for n in numbers]
    return numbers, len(entries)


class Zone:
    """The converter's zone record as the model fills it."""

    def __init__(self):
        self.f = dict(lowVelocity=0, highVelocity=127, fadeLowVelo=0, fadeHighVelo=0, loopMode=0, loopCount=0,
                      loopOn=0, releaseTrigger=0, startControllerLow=0, startControllerHigh=127, filterPoles=2,
                      velocityToCutoff=0, velocityToVolume=50, filterEnvIntensity=127, filterCutoff=20000,
                      filterResonance=0, filterOn=0, lfo1Waveform=1, lfo2Waveform=1, pitchBendUp=2.0,
                      pitchBendDown=2.0, zoneVolume=0, glideTime=0.0)
        self.mods = []

    def add(self, m):
        m = dict(dict(source=0, destination=0, amountMin=0, amountRange=0, amount=0, controlSource=0,
                      controlAmountMin=0, controlAmountRange=0, controlAmount=0, points=None), **m)
        if m['source'] == 0 or m['destination'] == 0 or (m['amount'] == 0 and m['controlAmount'] == 0):
            return
        scale = m['amountMin'] + m['amountRange']
        if (m['source'], m['destination']) == (4, 4):
            self.f['pitchBendUp'] = self.f['pitchBendDown'] = f32(
                clamp(self.f['pitchBendUp'] + m['amount'] * 24.0 / scale, -24, 24))
            return
        for s, d, field in ((1, 2, 'velocityToVolume'), (1, 1, 'velocityToCutoff')):
            if (m['source'], m['destination']) == (s, d):
                self.f[field] = clamp(self.f[field] + clamp(int(m['amount'] * 127 / scale), -254, 254), -127, 127)
                return
        for old in self.mods:
            if (old['source'], old['destination'], old['controlSource']) == (m['source'], m['destination'],
                                                                              m['controlSource']):
                old['amount'] = clamp(old['amount'] + m['amount'], old['amountMin'],
                                      old['amountMin'] + old['amountRange'] - 1)
                old['controlAmount'] = clamp(old['controlAmount'] + m['controlAmount'], old['controlAmountMin'],
                                             old['controlAmountMin'] + old['controlAmountRange'] - 1)
                return
        self.mods.append(m)

    def lines(self):
        out = []
        for key in sorted(self.f):
            v = self.f[key]
            out.append('%s %s' % (key, v if isinstance(v, str) or v is None else '%.9g' % float(v)))
        for n, m in enumerate(self.mods):
            fields = [m[k] for k in ('source', 'destination', 'amountMin', 'amountRange', 'amount', 'controlSource',
                                     'controlAmountMin', 'controlAmountRange', 'controlAmount')]
            points = ','.join('%d:%d' % p for p in m['points']) if m['points'] else '-'
            out.append('mod%d %s %s' % (n, ' '.join(map(str, fields)), points))
        return out


def T(v):
    return f32(TIMES[clamp(v, 0, 127)])


def s8(v):
    return v - 256 if v >= 128 else v


def stored_text(text):
    """A text of a chunk as the converter reads it: control characters
    shown as blanks, trailing blanks cut."""
    return ''.join('-' if c == '\x7f' else ' ' if c < ' ' else c for c in text).rstrip(' ')


def lfo(rate, wave, old_wave):
    wave = {0: 1, 1: 8, 2: 4, 3: 3, 4: 3, 5: 6, 6: 7}.get(wave, old_wave)
    if rate >= 35:
        return wave, f32(LFO_RATES[min(int(f32(rate - 35) * f32(0.6847826)), 62)])
    if rate == 34:
        return wave, f32(0.1)
    # Rates below the slowest give no negative frequency.
    return 6, max(f32(f32(rate + 1) / f32(34)) * f32(10), f32(0))


def group_release(g, big):
    """The release offset as a group chunk of that byte order holds it: its
    field's last byte is the exclusion byte when the group sets one."""
    form = '>i' if big else '<i'
    field = bytearray(struct.pack(form, g.get('release', 0)))
    if 'exclude' in g:
        field[3] = g['exclude'] & 0xFF
    return struct.unpack(form, bytes(field))[0]


def map_zone(z, group_index, groups, samples, params, located, big=False):
    """The zone record of zone record z in a file of that byte order.
    located maps a sample's stored path to where it was found; a missing key
    leaves the stored path."""
    P = Params(params)
    p = P.p
    g = groups[group_index] if 0 <= group_index < len(groups) else None
    G = lambda key, default=0: (g.get(key, {'hivel': 127}.get(key, default)) if g else 0)
    r = Zone()
    f = r.f
    s = samples[z['sample']]
    stored = stored_text(s.get('folder', '')) + stored_text(s['name'])
    f['file'] = located.get(stored, stored)
    f['name'] = os.path.splitext(f['file'].replace('\\', '/').split('/')[-1])[0]
    wav = f['file'].lower().endswith('.wav')
    loop = z.get('loopon', 0)
    f.update(loopCount=loop, loopOn=loop, sampleStart=z.get('start', 0), sampleEnd=z.get('end', 1000),
             loopStart=z.get('loopstart', 0), loopEnd=z.get('loopend', 0))
    if loop >= 1:
        f['loopMode'] = 2
        # The stored loop end is the frame after the loop; the writer takes
        # a ".wav" file's loop end for the last frame instead.
        if wav:
            f['loopEnd'] -= 1
    f.update(lowKey=z.get('lokey', 0), highKey=z.get('hikey', 127))
    # Velocity, or the zone-selection curve of another source.
    source, amount = P.mod_slot(26)
    x = p(97)
    velocity = True
    if amount <= 0:
        if P.extended:
            velocity = False
        source = 1
    if velocity:
        zl, zh = z.get('lovel', 0), z.get('hivel', 127)
        gl, gh = G('lovel'), G('hivel')
        own = z.get('options', 0) & 8
        if own and g:
            clo, chi = max(zl, gl), max(zh, gh)
            lo = gl if zl < gl else min(zl, 127)
            hi = lo if zh < lo else min(zh, gh)
            lo = min(lo, hi)
        elif g:
            lo, hi, clo, chi = gl, gh, gl, gh
        elif own:
            lo, hi, clo, chi = zl, zh, zl, zh
        else:
            lo, hi, clo, chi = 0, 127, 0, 127
        if x:
            lo, hi = clamp(lo - x, 0, 127), clamp(hi + x, 0, 127)
        if lo < 3:
            lo = clo = 0
        if source == 1:
            f.update(fadeLowVelo=x, fadeHighVelo=x, lowVelocity=lo, highVelocity=hi)
        else:
            k = trunc_div(1000 - amount, 1000)
            clo = clamp(clo + k * (127 - clo), 0, 127)
            chi = clamp(chi + k * (127 - chi), 0, 127)
            x1, x4 = clamp(clo - x, 0, 127), clamp(chi + x, 0, 127)
            y1 = 127 * trunc_div(x - clo, x) if x - clo > 0 else 0
            y4 = 127 * trunc_div(chi + x - 127, x) if chi + x > 127 else 0
            r.add(dict(destination=2, source=source, amount=amount, amountMin=-1000, amountRange=2001,
                       points=[(0, y1), (x1, y1), (clo, 127), (chi, 127), (x4, y4), (127, y4)]))
    options = z.get('options', 0)
    f.update(rootKey=z.get('root', 60), coarseTune=s8(z.get('coarse', 0) & 0xFF), fineTune=s8(z.get('fine', 0) & 0xFF))
    f.update(keyTracking=0 if options & 2 else 1, oneShot=options & 1, reverse=(options >> 2) & 1,
             instrumentVolume=0, hasInstrumentVolume=0)
    f['zoneVolume'] = clamp(s8(G('volume') & 0xFF) + s8(z.get('volume', 0) & 0xFF), -96, 12)
    f['zonePan'] = clamp(s8(G('pan') & 0xFF) + s8(z.get('pan', 0) & 0xFF), -100, 100)
    # The single-precision constant times the integer, the product in double.
    f['velocityToVolume'] = int(float(f32(1.27)) * (100 - p(89) + p(90)))
    f['voiceMode'] = p(10)
    f['maxVoices'] = 1 if p(10) > 0 else p(5)
    f['voiceGroup'] = -1
    f.update(keySwitchLow=0, keySwitchHigh=0, startController=0)
    if g:
        if G('voices') and G('voices') < f['maxVoices']:
            f['maxVoices'] = G('voices')
        f['voiceGroup'] = group_index
        if P.extended:
            f['releaseTrigger'] = 1 if G('release_trigger') else 0
            for kind in g.get('sel', (2, 2, 2)):
                if kind == 1:
                    f['keySwitchLow'] = f['keySwitchHigh'] = G('switch_key')
                elif kind == 3 and (G('ctrl_lo') or G('ctrl_hi')):
                    f.update(startController=G('ctrl'), startControllerLow=G('ctrl_lo'),
                             startControllerHigh=G('ctrl_hi'))
                elif kind == 4 and (G('plain_lo') or G('plain_hi')):
                    f.update(startController=-1, startControllerLow=G('plain_lo'),
                             startControllerHigh=G('plain_hi'))
    if p(83) != p(82):
        r.add(dict(destination=5, source=1, amountMin=-1000, amountRange=2001, amount=p(83) - p(82)))
    if not g:
        f.update(ampAttack=T(p(82)), ampDecay=T(p(84)), ampSustain=p(81), ampRelease=T(p(85)))
    else:
        value = lambda key: group_release(g, big) if key == 'release' else G(key)
        off = lambda key, ident: max(f32(f32(value(key)) / f32(1000)) + T(p(ident)), f32(0))
        f.update(ampAttack=off('attack', 82), ampDecay=off('decay', 84), ampRelease=off('release', 85),
                 ampSustain=clamp(p(81) + int(f32(G('sustain')) * f32(2.54)), 0, 127))
    if not g:
        c, res = p(30), int(f32(p(29)) * f32(0.127))
    else:
        c = clamp(p(30) + 10 * s8(G('cutoff') & 0xFF), 0, 1000)
        res = int(f32(s8(G('resonance') & 0xFF)) * f32(1.27) + f32(p(29)) / f32(10))
    f['filterCutoff'] = scale_cutoff(c, 1000)
    f['filterOn'] = 1 if f['filterCutoff'] < 20000 and p(44) == 1 else 0
    f['filterResonance'] = clamp(res, 0, 127)
    f['filterType'] = 0
    kind = p(28)
    if P.extended:
        if 0 <= kind <= 5:
            f['filterPoles'] = (4, 3, 2, 1, 2, 2)[kind]
        f['filterType'] = {4: 2, 5: 1}.get(kind, 0)
    elif 0 <= kind <= 2:
        f['filterPoles'] = kind + 2
    f['velocityToCutoff'] = int(f32(0.127) * f32(abs(p(86) - p(30))))
    f['pitchBendDown'] = p(3)
    f['pitchBendUp'] = p(3) if p(4) == -1 else p(4)
    # The envelope's depth runs from p(55) at the lowest velocity to p(54)
    # at the highest: the group's envelope keeps p(55), a copy the velocity
    # scales adds the difference.
    f['filterEnvOn'] = 1
    if p(54) != p(55):
        r.add(dict(destination=1, source=10, controlSource=1, controlAmountMin=-1000, controlAmountRange=2001,
                   controlAmount=p(54) - p(55)))
    f['filterEnvIntensity'] = p(55)
    if p(46) != p(55):
        r.add(dict(destination=1, source=6, controlSource=1, controlAmountMin=-1000, controlAmountRange=2001,
                   controlAmount=p(46) - p(55)))
    if p(77) != p(76):
        r.add(dict(destination=8, source=1, amountMin=-1000, amountRange=2001, amount=p(77) - p(76)))
    f.update(filterAttack=T(p(76)), filterDecay=T(p(78)), filterSustain=p(79), filterRelease=T(p(80)))
    f['glideOn'] = 1 if p(20) else 0
    if p(20):
        # Milliseconds; the zone keeps seconds.
        f['glideTime'] = f32(p(20)) / f32(1000)
    f['lfo1Waveform'], f['lfo1Frequency'] = lfo(p(61), p(62), 1)
    f['lfo2Waveform'], f['lfo2Frequency'] = lfo(p(63), p(64), 1)
    which = lambda v: {0: 7, 1: 8}.get(v, 0)
    # A routing with the wheel as second source carries its depth as the
    # wheel's amount; one without carries it as its own.
    def route(dest, source, control, low, span, depth):
        if control:
            r.add(dict(destination=dest, source=source, controlSource=control, amountMin=low, amountRange=span,
                       controlAmountMin=low, controlAmountRange=span, controlAmount=depth))
        elif dest == 4:
            # The writer reads an LFO's own pitch depth in tenths of a cent.
            r.add(dict(destination=dest, source=source, amountMin=10 * low, amountRange=10 * (span - 1) + 1,
                       amount=10 * depth))
        else:
            r.add(dict(destination=dest, source=source, amountMin=low, amountRange=span, amount=depth))
    # The vibrato's two depths are its depth with the wheel at its bottom
    # (70) and at its top (71): the wheel brings in their difference.
    for depth, control in ((p(71) - p(70), 2), (p(70), 0)):
        if depth:
            route(4, which(p(47)), control, -1200, 2401, depth)
    for select, routes in ((48, ((52, 1, 2), (53, 1, 0))), (49, ((58, 2, 0), (59, 3, 0)))):
        if p(select) >= 0:
            for ident, dest, control in routes:
                if p(ident):
                    route(dest, which(p(select)), control, -127, 255, p(ident))
    if P.extended:
        for k in range(10):
            slot(r, P, k)
    # Without a resting depth (p(55) and the slots folded into it) the
    # velocity's copy is the whole envelope.
    if p(54) != p(55) and f['filterEnvIntensity'] == 0:
        f['filterEnvOn'] = 0
    # The instrument's volume plays in the zone, above the writer's
    # instrument of -6 dB, which controller 7 sets at its top.
    f['zoneVolume'] += clamp(p(7), -96, 12) + 6
    # The final clean-up of a zone's loop: a loop of one frame or none is no
    # loop, with any kind of sample.
    if f['loopCount'] > 0:
        if f['loopEnd'] - f['loopStart'] + (1 if wav else 0) <= 1:
            f.update(loopMode=0, loopOn=0, loopStart=0)
            f['loopEnd'] = f['sampleEnd'] - 1
        else:
            f['loopMode'] = f['loopMode'] or 2
            f['loopOn'] = 1
    return r


def slot(r, P, k):
    p, f = P.p, r.f
    b = 173 + 6 * k
    d, s, v, a, a2 = p(b), p(b + 1), p(b + 2), p(b + 3), p(b + 4)
    if s == 0 or d <= 0 or p(244 + k) != 0 or (a == 0 and (a2 == 0 or v == 0)):
        return
    D, V = destination_code(d), source_code(v)
    if s == -16 and V > 0:
        if D == 1:
            f['filterCutoff'] = 20000
        elif D == 24:
            f['filterResonance'] = 127
        elif D == 2:
            f['zoneVolume'] = 0
        S, V, a, a2 = V, 0, -a2, 0
    else:
        S = source_code(s)
    if S <= 0 or D <= 0 or D == 26:
        return
    sign = -1 if p(233 + k) == 1 else 1
    fold = int(f32(0.127) * f32(a))
    if V <= 0:
        for dd, ss, field, on in ((1, 1, 'velocityToCutoff', 1), (1, 10, 'filterEnvIntensity', 1),
                                  (2, 1, 'velocityToVolume', 0)):
            if (D, S) == (dd, ss):
                f[field] = clamp(f[field] + fold, -127, 127)
                if on:
                    f['filterOn'] = 1
                return
    if (D, S) == (4, 4):
        f['pitchBendDown'] = f['pitchBendUp'] = f32(pitch_cents(a)) / f32(100)
        return
    if D in (1, 24):
        f['filterOn'] = 1
    low, span = (-4800, 9601) if D == 4 else (-1000, 2001)
    depth = (lambda x: pitch_cents(x) * sign) if D == 4 else (lambda x: x * sign)
    m = dict(destination=D, source=S, amountMin=low, amountRange=span)
    if V > 0:
        m.update(controlSource=V, controlAmountMin=low, controlAmountRange=span, amount=depth(a2),
                 controlAmount=depth(a2))
    elif D == 4 and S in (7, 8):
        m.update(amountMin=10 * low, amountRange=10 * (span - 1) + 1, amount=10 * depth(a))
    else:
        m['amount'] = depth(a)
    r.add(m)


# ------------------------------------------------------- the mapping cases

def slots(entries):
    """Parameter entries for modulation slots: (k, destination, source,
    second source, amount, second amount, invert, bypass) each, the
    destination's entry followed by its source's."""
    out = []
    for k, d, s, v, a, a2, inv, byp in entries:
        b = 173 + 6 * k
        out += [(b, d), (b + 1, s), (b + 2, v), (b + 3, a), (b + 4, a2)]
        if inv:
            out.append((233 + k, inv))
        if byp:
            out.append((244 + k, byp))
    return out


def mapping_instruments(folder):
    """Instruments of every kind of zone, with their samples on disk (WAV
    and AIFF beside one another in folder/lib): name -> (zones, groups,
    samples, params)."""
    lib = folder + '/lib/'
    sox_sample(lib + 'Piano C3.wav', 1200)
    sox_sample(lib + 'Str.aif', 1100)
    samples = [dict(name='Piano C3.wav', folder=win(lib)), dict(name='Str.aif', folder=win(lib), tag='AIFF'),
               dict(name='gone.wav', folder=win('/nonexistent-exs-library/'))]
    plain_zones = [
        dict(sample=0, lokey=0, hikey=40, root=48, fine=-20, coarse=-2, pan=-30, volume=-6, loopon=1, loopstart=100,
             loopend=900, start=10, end=1000, name='z0'),
        dict(sample=1, lokey=41, hikey=80, options=15, lovel=2, hivel=90, loopon=1, loopstart=200, loopend=800,
             end=1100),
        dict(sample=0, lokey=81, hikey=127, options=8, lovel=30, hivel=100, volume=100, pan=120, loopon=1,
             loopstart=300, loopend=300, end=1200),
        dict(sample=2, lokey=81, hikey=127)]
    plain_params = [(7, -3), (10, 0), (5, 16), (89, 20), (90, -10), (82, 30), (83, 50), (84, 60), (81, 100),
                    (85, 70), (30, 497), (29, 60), (44, 1), (28, 1), (86, 300), (3, 7), (4, -1), (54, 40), (55, 20),
                    (46, 10), (76, 20), (77, 25), (78, 40), (79, 90), (80, 50), (20, 35), (61, 34), (62, 2),
                    (63, 127), (64, 5), (47, 0), (71, 30), (70, 15), (48, 1), (52, 40), (53, -20), (49, 0),
                    (58, 12), (59, -7)] + slots([(0, 10, -8, 0, 300, 0, 0, 0), (1, 24, -3, 0, 500, 0, 0, 0)])
    groups = [dict(volume=-3, pan=10, voices=4, lovel=10, hivel=100, cutoff=-20, resonance=5, attack=100,
                   decay=-50, sustain=-20, release=2000, release_trigger=1, sel=(1, 2, 2), switch_key=36),
              dict(sel=(3, 2, 2), ctrl=11, ctrl_lo=20, ctrl_hi=90, volume=5, lovel=0, hivel=127),
              dict(sel=(4, 2, 2), plain_lo=0, plain_hi=64, lovel=20, hivel=110),
              dict(exclude=1, resonance=-4)]
    grouped_zones = [dict(sample=0, group=0, options=8, lovel=5, hivel=60), dict(sample=0, group=0),
                     dict(sample=1, group=1), dict(sample=1, group=2, options=8, lovel=100, hivel=127),
                     dict(sample=0, group=3), dict(sample=0, group=-1), dict(sample=1, group=9)]
    # An instrument volume far past any level an instrument takes.
    grouped_params = [(7, 30000), (97, 10), (28, 4), (30, 392), (10, 0), (5, 8), (61, 20), (62, 1), (63, 200), (64, 6),
                      (29, 40), (77, 500)] + slots([
                          (0, 2, -3, 0, 500, 0, 0, 0), (1, 8, -3, 0, 400, 0, 0, 0), (2, 8, -14, 0, -300, 0, 0, 0),
                          (3, 10, -3, 0, 200, 0, 0, 0), (4, 6, -5, 0, 500, 0, 0, 0), (5, 11, 1, 0, 300, 0, 1, 0),
                          (6, 6, -12, 1, 0, 700, 0, 0), (7, 9, -16, -4, 0, 250, 0, 0),
                          (8, 20, 7, 0, 150, 0, 0, 1), (9, 12, -16, 1, 0, 400, 0, 0)])
    selection_zones = [dict(sample=0, options=8, lovel=40, hivel=80), dict(sample=1, options=8, lovel=1, hivel=50),
                       dict(sample=0, options=8, lovel=0, hivel=120)]
    # WAV data in a file without an extension: the written loop length
    # goes by the extension, so the loop end stays the frame after the loop.
    sox_sample(lib + 'Flute', 1000)
    bare = samples + [dict(name='Flute', folder=win(lib))]
    # Loops of no frame, of one and of two over a WAV, an AIFF and an
    # extension-less WAV file: the shorter two are no loop with any of them.
    short_loops = [dict(sample=sample, lokey=12 * k, hikey=12 * k + 11, loopon=1, loopstart=100,
                        loopend=100 + frames, end=1000)
                   for k, (sample, frames) in enumerate((s, n) for s in (0, 1, 3) for n in (0, 1, 2))]
    return {
        'short-loops': (short_loops, [], bare, []),
        'no-extension': ([dict(sample=3, loopon=1, loopstart=100, loopend=900, end=1000)], [], bare, []),
        'plain': (plain_zones, [], samples, plain_params),
        'grouped': (grouped_zones, groups, samples, grouped_params),
        # Velocity amounts of -100 and +100, whose depths lie just inside
        # 127 (100 x 1.27 in single precision is below 127).
        'selection': (selection_zones, [], samples,
                      [(61, -100), (71, 20), (89, 200), (90, 0)] + slots([(0, 2, 1, 0, 500, 0, 0, 0)])),
        'selection-fade': (selection_zones, [], samples,
                           [(97, 10), (30, 100)] + slots([(0, 2, 1, 0, 1000, 0, 0, 0), (1, 8, -16, 1, 0, 300, 0, 0)])),
        # A filter envelope whose depth the velocity alone gives (its
        # resting depth 0): the velocity's copy is the whole envelope.
        'no-selection': (selection_zones, [], samples, [(98, 1), (90, 0), (54, 300)]),
    }


def write_mapping_cases(folder, twins=True):
    """Writes every instrument of mapping_instruments (as name-le.exs,
    name-be.exs, name-le-j.exs and name-be-j.exs with twins) and prints the
    model: "instrument <file>", then "zone <n>" and the zone's lines."""
    for name, (zones, groups, samples, params) in mapping_instruments(folder).items():
        forms = [('le', False, False), ('be', True, False), ('le-j', False, True), ('be-j', True, True)]
        for suffix, big, j in forms if twins else forms[:1]:
            file = '%s-%s.exs' % (name, suffix)
            open(folder + '/' + file, 'wb').write(instrument(zones, groups, samples, params, big=big, j_mask=j))
            print('instrument ' + file)
            for n, z in enumerate(zones):
                print('zone %d' % n)
                for line in map_zone(z, z.get('group', -1), groups, samples, params, {}, big).lines():
                    print(line)


# ----------------------------------------------------- the written patches

def patch_text(patch):
    import zlib
    return zlib.decompress(open(patch, 'rb').read()[170:])


def check_patch(patch, expected=None):
    """Prints what is wrong with a written patch: xmllint's complaints, and,
    given the files its zones should refer to, the files they do."""
    import xml.etree.ElementTree as ET
    text = patch_text(patch)
    xml = patch + '.xml'
    open(xml, 'wb').write(text)
    lint = subprocess.run(['xmllint', '--noout', xml], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stderr:
        print('xmllint:', lint.stderr[:400])
    root = ET.fromstring(text)
    found = sorted(sample_path(os.path.dirname(patch), z.find("Sample/V[@name='file_ex2']").get('value'))
                   for z in root.iter('V2_Zone'))
    if expected is not None and found != sorted(os.path.normpath(e) for e in expected):
        print('zones refer to', found)
    return root


# What a written patch says of a zone's filter and modulators, as the
# engine's records hold it once loaded: one line per record (see
# patch_records), from the zone record and the writer's rules.

TARGET_NAMES = ['', 'filterCutoff', 'volume', 'pan', 'pitch', 'ahdsr_attack', 'ahdsr_decay', 'ahdsr_release',
                'ahdsr_attack', 'ahdsr_decay', 'ahdsr_release', 'ahdsr_attack', 'ahdsr_decay', 'ahdsr_release', '',
                'intensity', '', '', 'intensity', '', 'intensity', 'intensity', 'intensity', 'playPos', 'filterQ',
                'filterQ']
SOURCE_NAMES = ['', 'velocity', 'midiCC', 'monoAfterTouch', 'pitchBend', 'midiCC', 'keyPos', 'lfo', 'midiCC',
                'midiCC', 'midiCC', 'midiCC', 'midiCC', 'midiCC', 'midiCC', 'midiCC', 'polyAfterTouch', 'releaseVelocity']
LOADED_SOURCES = ('pitchBend', 'polyAfterTouch', 'monoAfterTouch', 'midiCC', 'keyPos', 'velocity', 'releaseVelocity')
LFO_SHAPES = ['sine', 'triangle', 'sawtooth', 'rectangle', 'sawtooth', 'sine', 'random', 'random', 'sawtooth', 'sine']
# The pole counts of the module's low-pass, high-pass, band-pass and
# band-reject filters, and their stored kinds by name, as the patch format
# numbers them.
MODULE_POLES = ((1, 2, 4, 6), (1, 2, 4), (2, 4), (4,))
FILTER_KINDS = {'lp1pole': 2, 'hp1pole': 3, 'bp2pole': 4, 'lp2pole': 6, 'hp2pole': 7, 'lp4pole': 8, 'hp4pole': 9,
                'bp4pole': 10, 'br4pole': 11, 'lp6pole': 12}


def target_name(code):
    if code >= 256 or code > 25:
        return 'intensity'
    return TARGET_NAMES[code] if code >= 0 else ''


def source_name(code):
    """(name, controller) of a modulation source."""
    if code >= 256:
        return 'midiCC', code - 256
    if code > 17:
        return 'intensity', 0
    name = SOURCE_NAMES[code] if code >= 0 else ''
    return name, {2: 1, 15: 2, 5: 10}.get(code, 0) if name == 'midiCC' else 0


def amount_scale(low, span, amount):
    half = f32(span - 1) / f32(2)
    return f32(f32(low) + np.trunc(half) + f32(amount)) * (f32(100) / half) / f32(100)


def ceil_away(x):
    whole = np.trunc(x)
    return int(whole) if abs(x - whole) < 0.01 else int(whole + (-1 if x < 0 else 1))


def n(v):
    return '%.7g' % float(v)


def patch_records(r):
    """The group records a written patch gives a zone record r:
    "filter <kind> <cutoff Hz> <resonance>", "env <target> <object>
    <intensity> <attack> <decay> <sustain> <release>" (ms, sustain 0..1),
    "lfo <shape> <Hz it runs at> <target> <object> <intensity>", "glide
    <target> <object> <intensity> <coefficient>" and "ext <source> <controller>
    <target> <object> <intensity> <table nodes or ->". The amplitude
    envelope is left to the zone's numbers."""
    f = r.f
    out = []
    kind = f.get('filterType', 0)
    has_filter = f.get('filterOn', 0) != 0 and 0 <= kind <= 3
    if has_filter:
        poles = f.get('filterPoles', 2)
        poles = 2 if poles > 8 else 4 if poles == 3 else 2 if poles > 0 and poles % 2 else poles
        # The module's filter of the type nearest in pole count.
        poles = min(MODULE_POLES[kind], key=lambda p: (abs(p - poles), -p))
        name = ('lp', 'hp', 'bp', 'br')[kind] + str(poles) + 'pole'
        # Every filter type is aimed at its cutoff.
        hz = f['filterCutoff']
        resonance = f32(f.get('filterResonance', 0)) / f32(127)
        out.append('filter %s %s %s' % (FILTER_KINDS[name], n(hz), n(resonance)))

    def place(target, obj=None, destination=0):
        """The target and the object that owns it; None when the group has
        no object for it. The stage times of destinations 8 to 10 are the
        filter envelope's."""
        if target in ('filterCutoff', 'filterQ'):
            return (target + ' filter0') if has_filter else None
        if target.startswith('ahdsr_'):
            if 8 <= destination <= 10:
                return [target + ' ' + one for one in filter_envelopes] or None
            if 5 <= destination <= 7:
                return [target + ' ' + one for one in amp_envelopes]
            return target + ' ampenv'
        if target == 'intensity':
            return target + ' ' + (obj or 'none')
        return target + ' -'

    def seconds(v):
        return n(f32(v) * f32(1000))

    def ahdsr(a, d, s, rel):
        return '%s %s %s %s' % (seconds(a), seconds(d), n(f32(s) / f32(127)), seconds(rel))

    # Each envelope's own modulator and every copy of it that a slot driven
    # by it gets: a stage time drives each of them.
    filter_envelopes, amp_envelopes = [], ['ampenv']
    if f.get('filterEnvOn', 0) and not (f.get('filterAttack', 0) == 0 and f.get('filterSustain', 127) == 127 and
                                        f.get('filterRelease', 2.0) != 0):
        where = place('filterCutoff')
        if where:
            filter_envelopes.append('env:filterCutoff')
            out.append('env %s %s %s' % (where, n(f32(f.get('filterEnvIntensity', 127)) / f32(127)),
                                         ahdsr(f.get('filterAttack', 0), f.get('filterDecay', 0.5),
                                               f.get('filterSustain', 127), max(f.get('filterRelease', 2.0), 0.004))))
    if f.get('glideOn', 0) and f.get('glideTime', 0):
        # The module's glide time is milliseconds.
        out.append('glide pitch - 1 %s' % n(f32(clamp(f['glideTime'], 0, 12)) * f32(1000)))
    # A slot driven by an envelope gets a copy of it, its times as they are.
    envelopes = {9: (f.get('ampAttack', 0), f.get('ampDecay', 0.5), f.get('ampSustain', 127), f.get('ampRelease', 0.3)),
                 10: (f.get('filterAttack', 0), f.get('filterDecay', 0.5), f.get('filterSustain', 127),
                      f.get('filterRelease', 2.0))}

    def controlled_depth(m, target, x):
        """A controlled modulator's depth with its controller at the top:
        the control amount (cents for the pitch), else its own."""
        if not m['controlAmount']:
            return x
        if target == 'pitch':
            return f32(m['controlAmount']) / f32(1200)
        return amount_scale(m['controlAmountMin'], m['controlAmountRange'], m['controlAmount'])

    lfo_object = None
    for m in r.mods:
        if not 7 <= m['source'] <= 11:
            continue
        target = target_name(m['destination'])
        x = f32(m['amount']) / f32(1200) if target == 'pitch' else amount_scale(m['amountMin'], m['amountRange'],
                                                                               m['amount'])
        if m['points'] and m['points'][1] == (0, 0):
            x = -x
        where = place(target)
        control = m['controlSource'] != 0
        if m['source'] in (7, 8):
            k = m['source'] - 7
            shape = f.get('lfo%dWaveform' % (k + 1), 1)
            # An LFO on the volume takes the gain down by its share at the
            # LFO's full excursion; on any other target a tenth of it. A
            # controlled LFO swings at the controller's top as the same
            # depth (its control depth, cents for the pitch) swings an
            # uncontrolled one, and not at all at the controller's bottom.
            if control:
                depth = controlled_depth(m, target, x)
                if target not in ('volume', 'pitch'):
                    depth = depth / f32(10)
            else:
                depth = x if target == 'volume' else x / f32(10)
            if where:
                out.append('lfo %s %s %s %s' % (LFO_SHAPES[shape] if 0 <= shape < 10 else 'sine',
                                                n(lfo_rate(f.get('lfo%dFrequency' % (k + 1), 3.0))), where, n(depth)))
                if control:
                    name, cc = source_name(m['controlSource'])
                    table = nodes(m['points']) if name == 'midiCC' and m['points'] else '-'
                    out.append('ext %s %d intensity_upper lfo %s %s' % (name, cc, n(f32(1)), table))
            lfo_object = 'lfo'
            continue
        else:
            times = envelopes.get(m['source'], (0, 0, 0, 0))
            # A controlled envelope swings as a controlled LFO does:
            # written at the depth its controller reaches, the controller
            # taking a whole share of it (-1 through a curve the writer
            # mirrors, which the share takes back).
            shared = bool(control)
            mirrored = bool(m['points']) and m['points'][1] == (0, 0)
            if where:
                depth = n(controlled_depth(m, target, -x if mirrored else x)) if shared else n(x)
                out.append('env %s %s %s' % (where, depth, ahdsr(*times)))
                if m['source'] == 10 and target:
                    filter_envelopes.append('env:' + target)
                if m['source'] == 9 and target:
                    amp_envelopes.append('env:' + target)
            if shared and where:
                name, cc = source_name(m['controlSource'])
                table = nodes(m['points']) if name == 'midiCC' and m['points'] else '-'
                # A table that is not written leaves the source as it is.
                share = -1 if mirrored and table != '-' else 1
                out.append('ext %s %d intensity_upper %s %s %s' % (name, cc, 'env:' + target, n(f32(share)), table))
    for m in r.mods:
        if not (1 <= m['source'] <= 6 or m['source'] >= 12):
            continue
        target = target_name(m['destination'])
        if (target == 'filterQ' and f.get('filterPoles', 2) == 1) or (m['destination'] == 2 and m['source'] in (1, 6)):
            continue
        x = f32(m['amount']) / f32(1200) if target == 'pitch' else amount_scale(m['amountMin'], m['amountRange'],
                                                                               m['amount'])
        if not np.isfinite(x):
            continue
        repeats = min(abs(ceil_away(clamp(x, -1e6, 1e6))), 32)
        points = m['points']
        if points and points[1] == (0, 0):
            points = [(px, 127 - py) for px, py in points]
            x = -x
        name, cc = source_name(m['source'])
        if cc >= 1:
            name = 'midiCC'
        # A source without a name of the patch format (the writer calls it
        # "intensity") is not loaded.
        if name not in LOADED_SOURCES:
            continue
        for _ in range(repeats):
            where = place(target, lfo_object if m['destination'] == 15 else None, m['destination'])
            if where:
                table = nodes(points) if points else '-'
                # A stage time takes at most 0.8 of what is left of the
                # slot's amount, negated for a controller, whose table falls.
                depth = clamp(x, -0.8, 0.8)
                intensity = n(-depth if cc >= 1 else depth) if target.startswith('ahdsr_') else n(x)
                for one in where if isinstance(where, list) else [where]:
                    out.append('ext %s %d %s %s %s' % (name, cc, one, intensity, table))
            x = x - (1 if x > 0 else -1 if x < 0 else 0)
    for depth, target in ((f.get('velocityToVolume', 50), 'volume'), (f.get('velocityToCutoff', 0), 'filterCutoff')):
        where = place(target)
        if depth and where and target == 'volume':
            # A depth to the volume goes with a table, at a negative
            # intensity: falling for a positive depth, rising for a negative.
            table = '0:1,127:0' if depth > 0 else '0:0,127:1'
            out.append('ext velocity 0 %s %s %s' % (where, n(f32(-abs(depth)) / f32(127)), table))
        elif depth and where:
            out.append('ext velocity 0 %s %s -' % (where, n(f32(depth) / f32(127))))
    up, down = f.get('pitchBendUp', 2.0), f.get('pitchBendDown', 2.0)
    if up or down:
        up = f32(max(up, down))
        for _ in range(32):
            out.append('ext pitchBend 0 pitch - %s -' % n(1 if up >= 12 else np.trunc(up) / 12))
            up = f32(up - 12)
            if not up > 0:
                break
    return out


def nodes(points):
    """The nodes of a modulation table written from six break points: one
    per position (the first at a repeated one), its value a whole 0 or 1."""
    out, last = [], None
    for x, y in points:
        if x != last:
            out.append('%d:%d' % (x, y // 127))
        last = x
    return ','.join(out)


# ------------------------------------------------------------ the listings

def chunk_offsets(zones, groups, samples, header=184):
    """The file offsets of the zone, group and sample chunks instrument()
    writes (all of their default sizes)."""
    z = [header + 220 * i for i in range(len(zones))]
    g = [header + 220 * len(zones) + 196 * i for i in range(len(groups))]
    s = [header + 220 * len(zones) + 196 * len(groups) + 420 * i for i in range(len(samples))]
    return z, g, s


TAGS = {'WAVE': 198, 'EVAW': 198, 'AIFF': 199, 'FFIA': 199, 'Sd2f': 218}


def listing(path, zones, groups, samples, request, location, first_only, header=184):
    """The items a listing request gives: (location, file type, name, path,
    item name, partition, has children, convertible) each."""
    zo, go, so = chunk_offsets(zones, groups, samples, header)
    folder = os.path.dirname(path) + '/'
    items = []
    def kind(s):
        return TAGS.get(s.get('tag', 'WAVE'), 0)
    if request == 225:
        for k, s in enumerate(samples):
            items.append((so[k], kind(s), s['name'].strip(), unwin(s.get('folder', '').strip() + s['name'].strip()),
                          path, 0, 0, 0))
        return items
    if request == 248:
        group = go.index(location)
        listed = set()
        for k, z in enumerate(zones):
            if z.get('group', -1) != group:
                continue
            items.append((zo[k], 249, z.get('name', 'zone'), path, z.get('name', 'zone'), location, 1, 1))
            n = z.get('sample', 0)
            if n in listed or not 0 <= n < len(samples):
                continue
            s = samples[n]
            stored = unwin(s.get('folder', '').strip().rstrip('\\') + '\\' + s['name'])
            found = stored if os.path.exists(stored) else folder + s['name'] if os.path.exists(
                folder + s['name']) else None
            if found:
                items.append((so[n], kind(s), s['name'], found, s['name'], 0, 1, 1))
                listed.add(n)
                if first_only:
                    break
        return items
    z = zones[zo.index(location)]
    s = samples[z.get('sample', 0)]
    stored = unwin(s.get('folder', '').strip() + s['name'])
    found = stored if os.path.isfile(stored) else folder + s['name'] if os.path.isfile(folder + s['name']) else None
    return [(so[z.get('sample', 0)], kind(s), s['name'], found, s['name'], 0, 1, 1)] if found else []
