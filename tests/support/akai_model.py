"""What the converter's Akai zone mapping gives for the programs that
akai_media.py writes, computed from the program bytes alone: key and
velocity ranges, zone volume in decibels, tune in cents, pan and the
crossfade widths at the key and velocity range edges, for S1000/S3000
keygroup zones and S5000 ".akp" zones; and what the loaded zone's group
holds: the filter, the amplitude and filter envelopes (the S3000's
multi-stage one among them) and the modulators that the program's
routings become."""

import struct

LOUDNESS = [-96, -96, -95, -95, -94, -94, -93, -93, -92, -91, -90, -88, -86, -85, -83, -81, -79, -77, -76, -75,
            -73, -70, -68, -66, -63, -61, -60, -58, -57, -56, -55, -54, -53, -51, -50, -48, -46, -44, -42, -41,
            -40, -38, -36, -35, -34, -32, -30, -28, -27, -26, -25, -22, -23, -22, -21, -20, -19, -18, -17, -16,
            -15, -15, -14, -14, -14, -13, -13, -12, -11, -11, -10, -10, -9, -9, -8, -8, -7, -6, -6, -5,
            -4, -3, -3, -2, -1, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 5, 5, 5, 6, 8]


def run(table, first, last, start, step):
    table[first:last + 1] = [start + step * i for i in range(last - first + 1)]


def s1000_times():
    """Envelope times in seconds by S1000/S3000 byte."""
    t = [0.0] * 100
    run(t, 0, 32, 0.0, 0.001)
    t[33] = 0.034
    run(t, 34, 47, 0.035, 0.005)
    t[48:52] = [0.125, 0.15, 0.175, 0.12]
    run(t, 52, 59, 0.125, 0.025)
    run(t, 60, 63, 0.35, 0.05)
    t[64:75] = [0.6, 0.7, 0.8, 0.87, 0.95, 1, 1.25, 1.5, 1.8, 1.95, 2.15]
    run(t, 75, 84, 2.3, 0.1)
    t[85:90] = [3.4, 3.7, 4, 4.5, 5]
    run(t, 90, 99, 6, 2)
    return t


def s5000_times():
    """Envelope times in seconds by S5000 byte."""
    t = [0.0] * 101
    run(t, 0, 5, 0, 0.002)
    run(t, 6, 9, 0.011, 0.001)
    run(t, 10, 14, 0.016, 0.002)
    t[15:17] = [0.027, 0.029]
    run(t, 17, 20, 0.032, 0.004)
    t[21:25] = [0.05, 0.056, 0.064, 0.072]
    run(t, 25, 34, 0.084, 0.008)
    run(t, 35, 38, 0.17, 0.01)
    run(t, 39, 46, 0.25, 0.05)
    run(t, 47, 52, 0.7, 0.1)
    run(t, 53, 56, 1.4, 0.2)
    run(t, 57, 60, 2.25, 0.25)
    run(t, 61, 72, 3.5, 0.5)
    run(t, 73, 77, 10, 1)
    t[78:82] = [16, 18, 19, 21.5]
    run(t, 82, 86, 24, 2)
    run(t, 87, 94, 33, 1)
    run(t, 95, 100, 42, 1)
    return t


# The loaded filter's type by kind (low, high, band pass) and pole count;
# the writer renders an odd pole count as two poles.
FILTER_TYPES = {(0, 2): 6, (1, 2): 7, (2, 2): 4, (0, 4): 8, (1, 4): 9, (2, 4): 10}


class Zone:
    """The zone record fields that the filter, envelopes and modulations
    of a written group come from, with the record's defaults."""

    def __init__(self):
        self.filter_on, self.kind, self.poles, self.cutoff, self.resonance = 0, 0, 2, 20000, 0
        self.filter_env_on, self.filter_amount = 0, 127
        self.amp = (0.0, 0.5, 127, 0.3)
        self.filter_env = (0.0, 0.5, 127, 2.0)
        # (release stage index, stage count, start level, end levels, stage
        # times) of a multi-stage filter envelope, or None.
        self.flex = None
        self.velocity_to_volume, self.velocity_to_cutoff = 50, 0
        self.bend_up = self.bend_down = 2.0
        # (source, destination, scale minimum, scale span, amount).
        self.slots = []

    def add(self, destination, source, scale, amount):
        """An entry when its amount and source are not 0: velocity to volume
        or cutoff folds into the static depths, an equal source/destination
        pair merges within its scale, any other pair takes a slot. An LFO
        routed onto an LFO's rate or depth takes none: the module moves
        neither by an LFO."""
        if amount == 0 or source == 0 or (source in (7, 8) and destination in (14, 15, 17, 18)):
            return
        low, span = scale
        if source == 1 and destination in (1, 2):
            change = int(amount * 127 / single(low + span))
            if destination == 2:
                self.velocity_to_volume = clamp(self.velocity_to_volume + change, -127, 127)
            else:
                self.velocity_to_cutoff = clamp(self.velocity_to_cutoff + change, -127, 127)
            return
        if source == 4 and destination == 4:
            self.bend_up = self.bend_down = clamp(self.bend_up + amount * 24 / single(low + span), -24, 24)
            return
        for i, (s, d, l, n, a) in enumerate(self.slots):
            if (s, d) == (source, destination):
                self.slots[i] = (s, d, l, n, clamp(a + amount, l, l + n - 1))
                return
        self.slots.append((source, destination, low, span, amount))


PERCENT, NINETY9, FIFTY, OCTAVE, TWO4, KEYS, START = (-100, 201), (-99, 199), (-50, 101), (-12, 25), (-24, 49), \
    (-36, 73), (-9999, 19999)
# Akai modulation source codes 1..14 as converter sources.
SOURCES = [0, 2, 4, 3, 5, 1, 6, 7, 8, 9, 10, 11, 257, 323, 336]


def source_of(code):
    return SOURCES[code] if 0 <= code < len(SOURCES) else 0


def add_start_offset(zone, data, at):
    h = struct.unpack_from('<h', data, at)[0]
    zone.add(23, 1, START, -h)


def classic_record(program, k, z, s3000=False):
    """The zone record of zone z of keygroup k (from 1) of an S1000 or
    S3000 program: filter, envelopes and modulations."""
    times = s1000_times()
    p, g = program, k * (192 if s3000 else 150)
    at = g + 34 + 24 * z
    zone = Zone()
    zone.amp = (times[p[g + 12]], times[p[g + 13]], scaled(p[g + 14], 1.2828283), times[p[g + 15]])
    zone.bend_up = p[39]
    zone.bend_down = p[73] if s3000 else p[39]
    if p[g + 7] != 99:
        zone.filter_on, zone.kind = 1, 0
        zone.cutoff = scaled(clamp(p[g + 7] + s8(p[at + 17]), 0, 99), 202.0202)
        zone.filter_env = (times[p[g + 20]], times[p[g + 21]], scaled(p[g + 22], 1.2828283), times[p[g + 23]])
        if s3000:
            zone.poles, zone.resonance = 2, scaled(p[g + 149], 8.466666)
            zone.flex = (3, 4, 0, [scaled(p[g + b], 1.2828283) for b in (156, 158, 22, 159)],
                         [times[p[g + b]] for b in (20, 157, 21, 23)])
        else:
            zone.poles, zone.filter_amount = 1, scaled(s8(p[g + 11]), 1.27)
        zone.filter_env_on = 1 if zone.filter_amount != 0 else 0
    # Modulation routings.
    if p[26] != 0:
        zone.velocity_to_volume = int(s8(p[26]) * single(2.54))
    # A keygroup whose filter is off (99) takes no key follow.
    filter_off = p[g + 7] == 99
    if s8(p[g + 8]) != 0 and not filter_off:
        zone.add(1, 6, TWO4, s8(p[g + 8]))
        zone.filter_on = 1
    zone.add(5, 1, FIFTY, s8(p[g + 16]))
    zone.add(7, 1, FIFTY, s8(p[g + 17]))
    zone.add(8, 1, FIFTY, s8(p[g + 24]))
    zone.add(10, 1, FIFTY, s8(p[g + 25]))
    # The wheel's and aftertouch's depths on LFO 1 (0..99, as the program's
    # own depth of it) go into LFO 1's vibrato, after every other routing.
    depth_inputs = [(2, p[36]), (3, p[37])]
    add_start_offset(zone, p, g + 140 + 2 * z)
    if s3000:
        for i in range(5):
            zone.add(3 if i < 3 else 2, source_of(p[76 + i]), NINETY9, s8(p[89 + i]))
        # The LFOs' delays (bytes 96 and 105) take no routing: the module
        # moves no LFO's delay.
        for amount_at, source_at, destination in ((94, 81, 14), (95, 82, 15), (103, 99, 17), (104, 100, 18)):
            amount = p[amount_at] if amount_at == 104 else s8(p[amount_at])
            if amount_at == 95 and player_source(source_of(p[source_at])):
                # The assignable depth input on LFO 1, from a source the
                # player moves, deepens the vibrato as the wheel does.
                depth_inputs.append((source_of(p[source_at]), amount))
                continue
            zone.add(destination, source_of(p[source_at]), NINETY9, amount)
        zone.add(9, 6, FIFTY, s8(p[g + 27]))
        zone.add(10, 6, FIFTY, s8(p[g + 27]))
        zone.add(21, 1, FIFTY, s8(p[g + 28]))
        # A keygroup whose filter is off takes none of its cutoff routings.
        for i in range(0 if filter_off else 3):
            source, amount = source_of(p[84 + i]), s8(p[g + 151 + i])
            if amount == 0 or source == 0:
                continue
            zone.add(1, source, FIFTY, amount)
            zone.filter_on = 1
            if source == 10:
                zone.filter_amount = clamp(zone.filter_amount + amount, -127, 127)
                zone.filter_env_on = 1 if zone.filter_amount != 0 else 0
        # The assignable pitch input bends the pitch by its source, in cents
        # (an LFO's pitch amount: ten to the cent); from LFO 1 it is part of
        # that LFO's vibrato.
        source = source_of(p[87])
        if source != 7:
            zone.add(4, source, FIFTY, s8(p[g + 154]) * (10 if source == 8 else 1))
        zone.add(2, source_of(p[88]), FIFTY, s8(p[g + 155]))
        # LFO 1 swings the pitch by the keygroup's amounts of it (cents) at
        # its whole depth of 99; each is scaled by the program's depth at
        # rest, no deeper than its whole. A keygroup that gives LFO 1 no
        # pitch amount has no vibrato for the depths to deepen: they stay
        # depth routings where the LFO routing they drive (the zone's last)
        # is LFO 1's, and are left out otherwise.
        amounts = [s8(p[g + 150])] + ([s8(p[g + 154])] if source == 7 else [])
        if sum(amounts):
            add_lfo_one_vibrato(zone, p[34], sum(int(min(p[34], 99) / 99 * a) for a in amounts), sum(amounts),
                                depth_inputs)
        elif [s for s, _, _, _, _ in zone.slots if s in (7, 8)][-1:] == [7]:
            for input_source, depth in depth_inputs:
                zone.add(15, input_source, NINETY9, depth)
    else:
        for amount_at, source, destination in ((27, 6, 2), (28, 3, 2), (30, 8, 3), (32, 6, 3)):
            zone.add(destination, source, FIFTY, s8(p[amount_at]))
        zone.add(2, 1, FIFTY, s8(p[g + 149]))
        if not filter_off:
            zone.add(1, 6, FIFTY, s8(p[g + 8]))
        zone.add(1, 3, FIFTY, s8(p[g + 9]))
        zone.add(3, 2, FIFTY, s8(p[57]))
        zone.add(4, 3, OCTAVE, s8(p[40]))
        # The S1000's LFO 1 is wholly on the pitch: at its whole depth it
        # swings by 50 cents, the top of the keygroup amount by which the
        # S3000 puts the same LFO on the pitch.
        add_lfo_one_vibrato(zone, p[34], min(p[34], 99) / 99 * 50, 50, depth_inputs)
    if p[g + 10] != 0:
        zone.velocity_to_cutoff = int(s8(p[g + 10]) * single(2.54))
    return zone


def player_source(source):
    """Velocity, the wheel, aftertouch, bend, the key or a controller."""
    return 1 <= source <= 6 or source >= 256


def half_up(value):
    return int(value + 0.5) if value >= 0 else -int(-value + 0.5)


def add_lfo_one_vibrato(zone, depth, rest, full, inputs, whole=99):
    """LFO 1's vibrato: `rest` cents at the program's depth of LFO 1,
    `full` cents at its whole depth (99; the S5000's 100). A source's depth
    on LFO 1 adds to the program's at the source's top, within 0..whole, so
    it swings by (min(depth + its depth, whole) - depth) / whole * full cents
    more. The first
    source with a depth (its depths together) takes the vibrato; the LFO is
    written at the larger of the two swings (ten to the cent) and the
    source's share of it leaves the smaller at its other end, rising with the
    source where the swing grows. Any other source is left out: the
    vibrato's depth follows one source."""
    # A program's depth above the whole counts as the whole, for the rest
    # and for what a source's depth takes from it.
    depth = clamp(depth, 0, whole)

    def more(d):
        return (clamp(depth + d, 0, whole) - depth) / whole * full
    by = next((s for s, d in inputs if s and d), 0)
    top = rest + more(sum(d for s, d in inputs if s == by)) if by else rest
    if top == rest:
        zone.add(4, 7, (-127, 255), half_up(rest * 10))
    else:
        larger = half_up(max(rest, top, key=abs) * 10)
        share = 1 - min(rest, top, key=abs) * 10 / larger
        zone.add(4, 7, (-127, 255), larger)
        zone.add(16, by, (-1000000, 2000001), half_up((share if abs(top) > abs(rest) else -share) * 1000000))


SOURCE_NAMES = ['', 'velocity', 'midiCC', 'monoAfterTouch', 'pitchBend', 'midiCC', 'keyPos', 'lfo', 'midiCC',
                'midiCC', 'midiCC', 'midiCC', 'midiCC', 'midiCC', 'midiCC', 'midiCC', 'polyAfterTouch']
TARGET_NAMES = ['', 'filterCutoff', 'volume', 'pan', 'pitch', 'ahdsr_attack', 'ahdsr_decay', 'ahdsr_release',
                'ahdsr_attack', 'ahdsr_decay', 'ahdsr_release', 'ahdsr_attack', 'ahdsr_decay', 'ahdsr_release', '',
                'intensity', 'intensity_upper', '', 'intensity', '', 'intensity', 'intensity', 'intensity', 'playPos',
                'filterQ', 'filterQ']


def source_name(code):
    """A source's name and controller number."""
    if code >= 256:
        return 'midiCC', code - 256
    if code > 16:
        return 'intensity', 0
    name = SOURCE_NAMES[code]
    return name, {2: 1, 15: 2, 5: 10}.get(code, 0) if name == 'midiCC' else 0


def target_name(code):
    return 'intensity' if code >= 256 or code > 25 else TARGET_NAMES[code]


def amount_scale(low, span, amount):
    half = single((span - 1) / 2)
    return single(single(low + int(half) + amount) * single(100 / half) / 100)


def rendered(zone):
    """The written group of a zone record: its filter (type, target cutoff
    in Hz, a high pass aims at a quarter, resonance), its amplitude envelope
    (attack, decay, sustain 0..1, release of at least 4 ms), its filter
    envelope (None when there is none: depth and AHDSR stages, or depth,
    release end, loop end and eight (time ms, level) points of a multi-stage
    one) and its other modulators as (kind, source, controller, target,
    target slot, intensity): "ext" external ones, the velocity-to-volume
    and pitch-bend ones among them, "lfo" and "env" internal ones. An
    envelope routing's controlling modulator names no source and drives
    nothing once loaded."""
    filter_slot = 0 if zone.filter_on else -1
    amp = amp_stages(zone.amp)
    if zone.filter_on:
        poles = {1: 2, 3: 4}.get(zone.poles, zone.poles)
        filter_ = (FILTER_TYPES[(zone.kind, poles)], zone.cutoff // 4 if zone.kind == 1 else zone.cutoff,
                   zone.resonance / 127)
    else:
        filter_ = (0, 0, 0.0)
    # The filter envelope's modulator (its own, or else the first copy a
    # slot driven by it gets), which its depth's routings drive; its stage
    # times' routings drive every one of them.
    env, internal, filter_index, filter_envelopes = None, 0, None, []
    a, d, s, r = zone.filter_env
    if zone.filter_env_on and not (a == 0 and s == 127 and r != 0):
        if zone.filter_on:
            depth = (zone.filter_amount / 127,)
            env = depth + (amp_stages(zone.filter_env) if zone.flex is None else flex_points(*zone.flex))
            filter_index = 0
            filter_envelopes.append(0)
        internal = 1
    amp_index = internal
    # The amplitude envelope's modulators, its own and every copy a slot
    # driven by it gets: its stage times' routings drive each of them.
    amp_envelopes = [amp_index]
    # The third envelope plays only as the copies slots driven by it get.
    third_envelopes = []
    internal += 1
    mods, lfo_mark, lfo_target = [], 0, 'pitch'
    # The first modulator of each internal source that the group keeps, and
    # its target.
    first_copy, first_target = {}, {}

    # A target the group has no filter for is left out; an LFO's copy on a
    # nameless target (an LFO's rate or delay) is written but drives
    # nothing, so the loaded group holds no modulator for it.
    def bound(target):
        return target != '' and not (target in ('filterCutoff', 'filterQ') and filter_slot < 0)

    def slot_of(target):
        return filter_slot if target in ('filterCutoff', 'filterQ') else -1

    # The points of the filter envelope's multi-stage shape whose times a
    # routing onto its attack, decay or release scales: the S3000's first,
    # third and fourth stages (its attack, decay and release bytes), one
    # point later where the shape is written behind a point of its start.
    def stage_targets(envelope, destination, target):
        if zone.flex is None or envelope != 0 or not 8 <= destination <= 10:
            return [target]
        release, count, start, levels, times = zone.flex
        last = (([start] + levels)[:count] + [0])[-1]
        shift = 1 if start > 0 and last >= 0 and last != start else 0
        return ['zf3_time%d' % ((0, 2, 3)[destination - 8] + shift + 1)]

    for source, destination, low, span, amount in zone.slots:
        if not 7 <= source <= 11:
            continue
        target = target_name(destination)
        # An envelope's copy on a nameless target is not written.
        if source >= 9 and target == '':
            continue
        x = amount / 1200 if target == 'pitch' else amount_scale(low, span, amount)
        internal += 1
        if source <= 8:
            lfo_mark, lfo_target = internal, target
        if source == 10 and bound(target):
            filter_index = internal - 1 if filter_index is None else filter_index
            filter_envelopes.append(internal - 1)
        if source == 9 and bound(target):
            amp_envelopes.append(internal - 1)
        if source == 11 and bound(target):
            third_envelopes.append(internal - 1)
        if bound(target) and source not in first_copy:
            first_copy[source], first_target[source] = internal - 1, target
        if bound(target):
            mods.append(('lfo' if source <= 8 else 'env', '', 0, target, slot_of(target),
                         x / 10 if source <= 8 else x))
    for source, destination, low, span, amount in zone.slots:
        if 7 <= source <= 11:
            continue
        target = target_name(destination)
        if (target == 'filterQ' and zone.poles == 1) or (destination == 2 and source in (1, 6)):
            continue
        # A filter or third envelope's stage time without that envelope is
        # left out.
        if (8 <= destination <= 10 and filter_index is None) or (11 <= destination <= 13 and not third_envelopes):
            continue
        # The depth of the second LFO, the amplitude envelope, the filter
        # envelope or the third envelope drives that modulator; without it
        # the routing is left out.
        depth_of = {18: first_copy.get(8), 20: amp_index, 21: filter_index, 22: first_copy.get(11)}
        if destination in depth_of and depth_of[destination] is None:
            continue
        x = amount / 1200 if target == 'pitch' else amount_scale(low, span, amount)
        whole, fraction = divmod(abs(x), 1)
        passes = int(whole) + (1 if fraction >= 0.01 else 0)
        # A routing onto an LFO's depth deepens it as the same share of that
        # LFO's own amount does: a share of the whole depth on the volume
        # and the pitch, a tenth of it on any other target. A routing kept
        # keeps its pass.
        bound_lfo = lfo_target if destination == 15 else first_target.get(8) if destination == 18 else None
        if passes and bound_lfo not in (None, 'volume', 'pitch'):
            x /= 10
            whole, fraction = divmod(abs(x), 1)
            passes = max(1, int(whole) + (1 if fraction >= 0.01 else 0))
        name, controller = source_name(source)
        for _ in range(passes):
            slot, intensity = slot_of(target), x
            if destination in (15, 16):
                if lfo_mark == 0:
                    mods.append(('lfo', '', 0, 'pitch', -1, 0.0))
                    lfo_mark = internal + 1
                    internal += 1
                slot = lfo_mark - 1
            elif target == 'intensity' and destination in depth_of:
                slot = depth_of[destination]
            elif target.startswith('ahdsr_'):
                # A stage time takes at most 0.8 of what is left of the
                # routing's amount, negated for a controller, whose table
                # falls.
                slot = filter_envelopes if 8 <= destination <= 10 else amp_envelopes if destination <= 7 else \
                    third_envelopes
                depth = clamp(x, -0.8, 0.8)
                intensity = -depth if controller >= 1 else depth
            if bound(target):
                for one in slot if isinstance(slot, list) else [slot]:
                    for each in stage_targets(one, destination, target):
                        mods.append(('ext', name, controller, each, one, intensity))
            x -= (x > 0) - (x < 0)
    if zone.velocity_to_volume:
        # Written at a negative intensity on a table that makes the level
        # follow the depth's sign.
        mods.append(('ext', 'velocity', 0, 'volume', -1, -abs(zone.velocity_to_volume) / 127))
    if zone.velocity_to_cutoff and bound('filterCutoff'):
        mods.append(('ext', 'velocity', 0, 'filterCutoff', filter_slot, zone.velocity_to_cutoff / 127))
    bend = max(zone.bend_up, zone.bend_down)
    while bend > 0:
        mods.append(('ext', 'pitchBend', 0, 'pitch', -1, 1.0 if bend >= 12 else int(bend) / 12))
        bend -= 12
    return filter_, amp, env, mods


def flex_points(release, count, start, levels, times):
    """A multi-stage envelope as the writer renders it: the first count
    points (start level first, each stage's time leading to its end level)
    and a closing zero, made to start from silence; then release end, loop
    end and eight (time ms, level 0..1) points."""
    ls = ([start] + levels)[:count] + [0]
    ts = list(times)[:count] + [0.0]
    end, loop = count, release
    first, last = ls[0], ls[-1]
    if first > 0 and last == 0:
        ts = [0.0] + ts[:-1]
    elif first == 0 and last > 0:
        ls = ls[1:] + [0]
        ts[-1] = 0.0
        end, loop = end - 1, loop - 1
    elif first > 0 and last > 0 and first != last:
        ts = [0.0] + ts[:-1] + [0.0]
        ls = ls + [0]
        end, loop = end + 1, loop + 1
    elif not (first > 0 and last == first):
        ls = ls[1:] + [ls[-1], 0]
        ts = ts + [0.0]
        end, loop = end - 1, loop - 1
    points = [(single(single(t) * 1000), single(l * single(0.007874016))) for t, l in zip(ts, ls)]
    points = (points + [(0.0, 0.0)] * 8)[:8]
    return (end, loop) + tuple(v for p in points for v in p)


def amp_stages(stages):
    """Envelope stages as the loaded envelope holds them: times in
    milliseconds, the sustain level 0..1."""
    attack, decay, sustain, release = stages
    return (1000 * single(attack), 1000 * single(decay), sustain / 127, 1000 * max(single(release), single(0.004)))


def classic_sound(program, k, z, s3000=False):
    """rendered() of zone z of S1000/S3000 keygroup k (from 1)."""
    return rendered(classic_record(program, k, z, s3000))


def akp_record(chunks, keygroup, zone):
    """The zone record of an S5000 zone from the program's chunks (data by
    id, "lfo " and "lfo2" the first and second LFO), its keygroup's ("env "
    a list of the three) and its "zone" chunk data."""
    times = s5000_times()
    filt, envs, kloc = keygroup['filt'], keygroup['env '], keygroup['kloc']
    record = Zone()
    record.kind = 1 if 6 <= filt[1] <= 8 else 2 if 3 <= filt[1] <= 5 else 0
    record.poles = 4 if filt[1] in (1, 4) else 1 if filt[1] in (6, 8) else 2
    record.amp = (times[envs[0][1]], times[envs[0][3]], scaled(envs[0][7], 1.27), times[envs[0][4]])
    tune = chunks.get('tune')
    if tune is not None:
        record.bend_up, record.bend_down = tune[15], tune[16]
    if filt[2] < 99:
        record.filter_on = 1
        record.cutoff = scaled(clamp(filt[2] + s8(zone[38]), 0, 100), 200.0)
        record.resonance = scaled(filt[3], 50.0)
        record.filter_env = (times[envs[1][1]], times[envs[1][3]], scaled(envs[1][7], 1.27), times[envs[1][4]])
        record.filter_amount = scaled(s8(envs[1][9]), 1.27)
        record.filter_env_on = 1 if record.filter_amount != 0 else 0
    # Modulation routings; a missing chunk adds nothing.
    mods = chunks.get('mods')

    def byte(data, n):
        return s8(data[n]) if data is not None else 0

    def source(n):
        return source_of(mods[n]) if mods is not None else 0

    out, lfo1, lfo2 = chunks.get('out '), chunks.get('lfo '), chunks.get('lfo2')
    # The program's velocity-to-amplitude depth is the depth it plays with,
    # in place of the converter's default; routings of the velocity add.
    if byte(out, 7) != 0:
        record.velocity_to_volume = 0
        record.add(2, 1, PERCENT, byte(out, 7))
    for amount_at, source_at, destination in ((2, 5, 2), (3, 7, 2), (4, 9, 3), (5, 11, 3), (6, 13, 3)):
        record.add(destination, source(source_at), PERCENT, byte(out, amount_at))
    record.add(4, 3, OCTAVE, byte(tune, 18))
    # The pitch slots driven by LFO 1 are its vibrato (below); without one
    # the wheel's and aftertouch's depths on LFO 1 stay depth routings
    # (after the table).
    lfo_one_pitch = sum(s8(kloc[a]) for a, at in ((10, 27), (11, 29)) if source(at) == 7)
    depth_inputs = [(2, byte(lfo1, 7)), (3, byte(lfo1, 8))]
    depth_scales = [NINETY9, NINETY9]
    # Nor do their delays (data 10). The assignable depth input on LFO 1
    # from a source the player moves deepens the vibrato as the wheel does.
    for lfo, amount_at, source_at, destination in ((lfo1, 9, 15, 14), (lfo1, 11, 19, 15), (lfo2, 9, 21, 17),
                                                   (lfo2, 11, 25, 18)):
        if destination == 15 and player_source(source(source_at)):
            depth_inputs.append((source(source_at), byte(lfo, amount_at)))
            depth_scales.append(PERCENT)
            continue
        record.add(destination, source(source_at), PERCENT, byte(lfo, amount_at))
    for amount_at, source_at in ((10, 27), (11, 29)):
        origin, amount = source(source_at), s8(kloc[amount_at])
        if origin == 7:
            continue
        if origin == 8:
            # LFO 2's slot at the wheel's share of its depth, in cents like
            # the others: an LFO's pitch amount is ten to the cent.
            amount = int(amount * ((lfo2[7] if lfo2 is not None else 0) / 100)) * 10
        record.add(4, origin, PERCENT, amount)
    record.add(2, source(31), PERCENT, s8(kloc[12]))
    for env, destination in zip(envs, (5, 8, 11)):
        record.add(destination, 1, PERCENT, s8(env[10]))
    record.add(1, 6, KEYS, s8(filt[4]))
    for amount_at, source_at in ((5, 33), (6, 35), (7, 37)):
        record.add(1, source(source_at), PERCENT, s8(filt[amount_at]))
    # LFO 1's vibrato: the slots' amounts in cents at the LFO's whole depth
    # of 100, its own depth's share of them at rest.
    if lfo_one_pitch:
        depth = clamp(lfo1[4] if lfo1 is not None else 0, 0, 100)
        add_lfo_one_vibrato(record, depth, depth / 100 * lfo_one_pitch, lfo_one_pitch, depth_inputs, 100)
    elif [s for s, _, _, _, _ in record.slots if s in (7, 8)][-1:] == [7]:
        # A depth routing drives the zone's last LFO routing; LFO 2's is not
        # LFO 1's depth to deepen, and without one LFO 1 reaches nothing.
        for (input_source, depth), scale in zip(depth_inputs, depth_scales):
            record.add(15, input_source, scale, depth)
    add_start_offset(record, zone, 44)
    return record


def single(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def scaled(value, factor):
    return int(value * single(factor))


def s8(byte):
    return byte - 256 if byte > 127 else byte


def tune_cents(data, at):
    return int(struct.unpack_from('<h', data, at)[0] * 0.390625)


def clamp(value, low, high):
    return max(low, min(high, value))


def overlaps(own, neighbours):
    """The widths by which the first neighbour across each end of the own
    range reaches into it; touching or enclosed ranges do not count."""
    low = next((n[1] - own[0] + 1 for n in neighbours if n[0] < own[0] < n[1]), 0)
    high = next((own[1] - n[0] + 1 for n in neighbours if n[0] < own[1] < n[1]), 0)
    return low, high


def named_zones(program, sample_names, s3000=False):
    """(keygroup from 1, zone) of every zone naming a listed sample with a
    high velocity above 0."""
    stride = 192 if s3000 else 150
    for k in range(1, program[42] + 1):
        for z in range(4):
            at = k * stride + 34 + 24 * z
            if decode(program[at:at + 12]) in sample_names and program[at + 13] != 0:
                yield k, z


def classic_zone_sounds(program, sample_names, s3000=False):
    """classic_sound of every zone that classic_zones gives an S1000/S3000
    program, in its order."""
    return [classic_sound(program, k, z, s3000) for k, z in named_zones(program, sample_names, s3000)]


def classic_zones(program, sample_names, root_keys, s3000=False):
    """The zones of an S1000/S3000 program: (low key, high key, low velocity,
    high velocity, sample name, volume dB, tune cents, pan, fade low key,
    fade high key, fade low velocity, fade high velocity) for every zone
    naming a listed sample with a high velocity above 0. Key crossfades
    (program byte 41) measure the keygroups' stored ranges against each
    other; velocity crossfades (keygroup byte 30) the keygroup's named zones
    of unequal velocities."""
    stride = 192 if s3000 else 150
    octave, transpose = s8(program[21]), s8(program[75])
    keys = [(program[k * stride + 3], program[k * stride + 4]) for k in range(1, program[42] + 1)]
    zones = []
    for k, z in named_zones(program, sample_names, s3000):
        g = k * stride
        key_fades = overlaps(keys[k - 1], keys[:k - 1] + keys[k:]) if program[41] == 1 else (0, 0)
        velocities = [(program[g + 46 + 24 * o], program[g + 47 + 24 * o]) for o in range(4)]
        named = [decode(program[g + 34 + 24 * o:g + 46 + 24 * o]) != '' for o in range(4)]
        at = g + 34 + 24 * z
        name = decode(program[at:at + 12])
        v = s8(program[at + 16])
        volume = clamp(scaled(v, 0.96 if v <= 0 else 0.2) + LOUDNESS[min(program[25], 99)], -96, 12)
        tune = tune_cents(program, 65) + tune_cents(program, g + 5) + tune_cents(program, at + 14) + 1200 * octave
        if s3000:
            tune += 100 * transpose
        root = root_keys[name]
        if program[g + 132 + z] == 1:
            tune = tune - 100 * root + 6000
        velocity_fades = (0, 0)
        if program[g + 30] == 1:
            others = [velocities[o] for o in range(4) if o != z and named[o] and velocities[o][0] != velocities[o][1]]
            velocity_fades = overlaps(velocities[z], others)
        zones.append((clamp(program[g + 3] + 12 * octave - transpose, 0, 127),
                      clamp(program[g + 4] + 12 * octave - transpose, 0, 127),
                      program[at + 12], program[at + 13], name, volume, tune, scaled(s8(program[at + 18]), 1.98))
                     + key_fades + velocity_fades)
    return zones


def akp_zone_model(zone, kloc, out_level=None, tune=(0, 0)):
    """One S5000 zone from its "zone" and "kloc" chunk data (root key 60,
    key tracking from the zone)."""
    v = s8(zone[42])
    if out_level is not None:
        v = clamp(v + s8(out_level), 0, 100)
    volume = scaled(v - 85, 1.1294118) if v < 86 else scaled(v - 85, 0.8)
    cents = s8(zone[36]) + s8(kloc[7]) + tune[1] + 100 * (tune[0] + s8(kloc[6]) + s8(zone[37]))
    if zone[43] == 0:
        cents += 6000 - 100 * 60
    name = zone[2:2 + zone[1]].decode('latin-1')
    # akai_media writes no crossfade switch (kloc byte 13, "prg" byte 5).
    assert kloc[13] == 0
    return (kloc[4], kloc[5], zone[34], zone[35], name, volume, cents, int(s8(zone[39]) * 2.0), 0, 0, 0, 0)


def decode(raw):
    chars = '0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.'
    return ''.join(chars[b] if b < len(chars) else ' ' for b in raw).rstrip()


PATCH_ZONES = r'''
import math, re
def patch_zones(path):
    """The zones of a written instrument as the model gives them: ranges,
    the sample's name, volume dB, tune cents, pan, the four fade widths;
    and xmllint's verdict."""
    import zlib, subprocess, os
    import xml.etree.ElementTree as ET
    text = zlib.decompress(open(path, 'rb').read()[170:])
    open(path + '.xml', 'wb').write(text)
    lint = subprocess.run(['xmllint', '--noout', path + '.xml'], capture_output=True, text=True)
    if lint.returncode != 0:
        print('lint', path, lint.stderr)
    zones = []
    for zone in ET.fromstring(text).iter('V2_Zone'):
        v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
        file = zone.find("Sample/V[@name='file_ex2']").get('value').replace('\\', '/')
        name = re.sub(r'^@[a-z]*F-\d{10}', '', os.path.splitext(os.path.basename(file))[0])
        volume = round(6 * math.log2(float(v['zoneVolume'])))
        zones.append((int(v['lowKey']), int(v['highKey']), int(v['lowVelocity']), int(v['highVelocity']), name,
                      volume, round(1200 * math.log2(float(v['zoneTune']))), round(float(v['zonePan']) * 127),
                      int(v['fadeLowKey']), int(v['fadeHighKey']), int(v['fadeLowVelo']), int(v['fadeHighVelo'])))
    return sorted(zones)


def as_written(model):
    """A model zone as the writer renders it: velocities from 1, volumes
    from -36 dB."""
    lo, hi, lv, hv, name, volume, tune, pan = model[:8]
    return (lo, hi, max(lv, 1), hv, name, max(volume, -36), tune, pan) + tuple(model[8:])
'''


def akp_chunks(data):
    """The program chunks of an ".akp" program by id (the second "lfo " as
    "lfo2") and its keygroups, each a dict of "kloc", "filt", "env " (the
    list of three) and "zone" (the list of named zones' data)."""
    chunks, keygroups = {}, []
    pos = 12
    while pos + 8 <= len(data):
        ident, size = data[pos:pos + 4].decode('latin-1'), struct.unpack_from('<I', data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if ident == 'kgrp':
            keygroup = {'env ': [], 'zone': []}
            sub = pos + 8
            while sub < pos + 8 + size:
                sid, ssize = data[sub:sub + 4].decode('latin-1'), struct.unpack_from('<I', data, sub + 4)[0]
                sbody = data[sub + 8:sub + 8 + ssize]
                if sid in ('env ', 'zone'):
                    if sid == 'env ' or sbody[1]:
                        keygroup[sid].append(sbody)
                else:
                    keygroup[sid] = sbody
                sub += 8 + ssize
            keygroups.append(keygroup)
        else:
            chunks['lfo2' if ident == 'lfo ' and 'lfo ' in chunks else ident] = body
        pos += 8 + size + (size & 1)
    return chunks, keygroups


def akp_program_zones(data):
    """The model zones of every named zone of an ".akp" program written by
    akai_media.akp_program."""
    chunks, keygroups = akp_chunks(data)
    out, tune = chunks.get('out '), chunks.get('tune')
    return [akp_zone_model(zone, k['kloc'], out[1] if out is not None else None,
                           (s8(tune[1]), s8(tune[2])) if tune is not None else (0, 0))
            for k in keygroups for zone in k['zone']]


def akp_program_sounds(data):
    """rendered() of every zone that akp_program_zones gives, in its order."""
    chunks, keygroups = akp_chunks(data)
    return [rendered(akp_record(chunks, k, zone)) for k in keygroups for zone in k['zone']]
