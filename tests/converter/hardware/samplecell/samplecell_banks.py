"""SampleCell II instruments ("SCin", "SCsi") and "MixD" banks written field
by field, their AIFF samples made by sox, HFS images holding them, and a
model of what the converter makes of them, built from the formats'
descriptions: the zone table a bank's velocity layers fill, its cutting into
rectangles, and the zone values of the general parameters.

    import samplecell_banks as B
    B.write_plain(folder)        # folder/Keys, Pad, Bank, Omni and samples
    B.write_image(folder, plain, image) # the same files in the root of an HFS image
    B.expected_programs(bank)    # {channel: [zone dicts]} of a bank name
"""
import os
import shutil
import struct
import subprocess

import numpy

ROOT_FOLDER = 2  # the HFS root folder's id, where the test images keep every file
f32 = numpy.float32


def be16(v):
    return struct.pack('>h', v)


def be32(v):
    return struct.pack('>i', v)


def chunk(cid, data):
    return cid.encode() + be32(len(data)) + data


def form(kind, chunks):
    body = kind.encode() + b''.join(chunks)
    return b'FORM' + be32(len(body)) + body


def filp_entry(name, ftype, parent=ROOT_FOLDER):
    e = bytearray(68)
    e[0] = 11
    e[1:12] = b'MacintoshHD'
    e[28:32] = be32(parent)
    e[32] = len(name)
    e[33:33 + len(name)] = name.encode('latin-1')
    e[64:68] = ftype.encode()
    return bytes(e)


def filp(entries):
    return chunk('FILP', be32(len(entries)) + be32(68) + b''.join(filp_entry(*e) for e in entries))


def keys_chunk(entries):
    """entries: (file index, fine tune stored + 63, loop on, first frame, end frame)."""
    out = b''
    for f, tune, loop, first, end in entries:
        e = bytearray(64)
        e[0:4] = be32(f)
        e[4:8] = be32(-1)
        e[8:10] = be16(1)
        e[10:14] = be32(first)
        e[14:18] = be32(end)
        e[54:56] = be16(tune)
        e[56:58] = be16(loop)
        out += bytes(e)
    return chunk('KeyS', be32(len(entries)) + be32(64) + bytes(4) + out)


def keyp_chunk(ranges):
    """ranges: (highest key, [(slot 1, slot 2, velocity low / 8, level, no loop, start / 128, root)])."""
    out = be16(len(ranges)) + be16(6) + be16(14)
    for high, layers in ranges:
        out += be16(high) + be16(0) + be16(len(layers))
        for s1, s2, vel, level, noloop, start, root in layers:
            out += be32(s1) + be32(s2) + be16(vel) + be16(level) + be16(noloop) + be16(start) + be16(root)
    return chunk('KeyP', out)


def genp_chunk(values):
    """values: {offset from the chunk: 16-bit value}; the chunk holds 160 data bytes."""
    data = bytearray(160)
    for offset, v in values.items():
        data[offset - 8:offset - 6] = be16(v)
    return chunk('GenP', bytes(data))


# The instruments: name -> (form type, FILP entries, KeyS entries, ranges, GenP values).
INSTRUMENTS = {
    'Keys': ('SCin',
             [('Piano C3.aif', 'AIFF'), ('Piano G3', 'AIFF')],
             [(0, 63, 1, 0, 3000), (1, 90, 0, 100, 1900), (0, 20, 1, 0, 3000)],
             [(47, [(0, -1, 0, 99, 0, 0, 60), (1, -1, 8, 80, 1, 32, 67)]),
              (88, [(2, -1, 0, 50, 0, 0, 72)]),
              (30, [(0, -1, 0, 99, 0, 0, 60)]),           # below the keys used: left out
              (110, [(1, -1, 0, 99, 0, 0, 80), (0, -1, 20, 60, 0, 0, 81)]),  # velocity 160 held to 127
              (125, [(0, -1, 9, 70, 0, 0, 90), (1, -1, 4, 70, 0, 0, 91)])],  # an empty range: its slot is skipped
             {16: 1, 18: -10, 20: 7, 24: 1, 26: 1, 46: 40, 54: 99, 60: 12, 64: 50, 66: 120, 80: 10, 82: 20,
              84: 80, 88: 30, 94: 99, 96: 5, 98: 6, 100: 50, 104: 7, 110: 60, 140: 30, 142: 40, 144: 3,
              146: 2, 148: 20, 150: 99, 152: 2, 154: 5}),
    'Pad': ('SCsi',
            [('Pad L', 'AIFF'), ('Pad R', 'AIFF'), ('Choir.aif', 'AIFF')],
            [(0, 63, 0, 0, 2500), (1, 63, 0, 0, 2500), (2, 40, 1, 0, 1200)],
            [(72, [(0, 1, 0, 99, 0, 64, 60)]),
             (127, [(2, 2, 0, 99, 0, 0, 64)])],                # both slots one file: slot 0 only
            {46: -99, 54: 99, 66: 240, 26: 0, 24: 0, 60: 2, 146: 6, 154: 9}),
}

# Samples: file name -> (channels, rate, frames, sox synthesis arguments).
SAMPLES = {
    'Piano C3.aif': (1, 44100, 3000, ['sine', '440']),
    'Piano G3': (1, 22050, 1900, ['square', '660']),
    'Pad L': (1, 44100, 2500, ['sawtooth', '220']),
    'Pad R': (1, 44100, 2500, ['triangle', '221']),
    'Choir.aif': (2, 32000, 1200, ['sine', '300', 'sine', '500']),
}

# Banks: name -> [(instrument, MIDI channel, lowest key)]; "Gone" is nowhere.
BANKS = {
    'Bank': [('Keys', 1, 21), ('Pad', 3, 36)],
    'Omni': [('Keys', 0, 21), ('Pad', 2, 0)],
    'Broken': [('Keys', 1, 21), ('Gone', 2, 21)],
}
INSTRUMENT_TYPES = {'Gone': 'SCin'}
# Finder types on the image that differ from the instruments' own: found by
# the other listed types and taken as AIFF data.
IMAGE_TYPES = {'Piano G3': 'Sd2f'}


def instrument_bytes(name):
    kind, files, keys, ranges, general = INSTRUMENTS[name]
    return form(kind, [chunk('FVER', b'Monk'), chunk('ANNO', b''), filp(files), keys_chunk(keys),
                       keyp_chunk(ranges), genp_chunk(general), chunk('EnvP', bytes(8))])


def bank_bytes(name):
    entries = BANKS[name]
    placements = b''
    for _, channel, low in entries:
        p = bytearray(18)
        p[0:2] = be16(99)
        p[8:10] = be16(channel)
        p[10:12] = be16(low)
        p[12:14] = be16(108)
        placements += bytes(p)
    return form('MixD', [chunk('FVER', b'Monk'), chunk('ANNO', b''),
                         filp([(i, INSTRUMENTS[i][0] if i in INSTRUMENTS else INSTRUMENT_TYPES[i])
                               for i, _, _ in entries]),
                         chunk('InsP', be32(len(entries)) + be32(18) + placements)])


def local_name(name):
    """The name of a sample file on disk: names without extension get ".aif"."""
    return name if name.lower().endswith('.aif') else name + '.aif'


def write_samples(folder):
    for name, (channels, rate, frames, synth) in SAMPLES.items():
        target = os.path.join(folder, local_name(name))
        made = os.path.join(folder, 'made.aiff')
        command = ['sox', '-r', str(rate), '-c', str(channels), '-n', '-b', '16', made, 'synth',
                   '%ds' % frames] + synth[:2]
        if channels == 2:
            command += synth[2:]
        subprocess.run(command, check=True, capture_output=True)
        os.replace(made, target)


def looped_aiff(frames, rate, begin, end):
    """A mono 16-bit AIFF whose sustain loop runs from marker 1 (frame begin)
    to marker 2 (frame end), written field by field."""
    e = rate.bit_length() - 1
    comm = be16(1) + be32(len(frames)) + be16(16) + struct.pack('>HQ', 16383 + e, rate << (63 - e))
    markers = b''
    for number, position, name in ((1, begin, b'start'), (2, end, b'end')):
        # A marker's name is a counted text padded to an even length.
        markers += be16(number) + be32(position) + bytes([len(name)]) + name + (b'' if len(name) % 2 else b'\0')
    # Base note, detune, key and velocity range, gain; the sustain loop
    # (forward, markers 1 and 2) and a release loop that does not play.
    inst = bytes([60, 0, 0, 127, 1, 127]) + be16(0) + be16(1) + be16(1) + be16(2) + be16(0) + be16(0) + be16(0)
    ssnd = be32(0) + be32(0) + b''.join(be16(f) for f in frames)
    return form('AIFF', [chunk('COMM', comm), chunk('MARK', be16(2) + markers), chunk('INST', inst),
                         chunk('SSND', ssnd)])


def write_plain(folder):
    os.makedirs(folder, exist_ok=True)
    write_samples(folder)
    for name in INSTRUMENTS:
        open(os.path.join(folder, name), 'wb').write(instrument_bytes(name))
    for name in BANKS:
        open(os.path.join(folder, name), 'wb').write(bank_bytes(name))


def write_image(folder, plain, image):
    """Every instrument, bank and sample (those write_plain put in plain) in the
    root of an HFS image, with its Finder type."""
    source = os.path.join(folder, 'hfs-files')
    os.makedirs(source, exist_ok=True)
    # The very samples of write_plain, under the names the instruments give.
    for name in SAMPLES:
        shutil.copy(os.path.join(plain, local_name(name)), os.path.join(source, name))
    types = {name: IMAGE_TYPES.get(name, 'AIFF') for name in SAMPLES}
    for name in INSTRUMENTS:
        open(os.path.join(source, name), 'wb').write(instrument_bytes(name))
        types[name] = INSTRUMENTS[name][0]
    for name in BANKS:
        open(os.path.join(source, name), 'wb').write(bank_bytes(name))
        types[name] = 'MixD'
    env = dict(os.environ, HOME=folder)
    with open(image, 'wb') as f:
        f.truncate(4 << 20)
    run = lambda *c: subprocess.run(c, env=env, check=True, capture_output=True)
    run('hformat', '-l', 'Cells', image)
    run('hmount', image)
    for name, kind in types.items():
        run('hcopy', '-r', os.path.join(source, name), ':' + name)
        run('hattrib', '-t', kind, '-c', 'SCel', ':' + name)
    run('humount')


def sample_frames(folder, name):
    """The frames of a sample as sox made it, from the file written beside the instruments."""
    import soundfile
    frames, rate = soundfile.read(os.path.join(folder, local_name(name)), dtype='int16', always_2d=True)
    return frames, rate


def r16(data, at):
    return struct.unpack_from('>h', data, at)[0]


def trunc(x):
    return int(numpy.trunc(x))


# Instruments given by their bytes (such as SampleCell I instruments in the
# SampleCell II form the converter makes of them), beside INSTRUMENTS.
FORMS = {}


def form_of(name):
    return FORMS[name] if name in FORMS else instrument_bytes(name)


def layout(name):
    """The instrument's chunk offsets (from the form's first byte)."""
    data = form_of(name)
    at, chunks, order = 12, {}, []
    while at + 8 <= len(data):
        cid = data[at:at + 4].decode('latin-1')
        chunks.setdefault(cid, at)
        order.append(at)
        at += 8 + struct.unpack_from('>I', data, at + 4)[0]
    return data, chunks, order


def parse(name):
    """The form type, file list, sample settings and key ranges as the instrument's bytes hold them."""
    data, chunks, _ = layout(name)
    s32 = lambda at: struct.unpack_from('>i', data, at)[0]
    f = chunks['FILP']
    files = [(data[e + 33:e + 33 + data[e + 32]].decode('latin-1'), data[e + 64:e + 68].decode('latin-1'))
             for e in (f + 16 + 68 * i for i in range(s32(f + 8)))]
    k = chunks['KeyS']
    keys = [(s32(e), r16(data, e + 54), r16(data, e + 56), s32(e + 10), s32(e + 14))
            for e in (k + 20 + 64 * i for i in range(s32(k + 8)))]
    ranges, r = [], chunks['KeyP'] + 14
    for _ in range(r16(data, chunks['KeyP'] + 8)):
        layers = [(s32(l), s32(l + 4)) + tuple(r16(data, l + o) for o in (8, 10, 12, 14, 16))
                  for l in (r + 6 + 18 * i for i in range(r16(data, r + 4)))]
        ranges.append((r16(data, r), layers))
        r += 6 + 18 * len(layers)
    return data[8:12].decode('latin-1'), files, keys, ranges


def lay(name, lowest):
    """The zone table one instrument fills: {(plane, key, velocity): (KeyS index, layer offset, slot)}."""
    data, chunks, _ = layout(name)
    kind, files, keys, ranges = parse(name)
    g = chunks['GenP']
    transpose = 12 * r16(data, g + 16) + r16(data, g + 18)
    table = {}
    low = max(0, min(lowest, 128))
    r = chunks['KeyP'] + 14
    for high_raw, layers in ranges:
        high = max(0, min(127, high_raw + transpose))
        if high >= low:
            for i, (s1, s2, vel, level, noloop, start, root) in enumerate(layers):
                vlow = max(0, min(127, 8 * vel))
                vhigh = 127 if i == len(layers) - 1 else max(-1, min(127, 8 * layers[i + 1][2] - 1))
                if vhigh < vlow:
                    continue
                first_file = None
                for s, k in enumerate((s1, s2)):
                    if k < 0:
                        continue
                    f = keys[k][0]
                    if s == 0:
                        first_file = f
                    elif f == first_file:
                        continue
                    plane = 0
                    while plane < 8 and any((plane, kk, vv) in table
                                            for kk in range(low, high + 1) for vv in range(vlow, vhigh + 1)):
                        plane += 1
                    if plane == 8:
                        continue
                    for kk in range(low, high + 1):
                        for vv in range(vlow, vhigh + 1):
                            table[(plane, kk, vv)] = (k, r + 6 + 18 * i, s)
            low = high + 1
        r += 6 + 18 * len(layers)
    return table


def cut(table):
    """The rectangles of the table, in the order they are cut."""
    copy = {cell: value[1] for cell, value in table.items()}
    zones = []
    for plane in range(8):
        for k in range(128):
            v = 0
            while v < 128:
                layer = copy.get((plane, k, v))
                if layer is None:
                    v += 1
                    continue
                vend = v
                while vend < 127 and copy.get((plane, k, vend + 1)) == layer:
                    vend += 1
                kend = k
                while kend < 127 and all(copy.get((plane, kend + 1, w)) == copy.get((plane, kend, w))
                                         for w in range(v, vend + 1)):
                    kend += 1
                for kk in range(k, kend + 1):
                    for w in range(v, vend + 1):
                        copy.pop((plane, kk, w), None)
                zones.append((plane, k, kend, v, vend))
                v = vend + 1
    return zones


def waveform(value, default):
    return {0: 0, 1: 1, 3: 3, 2: 4, 4: 3, 5: 6, 6: 7}.get(value, default)


def zone_values(name, table, rect):
    """A zone's values as the value table gives them."""
    data, chunks, order = layout(name)
    kind, files, keys, ranges = parse(name)
    plane, lowk, highk, lowv, highv = rect
    k, layer_at, slot = table[(plane, lowk, highv)]
    f, tune, loop, first, end = keys[k]
    g = order[order.index(chunks['KeyS']) + 2]
    c = lambda at: r16(data, g + at)
    kl = lambda at: r16(data, layer_at + at)
    x = numpy.int16(c(20) + tune - 63)
    coarse = trunc(int(x) / 100)
    per99 = f32(1.2828283)
    t1 = trunc(f32(c(54)) * (f32(kl(10)) / f32(99)))
    sample_end = end - first
    zone = {
        'keys': (lowk, highk), 'velocities': (lowv, highv), 'root': kl(16),
        'sample': os.path.splitext(files[f][0])[0] if files[f][0].lower().endswith('.aif') else files[f][0],
        'coarse': coarse, 'fine': int(x) - 100 * coarse,
        'pan': trunc(f32(c(46)) * per99),
        'volume': -96 - trunc(f32(t1) * f32(-0.969697)),
        'sampleEnd': sample_end,
        'sampleStart': trunc(kl(14) / 128 * sample_end),
        'filterOn': 1 if c(66) < 240 else 0,
        'keyTracking': c(24),
        'bend': c(60),
        'noLoop': kl(12) == 1,
        'loopOn': loop,
        'lfo1Waveform': waveform(c(146), 1), 'lfo2Waveform': waveform(c(154), 1),
    }
    if c(66) < 240:
        zone['cutoff'] = trunc(f32(c(66)) * f32(83.333336))
    return zone


def expected_programs(bank):
    """{channel: sorted zones} of a bank converted, one program per channel with instruments."""
    programs = {}
    for channel in range(1, 17):
        zones = []
        for name, wanted, lowest in BANKS[bank]:
            if wanted not in (channel, 0):
                continue
            table = lay(name, lowest)
            zones += [zone_values(name, table, rect) for rect in cut(table)]
        if zones:
            programs[channel] = sorted(zones, key=lambda z: (z['keys'], z['velocities'], z['sample']))
    return programs
