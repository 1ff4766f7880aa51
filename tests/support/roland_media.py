# Roland S-7xx hard-disk images written field by field, and a model of the
# object image the converter gathers from one volume, performance or patch.
import struct

FAT, VOLDIR, PERFDIR, PATCHDIR, PARTDIR, SAMPDIR = 0x80800, 0xA0800, 0xA1800, 0xA5800, 0xAD800, 0xCD800
VOLS, PERFS, PATCHES, PARTS, SAMPS, DATA = 0x10D800, 0x115800, 0x155800, 0x1D5800, 0x255800, 0x2B5800
CLUSTER = 9216
EMPTY = 0xFFFF


def entry(name, kind, cluster=0, clusters=0):
    e = bytearray(32)
    n = name.encode('latin-1')[:16]
    e[0:16] = n + b' ' * (16 - len(n))
    e[16] = kind
    struct.pack_into('<HH', e, 28, cluster, clusters)
    return bytes(e)


def put24(b, at, v):
    b[at:at + 3] = (v & 0xFFFFFF).to_bytes(3, 'little')


def get24(b, at):
    v = int.from_bytes(b[at:at + 3], 'little')
    return v - (1 << 24) if v & 0x800000 else v


def sample_record(name, start, ls, le, rs=0, re=0, mode=0, rate=1, root=60, extra=None):
    r = bytearray(48)
    n = name.encode('latin-1')[:16]
    r[0:16] = n + b' ' * (16 - len(n))
    put24(r, 17, start)
    put24(r, 21, ls)
    put24(r, 25, le)
    put24(r, 29, rs)
    put24(r, 33, re)
    r[36] = mode
    r[44] = rate
    r[45] = root
    for at, v in (extra or {}).items():
        r[at] = v & 0xFF
    return bytes(r)


class Disk:
    """A hard-disk image under construction. Objects are placed by number;
    samples get their words at the clusters given (cluster numbers from 2)."""

    def __init__(self, clusters=64, name='TESTDISK'):
        self.image = bytearray(DATA + clusters * CLUSTER)
        self.image[4:8] = b'S770'
        self.image[33:33 + 9] = b'S-770 HD '
        self.image[260:260 + len(name)] = name.encode()
        self.counts = [0] * 5

    def put(self, at, data):
        self.image[at:at + len(data)] = data

    def volume(self, v, name, perfs):
        self.put(VOLDIR + 32 * v, entry(name, 0x40))
        r = bytearray(256)
        r[0:len(name)] = name.encode()
        for i in range(64):
            struct.pack_into('<H', r, 32 + 2 * i, perfs[i] if i < len(perfs) else EMPTY)
        self.put(VOLS + 256 * v, r)

    def performance(self, p, name, patches, extra=None):
        self.put(PERFDIR + 32 * p, entry(name, 0x41, 0, 3))
        r = bytearray(512)
        r[0:len(name)] = name.encode()
        for i in range(32):
            struct.pack_into('<H', r, 256 + 2 * i, patches[i] if i < len(patches) else EMPTY)
        for at, v in (extra or {}).items():
            r[at] = v & 0xFF
        self.put(PERFS + 512 * p, r)

    def patch(self, q, name, keys, extra=None):
        self.put(PATCHDIR + 32 * q, entry(name, 0x42))
        r = bytearray(512)
        r[0:len(name)] = name.encode()
        for k in range(88):
            struct.pack_into('<H', r, 256 + 2 * k, keys[k] if k < len(keys) else EMPTY)
        for at, v in (extra or {}).items():
            r[at] = v & 0xFF
        self.put(PATCHES + 512 * q, r)

    def partial(self, r_, name, samples, extra=None):
        self.put(PARTDIR + 32 * r_, entry(name, 0x43))
        r = bytearray(128)
        r[0:len(name)] = name.encode()
        for i, off in enumerate((16, 32, 48, 64)):
            struct.pack_into('<H', r, off, samples[i] if i < len(samples) else EMPTY)
            # Level 127 over the whole velocity range.
            r[off + 3], r[off + 7], r[off + 9] = 127, 1, 127
        r[30] = 127
        for at, v in (extra or {}).items():
            r[at] = v & 0xFF
        self.put(PARTS + 128 * r_, r)

    def sample(self, t, record, words, clusters):
        """clusters: the cluster numbers (from 2) of its data, in chain order."""
        self.put(SAMPDIR + 32 * t, entry(record[0:16].decode('latin-1'), 0x44, clusters[0], len(clusters)))
        self.put(SAMPS + 48 * t, record)
        data = b''.join(struct.pack('<h', w) for w in words)
        data += bytes(len(clusters) * CLUSTER - len(data))
        for k, c in enumerate(clusters):
            self.put(DATA + (c - 2) * CLUSTER, data[k * CLUSTER:(k + 1) * CLUSTER])
            nxt = clusters[k + 1] if k + 1 < len(clusters) else 0xFFF8
            struct.pack_into('<H', self.image, FAT + 2 * c, nxt)

    def save(self, path, counts=(1, 1, 1, 1, 1)):
        struct.pack_into('<5h', self.image, 276, *counts)
        open(path, 'wb').write(self.image)


def model_image(disk, kind, number):
    """The object image of volume (60), performance (61) or patch (62)
    number of the disk, built from the disk's bytes."""
    img = bytes(disk)
    header = bytearray(512)
    sec = {k: bytearray() for k in ('perfdir', 'patchdir', 'partdir', 'sampdir', 'vol', 'perf', 'patch', 'part', 'samp')}
    counts = {'perf': 0, 'patch': 0, 'part': 0, 'samp': 0}
    patch_list, part_map, samp_map = [], {}, {}

    def le16(b, at):
        return struct.unpack_from('<H', b, at)[0]

    def place_sample(t):
        samp_map[t] = counts['samp']
        counts['samp'] += 1
        sec['samp'] += img[SAMPS + 48 * t:SAMPS + 48 * t + 48]
        sec['sampdir'] += img[SAMPDIR + 32 * t:SAMPDIR + 32 * t + 32]

    def place_partial(r):
        part_map[r] = counts['part']
        counts['part'] += 1
        rec = bytearray(img[PARTS + 128 * r:PARTS + 128 * r + 128])
        for off in (16, 32, 48, 64):
            t = le16(rec, off)
            if t >= 8192:
                continue
            if t not in samp_map:
                place_sample(t)
            struct.pack_into('<H', rec, off, samp_map[t])
        sec['part'] += rec
        sec['partdir'] += img[PARTDIR + 32 * r:PARTDIR + 32 * r + 32]

    def place_patch(q, top):
        counts['patch'] += 1
        rec = bytearray(img[PATCHES + 512 * q:PATCHES + 512 * q + 512])
        e = img[PATCHDIR + 32 * q:PATCHDIR + 32 * q + 32]
        if top:
            header[0:32] = e
        else:
            sec['patchdir'] += e
        at = len(sec['patch'])
        sec['patch'] += rec
        for k in range(88):
            r = le16(rec, 256 + 2 * k)
            if r == EMPTY:
                continue
            if r not in part_map:
                place_partial(r)
            struct.pack_into('<H', sec['patch'], at + 256 + 2 * k, part_map[r])

    def place_perf(p, top):
        counts['perf'] += 1
        rec = bytearray(img[PERFS + 512 * p:PERFS + 512 * p + 512])
        e = img[PERFDIR + 32 * p:PERFDIR + 32 * p + 32]
        if top:
            header[0:32] = e
        else:
            sec['perfdir'] += e
        original = [le16(rec, 256 + 2 * i) for i in range(32)]
        at = len(sec['perf'])
        sec['perf'] += rec
        new = []
        for q in original:
            if q == EMPTY:
                continue
            if q not in patch_list:
                patch_list.append(q)
                new.append(q)
        # Patches are placed in first-seen order; every slot holds the index
        # of the patch it named.
        for i, q in enumerate(original):
            if q != EMPTY:
                struct.pack_into('<H', sec['perf'], at + 256 + 2 * i, patch_list.index(q))
        for q in new:
            place_patch(q, False)

    if kind == 60:
        header[0:32] = img[VOLDIR + 32 * number:VOLDIR + 32 * number + 32]
        rec = bytearray(img[VOLS + 256 * number:VOLS + 256 * number + 256])
        for i in range(64):
            p = le16(rec, 32 + 2 * i)
            if p == EMPTY:
                continue
            struct.pack_into('<H', rec, 32 + 2 * i, counts['perf'])
            place_perf(p, False)
        sec['vol'] = rec
        struct.pack_into('<H', header, 76, 1)
    elif kind == 61:
        place_perf(number, True)
    else:
        place_patch(number, True)

    data = bytearray()
    for i in range(counts['samp']):
        rec = sec['samp'][48 * i:48 * i + 48]
        ent = sec['sampdir'][32 * i:32 * i + 32]
        S, LS, LE, RS, RE = (get24(rec, a) for a in (17, 21, 25, 29, 33))
        M = rec[36]
        rel = M in (1, 3)
        A = le16(ent, 30) * CLUSTER
        E = (RE if rel else LE) + 1
        L = 2 * E + 2 if 2 * E <= A else A
        if 2 * LS > L:
            LS = 444444
        if 2 * LE > L:
            E = L // 2
            LE = E - 1
        elif not rel:
            L = 2 * LE + 2
            E = LE + 1
        if rel:
            if 2 * RS > L:
                RS = 44444
            if 2 * RE > L:
                E = L // 2
                RE = E - 1
            else:
                L = 2 * RE + 2
        if 2 * E > L:
            E = L // 2
        F = LS if (S > LS and M not in (2, 5, 6)) else S
        K = 2 * (E - F) + 2
        if F == S:
            vals = {17: 0, 21: LS - S, 25: E - S}
        else:
            vals = {17: S - LS, 21: 0, 25: LE - LS}
        if rel:
            vals[29] = RS - F
            vals[33] = RE - F
        for a, v in vals.items():
            put24(rec, a, v)
        # The sample's words in chain order, as the disk holds them.
        c = le16(ent, 28)
        chain = []
        for _ in range(le16(ent, 30)):
            chain.append(c)
            c = le16(img, FAT + 2 * c)
        words = b''.join(img[DATA + (x - 2) * CLUSTER:DATA + (x - 1) * CLUSTER] for x in chain)
        kept = words[2 * F:2 * F + K]
        kept += bytes(K - len(kept))
        rounded = -(-K // CLUSTER) * CLUSTER
        struct.pack_into('<HH', ent, 28, len(data) // CLUSTER, rounded // CLUSTER)
        data += kept + bytes(rounded - K)
        sec['samp'][48 * i:48 * i + 48] = rec
        sec['sampdir'][32 * i:32 * i + 32] = ent
    struct.pack_into('<4H', header, 78, counts['perf'], counts['patch'], counts['part'], counts['samp'])
    out = bytearray(header)
    sampdir_at = None
    for name, at in (('perfdir', 36), ('patchdir', 40), ('partdir', 44), ('sampdir', 48), ('vol', 52),
                     ('perf', 56), ('patch', 60), ('part', 64), ('samp', 68)):
        if not sec[name]:
            continue
        struct.pack_into('<I', out, at, len(out) // 512)
        if name == 'sampdir':
            sampdir_at = len(out)
        out += sec[name]
        out += bytes(-len(out) % 512)
    out += bytes(-len(out) % CLUSTER)
    C = len(out) // CLUSTER
    for i in range(counts['samp']):
        at = sampdir_at + 32 * i + 28
        struct.pack_into('<H', out, at, (le16(out, at) + C) & 0xFFFF)
    struct.pack_into('<I', out, 72, len(out) // 512)
    return bytes(out + data)


def listing(disk, request, location=0):
    """The items (FileType, name, location, partition, size) a listing of
    the disk's request makes, from the writer's directories and records."""
    img = bytes(disk)
    out = []

    def name(at, n=16):
        return img[at:at + n].decode('latin-1').split('\0')[0].strip()
    if request == 14:
        return [(66, 'Performances', PERFS, 0, 0), (67, 'Patches', PATCHES, 0, 0), (69, 'Samples', SAMPS, 0, 0)]
    if request in (65, 66, 67, 68, 69):
        k = request - 65
        start = (VOLDIR, PERFDIR, PATCHDIR, PARTDIR, SAMPDIR)[k]
        size = (PERFDIR - VOLDIR, PATCHDIR - PERFDIR, PARTDIR - PATCHDIR, SAMPDIR - PARTDIR, VOLS - SAMPDIR)[k]
        area = (VOLS, PERFS, PATCHES, PARTS, SAMPS)[k]
        record = (256, 512, 512, 128, 48)[k]
        count = struct.unpack_from('<h', img, 276 + 2 * k)[0]
        for n in range(size // 32):
            if len(out) >= count:
                break
            e = start + 32 * n
            if img[e + 16] != 0x40 + k:
                continue
            units = struct.unpack_from('<H', img, e + 30)[0]
            # A directory's names lose their trailing spaces only.
            out.append((60 + k, img[e:e + 16].decode('latin-1').split('\0')[0].rstrip(), area + n * record, 0,
                        0 if k == 0 else units * CLUSTER))
        return out
    if request == 60:
        for i in range(64):
            p = struct.unpack_from('<H', img, location + 32 + 2 * i)[0]
            if p != EMPTY:
                out.append((61, name(PERFDIR + 32 * p), PERFS + 512 * p, location, 0))
        return out
    seen = {'q': set(), 'r': set(), 't': set()}

    def partial(at):
        for off in (16, 32, 48, 64):
            t = struct.unpack_from('<h', img, at + off)[0]
            if t < 0 or t >= 8192 or t in seen['t']:  # past the area: skipped
                continue
            seen['t'].add(t)
            out.append((64, name(SAMPS + 48 * t), SAMPS + 48 * t, 0, 0))

    def patch(at):
        for k in range(88):
            r = struct.unpack_from('<h', img, at + 256 + 2 * k)[0]
            if r < 0 or r in seen['r']:
                continue
            seen['r'].add(r)
            out.append((63, name(PARTS + 128 * r), PARTS + 128 * r, location, 0))
            partial(PARTS + 128 * r)
    if request == 61:
        for i in range(32):
            q = struct.unpack_from('<H', img, location + 256 + 2 * i)[0]
            if q == EMPTY or q in seen['q']:
                continue
            seen['q'].add(q)
            out.append((62, name(PATCHES + 512 * q), PATCHES + 512 * q, location, 0))
            patch(PATCHES + 512 * q)
    elif request == 62:
        patch(location)
    return out


def read_sample_words(hdr, rec, at, held):
    """ReadRolandSampleData over the record rec (a bytearray, rewritten as
    the extraction rewrites it) and the data at byte at, of which held bytes
    exist: (words as an int64 numpy array, loop end, loop length)."""
    import numpy
    S, LS, LE = get24(rec, 17), get24(rec, 21), get24(rec, 25)
    mode = rec[36]
    K = 2 * (get24(rec, 33) if mode in (1, 3) else LE) + 2
    data = numpy.frombuffer(bytes(hdr[at:at + min(max(held, 0), K)]).ljust(K, b'\0'), dtype='<i2').astype(numpy.int64)
    if mode in (5, 6):
        n = min(K, max(held, 0)) // 2
        data = numpy.concatenate([data[:n][::-1], data[n:]])
        return data, LE, (LS if mode == 6 else LE - LS)
    if mode == 4:
        word = lambda k: int(data[k]) if 0 <= k < len(data) else 0
        if S <= LS:
            words = [word(k) for k in range(0, LE + 1)] + [word(k) for k in range(LE - 1, LS - 1, -1)]
            end = 2 * LE - LS - 3
            put24(rec, 25, end)
            return numpy.array(words, dtype=numpy.int64), end, end - LS
        words = [word(k) for k in range(S, LE + 1)] + [word(k) for k in range(LE - 1, LS - 1, -1)] + \
            [word(k) for k in range(LS, LE + 1)]
        end = 3 * LE - S - 2 * LS + 1
        put24(rec, 17, 0)
        put24(rec, 21, LE - S + 1)
        put24(rec, 25, end)
        return numpy.array(words, dtype=numpy.int64), end, 2 * (LE - LS) + 1
    return data, LE - 1, LE - LS - 1


def image_sample_files(image):
    """The files the extraction writes from an object image: {record index:
    (stem, name, words as int16 numpy array of frames x channels, loop)},
    loop being (start, end) of a looping sample or None; the right half of a
    pair gets none. A pair's second half is read under the first's record
    from its own clusters only, zeros after them. Pairs of loop mode 4 are
    not modelled."""
    import numpy
    hdr = bytearray(image)
    n = struct.unpack_from('<H', hdr, 84)[0]
    recs = struct.unpack_from('<I', hdr, 68)[0] * 512
    dirs = struct.unpack_from('<I', hdr, 48)[0] * 512
    names = [hdr[recs + 48 * i:recs + 48 * i + 16].split(b'\0')[0].decode('latin-1').rstrip(' ') for i in range(n)]
    data_at = lambda i: struct.unpack_from('<H', hdr, dirs + 32 * i + 28)[0] * CLUSTER
    own = lambda i: min(struct.unpack_from('<H', hdr, dirs + 32 * i + 30)[0] * CLUSTER, len(hdr) - data_at(i))
    out, done = {}, set()
    for i in range(n):
        if i in done:
            continue
        done.add(i)
        rec = hdr[recs + 48 * i:recs + 48 * i + 48]
        mode = rec[36]
        first, end, length = read_sample_words(hdr, rec, data_at(i), len(hdr) - data_at(i))
        hdr[recs + 48 * i:recs + 48 * i + 48] = rec
        looping = mode not in (2, 5)
        start = end - length + (1 if rec[20] - rec[24] > 128 else 0)
        words = [first]
        name = names[i]
        stem = name.replace(' ', '')
        if name[-2:].upper() in ('-L', '-R'):
            for j in range(n):
                if j != i and names[j][:-2].upper() == name[:-2].upper() and \
                        {names[j][-1].upper(), name[-1].upper()} == {'L', 'R'}:
                    second = read_sample_words(hdr, bytearray(rec), data_at(j), own(j))[0]
                    words.append(numpy.concatenate([second, numpy.zeros(len(first), dtype=numpy.int64)])[:len(first)])
                    # The row takes the partner's name, the file the first's.
                    name, stem = names[j][:-2], stem[:-2]
                    done.add(j)
                    break
        if len(words[0]) * len(words) > 48:
            words = [smooth(w) for w in words]
        loop = (min(start + 1, end), end) if looping else None
        out[i] = (stem, name, numpy.stack(words, axis=1).astype(numpy.int16), loop)
    return out


def image_samples(image):
    """image_sample_files without the loops: {record index: (stem, name,
    words)}."""
    return {i: f[:3] for i, f in image_sample_files(image).items()}


def smooth(x):
    import numpy
    taps = numpy.array([1, -2, 5, -11, 25, -65, 176, -460, 9981, 32767, 9981, -460, 176, -65, 25, -11, 5, -2, 1],
                       dtype=numpy.int64)
    padded = numpy.concatenate([numpy.full(9, x[0]), x, numpy.zeros(9, dtype=numpy.int64)])
    windows = numpy.lib.stride_tricks.sliding_window_view(padded, 19) * taps
    q = numpy.where(windows >= 0, (windows + 26033) // 52067, -((-windows + 26033) // 52067))
    return numpy.clip(q.sum(axis=1), -32768, 32767)


def patch_zones(image, q, written):
    """(low key, high key, sample record index) of every zone of image patch
    q: key runs of one partial, its slots naming a written sample."""
    patch = (struct.unpack_from('<I', image, 60)[0] + q) * 512
    parts = struct.unpack_from('<I', image, 64)[0] * 512
    octave = struct.unpack_from('<b', image, patch + 24)[0]
    zones, k = [], 0
    while k < 88:
        v = struct.unpack_from('<H', image, patch + 256 + 2 * k)[0]
        last = k
        while last + 1 < 88 and struct.unpack_from('<H', image, patch + 256 + 2 * (last + 1))[0] == v:
            last += 1
        if v < 0x8000:
            for off in (16, 32, 48, 64):
                s = struct.unpack_from('<H', image, parts + 128 * v + off)[0]
                if s < 0x8000 and s in written:
                    zones.append((max(0, min(127, k - 12 * octave + 21)), max(0, min(127, last - 12 * octave + 21)), s))
        k = last + 1
    return zones


def s550_file(patches, tones, s50=False):
    """An ".out" file: 0xFC00 bytes of header, patches (name, 109 tone
    numbers), tones (name, root, bank, first segment, segments, start,
    end, loop start, loop byte, use byte) and 12-bit packed wave data
    (bytes per segment 0x4800) given as {(bank, segment): bytes}."""
    size = 512 if s50 else 256
    head = bytearray(0xFC00)
    if s50:
        head[4:10] = b'S-50 M'
    body = bytearray(9216 + 0x4800 * 40)
    for k, (name, keys) in enumerate(patches):
        at = k * size
        body[at:at + len(name)] = name.encode('latin-1')
        first = 50 if s50 else 26
        for i, t in enumerate(keys):
            body[at + first + i] = t
    for t, tone in tones.items():
        name, root, bank, seg, count, start, end, loop_start, loop, use = tone
        at = 0x1200 + 128 * t
        body[at:at + len(name)] = name.encode('latin-1')
        body[at + 12], body[at + 13], body[at + 14], body[at + 15] = root, bank, seg, count
        body[at + 16:at + 19] = start.to_bytes(3, 'big')
        body[at + 19:at + 22] = end.to_bytes(3, 'big')
        body[at + 22:at + 25] = loop_start.to_bytes(3, 'big')
        body[at + 25] = loop
        body[0x220D + 16 * t] = use
    return head, body


def pack12(words):
    """12-bit samples (the top 12 bits of each 16-bit word) packed in 3
    bytes per pair."""
    out = bytearray()
    for i in range(0, len(words), 2):
        a = words[i] & 0xFFF0
        b = (words[i + 1] if i + 1 < len(words) else 0) & 0xFFF0
        out += bytes([a >> 8, (a & 0xF0) | (b >> 4 & 0x0F), b >> 8])
    return bytes(out)


SD_DIRS = (0x1200, 0x1600, 0x1E00, 0x2E00)
SD_DIR_BYTES = (0x400, 0x800, 0x1000, 0x2000)
SD_AREAS = (0x4E00, 0x8E00, 0x10E00, 0x18E00)
SD_RECORDS = (256, 256, 128, 48)


class SoundDisk:
    """A floppy in the "Sound Disk" layout: directories of 16- or 32-byte
    entries (kind byte at 16 only in the 32-byte form), sizes in tables at
    sectors 1, 3, 5 and 7, records in the fixed areas. Kinds: 1
    performance, 2 patch, 3 partial, 4 sample."""

    def __init__(self, stride=32):
        self.image = bytearray(0x1F800)
        self.image[4:8] = b'S770'
        self.image[33:51] = b'SYS-772 Sound Disk'
        self.stride = stride

    def entry(self, kind, n, name, units=0):
        at = SD_DIRS[kind - 1] + self.stride * n
        self.image[at:at + 16] = name.encode('latin-1').ljust(16)[:16]
        if self.stride == 32:
            self.image[at + 16] = 0x40 + kind
        struct.pack_into('<H', self.image, 512 * (2 * kind - 1) + 2 * n, units)

    def record(self, kind, n, data):
        at = SD_AREAS[kind - 1] + SD_RECORDS[kind - 1] * n
        if kind == 4:
            at += (n // 10) * 32
        self.image[at:at + len(data)] = data

    def save(self, path, counts):
        struct.pack_into('<4h', self.image, 264, *counts)
        open(path, 'wb').write(self.image)


def sound_disk_listing(disk, request, location=0):
    """The items (FileType, name, location, partition, size) a listing of a
    Sound Disk's folders (14), directories (66-69) or patch (62) makes."""
    img = bytes(disk)
    stride = 32 if img[23 * 512 + 16] == 0x44 and img[23 * 512 + 17] == 0 else 16

    def name(at):
        return img[at:at + 16].decode('latin-1').split('\0')[0].strip()
    if request == 14:
        return [(66, 'Performances', SD_AREAS[0], 0, 0), (67, 'Patches', SD_AREAS[1], 0, 0),
                (69, 'Samples', SD_AREAS[3], 0, 0)]
    out = []
    if request == 62:
        seen = set()
        for k in range(88):
            r = img[location + 16 + k]
            if r in seen or r >= 128:  # past the directory: skipped
                continue
            seen.add(r)
            at = SD_AREAS[2] + 128 * r
            out.append((63, name(at), at, location, 0))
            for off in (16, 32, 48, 64):
                t = struct.unpack_from('<h', img, at + off)[0]
                if 0 <= t < 256 and ('t', t) not in seen:
                    seen.add(('t', t))
                    out.append((64, name(SD_AREAS[3] + 48 * t), SD_AREAS[3] + 48 * t, 0, 0))
        return out
    kind = request - 65
    count = struct.unpack_from('<h', img, 264 + 2 * (kind - 1))[0]
    for n in range(SD_DIR_BYTES[kind - 1] // stride):
        if len(out) >= count:
            break
        e = SD_DIRS[kind - 1] + stride * n
        if request >= 67 and img[e] == 0:
            continue
        units = struct.unpack_from('<H', img, 512 * (2 * kind - 1) + 2 * n)[0]
        at = SD_AREAS[kind - 1] + n * SD_RECORDS[kind - 1] + ((n // 10) * 32 if kind == 4 else 0)
        out.append((60 + kind, img[e:e + 16].decode('latin-1').split('\0')[0].rstrip(), at, 0, units * CLUSTER))
    return out


def _f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


K96, K127, K32 = _f32(96 / 127), _f32(127 / 63), _f32(127 / 32)
K42, K31, K50 = _f32(127 / 42), _f32(127 / 31.5), _f32(127 / 50.4)


def _s8(b):
    return b - 256 if b > 127 else b


def _clamp(x, lo, hi):
    return max(lo, min(hi, x))


def model_zone(patch, partial, slot, sample, channels, data_length, first, last, described_loop):
    """The fields of one Roland zone mapped from a patch record (512 bytes),
    partial record (128), its sample slot (16) and sample record (48), for
    a sample file of the channels and data bytes given whose description
    holds the loop points described_loop. Device conversions are written
    as tokens: T(n) a time of code 211, C(n) the cutoff curve of n over
    127, R(n) an LFO rate of code 211. Returns a list of 'name=value'."""
    out = []

    def put(name, value):
        out.append('%s=%s' % (name, ('%.6g' % value) if isinstance(value, float) else value))
    o = _s8(patch[24])
    put('keys', '%d-%d' % (_clamp(first - 12 * o + 21, 0, 127), _clamp(last - 12 * o + 21, 0, 127)))
    put('velocity', '%d-%d' % (0 if slot[7] == 1 else slot[7], slot[9]))
    put('fades', '%d-%d' % ((slot[8], slot[10]) if partial[47] else (0, 0)))
    t = 100 * _s8(partial[45]) + _s8(partial[46]) + 100 * _s8(slot[5]) + _s8(slot[6]) + 1200 * o
    coarse = int(t / 100)
    put('tune', '%d/%d' % (coarse, t - 100 * coarse))
    put('root', sample[45])
    mode = sample[36]
    loop_on, loop_mode, reverse = {2: (0, 1, 0), 5: (0, 7, 1)}.get(mode, (1, 2, 0))
    put('loop', '%d/%d/%d' % (loop_on, loop_mode, reverse))
    end = data_length // 2 // channels
    put('play', '%d-%d' % (get24(sample, 17), end))
    put('looppoints', '%d-%d' % (described_loop if loop_on == 1 else (0, end)))
    put('looptuning', int(abs(sample[24] - sample[20]) * 0.390625))
    put('keytracking', '0/100' if slot[2] == 0 else '1/%d' % int(_s8(slot[2]) * 12.5))
    v = int(partial[30] / 127.0 * slot[3])
    v = int(patch[19] / 127.0 * v)
    if v > 64:
        v = _clamp(v + int(0.75 * (v - 64)), 0, 127)
    elif v > 32:
        v = _clamp(v + int(0.5 * (v - 32)), 0, 127)
    put('volume', int(v * K96) - 96)
    q, p = slot[4], _s8(partial[44])
    pan = int(p * K32) if 32 < q < 128 else int(_s8(q) * K32) + int(p * K32)
    put('pan', 0 if channels == 2 else _clamp(pan, -127, 127))
    put('bend', '%d/%d' % (patch[224], patch[225]))
    times = [_clamp(_s8(patch[248]) + partial[103], 0, 127), partial[104], partial[105],
             _clamp(_s8(patch[249]) + partial[106], 0, 127)]
    put('ampenv', '1 0,%d,%d,%d,0 %s' % (partial[100], partial[101], partial[102],
                                        ','.join('T(%d)' % x for x in times)))
    curve = {1: 64, 2: 127, 3: 32}.get(partial[96])
    put('veltovolume', 0 if curve is None else _clamp(curve + int(_s8(partial[97]) * K127), 0, 127))
    c = _clamp(_s8(patch[22]) + partial[76], 0, 127)
    kind = _s8(partial[75])
    resonance = _clamp(_s8(patch[239]) + partial[77], 0, 127)
    if kind < 0 or c == 127:
        put('filter', '0 0 20000 %d 127 0' % resonance)
        put('veltocutoff', 0)
    else:
        put('filter', '1 %d C(%d) %d %d 1 %d,%d,%d,%d,%d %s' % (
            {1: 2, 2: 1}.get(kind, kind), c, resonance, int(_s8(partial[90]) * K127), partial[82], partial[83],
            partial[84], partial[85], partial[82], ','.join('T(%d)' % partial[x] for x in (86, 87, 88, 89))))
        k = {1: K42, 2: K31, 3: K50}.get(partial[78], 0.0)
        put('veltocutoff', _clamp(int(_s8(partial[79]) * k), -127, 127))
    wave = {0: 0, 1: 1, 2: 4, 3: 8, 4: 3, 5: 6}.get(partial[112], 1)
    put('lfo', '%d R(%d) %d 1 %s %d' % (wave, partial[113], int(partial[118] * K127), '%.6g' % float(partial[115]),
                                         partial[114]))
    # Routings: (destination, source, intensity source, scale low, span,
    # amount, crossfade ranges); a zero amount or source adds nothing, and
    # a routing of the same destination and sources adds to the first.
    rows = [(8, 1, 0, _s8(partial[80])), (21, 1, 0, _s8(partial[81])), (9, 6, 0, _s8(partial[93])),
            (21, 6, 0, _s8(partial[94])), (6, 6, 0, _s8(partial[109])), (2, 6, 0, _s8(partial[111]))]
    mods = []

    def add(dest, source, control, low, span, amount, extra=None):
        if amount == 0 or source == 0:
            return
        for m in mods:
            if (m[0], m[1], m[2]) == (dest, source, control):
                m[5] = _clamp(m[5] + amount, m[3], m[3] + m[4] - 1)
                return
        mods.append([dest, source, control, low, span, amount, extra])
    for dest, source, control, amount in rows:
        add(dest, source, control, -63, 127, amount)
    control = _s8(patch[27])
    if partial[47] == 0 and control >= 0:
        source = {0: 4, 1: 3, 2: 2, 3: 256 + patch[28]}.get(control, 0)
        add(2, source, 0, -127, 255, slot[8], (slot[7], slot[9], slot[8], slot[10]))
    ctl = 256 + patch[240]
    # The LFO's swing at rest (the partial's depth of it) and with the wheel
    # at its top (its depth added), depths in cents kept within 0 and 63.
    rest = min(partial[118], 63)
    top = _clamp(rest + _s8(patch[236]), 0, 63)
    for byte, dest, source, control, div in (
            (226, 2, 4, 0, 1), (227, 1, 4, 0, 1), (228, 4, 3, 0, 8), (229, 2, 3, 0, 4), (230, 1, 3, 0, 4),
            (231, 14, 3, 0, 4), (232, 4, 7, 3, 4), (235, 14, 2, 0, 1), (237, 2, 7, 2, 1),
            (238, 1, 7, 2, 1), (241, 4, ctl, 0, 1), (242, 2, ctl, 0, 1), (243, 1, ctl, 0, 1), (244, 14, ctl, 0, 1),
            (245, 4, ctl, 0, 1), (246, 2, 7, ctl, 1), (247, 1, 7, ctl, 1)):
        amount = int(_s8(patch[byte]) / div)
        if dest == 4 and source == 7:
            # Aftertouch's depth on the LFO brings in its pitch swing, a
            # depth in cents as the patch's pitch amounts count: the LFO on
            # the pitch at that swing under that source, added to the wheel's
            # vibrato, the two together within the depth's top of 63 at
            # either end of the wheel; a depth below 0 is left out.
            amount = min(amount, 63 - max(rest, top))
            if amount > 0:
                add(4, 7, control, -1200, 2401, amount)
            continue
        add(dest, source, control, -63, 127, amount)
    # The LFO's vibrato, last, from its swing at rest to its swing at the
    # wheel's top. The LFO is written at the larger swing (ten to the cent),
    # and the wheel takes a share of it that leaves the smaller at its other
    # end, rising with the wheel where the swing grows.
    larger = max(rest, top) * 10
    if top == rest:
        add(4, 7, 0, -127, 255, rest * 10)
    elif larger:
        add(4, 7, 0, -127, 255, larger)
        share = 1 - min(rest, top) * 10 / larger
        add(16, 2, 0, -1000000, 2000001, round((share if top > rest else -share) * 1000000))
    for m in mods:
        put('mod', '%d,%d,%d,%d,%d,%d,%s' % (tuple(m[:6]) + ('-'.join(map(str, m[6])) if m[6] else '',)))
    return out


def sample_table_image(names, loop_start, loop_end, words):
    """An image holding one sample record per name, each listed in the
    directory and all sharing one data cluster that holds the words."""
    dirs, recs = 1, 1 + (len(names) * 32 + 511) // 512
    cluster = ((recs * 512 + len(names) * 48) + CLUSTER - 1) // CLUSTER
    image = bytearray(cluster * CLUSTER + CLUSTER)
    struct.pack_into('<I', image, 48, dirs)
    struct.pack_into('<I', image, 68, recs)
    struct.pack_into('<H', image, 84, len(names))
    for i, name in enumerate(names):
        image[dirs * 512 + 32 * i:dirs * 512 + 32 * (i + 1)] = entry(name, 0x43, cluster, 1)
        image[recs * 512 + 48 * i:recs * 512 + 48 * (i + 1)] = sample_record(name, 0, loop_start, loop_end)
    struct.pack_into('<%dh' % len(words), image, cluster * CLUSTER, *words)
    return image
