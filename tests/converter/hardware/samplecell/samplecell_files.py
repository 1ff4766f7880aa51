"""SampleCell I instruments written field by field, and the SampleCell II
forms, "dfID" chunks and one-instrument banks the converter should make of
them, built here from the formats' own descriptions.

    samplecell_files.py FOLDER

writes FOLDER/<case>.sc1 with FOLDER/<case>.sc2 (the expected form) for the
cases mono, stereo and empty-annotation, FOLDER/chunks.bin (dfID chunks for
(AIFF, 1234, "Kick 808"), (SCin, -78, "Piano"), one after the other) and
FOLDER/wrapped.bin (the bank buffer of FOLDER/Lead.sci, also written).
"""
import os
import struct
import sys

folder = sys.argv[1]


def be16(v):
    return struct.pack('>h', v)


def be32(v):
    return struct.pack('>i', v)


def section(payload):
    return be32(len(payload) + 2) + b'\0\0' + payload


def key_range(high, layers):
    """layers: [(used, a, b, c, d)]; splits 4, 8, ... below 16."""
    splits = [4 * (j + 1) for j in range(len(layers) - 1)]
    rec = be16(high) + b''.join(be16(s) for s in splits) + be16(127)
    for used, a, b, c, d in layers:
        rec += be16(a) + be16(used) + be16(b) + be16(c) + be16(d)
    assert len(rec) == 12 * len(layers) + 2
    return rec, splits


def sample_record(name, folder_id, ftype, seed):
    rec = bytearray(86)
    if name:
        rec[0] = len(name)
        rec[1:1 + len(name)] = name.encode('latin-1')
    for k in range(32, 62):
        rec[k] = (seed + k) & 0xFF
    rec[62:66] = be32(folder_id)
    rec[66:70] = ftype.encode('latin-1')
    for k in range(72, 86):
        rec[k] = (seed * 3 + k) & 0xFF
    return bytes(rec)


def channel(ranges, samples, stereo, seed):
    general = bytearray((seed + k) & 0x3F for k in range(60))
    general[38:40] = be16(99)
    recs = [key_range(h, l) for h, l in ranges]
    parts = [section(be16(len(ranges)) + be32(-1 if stereo else 0)),
             section(bytes(general)),
             section(b''.join(r for r, _ in recs)),
             section(b'xx'),
             section(b''.join(sample_record(*s) for s in samples)),
             section(bytes(range(seed, seed + 32))),   # envelopes: 2 of 16
             section(bytes(range(seed, seed + 20))),   # LFOs: 2 of 8, 4 over
             section(bytes(range(6))),                 # ramps
             section(bytes(range(seed, seed + 9))),    # tracking: one entry
             section(b''),                             # modulation: empty
             section(b'end')]
    return b''.join(parts), bytes(general), recs


def sc1(annotation, channels):
    out = bytearray(256) + be32(len(annotation) + 1) + b'\0' + annotation.encode('latin-1')
    for c in channels:
        out += c[0]
    return bytes(out)


def chunk(cid, data):
    return cid.encode() + be32(len(data)) + data


def sc2(annotation, channels, sample_lists):
    stereo = len(channels) == 2
    files, filp, keys = [], b'', b''
    for samples in sample_lists:
        for name, folder_id, ftype, seed in samples:
            if not name:
                continue
            if name not in files:
                files.append(name)
                entry = bytearray(68)
                entry[0] = 11
                entry[1:12] = b'MacintoshHD'
                entry[28:32] = be32(folder_id)
                entry[32] = len(name)
                entry[33:33 + len(name)] = name.encode('latin-1')
                entry[64:68] = ftype.encode()
                filp += bytes(entry)
            rec = sample_record(name, folder_id, ftype, seed)
            keys += be32(files.index(name)) + be32(-1) + be16(1) + bytes(8) + rec[:32] + rec[72:86]
    # Key ranges: layers of pass 1, slots numbered over both passes.
    counter = 0
    layers_made = []
    ranges = []
    for p, (_, general, recs) in enumerate(channels):
        used_index = 0
        for r, (rec, splits) in enumerate(recs):
            v = len(splits) + 1
            made = []
            for j in range(v):
                at = 2 + 2 * v + 10 * j
                a, used, b, c, d = struct.unpack('>5h', rec[at:at + 10])
                if used <= 1:
                    continue
                if p == 0:
                    layer = [-1, -1, 0 if j == 0 else splits[j - 1], a, b, c, d]
                    layers_made.append(layer)
                    made.append(layer)
                if used_index < len(layers_made):
                    layers_made[used_index][p] = counter
                    counter += 1
                used_index += 1
            if p == 0:
                high = struct.unpack('>h', rec[0:2])[0]
                ranges.append((high, struct.unpack('>h', rec[12 * v - 6:12 * v - 4])[0], made))
    keyp = be16(len(ranges)) + be16(6) + be16(14)
    for high, second, made in ranges:
        keyp += be16(high) + be16(second) + be16(len(made))
        for s1, s2, split, a, b, c, d in made:
            keyp += be32(s1) + be32(s2) + be16(split) + be16(a) + be16(b) + be16(c) + be16(d)
    genp = bytearray(channels[0][1])
    genp[58:60] = be16(240)
    if struct.unpack('>h', genp[38:40])[0] == 99:
        genp[38:40] = be16(0)
    seed = sample_lists[0][0][3]
    tables = []
    for cid, payload, size in [('EnvP', bytes(range(seed, seed + 32)), 16), ('LFOP', bytes(range(seed, seed + 20)), 8),
                               ('Ramp', bytes(range(6)), 2), ('TrkP', bytes(range(seed, seed + 9)), None),
                               ('ModP', b'', 8)]:
        size = size if size is not None else len(payload)
        count = len(payload) // size if size else 0
        tables.append(chunk(cid, be16(count) + be16(size) + payload))
    body = (b'SCsi' if stereo else b'SCin') + chunk('FVER', b'Monk')
    body += chunk('ANNO', annotation.encode('latin-1') if len(annotation) > 1 else b'')
    body += chunk('FILP', be32(len(files)) + be32(68) + filp)
    body += chunk('KeyS', be32(len(keys) // 64) + be32(64) + bytes(4) + keys)
    body += chunk('KeyP', keyp) + chunk('GenP', bytes(genp)) + b''.join(tables)
    return b'FORM' + be32(len(body)) + body


SAMPLES_L = [('Piano C3', 1040, 'AIFF', 5), ('', 0, 'AIFF', 0), ('Piano C3', 1040, 'AIFF', 5), ('Piano G3', 1041, 'Sd2f', 9)]
SAMPLES_R = [('Piano C3 R', 1040, 'AIFF', 5), ('Piano G3 R', 1041, 'AIFF', 9)]
RANGES = [(59, [(2, 10, 11, 12, 13), (0, 20, 21, 22, 23), (3, 30, 31, 32, 33)]), (108, [(2, 40, 41, 42, 43)])]
cases = {
    'mono': ('Grand piano', [channel(RANGES, SAMPLES_L, False, 5)], [SAMPLES_L]),
    'stereo': ('Odd', [channel(RANGES, SAMPLES_L, True, 5), channel(RANGES, SAMPLES_R, True, 7)],
               [SAMPLES_L, SAMPLES_R]),
    'empty-annotation': ('', [channel(RANGES[1:], SAMPLES_L[:1], False, 5)], [SAMPLES_L[:1]]),
}
for name, (annotation, channels, sample_lists) in cases.items():
    open(os.path.join(folder, name + '.sc1'), 'wb').write(sc1(annotation, channels))
    open(os.path.join(folder, name + '.sc2'), 'wb').write(sc2(annotation, channels, sample_lists))


def dfid(ftype, number, name):
    digits = str(number).encode()
    data = bytes([4]) + ftype.encode() + bytes([len(digits)]) + digits + bytes([len(name)]) + name.encode('latin-1')
    return b'dfID' + be32(len(data)) + data


open(os.path.join(folder, 'chunks.bin'), 'wb').write(dfid('AIFF', 1234, 'Kick 808') + dfid('SCin', -78, 'Piano'))

# A lone instrument and its bank buffer.
instrument = b'FORM' + be32(12) + b'SCsi' + chunk('FVER', b'Monk')
open(os.path.join(folder, 'Lead.sci'), 'wb').write(instrument)
bank = bytearray(196)
bank[0:12] = b'FORM' + be32(188) + b'MixD'
bank[12:24] = chunk('FVER', b'Monk')
bank[24:32] = chunk('ANNO', b'')
bank[32:48] = b'FILP' + be32(76) + be32(1) + be32(68)
volume = [c for c in folder.split('/') if c][0]
bank[48] = 3
bank[49:49 + min(len(volume), 27)] = volume.encode()[:27]
bank[76:80] = bytes([0xFF, 0xFF, 0xFF, 0xB2])
bank[80] = 4
bank[81:85] = b'Lead'
bank[112:116] = b'SCsi'
bank[116:132] = b'InsP' + be32(72) + be32(1) + bytes([0, 0, 0, 64])
bank[132:134] = bytes([0, 99])
bank[140:142] = be16(1)
bank[142:144] = be16(21)
bank[144:146] = be16(108)
header = b'Lead'.ljust(512, b'\0')
open(os.path.join(folder, 'wrapped.bin'), 'wb').write(header + bytes(bank) + dfid('SCsi', -78, 'Lead') + instrument)
