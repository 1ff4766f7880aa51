// First-generation patches written by the converter's own writer from
// seeded random zones and converted back: every zone equals, field by
// field, what an independent python reading of the written text gives by
// the mapping laws, and keeps the written zone's values where those laws
// keep them.

#include "converter/writer/CVantrel.h"
#include "converter/files/FileUtil.h"
#include "converter/readers/firstgen/FirstGenDriver.h"
#include "converter/readers/firstgen/FirstGenMarkup.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/FirstGenTestSupport.h"
#include "tests/converter/WriterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

namespace {

// The python model: for each patch of argv[1:] (pairs of patch file and
// dump file), maps every zone of the inflated text by the laws and prints
// each line that differs from the dump, then a count.
const char* const FirstGenModel = R"py(
import math, re, sys, zlib, copy
)py" "sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n" R"py(
from lfo_law import lfo_run
import numpy as np
import xml.etree.ElementTree as ET
f32 = np.float32

def tofloat(s):
    s = s.strip(' \t\r\n')
    point = s.find('.')
    ip = s if point < 0 else s[:point]
    i = 1 if ip[:1] in ('-', '+') else 0
    mag = 0.0
    while i < len(ip) and '0' <= ip[i] <= '9':
        mag = mag * 10 + (ord(ip[i]) - 48)
        i += 1
    if point >= 0:
        digits, scale = 0.0, 10.0
        for k, ch in enumerate(s[point + 1:point + 10]):
            if not '0' <= ch <= '9':
                break
            digits = digits * 10 + (ord(ch) - 48)
            scale = 10.0 if k == 0 else scale * 10
        mag += digits / scale
    return -mag if s[:1] == '-' else mag

def trunc(x):
    x = float(x)
    if math.isnan(x):
        return 0
    if math.isinf(x):
        return -10**9 if x < 0 else 10**9
    return int(max(-1e9, min(1e9, math.trunc(x))))

# A pitch depth is written to six decimals of an octave: read to the
# nearest step of its scale (an exact half toward zero).
def nearest(x):
    x = float(x)
    if math.isnan(x):
        return 0
    t = math.trunc(x) if not math.isinf(x) else x
    if not math.isinf(x) and abs(x - t) > 0.5:
        t += -1 if x < 0 else 1
    return trunc(t)

# A level or depth of 0..1 is written to six decimals, which lie either
# side of its 127ths: read to the nearest one.
def level(x):
    return nearest(float(x) * 127.0)

# The depth of an LFO on its target, in the module's units, read as the
# amount the writer writes at that depth: the pitch in tenths of a cent
# (in cents where a controller takes the LFO to it), the share the gain
# falls by in millionths, and for any other target ten times the depth
# (the writer writes a tenth of the share there) in steps of 1/100000.
def lfo_depth(m, inten, controlled):
    if m.dst == 4:
        if controlled:
            pitchscale(m); m.amount = nearest(inten * 1200.0)
        else:
            m.amount = nearest(inten * 1200.0 * 10); m.amin, m.arange = -24000, 48001
    elif m.dst == 2:
        m.amount = nearest(inten * 1e6); m.amin, m.arange = -1000000, 2000001
    else:
        m.amount = nearest(inten * 10 * 1e5); m.amin, m.arange = -100000, 200001

def log2(v):
    return math.log2(v) if v > 0 else (-math.inf if v == 0 else math.nan)

def clamp(v, lo, hi):
    return max(lo, min(v, hi))

DEST = {'filterCutoff': 1, 'filterQ': 24, 'volume': 2, 'pan': 3, 'pitch': 4, 'loopStart': 30, 'loopLength': 35,
        'playPos': 23, 'frequency': 14, 'ahdsr_attack': 5, 'ahdsr_decay': 6, 'ahdsr_release': 7, 'ahdsr_hold': 36,
        'ahdsr_sustain': 37}
def dest_of(name):
    if name in DEST: return DEST[name]
    for prefix, base in (('zf3_time', 1024), ('zf3_level', 1056), ('arp32step_v', 1056)):
        if name.startswith(prefix): return base + trunc(tofloat(name[len(prefix):]))
    return 0
SOURCE = {'velocity': 1, 'pitchBend': 4, 'polyAfterTouch': 16, 'monoAfterTouch': 3, 'releaseVelocity': 17,
          'keyPos': 6, 'Envelope': 11, 'LFO1': 7, 'LFO2': 8}
def source_of(name, cc=0):
    if name == 'midiCC': return 2 if cc == 1 else 15 if cc == 2 else 256 + cc
    return SOURCE.get(name, 0)

# A block's entries in document order: V entries as (name, value), other
# elements as (tag, None).
def entries(elem):
    out = []
    for e in elem.iter():
        if e is elem: continue
        if e.tag == 'V': out.append((e.get('name'), e.get('value')))
        else: out.append((e.tag, e))
    return out
def first(block, key):
    for k, v in block:
        if k == key and isinstance(v, str): return v
    return None
def num(block, key):
    v = first(block, key)
    return (v is not None, tofloat(v) if v is not None else 0.0)

class Mod:
    def __init__(s):
        s.src = s.dst = s.amount = s.amin = s.arange = 0
        s.cs = s.camount = s.cmin = s.crange = 0
        s.use = 0; s.px = [0]*6; s.py = [0]*6
class Env:
    def __init__(s):
        s.count = 0; s.last = 0; s.levels = [0]*32; s.times = [f32(0)]*32
class Rec:
    def __init__(s):
        s.vol = 0.0; s.pan = 0; s.coarse = 0; s.fine = 0
        s.lv, s.hv, s.lk, s.hk = 0, 127, 0, 127
        s.fades = [0, 0, 0, 0]
        s.kt, s.kta, s.rev, s.rt, s.maxv, s.cyc = 1, 100, 0, 0, 0, 0
        s.ksl = s.ksh = s.sc = s.scl = 0; s.sch = 127; s.oneshot = 0
        s.fon, s.ftype, s.fpoles, s.fcut, s.fres = 0, 0, 2, 20000, 0
        s.amp = [1, 127, f32(0), f32(0), f32(0.5), 127, f32(0.3), 0]
        s.fenv = [0, 127, f32(0), f32(0), f32(0.5), 127, f32(2.0), 0]
        s.penv = [0, 0, f32(0), f32(0), f32(0), 0, f32(0), 0]
        s.envs = [Env(), Env(), Env()]
        s.lfos = [[0, f32(5.0), f32(0), 1, 1], [0, f32(3.0), f32(0), 1, 1]]
        s.glide = [0, f32(0)]
        s.v2v, s.v2c, s.bu, s.bd = 50, 0, f32(2.0), f32(2.0)
        s.mods = []
        s.root = 60; s.sstart = 0; s.loop = [0, 0, 0, 0]

def add_mod(r, m):
    if m.src == 0 or m.dst == 0: return
    if m.amount == 0 and m.camount == 0: return
    scale = float(f32(m.amin + m.arange))
    def depth(a):
        c = a * 127.0 / scale
        return int(clamp(math.trunc(c), -254, 254))
    if m.src == 1 and m.dst == 2:
        r.v2v = clamp(r.v2v + depth(m.amount), -127, 127); return
    if m.src == 1 and m.dst == 1:
        r.v2c = clamp(r.v2c + depth(m.amount), -127, 127); return
    if m.src == 4 and m.dst == 4:
        rng = float(r.bu) + m.amount * 24.0 / scale
        r.bu = r.bd = f32(clamp(rng, -24.0, 24.0)); return
    for s in r.mods:
        if s.src == m.src and s.dst == m.dst and s.cs == m.cs:
            s.amount = max(s.amin, min(s.amount + m.amount, s.amin + s.arange - 1))
            s.camount = max(s.cmin, min(s.camount + m.camount, s.cmin + s.crange - 1))
            return
    if len(r.mods) < 100: r.mods.append(copy.deepcopy(m))

def scale_stage(m, r):
    if m.amount <= 0 or not 5 <= m.dst <= 13: return
    # All of the time from the top of the amount's scale on.
    k = f32(min(m.amount // (m.amin + m.arange - 1), 1))
    env = [r.amp, r.fenv, r.penv][(m.dst - 5) // 3]
    slot = [2, 4, 6][(m.dst - 5) % 3]
    env[slot] = f32(env[slot] - env[slot] * k)

def plain(m): m.amin, m.arange = -127, 255
def pitchscale(m): m.amin, m.arange = -2400, 4801

def add_if_usable(m, r):
    if m.src < 1 or m.dst < 1 or m.amount == 0: return
    scale_stage(m, r); add_mod(r, m)

def active(block):
    _, inten = num(block, 'intensity')
    return first(block, 'bypass') == 'no' and inten != 0, inten

def set_env(env, block, inten):
    def sec(k): return f32(num(block, k)[1] / 1000.0)
    env[2], env[3], env[4] = sec('attack'), sec('hold'), sec('decay')
    env[5] = level(num(block, 'sustain')[1])
    env[6] = sec('release')
    env[0] = 1; env[1] = level(inten)

# An envelope aimed at pitch moves it in cents from the third envelope.
def pitch_envelope(r, inten):
    m = Mod(); m.src = 11; m.dst = 4; m.amount = nearest(inten * 1200.0); pitchscale(m)
    add_if_usable(m, r)

# The internal modulators an active external one with a source drives.
def driven_modulators(group):
    out = []
    mods = list(group.iter('OvSS_IntMod'))
    for ext in group.iter('OvSS_ExtMod'):
        block = entries(ext)
        ok, _ = active(block)
        src = first(block, 'source')
        if not ok or src is None or first(block, 'target') != 'intensity': continue
        code = source_of(src, trunc(num(block, 'ccNumber')[1])) if src == 'midiCC' else source_of(src)
        k = str(trunc(num(block, 'targetModIdx')[1]))
        hit = [m for m in mods if m.get('index') == k]
        if code >= 1 and hit: out.append(hit[0])
    return out

# Whether an external modulator's share is -1 through a table: the table is
# then the mirror image of its source's curve.
def mirrored_share(ext):
    return active(entries(ext))[1] == -1.0 and any(e.get('version') == '0.0' for e in ext.iter('ModTable'))

# The LFO or envelope an external modulator drives by a whole share of its
# upper intensity (1 exactly, or -1 through a table, from a source): its
# assignment, controlled by that source at its own depth, comes from the
# external modulator.
def wholly_shared(ext, group):
    block = entries(ext)
    ok, inten = active(block)
    src = first(block, 'source')
    if not ok or (inten != 1.0 and not mirrored_share(ext)) or src is None or \
            first(block, 'target') != 'intensity_upper': return None
    code = source_of(src, trunc(num(block, 'ccNumber')[1])) if src == 'midiCC' else source_of(src)
    k = str(trunc(num(block, 'targetModIdx')[1]))
    hit = [m for m in group.iter('OvSS_IntMod') if m.get('index') == k]
    if code < 1 or not hit or (hit[0].find('LFO') is None and hit[0].find('Envelope') is None) or \
            first(entries(hit[0]), 'bypass') != 'no': return None
    return hit[0]

def internal(r, mod, state, group):
    block = entries(mod)
    kind = None
    for k, v in block:
        if v is not None and not isinstance(v, str) and k in ('Arpegg', 'EnvFollow', 'Glide', 'LFO', 'Envelope') \
                and list(v.attrib)[:1] == ['type']:
            kind = k; break
    typeword = ''
    for e in mod.iter():
        if e is not mod and 'type' in e.attrib:
            typeword = e.get('type'); break
    target = ''
    for k, v in block:
        if k == 'target' and isinstance(v, str): target = v
    ok, inten = active(block)
    # A driven modulator of intensity 0 gives its settings alone.
    driven = not ok and inten == 0 and first(block, 'bypass') == 'no' and \
        any(m is mod for m in driven_modulators(group))
    driven = driven or any(wholly_shared(e, group) is mod for e in group.iter('OvSS_ExtMod'))
    if not ok and not driven: return
    if driven and kind == 'LFO':
        state['lfo'] += 1
        n = state['lfo']
        if n <= 2:
            wave = {'sine': 0, 'triangle': 1, 'sawtooth': 2, 'rectangle': 3, 'random': 6}.get(typeword, 1)
            r.lfos[n - 1] = [1, f32(lfo_run(num(block, 'frequency')[1])), f32(num(block, 'delay')[1]), wave,
                             1 if first(block, 'retrigger') == 'yes' else 0]
        return
    if driven:
        if kind == 'Envelope' and typeword == 'ahdsr':
            env = {'volume': r.amp, 'filterCutoff': r.fenv}.get(target, r.penv)
            keep = env[0], env[1]
            set_env(env, block, 0)
            env[0], env[1] = keep
        return
    if kind == 'Glide':
        found, c = num(block, 'coeff')
        if not found: c = num(block, 'coef')[1]
        r.glide = [1, f32(c / 1000.0)]  # milliseconds
    elif kind == 'LFO':
        state['lfo'] += 1
        n = state['lfo']
        if n > 3: return
        if n <= 2:
            wave = {'sine': 0, 'triangle': 1, 'sawtooth': 2, 'rectangle': 3, 'random': 6}.get(typeword, 1)
            r.lfos[n - 1] = [1, f32(lfo_run(num(block, 'frequency')[1])), f32(num(block, 'delay')[1]), wave,
                             1 if first(block, 'retrigger') == 'yes' else 0]
        m = Mod(); m.src = source_of('LFO%d' % n); m.dst = dest_of(target); lfo_depth(m, inten, False)
        add_if_usable(m, r)
    elif kind == 'Envelope' and typeword == 'ahdsr':
        if target == 'volume': set_env(r.amp, block, inten)
        elif target == 'filterCutoff': set_env(r.fenv, block, inten)
        else:
            set_env(r.penv, block, inten)
            if target == 'pitch':
                pitch_envelope(r, inten)
            else:
                m = Mod(); m.src = 11; m.dst = dest_of(target); m.amount = level(inten); plain(m)
                add_if_usable(m, r)
    elif kind == 'Envelope' and typeword == 'zf3':
        # Stage times are milliseconds; the stored sustain stage stays
        # within the stages kept.
        n = clamp(trunc(num(block, 'releaseEnd')[1]), 0, 8)
        e = state['env']
        found, sustain = num(block, 'loopEnd')
        e.count, e.last = n, clamp(trunc(sustain), 0, max(n - 1, 0)) if found else max(n - 1, 0)
        for i in range(n):
            e.times[i] = f32(num(block, 'time%d' % i)[1] / 1000.0)
            e.levels[i] = level(num(block, 'level%d' % i)[1])
        slot = {'volume': (2, r.amp), 'filterCutoff': (1, r.fenv), 'pitch': (0, r.penv)}.get(target)
        if slot:
            r.envs[slot[0]] = copy.deepcopy(e)
            slot[1][7] = 1; slot[1][0] = 1; slot[1][1] = level(inten)
        if target == 'pitch':
            pitch_envelope(r, inten)

def classify(x, y):
    x = [0 if v < 5 else 127 if v > 121 else v for v in x]
    y = [0 if v < 5 else 127 if v > 121 else v for v in y]
    if y[1] == 0 and y[2] == 127 and y[4] == 127 and x[1] == 0 and x[2] == 127: return 1
    if y[2] == 127 and y[3] == 127 and y[4] == 0 and x[3] == 0 and x[4] == 127: return -1
    return 0

def apply_table(table, m, mirrored=False):
    block = entries(table)
    t = [0.0] * 128; present = [False] * 128
    for k in range(128):
        present[k], t[k] = num(block, 't%d' % k)
    k = 0
    while k < 128:
        if not present[k]:
            m2 = k + 1
            while m2 < 128 and not present[m2]: m2 += 1
            if m2 == 128: break
            before = 0.0 if k == 0 else t[k - 1]
            for j in range(k, m2): t[j] = before + (j - k) * (t[m2] - before) / (m2 - k)
            k = m2
        k += 1
    if mirrored: t = [1.0 - v for v in t]
    y = [level(v) for v in t]
    px, py = [0] * 6, [0] * 6
    py[0] = y[0]
    k = 1
    while k < 128 and not (0.02 < t[k] < 0.98): k += 1
    if k == 128:
        # No value between the ends: the rise is the first step.
        k = 1
        while k < 128 and y[k] == y[0]: k += 1
    if k < 128:
        px[1], py[1] = k - 1, y[k - 1]
        best, at = 0, k
        for i in range(k, 128):
            if y[i] > best: best, at = y[i], i
        px[2], py[2] = at, best
    else:
        py[1] = py[2] = y[0]
    if px[2] == 127:
        px[3] = px[4] = px[5] = 127; py[3] = py[4] = 127; py[5] = 0
    else:
        px[3], py[3] = px[2], py[2]
        for i in range(127, px[2], -1):
            if y[i] == py[2]:
                px[3] = i; break
        px[4] = px[5] = 127
        py[4] = py[5] = py[3] if px[3] == 127 else y[127]
    shape = classify(px, py)
    if shape:
        m.amount *= shape; return
    m.px, m.py, m.use = px, py, 1

def external(r, ext, group):
    block = entries(ext)
    ok, inten = active(block)
    if not ok: return
    src = first(block, 'source')
    if src is None: return
    m = Mod()
    m.src = source_of(src, trunc(num(block, 'ccNumber')[1])) if src == 'midiCC' else source_of(src)
    target = first(block, 'target')
    shared = wholly_shared(ext, group)
    if shared is not None:
        mods = list(group.iter('OvSS_IntMod'))
        tgt = first(entries(shared), 'target')
        if shared.find('LFO') is not None:
            order = sum(1 for e in mods[:next(i for i, e in enumerate(mods) if e is shared) + 1]
                        if e.find('LFO') is not None)
            m.cs, m.src = m.src, source_of('LFO%d' % order)
        else:
            # An envelope by what it shapes.
            m.cs, m.src = m.src, {'volume': 9, 'filterCutoff': 10}.get(tgt, 11)
        m.dst = dest_of(tgt) if tgt is not None else 0
        inten = num(entries(shared), 'intensity')[1]
        if m.src < 1: return
    elif target is not None:
        if target == 'intensity':
            # The internal modulator's own assignment, controlled by the
            # external source: LFOs by their order, envelopes by what they shape.
            k = trunc(num(block, 'targetModIdx')[1])
            control, m.src = m.src, 0
            mods = list(group.iter('OvSS_IntMod'))
            im = [i for i, e in enumerate(mods) if e.get('index') == str(k)]
            if im:
                # The kind's element and the target, in either order.
                kind, tgt = None, None
                for key, v in entries(mods[im[0]]):
                    if isinstance(v, str):
                        if key == 'target' and tgt is None: tgt = v
                    elif kind is None and key in ('LFO', 'Envelope') and list(v.attrib)[:1] == ['type']:
                        kind = key
                if tgt is not None:
                    m.dst = dest_of(tgt)
                    if kind == 'LFO':
                        m.src = source_of('LFO%d' % sum(1 for e in mods[:im[0] + 1] if e.find('LFO') is not None))
                    elif kind == 'Envelope':
                        m.src = {'volume': 9, 'filterCutoff': 10}.get(tgt, 11)
            m.cs = control
            if m.src < 1 or control < 1: return
        else:
            m.dst = dest_of(target)
    if m.cs >= 1 and m.src in (7, 8):
        lfo_depth(m, inten, True)
    elif m.dst == 4:
        pitchscale(m); m.amount = nearest(inten * 1200.0)
    else:
        plain(m); m.amount = level(inten)
    table = [e for e in ext.iter('ModTable') if e.get('version') == '0.0']
    if table: apply_table(table[0], m, shared is not None and mirrored_share(ext))
    if m.cs >= 1: m.cmin, m.crange, m.camount = m.amin, m.arange, m.amount
    scale_stage(m, r); add_mod(r, m)

MODELS = [[3, 0, 3, 3, 5, 3, 9], [3, 1, 4, 3, 6, 3, 3], [3, 3, 2, 3, 7, 3, 3], [3, 3, 3, 3, 8, 3, 3]]
FACTORS = [0.99, 0.82, 0.82, 0.99, 0.92, 0.99, 0.82, 0.82, 0.82, 0.99]
def exp_poly8(x):
    if f32(-0.0001) < x < f32(0.0001): return f32(1.0)
    result, power, fact = f32(1.0), f32(1.0), f32(1.0)
    for n in range(1, 9):
        power = f32(power * x); fact = f32(fact * f32(n)); result = f32(result + f32(power / fact))
    return result
def omega(x, rate, model):
    t = f32(clamp(f32(f32(exp_poly8(f32(f32(6.15) * x)) - f32(1.0)) / f32(388.67682)), f32(0.0), f32(1.0)))
    rf = f32(44100.0 / float(rate) / (1.0 + float(f32(0.002))))
    factor = f32(FACTORS[clamp(model, 0, 9)])
    return f32(f32(f32(f32(t + f32(0.002)) * rf) * factor) * f32(1.5707964))

def read_group(r, group, program, counts):
    r.v2v = r.v2c = 0; r.bu = r.bd = f32(0)
    p = entries(group.find('Parameters'))
    found, v = num(p, 'volume')
    if found: r.vol = program.vol + trunc(6.0 * log2(v))
    found, v = num(p, 'pan')
    if found: r.pan = trunc((v - 0.5) * 254.0)
    found, v = num(p, 'tune')
    if found:
        c = log2(v) * 1200.0; r.coarse = trunc(c / 100.0); r.fine = int(math.fmod(trunc(c), 100))
    for key, attr in (('lowVelocity', 'lv'), ('highVelocity', 'hv'), ('lowKey', 'lk'), ('highKey', 'hk')):
        found, v = num(p, key)
        if found: setattr(r, attr, trunc(v))
    for i, key in enumerate(('fadeLowVelo', 'fadeHighVelo', 'fadeLowKey', 'fadeHighKey')):
        found, v = num(p, key)
        if found: r.fades[i] = trunc(v)
    t = first(p, 'keyTracking')
    if t is not None:
        r.kt = 1 if t == 'yes' else 0
        if t == 'yes': r.kta = 100
    if first(p, 'reverse') == 'yes': r.rev = 1
    if first(p, 'releaseTrigger') == 'yes': r.rt = 1
    found, v = num(p, 'voiceGroup')
    if found:
        idx = trunc(v)
        if v == -1: r.maxv = trunc(tofloat(counts[0]))
        elif idx > len(counts) - 1 or idx < -1: r.maxv = 1
        else: r.maxv = trunc(tofloat(counts[max(idx, 0)]))
    start = group.find('GroupStart')
    def criteria(c):
        b = entries(c); mode = first(b, 'mode')
        def n(k): return trunc(num(b, k)[1])
        if mode == 'on_controller': r.sc, r.scl, r.sch = n('controller'), n('cc_min'), n('cc_max')
        elif mode == 'on_key':
            keys = first(b, 'key_min') is not None
            r.ksl = n('key_min' if keys else 'cc_min'); r.ksh = n('key_max' if keys else 'cc_max')
        elif mode in ('cycle_round_robin', 'cycle_random'): r.cyc = n('cycleClass') + 1
    if start is not None:
        raw = ET.tostring(start, encoding='unicode')
        if raw.count('<') - 2 >= 5 or len(list(start.iter())) - 1 + sum(1 for e in start.iter() if e is not start and e.tag != 'V' and len(e)) >= 5:
            for i in range(4):
                for c in start.findall('StartCriteria'):
                    if c.get('index') == str(i) and c.get('version') == '0.70' and len(c): criteria(c); break
    else:
        for c in group.iter('StartCriteria'):
            if c.get('version') == '0.60' and len(c): criteria(c); break
    state = {'lfo': 0, 'env': Env()}
    ints = group.find('IntModulators')
    if ints is not None:
        for m in ints.iter('OvSS_IntMod'): internal(r, m, state, group)
    exts = group.find('ExtModulators')
    if exts is not None:
        for m in exts.iter('OvSS_ExtMod'): external(r, m, group)
    f = group.find('Filter')
    if f is not None and len(f):
        r.fon = 1
        b = entries(f)
        t = first(b, 'type') or ''
        r.ftype = 0 if 'lp' in t else 1 if 'hp' in t else 2 if 'bp' in t else 3 if 'br' in t else 0
        pole = t.find('pole')
        if pole < 0: r.fpoles = 2
        else:
            if pole >= 1 and '0' <= t[pole - 1] <= '9': r.fpoles = int(t[pole - 1])
            model = MODELS[r.ftype][r.fpoles] if 0 <= r.fpoles <= 6 else 3
            w = omega(f32(num(b, 'cutoff')[1]), 44100, model)
            # the engine's cutoff in radians per sample is twice the curve's angle
            r.fcut = trunc(float(w) * float(f32(44100)) / math.pi)
            r.fres = trunc(num(b, 'resonance')[1] * 127.0)

def fmt(x): return '%.6e' % float(x)

# A rate of the law, in double precision where the module keeps its speed
# in single: it matches a read rate within 4 parts in a million.
class Rate:
    def __init__(s, v): s.v = float(v)
    def __str__(s): return fmt(s.v)
    def matches(s, text): return abs(float(text) - s.v) <= 4e-6 * abs(s.v)

def same(expected, read):
    words = read.split(' ')
    return len(words) == len(expected) and all(
        e.matches(w) if isinstance(e, Rate) else str(e) == w for e, w in zip(expected, words))

def dump(z):
    out = [z.lk, z.hk, z.lv, z.hv, z.root, z.coarse, z.fine, z.sstart, z.loop[0], z.loop[1]]
    out += [z.loop[2], z.loop[3]] if z.loop[0] > 0 else ['-', '-']
    out += [fmt(z.vol), z.pan] + z.fades + [z.kt, z.kta, z.rev, z.rt, z.maxv, z.cyc, z.ksl, z.ksh, z.sc, z.scl, z.sch, z.oneshot]
    out += [z.fon, z.ftype, z.fpoles, z.fcut, z.fres]
    for env, e in ((z.amp, z.envs[2]), (z.fenv, z.envs[1]), (z.penv, z.envs[0])):
        out += [env[0], env[1], fmt(env[2]), fmt(env[3]), fmt(env[4]), env[5], fmt(env[6]), env[7]]
        if env[7]:
            out += [e.count, e.last] + e.levels[:8] + [fmt(t) for t in e.times[:8]]
    for l in z.lfos: out += [l[0], Rate(l[1]) if l[0] else fmt(l[1]), fmt(l[2]), l[3], l[4]]
    out += [z.glide[0], fmt(z.glide[1]), z.v2v, z.v2c, fmt(z.bu), fmt(z.bd), len(z.mods)]
    for m in z.mods: out += [m.src, m.dst, m.amount, m.amin, m.arange, m.cs, m.use] + m.px + m.py
    return out

def empty(e):
    if e.count != e.last + 1: return False
    for i in range(clamp(e.last, 0, 32)):
        if e.levels[i] > 0 or e.times[i] > 0: return False
    return True

problems = 0
compared = 0
args = sys.argv[1:]
for patch, dumpfile in zip(args[0::2], args[1::2]):
    root = ET.fromstring(zlib.decompress(open(patch, 'rb').read()[36:]))
    got = open(dumpfile).read().split('\n')[:-1]
    pp = entries(root.find('Parameters'))
    program = Rec()
    found, v = num(pp, 'masterVolume')
    if found: program.vol = 6.0 * trunc(log2(v))
    found, v = num(pp, 'masterPan')
    if found: program.pan = trunc((v - 0.5) * 254.0)
    found, v = num(pp, 'masterTune')
    if found:
        c = log2(v) * 1200.0; program.coarse = trunc(c / 100.0); program.fine = int(math.fmod(trunc(c), 100))
    for key, attr in (('lowVelocity', 'lv'), ('highVelocity', 'hv'), ('lowKey', 'lk'), ('highKey', 'hk')):
        found, v = num(pp, key)
        if found: setattr(program, attr, trunc(v))
    counts = [v for k, v in entries(root.find('Polyphony')) if k == 'maxNumVoices' and isinstance(v, str)] or ['']
    groups = list(root.find('Groups'))
    records = {}
    expected = []
    for zone in root.find('Zones'):
        gi = tofloat(zone.get('groupIdx') or '')
        g = int(gi) if zone.get('groupIdx') is not None and 0 <= gi < len(groups) else 0
        if g not in records:
            records[g] = Rec(); read_group(records[g], groups[g], program, counts)
        z = copy.deepcopy(records[g])
        for m in z.mods: m.camount = m.cmin = m.crange = 0
        zp = entries(zone.find('Parameters'))
        found, v = num(zp, 'sampleStart')
        if found: z.sstart = trunc(v)
        gr = records[g]
        for key, attr, law in (('lowVelocity', 'lv', lambda v: max(program.lv, gr.lv, v)),
                               ('highVelocity', 'hv', lambda v: min(program.hv, gr.hv, v)),
                               ('lowKey', 'lk', lambda v: max(program.lk, v)),
                               ('highKey', 'hk', lambda v: min(program.hk, v)), ('rootKey', 'root', lambda v: v)):
            found, v = num(zp, key)
            if found: setattr(z, attr, law(trunc(v)))
        for i, key in enumerate(('fadeLowVelo', 'fadeHighVelo', 'fadeLowKey', 'fadeHighKey')):
            found, v = num(zp, key)
            if found: z.fades[i] = trunc(v)
        found, v = num(zp, 'zoneVolume')
        if found: z.vol = clamp(float(round(gr.vol + 6.0 * trunc(log2(v)))), -96.0, 12.0)
        found, v = num(zp, 'zonePan')
        z.pan = clamp(program.pan + gr.pan + (trunc((v - 0.5) * 254.0) if found else 0), -127, 127)
        found, v = num(zp, 'zoneTune')
        if found:
            c = 100.0 * (program.coarse + gr.coarse) + program.fine + gr.fine + trunc(log2(v) * 1200.0)
            z.coarse = trunc(c / 100.0); z.fine = int(math.fmod(trunc(c), 100))
        loops = zone.find('Loops')
        if loops is None or len(loops) == 0:
            z.loop[0] = 0
        else:
            lb = entries(loops)
            found, v = num(lb, 'loopStart')
            if found: z.loop[2] = trunc(v)
            found, v = num(lb, 'looplength')
            if not found: found, v = num(lb, 'loopLength')
            if found: z.loop[3] = trunc(trunc(v) + z.loop[2] - 1.0)
            mode, alt = first(lb, 'mode'), first(lb, 'alternatingLoop')
            if mode == 'no': z.loop[0], z.loop[1] = 0, 0
            elif mode == 'until_end': z.loop[0], z.loop[1] = 1, 6 if alt == 'yes' else 2
            elif mode == 'until_release': z.loop[0], z.loop[1] = 1, 3
            elif mode == 'oneshot': z.loop[0], z.loop[1], z.oneshot = 0, 1, 1
        if z.lv < 3: z.lv = 0
        if z.loop[0] > 0 and z.loop[2] != z.loop[3] and z.loop[1] == 0: z.loop[1] = 2
        for i, env in ((0, z.penv), (1, z.fenv), (2, z.amp)):
            if env[7] == 1 and empty(z.envs[i]): env[7] = 0
        expected.append(dump(z))
    if len(expected) != len(got):
        print('%s: %d zones, the model maps %d' % (patch, len(got), len(expected))); problems += 1
    for i, (e, g) in enumerate(zip(expected, got)):
        compared += 1
        if not same(e, g):
            problems += 1
            if problems < 6: print('%s zone %d\n model %s\n  read %s' % (patch, i, ' '.join(str(v) for v in e), g))
print('problems %d in %d zones' % (problems, compared))
)py";

// The text form of a floating value in a dump line. The model's fmt uses the same format, and all
// but the rates of running LFOs are compared as text, so both sides must change together. Seven
// significant digits are kept: 0.5 becomes 5.000000e-01 and 0.25 becomes 2.500000e-01.
std::string Fmt(double value)
{
    // The longest finite result is a sign, one digit, the point, six digits, the letter e, a sign
    // and three exponent digits, 14 characters and the terminator, so 32 is ample.
    char text[32];
    std::snprintf(text, sizeof text, "%.6e", value);
    return text;
}

// The same fields as the model's dump, of a mapped zone.
std::string DumpZone(const CVantrelStruct& z)
{
    // The model cuts a line at single spaces and first compares the number of words, so the
    // spacing here is part of the format. The pieces up to the loop points end in a space, the
    // volume block starts without one and ends without one, and the later pieces each begin with
    // one. A doubled or trailing space would make an empty word and fail the zone.
    std::ostringstream out;
    const CWAVFileInfo& s = z.sample;
    out << s.lowKey << ' ' << s.highKey << ' ' << s.lowVelocity << ' ' << s.highVelocity << ' ' << s.rootKey << ' '
        << s.coarseTune << ' ' << s.fineTune << ' ' << s.sampleStart << ' ' << s.loopCount << ' ' << s.loopMode << ' ';
    // Loop points mean nothing without a loop, so two dashes stand in their place, as in the
    // model's dump. The line keeps its word count, and the reader may leave any values in the
    // points of an unlooped zone without failing the comparison.
    if (s.loopCount > 0)
        out << s.loopStart << ' ' << s.loopEnd << ' ';
    else
        out << "- - ";
    // The order of the fields from here on must follow the lists in the model's dump function word
    // for word. A field added on one side alone shifts the words after it and makes each zone
    // differ.
    out << Fmt(z.zoneVolume) << ' ' << z.zonePan << ' ' << z.fadeLowVelo << ' ' << z.fadeHighVelo << ' ' << z.fadeLowKey
        << ' ' << z.fadeHighKey << ' ' << z.keyTracking << ' ' << z.keyTrackingAmount << ' ' << z.reverse << ' '
        << int(z.releaseTrigger) << ' ' << z.maxVoices << ' ' << z.cycleMode << ' ' << z.keySwitchLow << ' '
        << z.keySwitchHigh << ' ' << z.startController << ' ' << z.startControllerLow << ' ' << z.startControllerHigh
        << ' ' << z.oneShot << ' ' << z.filterOn << ' ' << z.filterType << ' ' << z.filterPoles << ' ' << z.filterCutoff
        << ' ' << z.filterResonance;
    // Writes one envelope: eight words for the plain stages, and 18 more when it uses its shape,
    // which are the point count, the sustain point, eight levels and eight times. The caller must
    // pair the stages with the right entry of the zone's envelopes: 2 for the amplitude, 1 for the
    // filter and 0 for the pitch.
    const auto envelope = [&](int on, int intensity, float a, float h, float d, int sustain, float r, int shape,
                              const CEnv& e) {
        out << ' ' << on << ' ' << intensity << ' ' << Fmt(a) << ' ' << Fmt(h) << ' ' << Fmt(d) << ' ' << sustain << ' '
            << Fmt(r) << ' ' << shape;
        // The model leaves the shape out under the same condition. Points left over in an envelope
        // whose shape is off are therefore not compared.
        if (!shape)
            return;
        out << ' ' << e.pointCount << ' ' << e.lastPoint;
        // Eight entries go out whatever the point count is, so the entries past the count are
        // compared too. In the model they are 0, and the reader has to leave them at 0 as well.
        for (int i = 0; i < 8; ++i)
            out << ' ' << e.levels[i];
        for (int i = 0; i < 8; ++i)
            out << ' ' << Fmt(e.times[i]);
    };
    envelope(z.ampEnvOn, z.ampEnvIntensity, z.ampAttack, z.ampHold, z.ampDecay, z.ampSustain, z.ampRelease,
             z.ampEnvUseShape, z.envelopes[2]);
    envelope(z.filterEnvOn, z.filterEnvIntensity, z.filterAttack, z.filterHold, z.filterDecay, z.filterSustain,
             z.filterRelease, z.filterEnvUseShape, z.envelopes[1]);
    envelope(z.pitchEnvOn, z.pitchEnvIntensity, z.pitchAttack, z.pitchHold, z.pitchDecay, z.pitchSustain,
             z.pitchRelease, z.pitchEnvUseShape, z.envelopes[0]);
    // The rate is the one value the model does not compare as text: for an LFO that is on it
    // accepts a difference of 4 parts in a million. For an LFO that is off, the default rate must
    // match digit for digit.
    for (int l = 0; l < 2; ++l)
        out << ' ' << int(z.lfos[l].on) << ' ' << Fmt(z.lfos[l].frequency) << ' ' << Fmt(z.lfos[l].delay) << ' '
            << z.lfos[l].waveform << ' ' << z.lfos[l].retrigger;
    // The number of slots goes before the slots themselves, so a missing or extra assignment shows
    // in this word as well as in the length of the line.
    out << ' ' << int(z.glideOn) << ' ' << Fmt(z.glideTime) << ' ' << z.velocityToVolume << ' ' << z.velocityToCutoff
        << ' ' << Fmt(z.pitchBendUp) << ' ' << Fmt(z.pitchBendDown) << ' ' << z.UsedModulations();
    for (int i = 0; i < z.UsedModulations(); ++i) {
        const CMod& m = z.modulations[i];
        // Each slot takes 19 words: seven here and six for each coordinate of its table points.
        // Slots are compared by position, so the reader must add them in the model's order. The
        // control source is written but not the control depth, which a zone's copy does not carry.
        out << ' ' << m.source << ' ' << m.destination << ' ' << m.amount << ' ' << m.amountMin << ' ' << m.amountRange
            << ' ' << m.controlSource << ' ' << int(m.useTable);
        for (int v : m.pointX)
            out << ' ' << v;
        for (int v : m.pointY)
            out << ' ' << v;
    }
    return out.str();
}

// A zone of random values over every part the writer renders.
void FillRandomZone(CVantrelStruct& zone, std::mt19937& random, const std::u16string& sample)
{
    // Draws a whole number from low to high, both included; low must not exceed high, which is why
    // the dependent draws below start from the value they must not fall under. All draws come from
    // one generator, so a draw added, removed or moved changes what follows it, in this zone and
    // in the later zones of the same seed.
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // From 0 to 2 s in whole milliseconds. The file holds milliseconds, so such a time survives
    // the trip well within the test's tolerance of 0.0001 s.
    const auto seconds = [&] { return pick(0, 2000) / 1000.0f; };
    zone.samplePath = sample;
    CWAVFileInfo& s = zone.sample;
    s.lowKey = pick(0, 127);
    // Starting from the low key keeps the range in order; a range of a single key is possible.
    s.highKey = pick(s.lowKey, 127);
    // The limit of 100 leaves room for a high velocity at least one above the low one. Low
    // velocities of 1 and 2 can occur on purpose, since the reader turns them into 0.
    s.lowVelocity = pick(0, 100);
    s.highVelocity = pick(s.lowVelocity + 1, 127);
    s.rootKey = pick(0, 127);
    // The two parts may differ in sign. A zone of 5 semitones and -30 cents is 470 cents in all
    // and reads back as 4 semitones and 70 cents, which is why the test compares the sums.
    s.coarseTune = pick(-20, 20);
    s.fineTune = pick(-99, 99);
    s.sampleStart = pick(0, 100);
    // The loop count and the mode are drawn apart, so there are zones with a loop count of 1 whose
    // mode, 0 or 7, still means no loop when read back, and zones with a looping mode but no loop.
    s.loopCount = pick(0, 1);
    s.loopMode = pick(0, 8);
    s.loopStart = pick(0, 1000);
    // The end lies at least one past the start, so a looped zone has two distinct points, and it
    // stays below the 6000 passed for the wave files.
    s.loopEnd = pick(s.loopStart + 1, 5000);
    zone.fadeLowKey = pick(0, 10);
    zone.fadeHighKey = pick(0, 10);
    zone.fadeLowVelo = pick(0, 10);
    zone.fadeHighVelo = pick(0, 10);
    // A quarter of the zones take a volume of 0 outright, and the rest spread over -40 to 12. The
    // test body has no expectation on the volume: it is checked through the model's dump, by the
    // law that truncates the logarithm.
    zone.zoneVolume = pick(0, 3) == 0 ? 0 : pick(-40, 12);
    zone.zonePan = pick(-127, 127);
    // Key tracking, reverse, the release trigger, the voice limit, the filter's cutoff and
    // resonance and the velocity depths have no expectation of their own in the test body either.
    // The comparison with the model is what covers them.
    zone.keyTracking = pick(0, 4) != 0;
    zone.reverse = pick(0, 5) == 0;
    zone.releaseTrigger = pick(0, 5) == 0;
    zone.cycleMode = pick(-1, 1);
    // Three zones in four keep the defaults of a new zone here. The test compares the key switch
    // in those too, so defaults have to come back as defaults.
    if (pick(0, 3) == 0) {
        zone.keySwitchLow = pick(0, 60);
        zone.keySwitchHigh = pick(zone.keySwitchLow + 1, 127);
    }
    if (pick(0, 3) == 0) {
        // Starts at 1 because a start controller of 0 stands for none; the test compares the
        // controller's bounds only when it is not 0.
        zone.startController = pick(1, 120);
        zone.startControllerLow = pick(0, 60);
        zone.startControllerHigh = pick(zone.startControllerLow, 127);
    }
    zone.oneShot = pick(0, 6) == 0;
    zone.voiceMode = pick(0, 2);
    zone.voiceGroup = pick(-1, 5);
    zone.maxVoices = pick(0, 8);
    zone.ampEnvOn = pick(0, 5) != 0;
    zone.ampEnvIntensity = pick(0, 127);
    zone.ampAttack = seconds();
    zone.ampHold = seconds();
    zone.ampDecay = seconds();
    zone.ampSustain = pick(0, 127);
    zone.ampRelease = seconds();
    zone.filterOn = pick(0, 1);
    zone.filterType = pick(0, 3);
    // Odd counts and counts past 8 are drawn on purpose, to reach the replacements the test works
    // out before it picks the nearest filter.
    zone.filterPoles = pick(0, 10);
    zone.filterCutoff = pick(20, 20000);
    zone.filterResonance = pick(0, 127);
    zone.filterEnvOn = pick(0, 1);
    // Negative depths and 0 are both in range. At 0 the envelope is not read, and the test then
    // expects nothing of its shape.
    zone.filterEnvIntensity = pick(-127, 127);
    zone.filterAttack = seconds();
    // No hold is drawn for the filter envelope, nor a hold, sustain or release for the pitch
    // envelope. They keep the defaults of a new zone, and the test reads them from the original
    // rather than assuming a number.
    zone.filterDecay = seconds();
    zone.filterSustain = pick(0, 127);
    zone.filterRelease = seconds();
    zone.pitchEnvOn = pick(0, 1);
    zone.pitchEnvIntensity = pick(-127, 127);
    zone.pitchAttack = seconds();
    zone.pitchDecay = seconds();
    zone.velocityToVolume = pick(-127, 127);
    zone.velocityToCutoff = pick(-127, 127);
    // The position in this list must match the position in the zone's envelopes, as the loop uses
    // one index for both: 0 pitch, 1 filter, 2 amplitude. DumpZone relies on the same pairing.
    int* shapes[] = {&zone.pitchEnvUseShape, &zone.filterEnvUseShape, &zone.ampEnvUseShape};
    for (int e = 0; e < 3; ++e) {
        *shapes[e] = pick(0, 2) == 0;
        // At least two points, so that the sustain point drawn below has a valid range. Nine is
        // one more than the reader takes, which exercises the cut to eight.
        const int count = pick(2, 9);
        std::vector<int> levels;
        std::vector<float> times;
        for (int p = 0; p < count; ++p) {
            levels.push_back(pick(0, 127));
            times.push_back(seconds());
        }
        zone.envelopes[e].SetPoints(levels, times, count);
        // The sustain point lies before the final point. With nine points it is at most 7, the
        // last index of the eight-entry lists ShapeAsWritten builds, so lengthening that point
        // stays inside the list. It is set after the points, so the drawn value holds whatever
        // SetPoints leaves there.
        zone.envelopes[e].lastPoint = pick(0, count - 2);
    }
    for (int l = 0; l < 2; ++l) {
        zone.lfos[l].on = pick(0, 1);
        zone.lfos[l].frequency = pick(1, 200) / 10.0f;
        zone.lfos[l].delay = seconds();
        // The ten codes are the indices of the waveformRead table in the test; a wider range here
        // needs a longer table there.
        zone.lfos[l].waveform = pick(0, 9);
        zone.lfos[l].retrigger = pick(0, 1);
    }
    zone.pitchBendUp = static_cast<float>(pick(0, 24));
    zone.pitchBendDown = static_cast<float>(pick(0, 24));
    zone.glideOn = pick(0, 3) == 0;
    // Up to 20, beyond the 12 that the test expects as the most a glide time reads back as.
    zone.glideTime = pick(0, 2000) / 100.0f;
    // Twelve sources, and twelve destinations below, to match the fixed draw of 0 to 11; a list
    // that changes length needs that bound changed with it. 300 is a numbered controller, 256 + 44
    // in the reader's codes. Destinations 5 to 7 are the attack, decay and release of the
    // amplitude envelope.
    static const int sources[] = {1, 2, 3, 4, 6, 7, 8, 11, 15, 16, 17, 300};
    static const int destinations[] = {1, 2, 3, 4, 5, 6, 7, 14, 23, 24, 30, 35};
    // The number of slots is drawn once, when the loop starts. With the controlled slots added
    // below, a zone is handed at most eight.
    for (int m = pick(0, 5); m > 0; --m) {
        CMod slot;
        slot.source = sources[pick(0, 11)];
        slot.destination = destinations[pick(0, 11)];
        slot.amountMin = -127;
        slot.amountRange = 255;
        // On a scale that starts at -127 and has 255 steps, the amount is its own signed value, so
        // 127 is the full depth. An amount of 0 is possible and gives no assignment when read.
        slot.amount = pick(-127, 127);
        if (pick(0, 2) == 0) {
            // A third of these slots get a table. Drawing the third point's position from the rise
            // upward keeps the positions in rising order. A rise of 0 puts the second point at 0,
            // the case in which InternalSlotsRead turns the sign of the depth.
            const int rise = pick(0, 60);
            slot.SetPoints({0, rise, pick(rise, 127), 127, 127, 127}, {pick(0, 127), 0, 127, pick(0, 127), 127, 0}, {});
            slot.invertAmount = pick(0, 1);
        }
        zone.AddModulation(slot);
    }
    // Slots whose depth a second source sets, without tables: LFOs and
    // envelopes onto targets their written elements name; envelopes stay
    // off the volume and the filter, whose own envelopes are compared above.
    static const int driven[] = {7, 8, 9, 10, 11};
    // The order matters: the cutoff and the volume come first so that an envelope can skip both by
    // starting its draw at index 2. An LFO draws from index 0 and may aim at any of the six.
    static const int targets[] = {1, 2, 3, 4, 23, 24};
    static const int controls[] = {1, 2, 3, 4, 5, 6, 15, 16, 300};
    for (int m = pick(0, 3); m > 0; --m) {
        CMod slot;
        slot.source = driven[pick(0, 4)];
        slot.destination = targets[pick(slot.source <= 8 ? 0 : 2, 5)];
        slot.amountMin = -127;
        slot.amountRange = 255;
        // The size is drawn from 1 and the sign apart, so a controlled slot never has an amount of
        // 0 and always asks for some modulation.
        slot.amount = pick(1, 127) * (pick(0, 1) == 0 ? 1 : -1);
        slot.controlSource = controls[pick(0, 8)];
        zone.AddModulation(slot);
    }
}

// The writer's intensity of a slot's amount on its scale.
float SlotScale(int minimum, int range, int amount)
{
    // Half of the steps is the distance from the middle of the scale to its end, so the result
    // runs from -1 to 1. For a minimum of -127 and a range of 255 the half is 127, and an amount
    // of 64 gives 64/127, about 0.504. The range must be above 1, or the division is by 0. The
    // factor of 100 cancels out, but dropping it could change the last digit in single precision.
    const float half = static_cast<float>(range - 1) / 2.0f;
    return (static_cast<float>(minimum) + std::trunc(half) + static_cast<float>(amount)) * (100.0f / half) / 100.0f;
}

// An assignment read back from an LFO or envelope slot.
struct ReadSlot {
    // The three codes together identify an assignment: slots that agree in all of them are merged
    // into one entry.
    int source, destination, controlSource;
    long long amount;
    // How many slots were merged into the entry. The test also uses it as the tolerance of the
    // amount, since each part may be rounded off by one step.
    int parts;
};

// The assignments the internal slots of a zone are read back as, where
// the written text keeps them: each driven slot, from the LFO of its
// element's order or the envelope its target names, with the reader's
// code of its control source and the depth it is written with (its own,
// or its control depth where it has one); each
// envelope slot of its own depth, from the third envelope. Slots that
// meet in one assignment add up.
std::vector<ReadSlot> InternalSlotsRead(const CVantrelStruct& zone)
{
    // Walks the slots in order, works out the depth of each as the text holds it and turns that
    // into the reader's steps. Merging, limiting to the scale and dropping the empty entries
    // follow after the walk, so they act on finished sums.
    std::vector<ReadSlot> read;
    // Counts the LFO slots met so far, the ones skipped below included. The reader numbers LFOs by
    // the order of their elements, and an undriven slot has an element as well.
    int lfoElements = 0;
    for (int k = 0; k < zone.UsedModulations(); ++k) {
        const CMod& slot = zone.modulations[k];
        if (slot.source < 7 || slot.source > 11)
            continue;
        const bool lfo = slot.source <= 8;
        // The counter has to move before any slot is skipped. With an undriven LFO slot first and
        // a driven one second, the driven one is order 1 and is read as source 8.
        const int order = lfo ? lfoElements++ : 0;
        const int d = slot.destination;
        const bool driven = slot.controlSource != 0;
        // Undriven LFOs are written at a tenth of their depth; envelopes on
        // the volume or the filter, and on targets without a name, become
        // those envelopes.
        if ((lfo && (!driven || order >= 2)) || (!lfo && (d < 3 || (d > 4 && d != 23 && d != 24))))
            continue;
        // The reader's source comes from the position of the element, not from the slot's own
        // code: slots of sources 8 and then 7 are read as 7 and then 8. Envelope slots that get
        // here aim at neither the volume nor the cutoff, so all of them, sources 9 and 10
        // included, are read as 11.
        const int source = lfo ? 7 + order : 11;
        // A pitch amount counts cents and is written in octaves: 100 becomes 100/1200, written as
        // 0.083333, which times 1200 is 99.9996 and rounds back to 100. Other targets use the
        // slot's share of its scale.
        float depth = d == 4 ? static_cast<float>(slot.amount) / 1200.0f
                             : SlotScale(slot.amountMin, slot.amountRange, slot.amount);
        if (slot.useTable && slot.pointX[1] == 0 && slot.pointY[1] == 0)
            depth = -depth;
        // A control depth replaces the slot's own depth outright, sign change included, so this
        // step must come after the one above.
        if (driven && slot.controlAmount != 0)
            depth = SlotScale(slot.controlAmountMin, slot.controlAmountRange, slot.controlAmount);
        // Source 5 comes back as a numbered controller: 266 is 256 + 10, the reader's code for
        // controller 10. The other control sources keep their codes.
        const int control = slot.controlSource == 5 ? 266 : slot.controlSource;
        // A driven LFO swings its target as far as it would undriven: at a
        // tenth of its share but on the volume and the pitch (whose depth
        // is in cents).
        const bool tenth = lfo && d != 2 && d != 4;
        // Written to six decimals: a depth below a step may read as none.
        char text[32];
        // Going through the text reproduces the loss of digits. A driven LFO on the pan with
        // amount 64 has the share 0.503937; a tenth of it is written as 0.050394, and a million
        // steps per unit make that 50394.
        std::snprintf(text, sizeof text, "%f", tenth ? depth / 10.0f : depth);
        // Read to the nearest step: a pitch depth in cents, a driven LFO's
        // volume depth in millionths, its other depths as ten times the
        // written one in steps of 1/100000, any other in 127ths.
        const double steps = d == 4 ? 1200 : lfo && d == 2 ? 1e6 : tenth ? 10 * 1e5 : 127;
        // An exact half is rounded away from zero here and toward zero in the model. The two can
        // then differ by one step, which the test's tolerance of one step per part allows.
        const long long amount = std::llround(std::strtod(text, nullptr) * steps);
        const auto same = std::find_if(read.begin(), read.end(), [&](const ReadSlot& r) {
            // The same three fields decide in the model's add_mod whether a slot joins an earlier
            // one.
            return r.source == source && r.destination == d && r.controlSource == control;
        });
        if (same == read.end()) {
            read.push_back({source, d, control, amount, 1});
        } else {
            same->amount += amount;
            ++same->parts;
        }
    }
    // Assignments that meet add up within the scale of the first; a driven
    // LFO's depth beyond a tenth of its target's range lies beyond its scale.
    for (ReadSlot& r : read) {
        // Sources in the list are 7, 8 or 11, so whatever is not 11 is an LFO.
        const bool lfo = r.source != 11;
        // The ends of the scales the model gives: 2400 cents for the pitch, a million steps for an
        // LFO on the volume, 100000 for an LFO on another target and 127 for an envelope. Two
        // envelope slots of 90 on one target and control source thus end at 127, not 180.
        const long long top = r.destination == 4 ? 2400 : lfo && r.destination == 2 ? 1000000 : lfo ? 100000 : 127;
        if (r.parts > 1 || r.destination == 4 || !lfo || r.destination == 2)
            r.amount = std::clamp(r.amount, -top, top);
    }
    // An assignment of no amount is not added.
    std::erase_if(read, [](const ReadSlot& r) { return r.amount == 0 && r.parts == 1; });
    // An entry that several slots summed to 0 is still in the list: joining an assignment changes
    // its amount but does not remove it, so the test looks for it with an amount of 0.
    return read;
}

// A flexible envelope as the writer's normalisation leaves it: the point
// lists (the points and a silent entry up to six points, else the first
// eight entries, whatever the count)
// are moved so that the written envelope starts from silence, and may grow
// or shrink by one entry; the reader takes at most eight points.
struct WrittenShape {
    // The number of points the reader is expected to report. The lists may be longer, because they
    // are not cut to it, so only entries below the count have meaning.
    int count = 0;
    std::vector<int> levels;
    std::vector<float> times;
};

// Predicts the points of a shape after writing. It builds the working lists, lengthens the sustain
// point if asked, then picks one of five cases by whether the first and last levels are silent or
// equal. Levels and times move separately, so in most cases a level ends up with a neighbour's
// time.
WrittenShape ShapeAsWritten(const CEnv& envelope, bool lengthenSustain)
{
    const int p = envelope.pointCount;
    // Up to six points get one entry more, which stays at level 0 and time 0: five points make six
    // entries. From seven points on the lists hold the first eight entries, so with nine points
    // the ninth is lost and the last level need not be silent.
    const std::size_t length = p <= 6 ? static_cast<std::size_t>(std::max(p, 0) + 1) : 8;
    std::vector<float> times(length, 0.0f);
    std::vector<int> levels(length, 0);
    // Stops before the silent entry for short envelopes, which leaves it as it was filled. Reading
    // eight entries at seven points relies on the envelope's arrays holding at least eight.
    const std::size_t copied = p <= 6 ? static_cast<std::size_t>(std::max(p, 0)) : 8;
    for (std::size_t i = 0; i < copied; ++i) {
        times[i] = envelope.times[i];
        levels[i] = envelope.levels[i];
    }
    // A one-shot zone holds its amplitude sustain point 10 s longer.
    if (lengthenSustain && envelope.lastPoint >= 1 && envelope.lastPoint <= 8)
        times[static_cast<std::size_t>(envelope.lastPoint)] += 10.0f;
    // Both ends are taken as values before anything moves, because the steps below change the
    // lists while the case is chosen by the original levels.
    const int first = levels.front();
    const int last = levels.back();
    WrittenShape shape;
    shape.count = p;
    // Moves each time one point later and puts 0 in front, keeping the length: 0.1, 0.2, 0.3, 0
    // becomes 0, 0.1, 0.2, 0.3. The final time drops out, which loses nothing when it belongs to
    // the added silent entry.
    const auto delayTimes = [&] {
        times.insert(times.begin(), 0.0f);
        times.pop_back();
    };
    // Moves each level one point earlier, so the silent first level drops out and the next one
    // takes its time. The last entry is left holding its old value, and the caller has to
    // overwrite it or add to it.
    const auto advanceLevels = [&] { std::copy(levels.begin() + 1, levels.end(), levels.begin()); };
    if (first > 0 && last == 0) {
        // The usual case for up to six points with a sounding first level, since the added entry
        // makes their last level 0. The count stays as it was.
        delayTimes();
    } else if (first == 0 && last > 0) {
        // Reached from seven points on only, because a shorter list ends in silence. The freed
        // last entry is made silent and the count drops by one: nine points give a count of 8.
        advanceLevels();
        levels.back() = 0;
        times.back() = 0.0f;
        --shape.count;
    } else if (first > 0 && last > 0 && first != last) {
        // A sounding end needs a closing silent point, so the lists and the count grow by one.
        // Eight points give a count of 9 here, which the limit below brings back to 8.
        delayTimes();
        times.push_back(0.0f);
        levels.push_back(0);
        ++shape.count;
    } else if (!(first > 0 && last == first)) {
        // Both ends are silent here; a shape whose ends sound at the same level passes all the
        // branches and stays as it is. Levels 0, 90, 30, 70 with the silent entry become 90, 30,
        // 70, 0, 0 and one more 0, with a count of 3 instead of 4.
        advanceLevels();
        times.push_back(0.0f);
        levels.push_back(0);
        --shape.count;
    }
    // Also lifts a negative count to 0, which an envelope without points would reach after losing
    // one.
    shape.count = std::clamp(shape.count, 0, 8);
    shape.levels = levels;
    shape.times = times;
    return shape;
}

// Whether one of the zone's internal slots of the third envelope aims at a
// destination: such a slot is written as an envelope of its own with the
// third envelope's times, and read back as the envelope of that target.
bool ThirdEnvelopeAimsAt(const CVantrelStruct& zone, int destination)
{
    // Source 11 alone is enough for these zones: FillRandomZone gives sources 9 and 10 only to
    // slots that keep off the volume and the cutoff.
    for (int i = 0; i < zone.UsedModulations(); ++i)
        if (zone.modulations[i].source == 11 && zone.modulations[i].destination == destination)
            return true;
    return false;
}

// Four seeds of thirty zones each are written to a file, read back and dumped as text.
// Expectations in the loop compare the mapped zones with the drawn ones, and at the end one Python
// run maps the same four files by itself and compares its result with the dumps. A mistake shared
// by writer and reader can pass the first check, but the second does not depend on the reader.
TEST(FirstGenRoundTrip, WrittenPatchesMapAsTheModelReadsThem)
{
    // Has to live until the end of the test, because the Python run opens the patches and the
    // dumps in this folder after all seeds are done.
    const ScratchFolder folder;
    // Three samples serve thirty zones in turn, so several zones of a patch refer to the same
    // file.
    for (int k = 0; k < 3; ++k)
        folder.Write("s" + std::to_string(k) + ".wav", FirstGenWave(6000));
    std::string arguments;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        // The generator and the writer are both new for each seed, so one patch does not depend on
        // those before it and a failing seed can be run alone.
        std::mt19937 random(seed);
        auto writer = MakeWriter(FirstGenerationDialect);
        // Two sets are kept for the expectations: the zones as drawn, and copies of them that lack
        // what a copy leaves behind. The writer gets a third object, so whatever it changes in its
        // zone cannot reach the expected values.
        std::vector<std::unique_ptr<CVantrelStruct>> originals, written;
        for (int i = 0; i < 30; ++i) {
            originals.push_back(std::make_unique<CVantrelStruct>());
            FillRandomZone(*originals.back(), random, folder.Path("s" + std::to_string(i % 3) + ".wav"));
            // The writer is handed a copy, as the drivers hand it theirs:
            // without the control depths, which a copy leaves behind.
            written.push_back(std::make_unique<CVantrelStruct>());
            written.back()->CopyFrom(*originals.back());
            // Freed at the end of each pass, so the writer must have taken what it needs from the
            // zone by the time AddSample returns.
            auto handed = std::make_unique<CVantrelStruct>();
            handed->CopyFrom(*written.back());
            writer->AddSample(*handed);
        }
        const std::string name = "P" + std::to_string(seed);
        // Filled while the program is added and written. The single patch it must hold afterwards
        // is read back from its first entry, hence the assertion on its size.
        TextList paths;
        writer->AddProgram(folder.Path(), U(name), false, paths);
        writer->WriteFile(folder.Path(), U(name), paths);
        ASSERT_EQ(paths.size(), 1u);

        const std::u16string text = FileUtil::ReadTextFile(paths[0]);
        // The patch on disk is compressed after a header of 36 bytes, as the model's own reading
        // of it shows. Finding the element name proves that the text has been unpacked before it
        // is cut into zones and groups.
        ASSERT_NE(text.find(u"OvSS_Program"), std::u16string::npos);
        FirstGenRecorder recorder;
        const TextList zones = ReadVantrel1(text, u"Zones", u"OvSS_Zone");
        AddVantrel1Zones(recorder, paths[0], text, ReadVantrel1(text, u"Groups", u"OvSS_Group"), zones,
                         FileTable(FileTableRows));
        // One recorded zone for each zone of the text. The dump and the expectations go by
        // position, so a zone left out would shift the rest; the assertion stops the test first.
        ASSERT_EQ(recorder.zones.size(), zones.size());
        std::string dump;
        // One line for each zone, each closed by a line break: the model drops the empty piece
        // after the last break and counts the others.
        for (const auto& zone : recorder.zones)
            dump += DumpZone(*zone) + "\n";
        folder.Write(name + ".txt", dump);
        // Each path is put in single quotes, with a blank before it, so that it can later be
        // pasted into the Python list as a string. The pair must stay in this order, patch and
        // then dump.
        arguments += " '" + ToOsPath(paths[0]) + "' '" + folder.Os(name + ".txt") + "'";

        // The writer keeps the zones in order; where the laws keep values,
        // the mapped zone has the written one's.
        ASSERT_EQ(recorder.zones.size(), originals.size());
        // Starts again for each file. The first round-robin zone of a patch is expected to read as
        // 1, the second as 2, so the zones must be visited in file order and none may be skipped.
        int roundRobinGroups = 0;
        for (std::size_t i = 0; i < originals.size(); ++i) {
            SCOPED_TRACE(i);
            const CWAVFileInfo& o = originals[i]->sample;
            const CWAVFileInfo& m = recorder.zones[i]->sample;
            EXPECT_EQ(m.lowKey, o.lowKey);
            EXPECT_EQ(m.highKey, o.highKey);
            EXPECT_EQ(m.highVelocity, o.highVelocity);
            // A low velocity of 2 is expected as 0, while 3 stays 3.
            EXPECT_EQ(m.lowVelocity, o.lowVelocity < 3 ? 0 : o.lowVelocity);
            EXPECT_EQ(m.sampleStart, o.sampleStart);
            // Two of the four fades are checked here; the other two are compared through the dump.
            EXPECT_EQ(recorder.zones[i]->fadeLowKey, originals[i]->fadeLowKey);
            EXPECT_EQ(recorder.zones[i]->fadeHighVelo, originals[i]->fadeHighVelo);
            // The pan is read back from a fraction and truncated, which can cost one step. The
            // tuning below goes through a logarithm and is truncated to whole cents, so it has the
            // same allowance.
            EXPECT_NEAR(recorder.zones[i]->zonePan, originals[i]->zonePan, 1);
            EXPECT_NEAR(m.coarseTune * 100 + m.fineTune, o.coarseTune * 100 + o.fineTune, 1);
            const CVantrelStruct& oz = *originals[i];
            const CVantrelStruct& mz = *recorder.zones[i];
            // A glide time of 0 gives no expectation, even when the glide is on. Times past 12 are
            // expected as 12, so a drawn 15.5 reads back as 12.
            if (oz.glideOn && oz.glideTime != 0.0f) {
                EXPECT_EQ(mz.glideOn, 1);
                EXPECT_NEAR(mz.glideTime, std::min(oz.glideTime, 12.0f), 1e-4);
            }
            // Seconds are written as milliseconds and read back. A
            // modulator of intensity 0 is not read; an internal slot of the
            // third envelope aimed at the volume is read as the amplitude
            // envelope; a one-shot zone's release is 10 s longer, and
            // releases are at least 4 ms.
            const bool ampRead = oz.ampEnvOn && oz.ampEnvIntensity != 0;
            if (ampRead && !oz.ampEnvUseShape && !ThirdEnvelopeAimsAt(oz, 2)) {
                // The expected stages start from the drawn ones and are then adjusted. A one-shot
                // zone's release of 1.5 s becomes 11.5 s, and a release of 0.002 s is raised to
                // 0.004 s.
                float attack = oz.ampAttack;
                float decay = oz.ampDecay;
                float release = std::max(oz.ampRelease + (oz.oneShot ? 10.0f : 0.0f), 0.004f);
                // A controller's slot on a stage time of the amplitude
                // envelope writes its base time into that stage of it.
                for (int k = 0; k < oz.UsedModulations(); ++k) {
                    const CMod& slot = oz.modulations[k];
                    // The codes of numbered controllers: in the reader's terms 2 and 15 are
                    // controllers 1 and 2, 5 comes back as controller 10, and codes from 256 on
                    // carry their number directly.
                    const bool controller = slot.source == 2 || slot.source == 5 || slot.source == 15 || slot.source >= 256;
                    // Indexed by the destination less 5: 5 is the attack, 6 the decay, 7 the
                    // release. The hold is not among them. The slots are taken in order, so when
                    // two of them set the same stage, the later one counts.
                    float* stages[] = {&attack, &decay, &release};
                    if (controller && slot.destination >= 5 && slot.destination <= 7 && slot.baseTime > 0.0f)
                        *stages[slot.destination - 5] = slot.baseTime;
                }
                const std::pair<float, float> times[] = {{mz.ampAttack, attack},
                                                         {mz.ampHold, oz.ampHold},
                                                         {mz.ampDecay, decay},
                                                         {mz.ampRelease, release}};
                for (const auto& [mapped, original] : times)
                    EXPECT_NEAR(mapped, original, 1e-4);
                // The sustain level is written as a fraction of six decimals
                // and read to the nearest 127th: it comes back as it was.
                EXPECT_EQ(mz.ampSustain, oz.ampSustain);
            }
            // Shapes are written normalised to start from silence. The third
            // envelope is written only as stage times, so its shape is not
            // kept; the filter's is written while its envelope is on and not
            // the plain full-sustain one, and read while its intensity is
            // not 0; the amplitude's, as its stage times above.
            const bool shapeWritten[] = {
                false,
                oz.filterEnvUseShape && oz.filterEnvOn && oz.filterEnvIntensity != 0 &&
                    !(oz.filterAttack == 0.0f && oz.filterSustain == 127 && oz.filterRelease != 0.0f),
                oz.ampEnvUseShape && ampRead};
            // Starts at 1 because the shape of envelope 0 is not kept; the index serves the flags,
            // the original's envelopes and the mapped ones alike.
            for (int e = 1; e < 3; ++e) {
                SCOPED_TRACE("envelope " + std::to_string(e));
                if (!shapeWritten[e])
                    continue;
                // The ten extra seconds of a one-shot zone go to the amplitude envelope alone, so
                // the filter's shape is asked for without them.
                const WrittenShape shape = ShapeAsWritten(oz.envelopes[e], e == 2 && oz.oneShot);
                const CEnv& me = mz.envelopes[e];
                EXPECT_EQ(me.pointCount, shape.count);
                // The count above is only an expectation and the test goes on when it fails.
                // Taking the smaller of the two counts keeps the loop inside both sets of points.
                for (int p = 0; p < std::min(shape.count, me.pointCount); ++p) {
                    // A level is written as a fraction of six decimals and
                    // read to the nearest 127th: it comes back as it was.
                    EXPECT_EQ(me.levels[p], shape.levels[static_cast<std::size_t>(p)]);
                    EXPECT_NEAR(me.times[p], shape.times[static_cast<std::size_t>(p)], 1e-4);
                }
            }
            // The writer keeps 0, 2, 4, 6 and 8 poles (3 becomes 4, other
            // odd counts and counts past 8 become 2), then names the
            // module's filter of the type nearest in pole count: low-pass
            // of 1, 2, 4 or 6 poles, high-pass of 1, 2 or 4, band-pass of 2
            // or 4, band-reject of 4.
            if (oz.filterOn) {
                const int q = oz.filterPoles;
                // For example 3 gives 4; 5, 7, 9 and 10 give 2; 6 and 8 stay. 0 also stays and
                // then meets the smallest filter of its type.
                const int p = q > 8 ? 2 : q == 3 ? 4 : q % 2 == 1 ? 2 : q;
                // Indexed by the filter type, 0 to 3, in the order low-pass, high-pass, band-pass
                // and band-reject. A nearest of 0 marks that no filter has been looked at yet. For
                // a high-pass of 6 poles the distances are 5, 4 and 2, so the 4-pole filter is
                // chosen.
                static const std::vector<int> modulePoles[] = {{1, 2, 4, 6}, {1, 2, 4}, {2, 4}, {4}};
                int nearest = 0;
                for (const int poles : modulePoles[oz.filterType])
                    if (nearest == 0 || std::abs(poles - p) <= std::abs(nearest - p))
                        nearest = poles;
                EXPECT_EQ(mz.filterType, oz.filterType);
                EXPECT_EQ(mz.filterPoles, nearest) << oz.filterType << " " << oz.filterPoles;
            }
            // An LFO is written only for an internal slot it drives, one
            // element per slot in slot order, and the reader fills the
            // zone's LFOs in element order. Ten waveform codes share five
            // names.
            std::vector<int> lfoElements;
            // Collects which of the drawn LFOs each element describes. Slots of sources 8, 2 and 7
            // give 1 and then 0: the first mapped LFO then has the settings of the drawn second
            // one, and the other way round.
            for (int k = 0; k < oz.UsedModulations(); ++k)
                if (oz.modulations[k].source == 7 || oz.modulations[k].source == 8)
                    lfoElements.push_back(oz.modulations[k].source - 7);
            // Supplies the expected settings of an LFO without an element, which must keep the
            // defaults of a new zone whatever was drawn for it.
            const CVantrelStruct fresh;
            // The code expected back for each drawn one. Codes 2, 4 and 8 share the sawtooth and
            // read as 2; 0, 5 and 9 share the sine and read as 0; 6 and 7 are both random and read
            // as 6.
            static const int waveformRead[] = {0, 1, 2, 3, 2, 0, 6, 6, 2, 0};
            for (std::size_t l = 0; l < 2; ++l) {
                SCOPED_TRACE("LFO " + std::to_string(l));
                // One LFO can fill both places when two slots use it. Elements from the third on
                // have no place in the zone and are left out here.
                const LfoSettings& ol =
                    l < lfoElements.size() ? oz.lfos[static_cast<std::size_t>(lfoElements[l])] : fresh.lfos[l];
                const int waveform = l < lfoElements.size() ? waveformRead[ol.waveform] : ol.waveform;
                EXPECT_NEAR(mz.lfos[l].frequency, ol.frequency, 1e-4);
                EXPECT_EQ(mz.lfos[l].waveform, waveform);
                EXPECT_EQ(mz.lfos[l].retrigger, ol.retrigger);
            }
            // Internal slots come back from their LFOs and envelopes, driven
            // ones with their control sources and whole depths.
            for (const ReadSlot& r : InternalSlotsRead(*written[i])) {
                // The list is built from the written copy, not from the drawn zone, because the
                // copy lacks the control depths just as the zone handed to the writer did.
                SCOPED_TRACE("slot " + std::to_string(r.source) + " to " + std::to_string(r.destination) +
                             " driven by " + std::to_string(r.controlSource));
                const CMod* found = nullptr;
                for (int k = 0; k < mz.UsedModulations(); ++k) {
                    const CMod& slot = mz.modulations[k];
                    if (slot.source == r.source && slot.destination == r.destination &&
                        slot.controlSource == r.controlSource)
                        found = &slot;
                }
                // Needed before the pointer is used below. Being an assertion, it ends the whole
                // test, so after such a failure the comparison with the model does not run.
                ASSERT_NE(found, nullptr);
                // Each depth is written to six decimals and read to the nearest step.
                EXPECT_NEAR(found->amount, r.amount, r.parts);
            }
            // The third envelope holds the stages of the last envelope slot
            // written onto another target than the volume or the filter:
            // the stages of the envelope it names, as they are, the
            // amplitude release lengthened as its own envelope left it.
            // A controller on a stage time writes into the group's first
            // internal modulator, which may be that slot's.
            bool stageControllers = false;
            // Each envelope slot on such a target sets the third envelope's stages again as it is
            // read, so the last one in slot order decides. The pointer refers into the original
            // zone, which outlives this pass.
            const CMod* lastEnvelope = nullptr;
            for (int k = 0; k < oz.UsedModulations(); ++k) {
                const CMod& slot = oz.modulations[k];
                // A wider set than in the stage check above: codes 12 to 14 count as well. One
                // such slot on a stage time is enough to skip the check of the third envelope.
                const bool controller = slot.source == 2 || slot.source == 5 ||
                    (slot.source >= 12 && slot.source <= 15) || slot.source >= 256;
                stageControllers |= controller && slot.destination >= 5 && slot.destination <= 7;
                if (slot.source >= 9 && slot.source <= 11 && slot.destination > 2)
                    lastEnvelope = &slot;
            }
            if (lastEnvelope && !stageControllers) {
                // The lengthening depends on the amplitude envelope having been written. That
                // holds when it is on, and also when it is off with an attack of 0, full sustain
                // and a release of 0.
                const bool ampWritten =
                    oz.ampEnvOn || (oz.ampAttack == 0.0f && oz.ampSustain == 127 && oz.ampRelease == 0.0f);
                // All three conditions are needed: with a shape in use the ten seconds go to the
                // shape's sustain point instead, and the plain release stays as drawn.
                const float lengthened = ampWritten && oz.oneShot && !oz.ampEnvUseShape ? 10.0f : 0.0f;
                struct Stages {
                    float attack, hold, decay, release;
                    int sustain;
                };
                // In the order of the sources 9, 10 and 11, so the source less 9 picks the row.
                // Only the amplitude row carries the lengthening.
                const Stages stages[] = {
                    {oz.ampAttack, oz.ampHold, oz.ampDecay, oz.ampRelease + lengthened, oz.ampSustain},
                    {oz.filterAttack, oz.filterHold, oz.filterDecay, oz.filterRelease, oz.filterSustain},
                    {oz.pitchAttack, oz.pitchHold, oz.pitchDecay, oz.pitchRelease, oz.pitchSustain}};
                const Stages& e = stages[lastEnvelope->source - 9];
                EXPECT_NEAR(mz.pitchAttack, e.attack, 1e-4);
                EXPECT_NEAR(mz.pitchHold, e.hold, 1e-4);
                EXPECT_NEAR(mz.pitchDecay, e.decay, 1e-4);
                EXPECT_NEAR(mz.pitchRelease, e.release, 1e-3);
                EXPECT_EQ(mz.pitchSustain, e.sustain);
            }
            // Compared for zones without a key switch too, whose defaults must come back
            // unchanged.
            EXPECT_EQ(mz.keySwitchLow, oz.keySwitchLow);
            EXPECT_EQ(mz.keySwitchHigh, oz.keySwitchHigh);
            EXPECT_EQ(mz.startController, oz.startController);
            if (oz.startController != 0) {
                EXPECT_EQ(mz.startControllerLow, oz.startControllerLow);
                EXPECT_EQ(mz.startControllerHigh, oz.startControllerHigh);
            }
            // Round-robin groups of a file are numbered in turn by the
            // writer and read as that number plus one; a random cycle has
            // no number and reads as 1.
            if (oz.cycleMode > 0)
                EXPECT_EQ(mz.cycleMode, ++roundRobinGroups);
            else
                EXPECT_EQ(mz.cycleMode, oz.cycleMode == -1 ? 1 : 0);
            // Modes 0 and 7 count as no loop even with a loop count of 1.
            const bool looped = o.loopCount > 0 && o.loopMode != 0 && o.loopMode != 7;
            EXPECT_EQ(m.loopCount, looped ? 1 : 0);
            if (looped) {
                EXPECT_EQ(m.loopStart, o.loopStart);
                // The reader works out the end as the start plus the length less one, so an exact
                // match also proves that the length includes both ends: start 100 and length 401
                // give 500.
                EXPECT_EQ(m.loopEnd, o.loopEnd);
                // Modes 3 and 6 keep their codes, while 1, 2, 4, 5 and 8 all come back as 2.
                EXPECT_EQ(m.loopMode, o.loopMode == 3 || o.loopMode == 6 ? o.loopMode : 2);
            }
        }
    }
    // The model takes its files from the program arguments, so the script begins with a line that
    // sets them. The word model fills the place of the program name, which the model skips.
    const std::string result = RunPython("import sys\nsys.argv = ['model'" + [&] {
        std::string list;
        // Splitting at blanks gives back the quoted paths, each of which becomes one element of
        // the Python list. This works as long as the path of the scratch folder has no blank in
        // it.
        std::istringstream words(arguments);
        for (std::string word; words >> word;)
            list += ", " + word;
        return list;
    }() + "]\n" + FirstGenModel);
    // The whole output has to match. The model prints up to five differing zones before its count,
    // and an error in the script gives other text, so either one fails here. The 120 is four seeds
    // of thirty zones and must follow if either number changes.
    EXPECT_EQ(result, "problems 0 in 120 zones\n");
}

} // namespace
