# Ensoniq EPS/ASR instruments, ".efe" files and disk images written field by
# field, and models of what the converter makes of them: key runs, zones
# and the sample words of every extracted file.
import struct

HEADER = 512


def size_field(value):
    low = value & 0xFF
    return bytes([low >> 4, (low & 15) << 4, (value >> 16) & 0xFF, (value >> 8) & 0xFF])


def pointer_field(offset, p1=0):
    # offset counts from the instrument's first byte; 16-byte aligned.
    v = offset // 16
    return bytes([(v >> 8) & 15, p1, v & 0xFF, v >> 12])


def put_address(rec, at, value):
    rec[at] = value >> 15
    rec[at + 2] = (value >> 7) & 0xFF
    rec[at + 4] = (value & 127) << 1


RATES = [6.25, 6.31, 6.38, 6.44, 6.51, 6.58, 6.65, 6.72, 6.79, 6.87, 6.94, 7.02, 7.1, 7.18, 7.27, 7.35, 7.4, 7.5,
         7.6, 7.7, 7.8, 7.9, 8.0, 8.1, 8.2, 8.3, 8.4, 8.6, 8.7, 8.8, 8.9, 9.1, 9.2, 9.3, 9.5, 9.6, 9.8, 9.9, 10.1,
         10.2, 10.4, 10.6, 10.8, 11.0, 11.2, 11.4, 11.6, 11.8, 12.0, 12.3, 12.5, 12.8, 13.0, 13.3, 13.6, 13.9, 14.2,
         14.5, 14.9, 15.2, 15.6, 16.0, 16.4, 16.9, 17.4, 17.9, 18.4, 18.9, 19.5, 20.2, 20.8, 21.6, 22.3, 23.1, 24.0,
         25.0, 26.0, 27.2, 28.4, 29.8, 31.3, 32.9, 34.7, 36.8, 39.1, 41.7, 44.6, 48.1, 52.1, 56.8, 62.5, 69.4, 78.1,
         89.3, 104.0, 125.0, 156.0, 208.0, 312.0, 44.1, 48.0]


def rate_hz(code):
    import numpy
    return int(round(float(numpy.float32(RATES[100 - min(code, 100)])) * 1000))


def wavesample(name, words, root=60, rate=1, loop=0, start=0, end=None, loop_start=0, loop_end=None, owner=0,
               extra=None):
    """One wavesample: settings as a dict of record bytes, 16-bit words."""
    return {'name': name, 'words': list(words), 'root': root, 'rate': rate, 'loop': loop, 'start': start,
            'end': len(words) if end is None else end, 'loop_start': loop_start,
            'loop_end': max(len(words) - 1, 0) if loop_end is None else loop_end, 'owner': owner, 'extra': extra or {}}


def layer(keys, low_vel=0, high_vel=127, pitch_mode=0, value46=0, extra=None):
    """keys: 88 wavesample numbers (0: none)."""
    return {'keys': list(keys) + [0] * (88 - len(keys)), 'low_vel': low_vel, 'high_vel': high_vel,
            'pitch_mode': pitch_mode, 'value46': value46, 'extra': extra or {}}


def wavesample_record(ws):
    rec = bytearray(288)
    name = ws['name'].encode('latin-1')[:12]
    rec[10:10 + len(name)] = name + b' ' * (12 - len(name))
    rec[34] = ws['owner']
    rec[170] = ws['root']
    rec[238] = ws['loop']
    rec[272] = ws['rate']
    put_address(rec, 240, ws['start'])
    put_address(rec, 248, ws['end'])
    put_address(rec, 256, ws['loop_start'])
    put_address(rec, 264, ws['loop_end'])
    rec[188] = rec[190] = 127  # filters open unless a case says otherwise
    for at, value in ws['extra'].items():
        rec[at] = value & 0xFF
    data = b''.join(struct.pack('>h', w) for w in ws['words'])
    rec[0:4] = size_field(288 + len(data))
    return bytes(rec) + data


def instrument(wavesamples, layers, masks=(1, 0, 0, 0), sounding=0xFF, transpose=0, remap=2, pitch_tables=None,
               p1=0):
    """The instrument's bytes as stored from its first block (a multiple of
    512 long). wavesamples: {n: wavesample}; layers: 8 entries or None;
    pitch_tables: {object: [(b34, b35)] * 89}. Answers (bytes, offsets) with
    the records' offsets from the instrument's first byte."""
    out = bytearray(1024)
    offsets = {'layers': {}, 'wavesamples': {}, 'tables': {}}

    def place(obj, blob):
        while len(out) % 16:
            out.append(0)
        at = len(out)
        out.extend(blob)
        out[60 + 4 * obj:64 + 4 * obj] = pointer_field(at, p1)
        return at

    for i, l in enumerate(layers):
        if l is None:
            continue
        rec = bytearray(224)
        struct.pack_into('>h', rec, 4, 1600 + 64 * i)
        rec[40] = l['low_vel']
        rec[42] = l['high_vel']
        rec[44] = l['pitch_mode']
        struct.pack_into('>H', rec, 46, l['value46'])
        for k, n in enumerate(l['keys']):
            rec[48 + 2 * k] = n
        for at, value in l['extra'].items():
            rec[at] = value & 0xFF
        offsets['layers'][i] = place(10 + i, rec)
    for obj, entries in (pitch_tables or {}).items():
        rec = bytearray(34 + 2 * 89)
        for k, (a, b) in enumerate(entries):
            rec[34 + 2 * k] = a
            rec[35 + 2 * k] = b
        offsets['tables'][obj] = place(obj, rec)
    for n, ws in sorted(wavesamples.items()):
        offsets['wavesamples'][n] = place(18 + n, wavesample_record(ws))
    while len(out) % 512:
        out.append(0)
    out[38] = remap
    for p, m in enumerate(masks):
        out[44 + 2 * p] = m
    out[52] = sounding
    out[54] = sounding
    out[66] = transpose & 0xFF
    out[0:4] = size_field(len(out))
    return bytes(out), offsets


def efe_file(inst):
    head = bytearray(512)
    head[0:8] = b'EFE FILE'
    head[50] = 3  # the file kind that marks an instrument
    return bytes(head) + inst


def disk(instruments, blocks_total=None, path=None):
    """instruments: [(bytes, block list or first block)]: each placed at its
    blocks (consecutive from a first block when an int), chained in the
    allocation table at block 5. Answers the image."""
    placed = []
    top = 0
    for inst, where in instruments:
        count = len(inst) // 512
        blocks = list(range(where, where + count)) if isinstance(where, int) else list(where)
        placed.append((inst, blocks))
        top = max(top, max(blocks) + 1)
    total = blocks_total or top + 4
    image = bytearray(512 * total)
    for inst, blocks in placed:
        for k, b in enumerate(blocks):
            image[512 * b:512 * b + 512] = inst[512 * k:512 * k + 512]
            nxt = blocks[k + 1] if k + 1 < len(blocks) else 1
            entry = 512 * (5 + b // 170) + 3 * (b % 170)
            image[entry:entry + 3] = bytes([nxt >> 16, (nxt >> 8) & 0xFF, nxt & 0xFF])
    if path:
        open(path, 'wb').write(image)
    return bytes(image)


def directory_entry(kind, name, blocks, first):
    """One 26-byte directory entry: kind 2 a sub-directory, 3 an
    instrument, other kinds other files."""
    e = bytearray(26)
    e[1] = kind
    e[2:14] = name.encode('latin-1').ljust(12)
    struct.pack_into('>H', e, 14, blocks)
    struct.pack_into('>I', e, 18, first)
    return bytes(e)


def directory(entries):
    """A directory's two blocks, its entries from byte 26."""
    d = bytearray(1024)
    for i, e in enumerate(entries):
        d[26 + 26 * i:52 + 26 * i] = e
    return bytes(d)


def gkh(image):
    """The ".gkh" form of an image: the disk behind 58 bytes of its own."""
    return bytes(range(58)) + image


def fmod_int(a, b):
    # C's % on ints: the sign of the dividend.
    r = abs(a) % b
    return -r if a < 0 else r


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def trunc(x):
    return int(x)


def key_runs(inst, layer_at, pitch_tables_at):
    """The key runs of the layer record at layer_at in inst (bytes from the
    instrument's first byte): (first, last, wavesample, root, fine)."""
    def b(at):
        return inst[at] if 0 <= at < len(inst) else 0

    def sb(at):
        v = b(at)
        return v - 256 if v > 127 else v

    def ws_at(n):
        p = inst[60 + 4 * (18 + n):64 + 4 * (18 + n)]
        return ((p[3] * 4096 + p[0] * 256 + p[2]) * 16)

    runs = []
    key = 0
    mode = b(layer_at + 44)
    table = pitch_tables_at.get(mode) if mode >= 2 else None
    while key < 88:
        w = b(layer_at + 48 + 2 * key)
        if w == 0:
            key += 1
            continue
        rec = ws_at(w)
        fine = trunc(sb(rec + 182) * 0.77952754)
        root = b(rec + 170)
        last = key
        if mode < 2:
            while last + 1 < 88 and b(layer_at + 48 + 2 * (last + 1)) == w:
                last += 1
        else:
            def pitch(k):
                return b(table + 34 + 2 * k)

            def fn(k):
                return b(table + 35 + 2 * k) >> 2
            root += key - pitch(key) // 2 + 21
            e = (pitch(key) & 1) * 50 + fine + trunc(fn(key) * 0.77952754)
            if abs(e) > 99:
                root -= tdiv(e, 100)
            fine = fmod_int(e, 100)
            k = key + 1
            while k < 88 and b(layer_at + 48 + 2 * k) == w:
                if pitch(k) // 2 != pitch(k - 1) // 2 + 1 or fn(k) != fn(k - 1) or (pitch(k + 1) & 1) != (pitch(k) & 1):
                    break
                last = k
                k += 1
        runs.append((key, last, w, root, fine))
        key = last + 1
    return runs


def zone_places(inst, offsets, names):
    """Where each zone of the instrument comes from, in the converter's
    order (patch selects, layers, runs): (patch-select value, layer offset,
    wavesample offset, row, run, low key, high key) with the keys transposed
    but not yet held to the MIDI range. names: {wavesample: row name}."""
    def b(at):
        return inst[at] if 0 <= at < len(inst) else 0

    def sb(at):
        v = b(at)
        return v - 256 if v > 127 else v
    selects = []
    for p in range(4):
        runs = []
        for i in range(8):
            if i in offsets['layers'] and (b(44 + 2 * p) >> i) & 1 and (b(52) >> i) & 1:
                runs += [(i, r) for r in key_runs(inst, offsets['layers'][i], offsets['tables'])]
        selects.append(runs)
    count = sum(1 for s in selects if s)
    T = sb(66)
    for p, runs in enumerate(selects):
        for i, run in runs:
            first, last, w = run[0], run[1], run[2]
            L = offsets['layers'][i]
            W = offsets['wavesamples'][w]
            row = w if w in names else b(W + 34)
            if row not in names:
                continue
            lo, hi = first + 21 + T, last + 21 + T
            if hi < 0 or lo > 127:
                continue
            yield -1 if count == 1 else p, L, W, row, run, lo, hi


def model_zones(inst, offsets, names):
    """The zones of the instrument, one tuple each, in the converter's order:
    patch selects, layers, runs. names: {wavesample: row name}."""
    def b(at):
        return inst[at] if 0 <= at < len(inst) else 0

    def sb(at):
        v = b(at)
        return v - 256 if v > 127 else v
    T = sb(66)
    zones = []
    for ps, L, W, row, (first, last, w, root, fine), lo, hi in zone_places(inst, offsets, names):
        f = fine
        tracking = 1
        if b(L + 44) == 1:
            tracking = 0
            f = fine - 100 * root + 6000
        f += 100 * T
        loop = {2: (2, 1), 3: (6, 1), 1: (7, 0)}.get(b(W + 238), (0, 0))
        if b(W + 168) == 1:
            loop = (1, loop[1])
        kind, level, _ = model_filter(inst, W)
        cutoff = trunc(level * 202.0202) if level <= 98 else None
        vel = velocity_to_volume(inst, W)
        zones.append((max(lo, 0), min(hi, 127), min(b(L + 40), 127), min(b(L + 42), 127), max(0, min(root, 127)),
                      tdiv(f, 100), fmod_int(f, 100), tracking, loop[0], loop[1], sb(W + 221), kind,
                      '-' if cutoff is None else cutoff, vel, ps, names[row]))
    return zones


def model_filter(inst, W):
    """Filter kind, cutoff level and envelope amount of the two filters."""
    def level(at):
        return min(inst[at], 127)

    def sb(at):
        return inst[at] - 256 if inst[at] > 127 else inst[at]
    if inst[W + 186] < 2:
        return 1, level(W + 190), sb(W + 198)
    a, c = level(W + 188), level(W + 190)
    amount = sb(W + 196)
    if a + amount > 127:
        amount = 127 - a
    return 0, (a if c >= a else trunc(a / 127 * c)), max(-127, min(amount + sb(W + 198), 127))


def velocity_amount(inst, E):
    x = inst[E + 10] - inst[E + 8]
    mode = inst[E + 32]
    if mode == 0:
        return 0
    if mode == 2:
        return min(max(trunc(x * 1.2), 0), 127)
    if mode == 3:
        return trunc(x * 0.8)
    return x


def velocity_to_volume(inst, W):
    """The amplitude envelope's velocity amount, plus byte 222 when the
    source at byte 210 is velocity."""
    amount = velocity_amount(inst, W + 126)
    if SOURCES.get(inst[W + 210], 0) == 1:
        amount = max(-127, min(amount + inst[W + 222], 127))
    return amount


def _table(runs):
    out = []
    for kind, first, values in runs:
        if kind == 'list':
            out += list(values)
        else:
            count, step = values
            out += [first + k * step for k in range(count)]
    return out


# Envelope stage times in seconds and LFO rates in hertz by stored value,
# as the device lists them (index 0..99; larger values take the last).
ENVELOPE_TIMES = _table([
    ('list', 0, [0.005]), ('run', 0.01, (4, 0.01)), ('list', 0, [0.06, 0.07, 0.08]), ('run', 0.08, (4, 0.01)),
    ('run', 0.11, (7, 0.01)), ('list', 0, [0.19, 0.2, 0.22]), ('run', 0.23, (7, 0.02)), ('run', 0.38, (5, 0.03)),
    ('run', 0.54, (4, 0.04)), ('list', 0, [0.71]), ('run', 0.76, (5, 0.06)), ('run', 1.0, (9, 0.1)),
    ('list', 0, [2.0, 2.1, 2.3]), ('run', 2.4, (5, 0.2)), ('list', 0, [3.5]), ('run', 3.7, (5, 0.3)),
    ('run', 5.3, (4, 0.4)), ('list', 0, [7.0, 7.5, 8.1, 8.6, 9.3, 9.9]), ('run', 10.0, (10, 1.0)),
    ('list', 0, [21.0]), ('run', 22.0, (7, 2.0)), ('list', 0, [37.0, 39.0, 42.0, 45.0, 49.0])])
LFO_RATES = _table([
    ('list', 0, [0.05, 0.05, 0.06, 0.06, 0.06, 0.07, 0.07, 0.08]), ('run', 0.08, (4, 0.01)),
    ('list', 0, [0.13, 0.14, 0.17, 0.2, 0.25, 0.33, 0.5]), ('run', 1.0, (10, 0.25)), ('run', 3.25, (20, 0.25)),
    ('run', 8.5, (46, 0.5)), ('run', 31.0, (5, 0.0))])
assert len(ENVELOPE_TIMES) == 100 and len(LFO_RATES) == 100

# The converter's source number of each Ensoniq modulation source code.
SOURCES = {0: 7, 1: 20, 2: 11, 3: 10, 4: 3, 13: 3, 5: 1, 6: 1, 7: 1, 8: 6, 10: 2, 14: 2, 11: 320, 12: 5}


def f32(x):
    import numpy
    return numpy.float32(x)


def fmt(x):
    return '%g' % float(x)


def model_details(inst, offsets, names):
    """Envelopes, simple envelope values, LFOs, velocity amounts and
    modulation slots of every zone, one line each in model_zones' order, as
    the zone mapping rules give them."""
    def b(at):
        return inst[at] if 0 <= at < len(inst) else 0

    def sb(at):
        v = b(at)
        return v - 256 if v > 127 else v

    def time(at):
        return f32(ENVELOPE_TIMES[min(b(at), 99)])

    def stages(E):
        # The start level, then the end levels of the first five stages (the
        # sixth ends at 0 and is never written).
        levels = [b(E + 4), b(E + 10), b(E + 16), b(E + 22), b(E + 28), min(max(b(E + 34) + b(E + 28), 0), 127)]
        times = [time(E + 6 + 6 * s) for s in range(6)]
        return '6 4 ' + ' '.join(str(v) for v in levels) + ' ' + ' '.join(fmt(t) for t in times)

    def simple(E):
        # Attack runs to the first highest of the four levels, decay on
        # through the fourth.
        levels = [b(E + 10 + 6 * s) for s in range(4)]
        peak = levels.index(max(levels))
        attack, decay = f32(0), f32(0)
        for s in range(peak + 1):
            attack = f32(attack + time(E + 6 + 6 * s))
        for s in range(peak, 3):
            decay = f32(decay + time(E + 12 + 6 * s))
        return ' '.join([fmt(attack), fmt(decay), str(b(E + 28)), fmt(time(E + 30))])

    def src(at):
        return SOURCES.get(b(at), 0)

    lines = []
    for ps, L, W, row, run, lo, hi in zone_places(inst, offsets, names):
        E1, E2, E3 = W + 126, W + 82, W + 38
        _, _, amount = model_filter(inst, W)
        filter_on = amount >= 1
        to_volume = velocity_to_volume(inst, W)
        to_cutoff = velocity_amount(inst, E2)
        slots = []

        def add(destination, source, value):
            # An LFO onto an LFO's rate or depth is left out.
            if source == 0 or destination == 0 or value == 0 or (source in (7, 8) and destination in (14, 15, 17, 18)):
                return
            for slot in slots:
                if slot[0] == destination and slot[1] == source:
                    slot[2] = max(-127, min(slot[2] + value, 127))
                    return
            slots.append([destination, source, value])
        if b(L + 35):
            add(33, 1, sb(L + 35))
        if b(W + 172):
            add(4, 11, sb(W + 172))
        if b(W + 176):
            add(4, 20, sb(W + 176))
        # The LFO's pitch swing (its amount in cents) grows with
        # the LFO's depth: a player's source (velocity, the wheel, aftertouch,
        # the key, a controller) deepening that depth by a share d of the
        # depth's scale swings it from the amount at its bottom to the amount
        # times 1 + d at its top.
        depth_source, depth = src(W + 232), trunc(sb(W + 174) / 127 * sb(W + 231))
        vibrato = src(W + 180) == 7 and sb(W + 184) and depth and (1 <= depth_source <= 6 or depth_source >= 256)
        if src(W + 180) and b(W + 184) and not vibrato:
            # An LFO's pitch amount is ten to the cent.
            add(4, src(W + 180), sb(W + 184) * (10 if src(W + 180) == 7 else 1))
        if b(W + 192):
            add(1, 6, sb(W + 192))
        if b(W + 194):
            add(1, 6, sb(W + 194))
        for source, value in ((W + 200, W + 204), (W + 202, W + 206)):
            if src(source) == 1:
                to_cutoff = max(-127, min(to_cutoff + sb(value), 127))
            elif src(source):
                add(1, src(source), sb(value))
        if src(W + 210) > 1:
            add(2, src(W + 210), b(W + 222))
        if src(W + 211):
            add(3, src(W + 211), sb(W + 223))
        if src(W + 233):
            add(14, src(W + 233), sb(W + 229))
        if src(W + 232) and not vibrato:
            add(15, src(W + 232), depth)
        add(5, 1, trunc(b(W + 164) * -1.2828283))
        add(8, 1, trunc(b(W + 120) * -1.2828283))
        add(11, 1, trunc(b(W + 76) * -1.2828283))
        if b(W + 280) and b(W + 284):
            s = src(W + 278)
            # The depth exponent is held to 8: beyond it the amount only
            # leaves its scale, and is held to it.
            extra = trunc(max(-127.0, min(2.0 ** min(b(W + 282), 8) * sb(W + 206) / 127, 127.0)))
            for d in {1: (29,), 2: (23,), 3: (29, 23), 4: (30,), 5: (31,)}.get(b(W + 284), ()):
                add(d, s, extra)
        remap = b(38)
        for slot in slots:
            if remap == 1 and slot[1] == 3:
                slot[1] = 16
            elif remap == 0 and slot[1] in (3, 16):
                slot[0] = slot[1] = 0
        # The depth routing deepens the zone's last LFO routing: with none,
        # the LFO reaches nothing and the routing is left out.
        if not any(slot[1] in (7, 8) for slot in slots):
            for slot in slots:
                if slot[0] == 15:
                    slot[0] = slot[1] = 0
        if vibrato:
            # Written, last, at the larger swing; the source's share of it
            # leaves the smaller at its other end, rising with the source
            # where the swing grows. Aftertouch left out leaves the resting
            # swing.
            controller = {3: 16 if remap == 1 else 0 if remap == 0 else 3, 16: 0 if remap == 0 else 16}.get(
                depth_source, depth_source)
            rest = sb(W + 184) * 10
            top = rest * (1 + depth / 127) if controller else rest
            if abs(top) == abs(rest):
                slots.append([4, 7, rest])
            elif rest * top >= 0:
                larger = round(max(rest, top, key=abs))
                share = 1 - min(rest, top, key=abs) / larger
                slots.append([4, 7, larger])
                slots.append([16, controller, round((share if abs(top) > abs(rest) else -share) * 1000000)])

        wave = {0: 1, 1: 1, 2: 0, 3: 4, 4: 5, 5: 2, 6: 3}.get(b(W + 224), 1)
        half = tdiv(sb(W + 174), 2)
        if half & 0x40:
            half = tdiv(sb(W + 174), -2)
        depth = half - trunc(b(W + 228) * -0.64646465)
        lfo = [str(wave), fmt(f32(LFO_RATES[min(b(W + 226), 99)])), '1', str(b(W + 230)), str(b(W + 234)),
               str(depth)]
        if b(W + 176):
            second = ['1', fmt(f32(LFO_RATES[min(b(W + 236), 99)])), '0', '0', str(sb(W + 176))]
        else:
            second = ['0', '3', '0', '1', '0']
        parts = ['amp', stages(E1), simple(E1), 'filter']
        parts += [stages(E2), simple(E2), str(trunc(min(max(amount, 0), 127) * 1.2828283))] if filter_on else ['-']
        parts += ['aux', stages(E3), simple(E3), 'lfo'] + lfo + ['lfo2'] + second
        parts += ['velocity', str(to_volume), str(to_cutoff), 'mods']
        parts += ['%d:%d:%d' % tuple(slot) for slot in slots]
        lines.append(' '.join(parts))
    return lines


def zone_line(z):
    return ' '.join(str(v) for v in z)


def extracted_words(inst, offsets, n):
    """The words of wavesample n's file as the converter writes it (numpy
    int16, native order), and its loop points."""
    import numpy
    W = offsets['wavesamples'][n]
    owner = inst[W + 34] or n
    O = offsets['wavesamples'][owner]
    s = inst[O:O + 4]
    size = s[2] * 65536 + s[3] * 256 + s[0] * 16 + (s[1] >> 4)
    words = numpy.frombuffer(inst[O + 288:O + size], dtype='>i2').astype(numpy.int16)

    def addr(at):
        return (inst[at] * 256 + inst[at + 2]) * 128 + (inst[at + 4] >> 1)
    mode = inst[W + 238]
    ls, le = addr(W + 256), addr(W + 264)
    if mode == 3:
        back = [words[max(f, 0)] for f in range(le - 1, ls - 2, -1)]
        words = numpy.concatenate([words[:le + 1], numpy.array(back, dtype=numpy.int16)])
        le += le - ls + 1
    return words, (ls, le) if mode >= 2 else None


def row_names(inst, offsets, base):
    """The row name of every wavesample written: {n: name}, and the file
    stem of each: {n: stem}; the wavesamples that play data of their own
    layer get none."""
    def b(at):
        return inst[at] if 0 <= at < len(inst) else 0

    def layer_of(n):
        for i in range(8):
            if i in offsets['layers']:
                L = offsets['layers'][i]
                if any(b(L + 48 + 2 * k) == n for k in range(88)):
                    return i
        return 8
    names, stems, seen = {}, {}, []
    for n in sorted(offsets['wavesamples']):
        W = offsets['wavesamples'][n]
        li = layer_of(n)
        if li == 8:
            continue
        owner = b(W + 34)
        if owner:
            lo = layer_of(owner)
            if lo == li or (lo < 8 and inst[offsets['layers'][lo] + 46:offsets['layers'][lo] + 48] ==
                            inst[offsets['layers'][li] + 46:offsets['layers'][li] + 48]):
                continue
        name = inst[W + 10:W + 22].decode('latin-1').split('\0')[0].rstrip(' ')
        if name.startswith('UNNAMED'):
            name = ''.join(base.split())[:12 - len(str(n))] + str(n)
        given, counter = name, 1
        while name in seen:
            name = (given.ljust(11))[:11 - len(str(counter))] + ' ' + str(counter)
            counter += 1
        name = name.rstrip(' ')
        seen.append(name)
        names[n] = name
        stems[n] = name
    return names, stems


def voice_bytes(seed, **chosen):
    """Envelope, LFO and modulation bytes of a wavesample record, drawn from
    seed; chosen (b<offset>=value) overrides single bytes. Filter settings,
    names, addresses and playback bytes are left alone."""
    import random
    r = random.Random(seed)
    out = {}
    for E in (38, 82, 126):
        for at in (4, 8, 10, 16, 22, 28):
            out[E + at] = r.randrange(128)
        for at in (6, 12, 18, 24, 30, 36):
            out[E + at] = r.randrange(110)
        out[E + 34] = r.randrange(100)
        out[E + 32] = r.randrange(5)
    for at in (76, 120, 164):
        out[at] = r.randrange(128)
    for at in (172, 174, 176, 184, 192, 194, 196, 198, 204, 206, 223, 229, 231):
        out[at] = r.randrange(256)
    for at in (180, 200, 202, 210, 211, 232, 233, 278):
        out[at] = r.randrange(16)
    out[222] = r.randrange(256)
    out[224] = r.randrange(9)
    out[226] = r.randrange(105)
    out[228] = r.randrange(128)
    out[230] = r.randrange(256)
    out[234] = r.randrange(2)
    out[236] = r.randrange(105)
    out[280] = r.randrange(2)
    out[282] = r.randrange(11)
    out[284] = r.randrange(8)
    for name, value in chosen.items():
        out[int(name[1:])] = value
    return out


def piano_instrument():
    """Eight layers over four patch selects: forward, alternating and no
    loops, one-shot, two wavesamples of one name, an "UNNAMED" one, one
    playing another layer's data and one its own layer's, a pitch-table
    layer, a fixed-pitch layer and a wavesample without words. Every
    wavesample has envelopes, LFOs and modulations of its own; the chosen
    sources reach each branch of the modulation rules (velocity sources
    adding to the velocity amounts, rows merging, aftertouch remapped)."""
    ramp = [(i * 37) % 2000 - 1000 for i in range(200)]
    ws = {
        1: wavesample('PIANO', ramp, loop=2, loop_start=50, loop_end=150, root=60, rate=1,
                      extra={**voice_bytes(1, b200=5, b202=8, b192=30, b194=120, b206=40, b210=6, b180=2,
                                           b184=100, b172=90, b280=1, b284=3, b282=9, b278=4),
                             182: 10, 221: 0xF0, 186: 0, 190: 90, 136: 100, 134: 20, 158: 2, 198: 5}),
        2: wavesample('PIANO', [i * 50 - 2500 for i in range(100)], loop=3, loop_start=20, loop_end=80, rate=0,
                      extra={**voice_bytes(2, b210=10, b200=7, b204=0x90, b211=13, b223=0xC0, b176=0, b232=3,
                                           b174=0xD0, b231=100, b284=5, b280=1),
                             186: 2, 188: 100, 190: 50, 136: 120, 134: 0, 158: 3}),
        3: wavesample('UNNAMED', [(-1) ** i * 300 for i in range(64)], rate=12, root=48,
                      extra=voice_bytes(3, b180=1, b176=20, b184=0x90, b284=4, b280=1, b198=0xF0)),
        4: wavesample('STRINGS', [], owner=1, loop=1, root=62, extra={**voice_bytes(4, b224=7), 168: 1}),
        5: wavesample('SHARED', [], owner=2, root=55, extra=voice_bytes(5, b210=7, b222=200, b233=9)),
        6: wavesample('PITCHED', [i * 7 for i in range(80)], root=60, extra={**voice_bytes(6), 182: 0xF0}),
        7: wavesample('FIXED', [i for i in range(50)], root=72, extra={**voice_bytes(7, b284=2, b280=1), 182: 13}),
        8: wavesample('SILENT', [], root=60, rate=1, extra=voice_bytes(8, b284=0)),
        9: wavesample('CHOIR', [(i * 91) % 700 - 350 for i in range(120)], loop=2, loop_start=10, loop_end=110,
                      root=67, rate=3, extra=voice_bytes(9, b226=200, b236=150, b224=6)),
    }
    layers = [
        layer([1] * 30 + [2] * 20 + [5] * 10, value46=1, extra={35: 0x85}),
        layer([4] * 88, low_vel=64, value46=2),
        layer([0] * 10 + [6] * 21, pitch_mode=2, value46=3, extra={35: 12}),
        layer([0] * 40 + [7] * 11, pitch_mode=1, value46=4),
        layer([3] * 88, value46=5, high_vel=100),
        layer([0] * 60 + [8] * 11, value46=10),
        layer([0] * 20 + [9] * 30, value46=6),
        layer([0] * 5 + [1] * 6, extra={34: 1}, value46=1),
    ]
    table = []
    for k in range(89):
        half = 1 if 20 <= k < 25 else 0
        table.append((2 * (k + 30) + half, (3 if k < 15 else 5) << 2))
    return instrument(ws, layers, masks=(0b111, 0b11000, 0b10100000, 0b1000000), pitch_tables={2: table}, remap=1)
