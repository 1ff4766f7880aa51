# A Kurzweil library that exercises the conversion: overlapping layers,
# keymaps of every method with single- and eight-level tables, mono, stereo
# and "-L"/"-R" samples, a ROM sample, key offsets, a layer past its limit,
# and a python model of the zone table (32 planes, each layer on the first
# plane free over its rectangle) and of its cutting into rectangles.
import struct

from kurzweil_files import *

LOW_VELOCITY_FLOOR = 1  # the instrument writer's lowest velocity


def s8(v):
    return v - 256 if v > 127 else v


class Library:
    def __init__(self):
        k = KrzFile()
        self.k = k
        self.words = {}
        self.samples = {}  # id -> (name, headers' word ranges, stereo mark)
        k.add_words([0] * 4)

    def sample(self, ident, name, n, root=60, flags=0, period=20833, pitch=0, stereo=False, loop=None,
               start=None):
        """A sample of n words (n - 1 frames, the end word excluded); stereo
        adds a second header over its own words."""
        import random
        rnd = random.Random(ident)
        headers = []
        ranges = []
        for channel in range(2 if stereo else 1):
            words = [rnd.randint(-32768, 32767) for _ in range(n)]
            first = self.k.add_words(words) if start is None else start
            lp = first + (n // 3 if loop is None else loop)
            headers.append(sample_header(root=root, loop_flags=flags, pitch=pitch, start=first, alt=first, loop=lp,
                                         end=first + n - 1, period=period))
            ranges.append((first, first + n - 1, words))
        self.k.add(SAMPLE, ident, name, sample_data(headers, stereo_mark=1 if stereo else 0))
        self.samples[ident] = (name, ranges, stereo)

    def keymap(self, ident, header_id, method, entry_size, tables, single=False):
        self.k.add(KEYMAP, ident, 'MAP%d' % ident, keymap_data(header_id, method, entry_size, tables, single))

    def program(self, ident, name, layers, flags=0):
        """layers: dicts of lo, hi, vel (byte 6) or (vlo, vhi) with byte 7
        0x82, second (bit 0x20), skip (byte 13), offsets (cal 2, cal 16),
        maps (first, second)."""
        d = bytearray([8, 0, len(layers), flags]) + bytes(12)
        for L in layers:
            f = dict(b4=L['lo'], b5=L['hi'], b9=0x20 if L.get('second') else 0, b13=L.get('skip', 0))
            if 'vlo' in L:
                f.update(b7=0x82, b1=L['vlo'] - 64, b11=L['vhi'] - 127)
            else:
                f.update(b6=L.get('vel', 0))
            d += segment(9, **f)
            a, b = L.get('offsets', (0, 0))
            first, second = L['maps']
            d += segment(64, b2=a, b16=b, w12=first, w8=second)
        d += bytes(2)
        self.k.add(PROGRAM, ident, name, d)

    def build(self):
        self.data = self.k.build()
        return self.data


# --- the model, from the bytes ---------------------------------------------

def be16(d, o):
    return struct.unpack_from('>h', d, o)[0] if 0 <= o and o + 2 <= len(d) else 0


def byte(d, o):
    return d[o] if 0 <= o < len(d) else 0


def blocks(d):
    end = min(struct.unpack_from('>I', d, 4)[0], len(d))
    b = 32
    while b + 5 < end:
        yield b
        w = struct.unpack_from('>i', d, b)[0]
        if w >= 0:
            return
        b -= w


def kind(d, b):
    return d[b + 4] & 0xFC


def ident(d, b):
    return struct.unpack_from('>H', d, b + 4)[0] & 0x3FF


def data_of(d, b):
    return b + 8 + be16(d, b + 8)


def find(d, i, t):
    for b in blocks(d):
        if kind(d, b) == t and ident(d, b) == i:
            return b
    return 0


def seg(d, pos, tag):
    at = pos
    while True:
        n = SEGMENT_SIZE.get(byte(d, at), 0)
        if n == 0:
            return -1
        at += n
        t = byte(d, at)
        if SEGMENT_SIZE.get(t, 0) == 0 or at + SEGMENT_SIZE[t] > len(d):
            return -1
        if t == tag:
            return at


def zone_table(d, prog, rows):
    """{(plane, key, velocity): sample id} of the program block."""
    cells = {}
    D = data_of(d, prog)
    pos = D
    for _ in range(d[D + 2]):
        lay = seg(d, pos, 9)
        if lay < 0:
            break
        pos = lay
        if d[lay + 13] >= 10:
            continue
        lo, hi = min(max(d[lay + 4], 12), 127), min(max(d[lay + 5], 12), 127)
        if d[lay + 7] == 0x82:
            vlo, vhi = s8(d[lay + 1]) + 64, s8(d[lay + 11]) + 127
        else:
            vlo, vhi = ((d[lay + 6] >> 3) & 7) * 16, 127 - (d[lay + 6] & 7) * 16
        cal = seg(d, lay, 64)
        off = s8(d[cal + 2]) + s8(d[cal + 16])
        slots = [12] + ([8] if d[lay + 9] & 0x20 else [])
        for slot in slots:
            kid = be16(d, cal + slot)
            km = find(d, kid, KEYMAP) if kid > 0 else 0
            if not km:
                continue
            plane = next((p for p in range(32) if all((p, k, v) not in cells for k in range(lo, hi + 1)
                                                       for v in range(vlo, vhi + 1))), None)
            if plane is None:
                continue
            K = data_of(d, km)
            H, method, size = be16(d, K), d[K + 3], d[K + 11]
            every = H > 0 or method in (1, 5, 9, 13, 17, 21, 25)
            if every and not 200 <= H <= 999:
                continue
            single = [be16(d, K + 12 + 2 * i) for i in range(8)] == [16, 14, 12, 10, 8, 6, 4, 2]
            if single:
                levels = [(K + 28, vlo, vhi)]
            else:
                levels = []
                for i in range(8):
                    if 16 * i > vhi or 16 * i + 15 < vlo:
                        continue
                    s = min(max(16 * i, vlo), vhi)
                    levels.append((K + 12 + 2 * i + be16(d, K + 12 + 2 * i), s, min(max(s + 15, vlo), vhi)))
            stereo = 0
            for table, v0, v1 in levels:
                for k in range(lo, hi + 1):
                    sid = H
                    if not every:
                        e = table + size * min(max(off + k - 12, 0), 127)
                        sid = be16(d, e + {7: 1, 11: 1, 15: 2, 19: 2, 23: 3}.get(method, 0))
                    sb = find(d, sid, SAMPLE) if 200 <= sid <= 999 else 0
                    if not sb:
                        continue
                    mark = d[data_of(d, sb) + 6] & 1
                    stereo = 2 if not mark else (1 if stereo == 0 else 3 if stereo == 2 else stereo)
                    if not rows.get(sid):
                        continue
                    for v in range(v0, v1 + 1):
                        cells[(plane, k, v)] = sid
            if stereo == 1:
                break
    return cells


def rectangles(cells):
    left = dict(cells)
    out = []
    for (p, k, v) in sorted(cells):
        s = left.get((p, k, v), -1)
        if s < 0:
            continue
        hv = v
        while hv < 127 and left.get((p, k, hv + 1), -1) == s:
            hv += 1
        hk = k
        while hk < 127 and all(left.get((p, hk + 1, u), -1) == left.get((p, hk, u), -1) for u in range(v, hv + 1)):
            hk += 1
        for a in range(k, hk + 1):
            for u in range(v, hv + 1):
                left.pop((p, a, u), None)
        out.append((p, k, hk, v, hv, s))
    return out


def standard_library():
    """The library the conversion tests share, with its expected sample
    files: name -> (channels, rate, frames as rows)."""
    L = Library()
    L.sample(200, 'SINE', 300, root=60, period=22676)
    L.sample(201, 'PIANO -L', 200, root=48)
    L.sample(202, 'PIANO -R', 200, root=48)
    L.sample(203, 'WIDE -L', 150, root=72, stereo=True)
    L.sample(204, 'HALF', 120, root=55, period=41666, flags=0x80)
    L.sample(205, 'SINE', 90, root=62)
    L.sample(206, 'TAILS', 100, root=64, start=0x7FFFFFF0)  # its words lie past the file
    per_key = lambda f: bytes(b''.join(f(i) for i in range(128)))
    # Method 1: every key plays the header's sample, one table.
    L.keymap(300, 200, 1, 2, [per_key(lambda i: b'\0\0')], single=True)
    # Method 3: each entry carries its sample, per velocity level.
    L.keymap(301, 0, 3, 2, [per_key(lambda i, lv=lv: struct.pack('>h', 204 if (i // 8 + lv) % 3 == 0 else
                                                                 205 if i % 5 else 206)) for lv in range(8)])
    # Method 7: the ID after one byte of tune, three-byte entries.
    L.keymap(302, 0, 7, 3, [per_key(lambda i: bytes([i & 3]) + struct.pack('>h', 200 if i < 60 else 205))],
             single=True)
    L.keymap(303, 150, 1, 2, [per_key(lambda i: b'\0\0')], single=True)  # a ROM sample
    L.keymap(304, 0, 3, 2, [per_key(lambda i: struct.pack('>h', 201 if i % 2 else 202))], single=True)
    L.keymap(305, 203, 1, 2, [per_key(lambda i: b'\0\0')], single=True)
    # Method 19: the ID after two bytes; entries of 4 bytes whose other
    # bytes differ from key to key.
    L.keymap(306, 0, 19, 4, [per_key(lambda i: bytes([i, 0]) + struct.pack('>h', 200))], single=True)
    L.program(1, 'LAYERS', [dict(lo=36, hi=60, vel=0, maps=(300, 0)),
                            dict(lo=48, hi=72, vlo=20, vhi=100, maps=(301, 0))])
    L.program(2, 'ROM', [dict(lo=12, hi=127, maps=(303, 0))])
    L.program(3, 'STACK', [dict(lo=40, hi=41, vel=0, maps=(300, 0)) for _ in range(33)])
    L.program(4, 'WIDE', [dict(lo=30, hi=50, vel=0x09, second=True, maps=(305, 300))])
    L.program(5, 'OFFSET', [dict(lo=50, hi=70, vel=0, offsets=(5, -2), maps=(302, 0)),
                            dict(lo=20, hi=30, skip=10, maps=(300, 0))])
    L.program(6, 'PAIRS', [dict(lo=60, hi=67, vel=0, second=True, maps=(304, 306))])
    L.program(7, 'EMPTY', [dict(lo=60, hi=67, vel=0, maps=(0, 0))])
    # Every method 1-25, one layer of four keys each: the ID after the
    # method's leading fields, or the header's (204) for every key.
    layers = []
    for m in range(1, 26):
        at = {7: 1, 11: 1, 15: 2, 19: 2, 23: 3}.get(m, 0)
        size = at + 3
        header = 204 if m in (1, 5, 9, 13, 17, 21, 25) else 0
        L.keymap(400 + m, header, m, size, [per_key(lambda i, at=at: bytes([i] * at) +
                                                    struct.pack('>h', 200 if i % 3 else 205) + b'\x07')],
                 single=True)
        layers.append(dict(lo=12 + 4 * (m - 1), hi=15 + 4 * (m - 1), vel=0, maps=(400 + m, 0)))
    L.program(8, 'METHODS', layers)
    data = L.build()
    return L, data


def expected_files(L):
    """name -> (channels, rate, rows of frames) for every file written."""
    def frames(r):
        return [[w] for w in r[2][:r[1] - r[0]]]
    files = {}
    names = {200: 'SINE', 201: 'PIANO', 203: 'WIDE', 204: 'HALF', 205: 'SINE1'}
    rates = {200: 44100, 201: 48000, 203: 48000, 204: 24000, 205: 48000}
    for sid, fname in names.items():
        name, ranges, stereo = L.samples[sid]
        if sid == 201:
            right = L.samples[202][1][0]
            rows = [[a[0], b[0]] for a, b in zip(frames(ranges[0]), frames(right))]
        elif stereo:
            rows = [[a[0], b[0]] for a, b in zip(frames(ranges[0]), frames(ranges[1]))]
        else:
            rows = frames(ranges[0])
        files[fname + '.wav'] = (len(rows[0]), rates[sid], rows)
    return files


def expected_zones(data, programs=None):
    """program name -> sorted (low key, high key, low velocity, high
    velocity, root key, file name) of its zones."""
    rows = {200: 'SINE', 201: 'PIANO', 202: 'PIANO', 203: 'WIDE', 204: 'HALF', 205: 'SINE'}
    files = {200: 'SINE.wav', 201: 'PIANO.wav', 203: 'WIDE.wav', 204: 'HALF.wav', 205: 'SINE1.wav'}
    out = {}
    for b in blocks(data):
        if kind(data, b) != PROGRAM:
            continue
        name = data[b + 10:b + 28].split(b'\0')[0].decode('latin-1').rstrip()
        if programs is not None and name not in programs:
            continue
        zones = []
        for p, k, hk, v, hv, s in rectangles(zone_table(data, b, rows)):
            if s == 202:  # the right half plays in its left half's file
                continue
            root = data[data_of(data, find(data, s, SAMPLE)) + 12]
            zones.append((k, hk, max(v, LOW_VELOCITY_FLOOR), hv, root, files[s]))
        if zones:
            out[name] = sorted(zones)
    return out
