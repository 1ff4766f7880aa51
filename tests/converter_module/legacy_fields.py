"""What the module's first-generation loader makes of a patch, worked out from
the text alone: the file is read by tests/support/legacy_patch.py and every
value is put through the reading rules of the loader (numbers as atoi and
atof read them, stored as 32-bit values; pans of old versions from 0..1 to
-1..1; the ranges levels, pans and tunes are held to; loops, voice groups,
modulators, sources, start criteria, offsets, filters and send levels with
their defaults), giving the field table that FieldDump.cpp writes of a loaded
instrument: {(record, field): value}. Keys the converter never writes raise
Unmodelled rather than pass unchecked.
"""
import numpy
import legacy_patch as lp

f32 = numpy.float32

# The ranges the readers hold values to.
VOLUME, ZONE_VOLUME, PAN = (0.0, 4.0), (0.0, 64.0), (-1.0, 1.0)
TUNE, ZONE_TUNE = (0.5, 2.0), (0.125, 8.0)


def hold(value, bounds):
    low, high = f32(bounds[0]), f32(bounds[1])
    return value if low <= value <= high else (high if value > high else low)


def real(v, key, default):
    return f32(lp.atof(v[key])) if key in v else f32(default)


def integer(v, key, default):
    return lp.atoi(v[key]) if key in v else default


def flag(v, key, default):
    return int(lp.yes(v[key])) if key in v else default


def bipolar(pan):
    """A pan of 0..1 as -1..1."""
    return f32(pan * f32(2.0) - f32(1.0))


# Modulation target names by id, those a converted patch uses among them.
TARGET_IDS = {'volume': 2, 'pan': 3, 'pitch': 6, 'loopStart': 7, 'loopLength': 8, 'formantShift': 10,
              'grainSize': 11, 'grainSpeed': 12, 'intensity': 16, 'intensity_nc': 16, 'intensity_upper': 17,
              'frequency': 18, 'pulseWidth': 19, 'filterCutoff': 23, 'filterQ': 24, 'playPos': 70,
              'ahdsr_attack': 73, 'ahdsr_hold': 74, 'ahdsr_decay': 75, 'ahdsr_sustain': 76,
              'ahdsr_release': 77}
KINDS = {'LFO': 1, 'Envelope': 2, 'Arpegg': 3, 'EnvFollow': 4, 'Glide': 5, 'XSync': 6}
LFO_WAVES = {'sine': 0, 'rectangle': 1, 'triangle': 2, 'sawtooth': 3, 'random': 4, 'multi': 5}
ENVELOPE_TYPES = {'ahdsr': 0, 'zf3': 1, 'dbd': 2}
SOURCES = {'pitchBend': 1, 'polyAfterTouch': 2, 'monoAfterTouch': 3, 'midiCC': 4, 'keyPos': 6, 'velocity': 7,
           'releaseVelocity': 8, 'rlsTrigCounter': 9}
FILTER_TYPES = {'lp1pole': 2, 'hp1pole': 3, 'bp2pole': 4, 'lp2pole': 6, 'sampleAndHold': 6, 'hp2pole': 7,
                'lp4pole': 8, 'hp4pole': 9, 'bp4pole': 10, 'br4pole': 11, 'lp6pole': 12, 'phaser': 13, 'vowelA': 14,
                'vowelB': 15, 'versatile': 19, 'eq1band': 22, 'eq2band': 23, 'eq3band': 24}
LOOP_MODES = {'oneshot': 1, 'until_end': 3, 'until_release': 4}
KILL_MODES = {'kill_oldest': 1, 'kill_newest': 2, 'kill_highest': 3, 'kill_lowest': 4}


PLAYBACK_TYPES = {'tone_machine': 1, 'time_machine': 2, 'streaming': 3, 'slice_machine': 4, 'time_machine2': 5}
CRITERIA_MODES = {'on_key': 1, 'on_controller': 2, 'cycle_round_robin': 3, 'cycle_random': 4, 'slice_trigger': 5}
CONNECTIVES = {'and': 0, 'and_not': 1, 'or': 2}
SEND_LEVEL_KEYS = ('delay', 'chorus', 'flanger', 'phaser', 'reverb')
UNIT = (0.0, 1.0)


class Unmodelled(Exception):
    """A key this model does not know: the converter never writes it."""


def _sync(out, record, field):
    # Every sync the converted texts hold is off at one note.
    out[(record, field + '.enabled')] = 0
    out[(record, field + '.noteValue')] = f32(1.0)


def playback(out, record, element):
    """The group's source from its "Grain" element. The test engines run
    without the streaming library, so streaming plays from memory."""
    p = {'type': 0, 'smooth': f32(1.0), 'speed': f32(1.0), 'hiQuality': 1, 'dcFilter': 0,
         'formantShift': f32(1.0), 'grainLength': f32(6.0), 'legato': 0, 'sliceAttack': f32(3.0),
         'sliceRelease': f32(12.5), 'sliceAutoPlay': 1, 'transientCopy': 0, 'transientSize': 2048,
         'analysisGrainSize': 0}
    version = lp.version_word(element.get('version', '')) if element is not None else 0
    entries = lp.pairs(element) if element is not None else []
    retrigger = True
    for name, value in entries:
        if name in ('speed', 'smooth', 'formantShift', 'grainLength', 'sliceAttack', 'sliceRelease'):
            p[name] = f32(lp.atof(value))
        elif name in ('dcFilter', 'hiQuality', 'sliceAutoPlay', 'transientCopy'):
            p[name] = int(lp.yes(value))
        elif name in ('transientSize', 'analysisGrainSize'):
            p[name] = lp.atoi(value)
        elif name == 'retrigger':
            retrigger = lp.yes(value)
        elif name == 'type':
            p['type'] = PLAYBACK_TYPES.get(value, p['type'])
        else:
            raise Unmodelled(name)
    if entries:
        if version < 0x60 or (version < 0x70 and p['type'] == 2):
            raise Unmodelled('grain version %x' % version)
        if not f32(0.3) <= p['grainLength'] <= f32(100.0):
            p['grainLength'] = f32(6.0)
        p['legato'] = 0 if retrigger else 1
        p['speed'] = hold(p['speed'], (0.0, 8.0))
        p['smooth'] = hold(p['smooth'], UNIT)
        p['formantShift'] = hold(p['formantShift'], (0.5, 2.0))
        p['sliceAttack'] = hold(p['sliceAttack'], (0.05, 30.0))
        p['sliceRelease'] = hold(p['sliceRelease'], (0.5, 70.0))
        p['transientSize'] = min(max(p['transientSize'], 100), 5000)
    if p['type'] == 3:
        p['type'] = 0
    for key, value in p.items():
        out[(record, key)] = value
    _sync(out, record, 'noteValue_speed')


def start_criteria(out, group, n):
    table = [{'mode': 0, 'key_min': 24, 'key_max': 24, 'controller': 1, 'cc_min': 0, 'cc_max': 64,
              'sliceZoneIdx': -1, 'sliceZoneSliceIdx': -1, 'sequencerOnly': 0, 'cycleClass': 0,
              'nextCriteria': 0} for _ in range(4)]
    for element in group.iter('StartCriteria'):
        index = lp.atoi(element.get('index', ''))
        c = table[index if 0 <= index < 4 else 0]
        one_key = lp.version_word(element.get('version', '')) < 0x60
        for name, value in lp.pairs(element):
            if name == ('key' if one_key else 'key_min'):
                c['key_min'] = lp.atoi(value)
            elif name in ('key_max', 'controller', 'cc_min', 'cc_max', 'cycleClass', 'sliceZoneIdx',
                          'sliceZoneSliceIdx') and not (one_key and name == 'key_max'):
                c[name] = lp.atoi(value)
            elif name == 'sequencerOnly':
                c[name] = int(lp.yes(value))
            elif name == 'mode':
                c['mode'] = CRITERIA_MODES.get(value, c['mode'])
            elif name == 'nextCriteria':
                c['nextCriteria'] = CONNECTIVES.get(value, c['nextCriteria'])
            if one_key:
                c['key_max'] = c['key_min']
    for i, c in enumerate(table):
        for key, value in c.items():
            out[('criteria %d.%d' % (n, i), key)] = value


def offsets(out, group, n):
    r = 'offsets %d' % n
    for element, prefix, keys in ((group.find('PlayPosOffset'), 'playPos', ('offset',)),
                                  (group.find('LoopOffset'), 'loop', ('offsetLoopStart', 'offsetLoopLength'))):
        v = dict(lp.pairs(element)) if element is not None else {}
        if set(v) - set(keys) - {'snapToZero'}:
            raise Unmodelled(str(sorted(v)))
        out[(r, prefix + '.snapToZero')] = flag(v, 'snapToZero', 0)
        for key in keys:
            out[(r, prefix + '.' + key)] = hold(real(v, key, 0.0), (-1.0, 1.0))
            _sync(out, r, prefix + '.noteValue_' + key)


def effect(out, record, effect_type, bypass, level):
    out[(record, 'effectType')] = effect_type
    out[(record, 'bypass')] = int(bypass)
    out[(record, 'outLevel')] = hold(level, (0.0, 4.0))
    out[(record, 'outLevelDry')] = f32(1.0)


def group_filter(out, module, n):
    """The group's "Filter" insert: it takes the first free slot from its
    execution order; answers (slot, type code) or None."""
    if module is None or not len(module):
        return None
    f = lp.values(module)
    order = integer(f, 'executionOrder', 1)
    slot = order - 1 if 1 <= order <= 8 else 0
    code = FILTER_TYPES.get(f.get('type'), 0)
    r = 'insert %d.%d' % (n, slot)
    effect(out, r, 7, flag(f, 'bypass', 0), real(f, 'outLevel', 1.0))
    out[(r, 'filter.type')] = code
    out[(r, 'filter.cutoff')] = hold(real(f, 'cutoff', 0.5), UNIT)
    out[(r, 'filter.resonance')] = hold(real(f, 'resonance', 0.0), UNIT)
    return slot, code


def send_levels(element):
    v = dict(lp.pairs(element)) if element is not None else {}
    levels = [hold(real(v, key, 1.0), (0.0, 4.0)) for key in SEND_LEVEL_KEYS] + [f32(1.0)] * 3
    return levels


def place_send_levels(out, groups):
    """A group's send levels become a Send Levels effect in slot 7: of the
    instrument when every group has the same, else of each group (no
    converted group modulates them)."""
    levels = [send_levels(g.find('SendLevels')) for g in groups]
    if not levels:
        return
    same = all(all(abs(a - b) <= 1e-6 for a, b in zip(l, levels[0])) for l in levels)
    places = ['instrument insert 7'] if same else ['insert %d.7' % n for n in range(len(groups))]
    for r, l in zip(places, levels):
        effect(out, r, 11, False, f32(1.0))
        for i, level in enumerate(l):
            out[(r, 'sendLevels.level_%d' % i)] = level


def targets(entries):
    """The target list of a modulator: 16 entries of (id, object index,
    intensity) and the count, as the list's target keys set them."""
    table = [[0, -1, f32(1.0)] for _ in range(16)]
    highest = 0
    fields = {'target': 0, 'targetmodidx': 1, 'intensity': 2}
    for name, value in entries:
        if name in ('target', 'targetModIdx', 'intensity'):
            field, n = fields[name.lower()], 0
        else:
            prefix = next((p for p in fields if name.lower().startswith(p + '_')), None)
            if prefix is None:
                continue
            field, n = fields[prefix], lp.atoi(name[len(prefix) + 1:])
            if not 0 <= n < 16:
                continue
            if field == 0:
                highest = max(highest, n)
        if field == 0 and value in TARGET_IDS:
            table[n][0] = TARGET_IDS[value]
            if 59 <= table[n][0] <= 66:
                table[n][1] = 7
        elif field == 1:
            table[n][1] = lp.atoi(value)
        elif field == 2:
            table[n][2] = f32(lp.atof(value))
    return table, highest + 1


def put_targets(out, record, table, count):
    out[(record, 'targetCount')] = count
    for t in range(min(count, 16)):
        out[(record, 'target_%d' % t)] = table[t][0]
        out[(record, 'targetModIdx_%d' % t)] = table[t][1]
        out[(record, 'intensity_%d' % t)] = table[t][2]


def int_mod(out, record, element):
    kind_element = next((k for k in element if k.tag != 'V'), None)
    entries = lp.pairs(element) + (lp.pairs(kind_element) if kind_element is not None else [])
    v = dict(entries)
    kind = KINDS.get(kind_element.tag, 0) if kind_element is not None else 0
    if kind == 0:
        # Kind 0 is a free slot.
        return
    out[(record, 'kind')] = kind
    put_targets(out, record, *targets(entries))
    out[(record, 'bypass')] = flag(v, 'bypass', 0)
    out[(record, 'retrigger')] = flag(v, 'retrigger', 1)
    out[(record, 'frequency')] = real(v, 'frequency', 1.0)
    out[(record, 'pulseWidth')] = real(v, 'pulseWidth', 0.5)
    subtype = kind_element.get('type', '') if kind_element is not None else ''
    if kind == 1:
        out[(record, 'lfo.type')] = LFO_WAVES.get(subtype, 0)
        out[(record, 'lfo.delay')] = real(v, 'delay', 0.0)
        _sync(out, record, 'lfo.noteValue_delay')
    elif kind == 2:
        kind_type = ENVELOPE_TYPES.get(subtype, 0)
        out[(record, 'envelope.type')] = kind_type
        ahdsr = kind_type == 0
        for key, default in (('attack', 1.0), ('hold', 0.0), ('decay', 750.0), ('sustain', 0.25),
                             ('release', 1050.0), ('atkCurving', -0.332)):
            out[(record, 'envelope.' + key)] = real(v, key, default) if ahdsr else f32(default)


def mod_table(out, record, element, source):
    points = [f32(p / 128.0) for p in range(128)]
    previous = None
    for name, value in lp.pairs(element):
        number = _table_point(name)
        if number is None:
            continue
        i = min(max(number, 0), 127)
        points[i] = f32(lp.atof(value))
        if previous is not None and previous < i and i != previous + 1:
            step = f32((points[i] - points[previous]) / f32(i - previous))
            for k in range(previous + 1, i):
                points[k] = f32(points[previous] + f32(k - previous) * step)
        previous = i
    if source not in (1, 6):
        points = [max(p, f32(0.0)) for p in points]
    out[(record, 'useModTable')] = 1
    for p in range(128):
        out[(record, 't%d' % p)] = points[p]


def _table_point(name):
    """The number of a "t%d" key, as sscanf reads it, or None."""
    if not name.startswith('t'):
        return None
    rest = name[1:].lstrip(' \t\n\r\f\v')
    digits = len(rest) - len(rest.lstrip('+-'))
    if digits > 1:
        return None
    body = rest[digits:]
    count = len(body) - len(body.lstrip('0123456789'))
    return int(rest[:digits + count]) if count else None


def ext_mod(out, record, element):
    entries = lp.pairs(element)
    v = dict(entries)
    put_targets(out, record, *targets(entries))
    source = SOURCES.get(v.get('source'), 0)
    out[(record, 'source')] = source
    out[(record, 'ccNumber')] = lp.atoi(v['ccNumber']) & 0xFF if 'ccNumber' in v else 0
    out[(record, 'bypass')] = flag(v, 'bypass', 0)
    out[(record, 'delay')] = real(v, 'delay', 0.0)
    table = element.find('ModTable')
    if table is not None and source != 0 and any(t[0] for t in targets(entries)[0][:targets(entries)[1]]):
        mod_table(out, record, table, source)
    else:
        out[(record, 'useModTable')] = 0


def _targets_of(out, record):
    count = out[(record, 'targetCount')]
    return [[out[(record, 'target_%d' % t)], out[(record, 'targetModIdx_%d' % t)],
             out[(record, 'intensity_%d' % t)]] for t in range(min(count, 16))], count


def _accepts(out, record, target):
    """Whether an internal modulator takes the modulator parameter."""
    kind = out[(record, 'kind')]
    subtype = out.get((record, 'lfo.type'), out.get((record, 'envelope.type'), 0))
    if target in (16, 17):
        return True
    if target == 18:
        return kind in (1, 3)
    if target == 19:
        return kind == 1 and subtype in (1, 5)
    for low, high, k, sub in ((73, 77, 2, 0), (78, 80, 2, 2), (81, 96, 2, 1)):
        if low <= target <= high:
            return kind == k and subtype == sub
    return kind == 3 if 97 <= target <= 128 else False


def _is_target_field(field):
    return field == 'targetCount' or field.startswith(('target_', 'targetModIdx_', 'intensity_'))


def _used(out, record):
    if (record, 'kind') not in out:
        return False
    table, count = _targets_of(out, record)
    return any(t[0] for t in table)


def completed(fields, filters):
    """The table once the groups and the program are complete. A group binds
    its targets on a filter parameter (ids 23, 24) to its filter's slot;
    then only the targets that name something stay: one on a filter
    parameter needs the group's filter of a type that has it (the converted
    groups hold no other insert effect with parameters to modulate), one on
    a modulator parameter a used internal modulator that takes it. Internal
    modulators go first, then external ones, and a modulator left without
    targets goes. filters: the group's filter as (slot, type code) by group
    number, for groups that have one."""
    out = dict(fields)
    by_record = {}
    for record, field in out:
        by_record.setdefault(record, []).append(field)
    def records(kind, n):
        prefix = '%s %d.' % (kind, n)
        return sorted((r for r in by_record if r.startswith(prefix)), key=lambda r: int(r.split('.')[1]))
    for n in range(out[('instrument', 'groups')]):
        for kind in ('intmod', 'extmod'):
            for record in records(kind, n):
                table, count = _targets_of(out, record)
                if count <= 0 or not any(t[0] for t in table) or out.get((record, 'source')) == 0:
                    continue
                kept = []
                filter_slot, filter_type = filters.get(n, (None, 0))
                for t in table:
                    if t[0] in (23, 24) and filter_slot is not None:
                        t[1] = filter_slot
                    if 22 <= t[0] <= 67:
                        drop = filter_slot is None or t[0] not in (23, 24) or not 2 <= filter_type <= 19
                    elif t[0] > 15 and (t[0] < 20 or t[0] > 72):
                        aimed = 'intmod %d.%d' % (n, t[1])
                        drop = not _used(out, aimed) or not _accepts(out, aimed, t[0])
                    else:
                        drop = False
                    if not drop:
                        kept.append(t)
                for field in by_record[record]:
                    if not kept or _is_target_field(field):
                        del out[(record, field)]
                if kept:
                    put_targets(out, record, kept, len(kept))
                else:
                    del by_record[record]
    return out


def instrument_fields(program):
    """The field table of one "OvSS_Program" element as its elements are
    read, before its groups and the program are complete, and its groups'
    filters (see completed)."""
    out = {}
    version = lp.version_word(program.get('version', ''))
    v = lp.values(program.find('Parameters'))
    pan = real(v, 'masterPan', 0.0)
    r = 'instrument'
    out[(r, 'volume')] = hold(real(v, 'masterVolume', 1.0), VOLUME)
    out[(r, 'pan')] = hold(bipolar(pan) if version < 0x60 else pan, PAN)
    out[(r, 'tune')] = hold(real(v, 'masterTune', 1.0), TUNE)
    out[(r, 'transpose')] = integer(v, 'transpose', 0)
    for key, default in (('lowKey', 0), ('highKey', 127), ('lowVelocity', 1), ('highVelocity', 127)):
        out[(r, key)] = integer(v, key, default)

    for group in program.findall('Polyphony/VoiceGroup'):
        g = lp.values(group)
        r = 'voicegroup %d' % lp.atoi(group.get('index', ''))
        out[(r, 'name')] = g.get('name', '')
        out[(r, 'maxNumVoices')] = integer(g, 'maxNumVoices', 0)
        mode = g.get('mode')
        out[(r, 'mode')] = (0 if version >= 0x60 else 1) if mode == 'kill_any' else KILL_MODES.get(mode, 0)
        out[(r, 'preferReleased')] = flag(g, 'preferReleased', 0)
        out[(r, 'msFadeTime')] = integer(g, 'msFadeTime', 0)
        out[(r, 'exclusionGroup')] = integer(g, 'exclusionGroup', -1)

    groups = program.findall('Groups/OvSS_Group')
    out[('instrument', 'groups')] = len(groups)
    filters = {}
    for n, group in enumerate(groups):
        placed = group_filter(out, group.find('Filter'), n)
        if placed is not None:
            filters[n] = placed
        playback(out, 'source %d' % n, group.find('Grain'))
        start_criteria(out, group, n)
        offsets(out, group, n)
        g = lp.values(group.find('Parameters'))
        gv = lp.version_word(group.get('version', ''))
        r = 'group %d' % n
        pan = real(g, 'pan', 0.0)
        out[(r, 'volume')] = hold(real(g, 'volume', 1.0), VOLUME)
        out[(r, 'pan')] = hold(bipolar(pan) if gv < 0x70 else pan, PAN)
        out[(r, 'tune')] = hold(real(g, 'tune', 1.0), TUNE)
        for key in ('keyTracking', 'reverse', 'releaseTrigger'):
            out[(r, key)] = flag(g, key, 0)
        counter = integer(g, 'rlsTrigCounter', 0)
        out[(r, 'rlsTrigCounter')] = max(counter, 1) if out[(r, 'releaseTrigger')] else counter
        out[(r, 'voiceGroup')] = integer(g, 'voiceGroup', -1)
        for mod in group.findall('IntModulators/OvSS_IntMod'):
            index = lp.atoi(mod.get('index', ''))
            if 0 <= index < 16:
                int_mod(out, 'intmod %d.%d' % (n, index), mod)
        for mod in group.findall('ExtModulators/OvSS_ExtMod') + group.findall('StatModulators/OvSS_StatMod'):
            index = lp.atoi(mod.get('index', ''))
            if 0 <= index < 32:
                ext_mod(out, 'extmod %d.%d' % (n, index), mod)

    place_send_levels(out, groups)

    zones = program.findall('Zones/OvSS_Zone')
    out[('instrument', 'zones')] = len(zones)
    for n, zone in enumerate(zones):
        z = lp.values(zone.find('Parameters'))
        zv = lp.version_word(zone.get('version', ''))
        r = 'zone %d' % n
        out[(r, 'groupIdx')] = lp.atoi(zone.get('groupIdx', ''))
        high_key = min(integer(z, 'highKey', 0), 127)
        high_velocity = min(integer(z, 'highVelocity', 0), 127)
        out[(r, 'lowKey')] = min(max(integer(z, 'lowKey', 0), 0), high_key)
        out[(r, 'highKey')] = high_key
        out[(r, 'lowVelocity')] = min(max(integer(z, 'lowVelocity', 0), 1), high_velocity)
        out[(r, 'highVelocity')] = high_velocity
        for key in ('fadeLowKey', 'fadeHighKey', 'fadeLowVelo', 'fadeHighVelo'):
            out[(r, key)] = integer(z, key, 0)
        out[(r, 'rootKey')] = min(max(integer(z, 'rootKey', 36), 0), 127)
        pan = real(z, 'zonePan', 0.0)
        out[(r, 'zoneVolume')] = hold(real(z, 'zoneVolume', 1.0), ZONE_VOLUME)
        out[(r, 'zonePan')] = hold(bipolar(pan) if zv < 0x70 else pan, PAN)
        out[(r, 'zoneTune')] = hold(real(z, 'zoneTune', 1.0), ZONE_TUNE)
        out[(r, 'sampleStart')] = integer(z, 'sampleStart', 0)
        out[(r, 'sampleEnd')] = integer(z, 'sampleEnd', 0)
        s = lp.values(zone.find('Sample'))
        out[(r, 'sample')] = s.get('file_ex2', s.get('file_ex', s.get('file', '')))
        for loop in zone.findall('Loops/Loop'):
            index = lp.atoi(loop.get('index', ''))
            if not 0 <= index < 8:
                continue
            l = lp.values(loop)
            q = 'loop %d.%d' % (n, index)
            out[(q, 'mode')] = LOOP_MODES.get(l.get('mode'), 3)
            start = integer(l, 'loopStart', 0)
            out[(q, 'loopStart')] = start
            out[(q, 'loopLength')] = integer(l, 'loopLength', 0)
            out[(q, 'loopCount')] = integer(l, 'loopCount', 0)
            out[(q, 'alternatingLoop')] = flag(l, 'alternatingLoop', 0)
            out[(q, 'loopTuning')] = real(l, 'loopTuning', 1.0)
            out[(q, 'xfadeLength')] = min(start, integer(l, 'xfadeLength', 0))
    return out, filters


def file_fields(path):
    """The field table and the group filters of each program of a
    first-generation file."""
    header, text = lp.read_file(path)
    root = lp.parse(text)
    programs = [root] if root.tag == 'OvSS_Program' else root.findall('OvSS_Program')
    return header, [instrument_fields(p) for p in programs]
