# MachFive programs for the converter's tests: a writer of ".m5p" program
# files (a 3664-byte header, then "keyg" records with or without an "SRf1"
# sample name, all numbers big-endian) and ".m5m" multi files of 16 part
# slots, and a model of what the converter makes of each keygroup, written
# from the format's rules alone.
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'exs'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'halion'))
from exs_instruments import Zone, f32, sox_sample, win, unwin, check_patch, patch_text  # noqa
from halion_programs import Record  # noqa

HEADER = 3664
PLAIN = 968
SLOT_OFFSETS = (64, 80, 92, 124, 132)
VELOCITY = {200: 11, 204: 12, 208: 22, 292: 5, 296: 6, 384: 8, 388: 9, 392: 21}
# The amplitude envelope's level by velocity: the zone's velocity depth.
LEVEL_BY_VELOCITY = 300
KEY = {212: 13, 304: 7, 396: 10}


def lfo_record(r, at, lfo):
    wave, rate, delay, retrigger = lfo
    r.i32(at + 4, wave)
    r.f(at + 8, rate)
    r.f(at + 12, delay)
    r.i32(at + 20, retrigger)


def envelope(r, attack, hold, decay, sustain, release, values):
    for at, v in zip((attack, hold, decay, sustain, release), values):
        r.f(at, v)


def keygroup(k):
    """One record: "keyg", the fields of k, and the sample name after
    "SRf1" when k names one (name_length may lie about its length)."""
    g = k.get
    r = Record(PLAIN)
    r.b[0:4] = b'keyg'
    lo, hi, lv, hv = g('keys', (0, 127, 0, 127))
    for at, v in ((4, lo), (8, hi), (12, lv), (16, hv), (20, g('root', 60)), (48, g('track', 0)),
                  (100, g('ftype', 0))):
        r.i32(at, v)
    for at, v in ((72, g('gain', 1.0)), (88, g('pan', 0.0)), (104, g('cutoff', 20000.0)), (108, g('res', 0.0)),
                  (120, g('fenv_amount', 0.0))):
        r.f(at, v)
    for at, (code, amount) in g('slots', {}).items():
        r.i32(at, code)
        r.f(at + 4, amount)
    envelope(r, 180, 216, 188, 192, 196, g('env3', (0, 0, 0, 0, 0)))
    envelope(r, 272, 308, 280, 284, 288, g('amp', (0, 0, 0.5, 1.0, 0.3)))
    envelope(r, 364, 400, 372, 376, 380, g('fenv', (0, 0, 0.5, 1.0, 2.0)))
    for at, v in list(g('vel', {}).items()) + list(g('key', {}).items()):
        r.f(at, v)
    lfo_record(r, 452, g('lfoA', (0, 1.0, 0.0, 0)))
    lfo_record(r, 520, g('lfoB', (0, 1.0, 0.0, 0)))
    r.i16(594, g('release', 0))
    if g('sample') is None:
        return bytes(r.b[:PLAIN])
    name = g('sample').encode('latin-1')
    r.b[840:844] = b'SRf1'
    r.i32(860, g('name_length', len(name)))
    return bytes(r.b[:864]) + name


def program(keygroups, h=None):
    h = h or {}
    r = Record(HEADER)
    if 'perf' in h:
        r.b[0:4] = b'perf'
        for at, v in zip((816, 822, 824, 840, 842), h['perf']):
            r.i16(at, v)
    r.i32(60, h.get('octave', 0))
    r.i32(68, h.get('tune', 0))
    r.i32(72, h.get('bend', 2))
    lfo_record(r, 116, h.get('lfoA', (0, 1.0, 0.0, 0)))
    lfo_record(r, 184, h.get('lfoB', (0, 1.0, 0.0, 0)))
    r.i32(3660, h.get('count', len(keygroups)))
    return bytes(r.b[:HEADER]) + b''.join(keygroup(k) for k in keygroups)


def multi(slots):
    """16 part slots of a bank name and a program name each (32 bytes,
    zero-padded); slots is a dict of slot number to the two texts."""
    b = bytearray(1328 + 1432 * 16)
    for k, (bank, name) in slots.items():
        at = 1328 + 1432 * k
        b[at:at + 32] = bank.encode('latin-1')[:32].ljust(32, b'\0')
        b[at + 32:at + 64] = name.encode('latin-1')[:32].ljust(32, b'\0')
    return bytes(b)


def save(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, 'wb').write(data)


# ---------------------------------------------------------------- the model

def itrunc(v):
    return int(np.trunc(v))


def ctrunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def component(c):
    c = c.replace('\\', '_')
    return '_' if c in ('', '.', '..') else c


def sample_name(stored):
    """The name relative to the bank folder as the converter reads it: cut
    at a zero byte, control characters as blanks, trailing blanks gone,
    each "/" component one path component, empty ones left out."""
    text = stored.split('\0')[0]
    text = ''.join('-' if c == '\x7f' else ' ' if c < ' ' else c for c in text).rstrip(' ')
    return '\\'.join(component(c) for c in text.split('/') if c)


WAVES = {0: 0, 1: 1, 2: 3, 3: 3, 4: 2, 5: 2, 6: 6}


def map_zone(k, h, base):
    """The zone record of a keygroup that names a sample; base is the
    folder its name is relative to, in the converter's form."""
    g = k.get
    h = h or {}
    z = Zone()
    f = z.f
    path = base.rstrip('\\') + '\\' + sample_name(g('sample'))
    f['file'] = path
    leaf = path.split('\\')[-1]
    f['name'] = leaf.rsplit('.', 1)[0] if '.' in leaf else leaf
    if leaf.lower().endswith(('.aif', '.aiff')):
        f['sampleStart'] = 0
    f.update(keySwitchLow=0, keySwitchHigh=0, fadeLowKey=0, fadeHighKey=0)
    if 'perf' in h and h['perf'][0] > 0:
        f['fadeLowKey'], f['fadeHighKey'] = h['perf'][1], h['perf'][2]
    if 'perf' in h and h['perf'][3] > 0:
        f['keySwitchLow'] = f['keySwitchHigh'] = h['perf'][4]
    t = h.get('octave', 0)
    lo, hi, lv, hv = g('keys', (0, 127, 0, 127))
    f['lowKey'] = 0 if lo - 12 * t < 4 else lo - 12 * t
    f['highKey'] = hi - 12 * t
    f['lowVelocity'] = 0 if lv == 1 else lv
    f['highVelocity'] = hv
    f['rootKey'] = g('root', 60)
    c = h.get('tune', 0)
    f['coarseTune'] = ctrunc_div(c, 100)
    f['fineTune'] = c - 100 * f['coarseTune']
    f['keyTracking'] = abs(g('track', 0) - 1)
    f['keyTrackingAmount'] = 100
    f['releaseTrigger'] = 1 if g('release', 0) == 1 else 0
    gain = f32(g('gain', 1.0))
    f['zoneVolume'] = itrunc((gain - f32(1)) * (f32(12) if gain >= 1 else f32(96)))
    f['zonePan'] = itrunc(f32(g('pan', 0.0)) * f32(127))
    f['pitchBendDown'] = f['pitchBendUp'] = float(h.get('bend', 2))
    e3, amp, fe = g('env3', (0, 0, 0, 0, 0)), g('amp', (0, 0, 0.5, 1.0, 0.3)), g('fenv', (0, 0, 0.5, 1.0, 2.0))
    f.update(pitchAttack=f32(e3[0]), pitchHold=f32(e3[1]), pitchDecay=f32(e3[2]),
             pitchSustain=itrunc(f32(e3[3]) * f32(127)), pitchRelease=f32(e3[4]))
    f.update(ampAttack=f32(amp[0]), ampHold=f32(amp[1]), ampDecay=f32(amp[2]),
             ampSustain=itrunc(f32(amp[3]) * f32(127)), ampRelease=f32(amp[4]))
    v = g('ftype', 0)
    f['filterType'], f['filterOn'] = {0: (0, 0), 1: (0, 1), 2: (0, 1), 3: (0, 1), 4: (1, 1), 5: (3, 1), 6: (2, 1),
                                      7: (0, 1), 8: (0, 1)}.get(v, (v, 1))
    f['filterCutoff'] = itrunc(f32(g('cutoff', 20000.0)))
    if f['filterCutoff'] == 20000:
        f['filterOn'] = 0
    f['filterResonance'] = itrunc(f32(g('res', 0.0)) * f32(127))
    f['filterEnvIntensity'] = itrunc(f32(g('fenv_amount', 0.0)) * f32(127))
    f['filterEnvOn'] = 1 if f['filterEnvIntensity'] != 0 and f['filterOn'] == 1 else 0
    f.update(filterAttack=f32(fe[0]), filterHold=f32(fe[1]), filterDecay=f32(fe[2]),
             filterSustain=itrunc(f32(fe[3]) * f32(127)), filterRelease=f32(fe[4]))
    f.update(lfo1Waveform=1, lfo2Waveform=1, lfo1Frequency=f32(5.0), lfo2Frequency=f32(3.0), lfo1Delay=0,
             lfo2Delay=0, lfo1Retrigger=1, lfo2Retrigger=1)

    numbers, state = [0, 0, 0, 0], {'count': 0}
    records = (h.get('lfoA', (0, 1.0, 0.0, 0)), h.get('lfoB', (0, 1.0, 0.0, 0)), g('lfoA', (0, 1.0, 0.0, 0)),
               g('lfoB', (0, 1.0, 0.0, 0)))

    def assign(code):
        """(added, source) of a slot's modulation."""
        if state['count'] >= 4:
            return False, 0
        if not 4 <= code <= 15:
            return True, 0
        index = (0 if code % 2 == 0 else 1) if code < 10 else (2 if code % 2 == 0 else 3)
        if numbers[index] == 0:
            state['count'] += 1
            if state['count'] == 4:
                return False, 0
            numbers[index] = state['count']
            if numbers[index] <= 2:
                n = str(numbers[index])
                wave, rate, delay, retrigger = records[index]
                if wave in WAVES:
                    f['lfo%sWaveform' % n] = WAVES[wave]
                f['lfo%sFrequency' % n] = f32(rate)
                # Seconds in the record, milliseconds in the zone.
                f['lfo%sDelay' % n] = f32(f32(delay) * 1000)
                if retrigger in (0, 1, 2, 3):
                    f['lfo%sRetrigger' % n] = 0 if retrigger < 2 else 1
        # The zone has two LFOs: a third record's modulations are dropped.
        return numbers[index] <= 2, numbers[index] + 6

    slots = g('slots', {})
    for at, destination in ((64, 4), (80, 2), (92, 3), (124, 1), (132, 24)):
        code, amount = slots.get(at, (0, 0.0))
        x = f32(amount) * f32(127)
        if code == 0 or x == 0:
            continue
        added, source = assign(code)
        if not added:
            continue
        amount = itrunc(x)
        control = 2 if code in (6, 7, 12, 13) else 3 if code in (8, 9, 14, 15) else 0
        lo, rng = (-4800, 9601) if destination == 4 else (-127, 255)
        if destination == 4:
            amount = ctrunc_div(amount, 127) * 100
        m = dict(source=source, destination=destination, amountMin=lo, amountRange=rng, amount=amount,
                 controlSource=control)
        if control:
            m.update(controlAmountMin=lo, controlAmountRange=rng, controlAmount=amount)
        elif destination == 4:
            # The writer writes an LFO's pitch depth at a tenth of the
            # amount it takes in cents.
            m['amount'] = amount * 10
        z.add(m)
    for table, values, scale, source in ((VELOCITY, g('vel', {}), f32(127), 1), (KEY, g('key', {}), f32(63.999), 6)):
        for at, destination in table.items():
            x = f32(values.get(at, 0.0)) * scale
            if x != 0:
                z.add(dict(source=source, destination=destination, amountMin=-127, amountRange=255, amount=itrunc(x)))
    x = f32(g('vel', {}).get(LEVEL_BY_VELOCITY, 0.0)) * f32(127)
    if x != 0:
        f['velocityToVolume'] = max(-127, min(itrunc(x), 127))
    return z


# ------------------------------------------------------- written patches

def any_patch_text(patch):
    """The XML text of a patch of either dialect: the compressed stream
    after whichever header the dialect writes, checked by xmllint."""
    import subprocess
    import zlib
    data = open(patch, 'rb').read()
    for at in range(min(len(data), 512)):
        if data[at] != 0x78:
            continue
        try:
            text = zlib.decompress(data[at:])
        except zlib.error:
            continue
        lint = subprocess.run(['xmllint', '--noout', '-'], input=text, capture_output=True)
        if lint.returncode != 0 or lint.stderr:
            print('xmllint:', lint.stderr[:400])
        return text
    print('no compressed stream in', patch)
    return b''
