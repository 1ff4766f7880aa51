"""Unity banks (".uds") written field by field with struct, and a model of
how their keymap zones become converter zones. Written from the format's
layout, independently of the converter's code."""
import math
import struct

import numpy as np

SIZES = {  # fixed block, layer area, keymap gap, keymap zone (after name), LFO, sample header
    1: dict(fixed=56, hdr=56, gap=6, zone=72, lfo=46, sample=58),
    2: dict(fixed=596, hdr=64, gap=10, zone=80, lfo=54, sample=70),
    3: dict(fixed=592, hdr=64, gap=10, zone=80, lfo=54, sample=70),
    4: dict(fixed=596, hdr=64, gap=10, zone=80, lfo=54, sample=70),
}
EFFECTS = {b'comp': 48, b'mtch': 80, b'degr': 24, b'pare': 32, b'pitc': 28, b'gdel': 60, b'flan': 48,
           b'idel': 54, b'refl': 40, b'shel': 40, b'over': 48, b'reve': 48, b'chor': 48, b'dist': 40,
           b'phas': 48}


def be32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


def be16(v):
    return struct.pack('>H', v & 0xFFFF)


def bed(x):
    return struct.pack('>d', x)


def pad(b):
    return b + (b'\0' if len(b) % 2 else b'')


def block(data, length=None):
    return be32(len(data) if length is None else length) + pad(data)


def put(buf, at, data):
    """Writes data into the bytearray at at when it fits (fields past a
    kind's record do not exist)."""
    if at + len(data) <= len(buf):
        buf[at:at + len(data)] = data


def fixed_block(kind, p):
    b = bytearray(SIZES[kind]['fixed'])
    put(b, 2, be16(p.get('mono', 0)))
    put(b, 528, be32(p.get('voices', 0)))
    put(b, 532, be32(p.get('bend', 2)))
    put(b, 536, be32(p.get('keyoffset', 0)))
    put(b, 540, be32(p.get('coarse', 0)))
    put(b, 544, be32(p.get('fine', 0)))
    put(b, 560, bed(p.get('pan', 0.5)))
    put(b, 568, bed(p.get('volume', 1.0)))
    put(b, 580, be16(p.get('glide', 0)))
    put(b, 584, bed(p.get('glidetime', 0.0)))
    put(b, 592, bed(p.get('glidetime2', 0.0)))
    return bytes(b)


def layer_area(kind, l):
    b = bytearray(SIZES[kind]['hdr'])
    put(b, 0, be32(l.get('keymap', 0)))
    b[5] = l.get('panflag', 0)
    put(b, 8, be16(l.get('switch', 0)))
    put(b, 14, be16(l.get('coarse', 0)))
    put(b, 16, be16(l.get('fine', 0)))
    put(b, 48, bed(l.get('pan', 0.5)))
    put(b, 56, bed(l.get('volume', 1.0)))
    return bytes(b)


def filter_block(f):
    b = bytearray(53)
    if f:
        b[0] = f.get('on', 1)
        b[2] = f.get('type', 0)
        b[6], b[7] = f.get('layers', (1, 1))
        b[9:17] = bed(f.get('cutoff', 1000.0))
        b[33:41] = bed(f.get('q', 0.0))
    return bytes(b)


def modulator(kind, m):
    ident = m['id']
    if ident == b'enve':
        b = bytearray(56)
        b[16:24], b[24:32] = bed(m.get('a', 0.0)), bed(m.get('d', 0.0))
        b[32:40], b[48:56] = bed(m.get('s', 0.0)), bed(m.get('r', 0.0))
    elif ident.rstrip() == b'LFO':
        b = bytearray(SIZES[kind]['lfo'])
        b[6:14] = bed(m.get('delay', 0.0))
        b[15] = m.get('wave', 0)
        b[26:34] = bed(m.get('freq', 1.0))
    elif ident in (b'ramp', b'rand'):
        b = bytearray(30)
    else:
        return b''  # an unknown id takes no bytes: what follows is read as its id
    b[0:4] = ident
    return bytes(b)


def effect(ident, list2, flag6=1):
    size = EFFECTS.get(ident, 0)
    if size == 0:
        return b''
    if list2:
        size = 40 if ident == b'reve' else size
    elif flag6 != 1:
        size -= 2
    b = bytearray(max(size, 0))
    b[0:4] = ident
    if size > 6:
        b[6] = flag6
    return bytes(b)


def program(kind, p):
    """Bytes of one program and the body offsets the walk must find."""
    hdr = SIZES[kind]['hdr']
    name = p.get('name', 'Prog').encode('latin-1')
    head = b'prog' + block(name, p.get('namelen')) + fixed_block(kind, p) + block(p.get('extra', b'xyz'))
    body = bytearray(p.get('lead', b'\0' * 8))
    offsets = {}
    layers = p.get('layers', [{}, {}])
    for i, l in enumerate(layers):
        offsets[i] = len(body)
        body += b'\0\0\0\0' + block(l.get('m', b'')) + block(l.get('r', b'abc')) + layer_area(kind, l)
        if i == 1:
            body += b'\0' * 8
    filters = p.get('filters', [None, None])
    offsets[2] = len(body)
    body += filter_block(filters[0])
    offsets[3] = len(body)
    body += filter_block(filters[1])
    matrix = p.get('matrix', [])
    body += b'MTRX' + be32(p.get('matrixcount', len(matrix)))
    for n, (src, dst, amt) in enumerate(matrix):
        offsets[128 + n] = len(body)
        body += b'\0\0\0\0' + be16(src) + be16(dst) + bed(amt)
    offsets[5] = len(matrix)
    mods = p.get('mods', [])
    body += b'MODS' + be32(p.get('modcount', len(mods)))
    for n, m in enumerate(mods):
        offsets[256 + n] = len(body)
        body += modulator(kind, m)
    offsets[4] = len(mods)
    for base, effects in ((512, p.get('fx1', [])), (1024, p.get('fx2', []))):
        body += b'EFFX' + be32(len(effects))
        for n, e in enumerate(effects):
            offsets[base + n] = len(body)
            body += effect(e[0], base == 1024, e[1] if len(e) > 1 else 1)
    offsets[6] = len(body)
    return head + bytes(body), len(head), offsets


def keymap(kind, k):
    s = SIZES[kind]
    out = b'KMAP' + block(k.get('name', 'Map').encode('latin-1'), k.get('namelen')) + b'\0' * s['gap'] + b'\0' * 4
    zones = k.get('zones', [])
    out += be32(k.get('count', len(zones)))
    for z in zones:
        name = z.get('name', '').encode('latin-1')
        n = len(pad(name))
        rest = bytearray(s['zone'] - 12)
        put(rest, 0, be32(z.get('sample', 1)))
        put(rest, 4, be16(z.get('lo', 0)))
        put(rest, 6, be16(z.get('hi', 128)))
        put(rest, 8, bed(z.get('rlo', 0.0)))
        put(rest, 16, bed(z.get('rhi', 1.0)))
        rest[33] = z.get('root', 60)
        put(rest, 34, bed(z.get('fine', 0.0)))
        put(rest, 42, bed(z.get('start', 0.0)))
        rest[50] = z.get('sustain', 0)
        rest[51] = z.get('vgroup', 0)
        put(rest, 52, bed(z.get('pan', 0.5)))
        put(rest, 60, bed(z.get('volume', 1.0)))
        out += b'ZONE' + b'\0' * 4 + block(name, z.get('namelen')) + bytes(rest)
        del n
    return out


def frames_of(smp):
    """The sample's frames as a list of per-channel integer tuples."""
    ch, bits, n = smp.get('channels', 1), smp.get('bits', 16), smp.get('frames', 100)
    top = 2 ** (bits - 1) - 1
    return [tuple(int(top * math.sin(0.05 * (i + 1) * (c + 1) + smp.get('phase', 0.0)) * 0.9) for c in range(ch))
            for i in range(n)]


def sample(kind, smp):
    s = SIZES[kind]
    ch, bits = smp.get('channels', 1), smp.get('bits', 16)
    frames = frames_of(smp)
    h = bytearray(s['sample'])
    h[0:8] = bed(smp.get('rate', 44100.0))
    tune = smp.get('tune')
    if tune is not None:
        h[10:18] = bed(tune)
    else:
        h[10] = smp.get('root', 60)
    h[20:24] = be32(smp.get('channelcount', ch))
    h[24:28] = be32(bits)
    h[28:32] = be32(smp.get('framecount', len(frames)))
    h[32:36] = be32(smp.get('loopstart', 0))
    h[36:40] = be32(smp.get('loopend', 0))
    width = bits // 8
    data = b''.join(v.to_bytes(width, 'big', signed=True) for f in frames for v in f)
    return b'SAMP' + block(smp.get('name', 'S').encode('latin-1'), smp.get('namelen')) + bytes(h) + data


def bank(kind, programs, keymaps, samples, version=None, file_id=b'UDS ', l1=b'hello', l2=b'abc',
         program_count=None):
    """The whole file and where its parts lie."""
    if kind == 1:
        out = file_id + be32(1) + b'\0' * 10
    else:
        version = version if version is not None else {2: 2, 3: 2, 4: 3}[kind]
        out = file_id + be32(version) + b'\0' * 4 + (b'EWBR' if kind == 2 else b'OTHR') + block(l1)
        out += b'SECN' + block(l2) + b'\0' * 10
    out += b'PLST' + be32(len(programs) if program_count is None else program_count)
    where = dict(p0=len(out), programs=[], bodies=[], offsets=[], keymaps=[], samples=[])
    for p in programs:
        data, head, offsets = program(kind, p)
        where['programs'].append(len(out))
        where['bodies'].append(len(out) + head)
        where['offsets'].append(offsets)
        out += data
    out += b'\0' * 8
    where['keymaplist'] = len(out)
    out += b'KLST' + be32(len(keymaps))
    for k in keymaps:
        where['keymaps'].append(len(out))
        out += keymap(kind, k)
    out += b'\0' * 8 + b'SLST' + be32(len(samples))
    for smp in samples:
        where['samples'].append(len(out))
        out += sample(kind, smp)
    return out, where


# The time tables of the envelope stages (seconds), as single floats.
def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def _release():
    t = [0.0025] + [0.005 + 0.001 * i for i in range(6)] + [0.0105 + 0.0005 * i for i in range(6)]
    t += [0.014 + 0.001 * i for i in range(7)] + [0.022 + 0.002 * i for i in range(10)] + [0.0425]
    t += [0.045 + 0.005 * i for i in range(4)] + [0.07 + 0.01 * i for i in range(4)]
    t += [0.15 + 0.025 * i for i in range(15)] + [0.55 + 0.05 * i for i in range(11)]
    t += [1.15 + 0.05 * i for i in range(4)]
    t += [1.4, 1.5, 1.65, 1.9, 2.4, 2.9, 3.5, 4.5, 5.8, 7.5, 9.3, 12, 16, 22, 29, 39, 55, 75, 95, 125, 165, 215,
          255, 295, 350, 430, 520, 630, 710, 800, 900, 0]
    assert len(t) == 101
    return t


RELEASE = _release()
DECAY = [v * 2 if 65 <= i <= 99 else v for i, v in enumerate(RELEASE)]
ATTACK = RELEASE[:57] + [0.6675] + [0.675 + 0.02 * i for i in range(6)] + \
    [0.785, 0.8, 0.825, 0.845, 0.865, 0.875, 0.805] + [0.935 + 0.01 * i for i in range(5)] + \
    [1, 1.1, 1.3, 1.6, 1.9, 2.3, 2.6, 3, 4, 5, 7, 10, 15, 22.5, 33, 45, 60, 80, 110, 150, 200, 250, 320, 400, 0]
assert len(ATTACK) == 101


def cdv(table, x):
    return f32(table[min(max(int(x * 100), 0), 100)])


def trunc(x):
    return int(math.trunc(x))


def map_zones(kind, p, keymaps, samples, table_names):
    """The model's zone records of program p, in the driver's order; each a
    dict of ZoneLines fields. table_names: sample number - 1 -> name of the
    written row (None when unwritten)."""
    result = []
    fixed = {k: v for k, v in p.items()}
    size = SIZES[kind]['fixed']

    def fx(key, offset, width, default):
        return fixed.get(key, default) if offset + width <= size else None

    matrix = p.get('matrix', [])
    mods = p.get('mods', [])

    def find(source, base, layer):
        step = 8 if 100 <= base < 200 else 5 if 200 <= base < 300 else 0
        wanted = layer * step + base
        if source < 9:
            for s, d, a in matrix:
                amount = trunc(a) * 127
                if amount and s == source and d == wanted:
                    return True, amount
            return None, 0
        ident = [b'enve', b'LFO', b'rand', b'ramp'][source - 9]
        kinds = [i for i, m in enumerate(mods) if m['id'].rstrip() == ident]
        for s, d, a in matrix:
            amount = trunc(a) * 127
            if amount and s - 9 in kinds and d == wanted:
                return mods[s - 9], amount
        return None, 0

    def first(source, bases, layer):
        for b in bases:
            r, a = find(source, b, layer)
            if r is not None:
                return r, a
        return None, 0

    for layer, l in enumerate(p.get('layers', [{}, {}])):
        if l.get('m', b'') or l.get('keymap', 0) <= 0 or l['keymap'] > len(keymaps):
            continue
        t = dict(voiceMode=2 * min(max(fx('mono', 2, 2, 0), 0), 1))
        voices = fx('voices', 528, 4, 0) or 0
        t['maxVoices'] = voices
        if voices == 1 and t['voiceMode'] == 0:
            t['voiceMode'] = 1
        bend = fx('bend', 532, 4, 2)
        t['pitchBendUp'] = t['pitchBendDown'] = 2.0 if bend is None else float(bend)
        tune = (l.get('coarse', 0) + (fx('coarse', 540, 4, 0) or 0)) * 100 + l.get('fine', 0) + \
            (fx('fine', 544, 4, 0) or 0)
        coarse, fine = trunc(f32(f32(tune) / 100)), int(math.fmod(tune, 100))
        pvol = fx('volume', 568, 8, 1.0)
        v = trunc((1.0 if pvol is None else pvol) * 100)
        lvol = l.get('volume', 1.0) if SIZES[kind]['hdr'] >= 64 else 1.0
        vol = trunc(lvol * 100 * int(v / 100))
        ppan = fx('pan', 560, 8, 0.5)
        pan = trunc(((0.5 if ppan is None else ppan) - 0.5) * 254)
        if l.get('panflag', 0) == 1:
            pan += trunc((l.get('pan', 0.5) - 0.5) * 254)
        t['glideOn'] = 1 if fx('glide', 580, 2, 0) else 0
        g = fx('glidetime', 584, 8, 0.0) or 0.0
        if f32(g) == 0:
            g = fx('glidetime2', 592, 8, 0.0) or 0.0
        t['glideTime'] = f32(g)
        t.update(filterOn=0, filterCutoff=20000, filterEnvOn=0, filterSustain=127, velocityToCutoff=0)
        for b, f in enumerate(p.get('filters', [None, None])):
            if not f or f.get('on', 1) != 1 or f.get('layers', (1, 1))[layer] != 1:
                continue
            t['filterCutoff'] = trunc(f.get('cutoff', 1000.0))
            if t['filterCutoff'] >= 20000:
                break
            t['filterOn'] = 1
            ty = f.get('type', 0)
            t['filterType'] = 0 if ty < 4 else 1 if ty < 7 else 2
            poles = {0: 1, 4: 1, 7: 1, 1: 2, 5: 2, 8: 2, 2: 4, 9: 4, 3: 4, 6: 4}
            if ty in poles:
                t['filterPoles'] = poles[ty]
            if ty in (3, 6):
                t['filterResonance'] = trunc(f.get('q', 0.0))
            r, a = find(9, 200 + 5 * b, layer)
            if r is not None:
                t.update(filterEnvOn=1, filterEnvIntensity=a * 127, filterAttack=cdv(ATTACK, r.get('a', 0)),
                         filterDecay=cdv(DECAY, r.get('d', 0)), filterSustain=trunc(r.get('s', 0) * 127),
                         filterRelease=cdv(RELEASE, r.get('r', 0)))
            r, a = find(1, 200 + 5 * b, layer)
            if r is not None:
                t['velocityToCutoff'] = a
            break
        r, a = first(9, (1, 106, 114), layer)
        if r is not None:
            t.update(ampEnvOn=1, ampEnvIntensity=a, ampAttack=cdv(ATTACK, r.get('a', 0)),
                     ampDecay=cdv(DECAY, r.get('d', 0)), ampSustain=trunc(r.get('s', 0) * 127),
                     ampRelease=cdv(RELEASE, r.get('r', 0)))
        else:
            t.update(ampEnvOn=0, ampSustain=127)
        t['velocityToVolume'] = first(1, (1, 106, 114), layer)[1]
        lfos, previous = [], 0
        for m in mods:
            if m['id'].rstrip() == b'LFO' and len(lfos) < 2:
                w = m.get('wave', 0)
                wave = {0: 0, 1: 1, 2: 10, 3: 11, 4: 12, 5: 6}.get(w, previous)
                previous = wave
                # The record's delay is in seconds, the zone's in milliseconds.
                lfos.append(dict(wave=wave, delay=f32(f32(m.get('delay', 0.0)) * 1000), freq=f32(m.get('freq', 1.0))))
        for i, lfo in enumerate(lfos):
            t.update({'lfo%dWaveform' % (i + 1): lfo['wave'], 'lfo%dDelay' % (i + 1): lfo['delay'],
                      'lfo%dFrequency' % (i + 1): lfo['freq'], 'lfo%dOn' % (i + 1): 1})
        r, a = first(9, (0, 101), layer)
        if r is not None:
            t.update(pitchEnvIntensity=a, pitchEnvOn=1, pitchAttack=cdv(ATTACK, r.get('a', 0)),
                     pitchDecay=cdv(DECAY, r.get('d', 0)), pitchSustain=127 - trunc(r.get('s', 0) * 127),
                     pitchRelease=cdv(RELEASE, r.get('r', 0)))
        else:
            t.update(pitchEnvOn=0, pitchSustain=127)
        keyoffset = fx('keyoffset', 536, 4, 0) or 0
        for z in keymaps[l['keymap'] - 1].get('zones', []):
            f = dict(t)
            name = z.get('name', '').rstrip()
            f['name'] = name
            number = z.get('sample', 1)
            if number >= 2 ** 31:
                number -= 2 ** 32
            if number <= 0 or number > len(samples):
                continue
            f['sampleIndex'] = number - 1
            # The zone's own sample's file; the first of its name when that
            # one was not written.
            rows = [i for i, n in enumerate(table_names) if n == name]
            own = number - 1 if number - 1 < len(table_names) and table_names[number - 1] is not None else None
            f['file'] = own if own is not None else rows[0] if rows else None
            f['sampleStart'] = 0
            f['lowKey'] = z.get('lo', 0) + keyoffset
            f['highKey'] = z.get('hi', 128) + keyoffset - 1
            m = l.get('switch', 0)
            lo, hi = trunc(z.get('rlo', 0.0) * 127), trunc(z.get('rhi', 1.0) * 127)
            if m == 0:
                f['lowVelocity'], f['highVelocity'] = lo, hi
            else:
                if m in (1, 2, 3, 4):
                    f['startController'] = {1: 1, 2: 2, 3: 4, 4: 10}[m]
                f['startControllerLow'], f['startControllerHigh'] = lo, hi
            f['rootKey'] = z.get('root', 60)
            smp = samples[number - 1]
            raw = sample(kind, smp)
            h = 8 + len(pad(smp.get('name', 'S').encode('latin-1')))
            record_tune = struct.unpack('>d', raw[h + 10:h + 18])[0]
            # Those bytes begin with the root key: only a tune of at most an
            # octave either way counts.
            if not (math.isfinite(record_tune) and abs(record_tune) <= 1200):
                record_tune = 0
            tz = coarse * 100 + fine + trunc(z.get('fine', 0.0)) + trunc(record_tune)
            f['coarseTune'], f['fineTune'] = trunc(f32(f32(tz) / 100)), int(math.fmod(tz, 100))
            f['oneShot'] = z.get('sustain', 0)
            f['voiceGroup'] = z.get('vgroup', 0) - 1
            zvol = z.get('volume', 1.0) if SIZES[kind]['zone'] >= 80 else 1.0
            # The layer's volume is divided in single precision, then scaled
            # by the zone's volume (a double) to steps of 0.96 dB.
            x = trunc(float(np.float32(vol) / np.float32(100)) * (zvol * 96))
            # The step product is a single-precision one: whole steps give
            # whole decibels (x = 100 is 0 dB, not -1 dB).
            f['zoneVolume'] = -96 - trunc(float(np.float32(x) * np.float32(-0.96)))
            # A program with a voice count plays at 0 dB: 6 dB above the
            # writer's instrument, which controller 7 sets at its top.
            if f['maxVoices']:
                f['zoneVolume'] += 6
            f['zonePan'] = min(max(pan + trunc((z.get('pan', 0.5) * 100 - 50) * 2.5399999618530273), -127), 127)
            f['keyTracking'], f['keyTrackingAmount'], f['reverse'] = 1, 100, 0
            result.append(f)
    return result


ALL_EFFECTS = list(EFFECTS)


def example(kind):
    """Programs, keymaps and samples that reach every record kind: two
    layers, both filter blocks, matrix entries to envelopes, velocity and
    modulators, every modulator id, every effect id in both lists, keymaps
    with odd names, sample numbers 0, past the list and 2^31, and 16- and
    24-bit mono and stereo samples with loops and without."""
    mods = [dict(id=b'enve', a=0.3, d=0.655, s=0.5, r=0.99), dict(id=b'LFO ', wave=2, delay=0.1, freq=3.5),
            dict(id=b'enve', a=0.01, d=0.7, s=0.25, r=0.5), dict(id=b'rand'), dict(id=b'ramp'),
            dict(id=b'LFO ', wave=7, delay=0.25, freq=0.5), dict(id=b'LFO ', wave=1, freq=9.0)]
    lead = dict(name='Leads', coarse=1, fine=50, volume=1.0, pan=0.5, voices=1, bend=7, keyoffset=2, glide=1,
                glidetime=0.25,
                layers=[dict(keymap=1, panflag=1, pan=0.75, coarse=-2, fine=-80, volume=1.0),
                        dict(keymap=2, switch=3, volume=0.5)],
                filters=[dict(type=3, cutoff=1500.5, q=4.7, layers=(1, 0)), dict(type=8, cutoff=800.0, layers=(0, 1))],
                matrix=[(9, 0, 0.5), (9, 200, 1.0), (1, 200, 2.0), (9, 1, 1.0), (1, 114, 1.0), (10, 1, 1.0),
                        (11, 101, -1.0), (9, 210, 1.0), (1, 0, 0.7)],
                mods=mods, fx1=[(e, 1 if i % 2 else 0) for i, e in enumerate(ALL_EFFECTS)],
                fx2=[(e,) for e in ALL_EFFECTS])
    pad_program = dict(name='Pad', volume=1.0, mono=1, voices=4,
                       layers=[dict(keymap=1, m=b'xx'), dict(keymap=3, switch=1, coarse=3, fine=7)],
                       fx1=[(b'reve', 1), (b'comp', 0)], fx2=[(b'reve',)])
    odd = dict(name='', volume=0.8, layers=[dict(keymap=1), dict(keymap=1, switch=5)],
               filters=[dict(type=0, cutoff=20000.0), dict(type=1, cutoff=500.0)],
               matrix=[(12, 1, 1.0), (9, 106, 1.0)],
               mods=[dict(id=b'ramp'), dict(id=b'enve', a=1.0, d=1.0, s=1.0, r=1.0)],
               fx1=[(b'phas', 1)], fx2=[(b'unkn',)])
    keymaps = [
        dict(name='Main', zones=[
            dict(name='Alpha', sample=1, lo=36, hi=61, rlo=0.2, rhi=0.9, root=48, fine=12.7, sustain=1, vgroup=3,
                 pan=1.0, volume=1.0),
            dict(name='Beta', sample=2, lo=61, hi=90, pan=0.5, volume=0.5),
            dict(name='Gamma', sample=3, lo=90, hi=128, root=70, fine=-40.2, pan=0.1, volume=0.8)]),
        dict(name='Switch', zones=[dict(name='Beta', sample=2, rlo=0.5, rhi=1.0), dict(name='Delta', sample=4)]),
        dict(name='Edge', zones=[dict(name='Alpha', sample=0), dict(name='Alpha', sample=99),
                                 dict(name='Alpha', sample=0x80000000), dict(name='Nomatch', sample=1, root=30)]),
    ]
    samples = [dict(name='Alpha', bits=16, channels=1, frames=120, loopstart=10, loopend=80, root=60),
               dict(name='Beta', bits=16, channels=2, frames=90, tune=100.0),
               dict(name='Gamma', bits=24, channels=2, frames=70, loopstart=5, loopend=50, root=62, rate=48000.0),
               dict(name='Delta', bits=24, channels=1, frames=64, rate=22050.7, root=57)]
    return [lead, pad_program, odd], keymaps, samples
