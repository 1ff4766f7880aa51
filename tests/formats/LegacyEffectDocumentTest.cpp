// Generated first-generation instruments holding every effect element (the
// five send kinds and seven insert kinds of a program, the inserts of a
// group, both forms of the filter) and every element of a group's source,
// start criteria, offsets and send levels, against a python model of what
// the reader makes of them: slots in file order, the Lo-Fi and stereo
// conversions (the Lo-Fi rates of the instrument's and the group's inserts
// then taken to the engine's rate), the grain-length and smoothing rules,
// the start criteria's layouts and index rule, every value held to its
// range. The engine's values are printed by name and compared with the
// model's.
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

namespace {

// Writes the document to FILE (header unless PLAIN, byte order by SWAPPED)
// and prints "name value" for every value the load must give.
const char* const EffectDocumentScript = R"PY(
import random, struct, zlib
import numpy as np
random.seed(SEED)
F = np.float32
f32 = lambda x: float(F(x))
out = {}
def V(n, v): return '<V name="%s" value="%s"/>' % (n, v)
def hold(x, lo, hi): return f32(min(max(F(x), F(lo)), F(hi)))
def real(lo, hi):
    # A number around the range, a quarter of it beyond each end.
    span = hi - lo
    text = '%.5f' % random.uniform(lo - 0.25 * span, hi + 0.25 * span)
    return text, hold(f32(float(text)), lo, hi)
def yes():
    text = random.choice(['yes', 'no', 'YES', '1'])
    return text, 1 if text == 'yes' else 0
def name(table):
    key = random.choice(list(table))
    return key, table[key]
U = (0.0, 1.0)
FILTER_TYPES = {'lp1pole': 2, 'hp1pole': 3, 'bp2pole': 4, 'lp2pole': 6, 'sampleAndHold': 6, 'hp2pole': 7,
                'lp4pole': 8, 'hp4pole': 9, 'bp4pole': 10, 'br4pole': 11, 'lp6pole': 12, 'phaser': 13,
                'vowelA': 14, 'vowelB': 15, 'versatile': 19, 'eq1band': 22, 'eq2band': 23, 'eq3band': 24}
REALS = {
    'delay': {'time': (0, 5800), 'feedback': U, 'panning': U, 'damping': U},
    'chorus': {'depth': U, 'speed': (0.05, 8), 'phase': U},
    'flanger': {'depth': U, 'feedback': U, 'speed': (0.05, 8), 'phase': U, 'color': (0, 5)},
    'phaser': {'depth': U, 'feedback': U, 'speed': (0.05, 8), 'phase': U},
    'reverb': {'preDelay': (0, 180), 'roomsize': U, 'stereo': U, 'color': U, 'filter': U},
    'filter': dict([(k, U) for k in ('cutoff', 'resonance', 'shiftB', 'shiftC', 'resB', 'resC', 'typeA',
                                     'typeB', 'typeC', 'bypA', 'bypB', 'bypC', 'gain')] +
                   [('freq_%d' % i, (20, 20000)) for i in (1, 2, 3)] +
                   [('bandWidth_%d' % i, (0.3, 3)) for i in (1, 2, 3)] +
                   [('gain_%d' % i, (0.125, 8)) for i in (1, 2, 3)]),
    'compressor': {'threshold': (0.00038755, 0.70710677), 'ratio': (0.04, 1), 'attack': (1, 1000),
                   'release': (50, 2500)},
    'lofi': {'noiseLevel': U, 'noiseColor': U},
    'shaper': {'shape': (-0.5, 0.5)},
    'distortion': {'drive': U, 'damping': U},
    'inverter': {}, 'stereo': {},
}
TYPES = {'delay': 18, 'chorus': 16, 'flanger': 15, 'phaser': 14, 'reverb': 17, 'filter': 7, 'compressor': 2,
         'inverter': 4, 'lofi': 8, 'shaper': 6, 'stereo': 9, 'distortion': 10}
ELEMENTS = {'delay': 'FXDelay', 'chorus': 'FXChorus', 'flanger': 'FXFlanger', 'phaser': 'FXPhaser',
            'reverb': 'FXReverb', 'compressor': 'FXCompressor', 'inverter': 'FXInverter', 'lofi': 'FXLoFi',
            'shaper': 'FXShaper', 'stereo': 'FXStereo', 'distortion': 'FXDistortion', 'filter': 'Filter'}
def version(choices):
    text = random.choice(choices)
    major, minor = text.split('.')
    return text, int(major, 16) << 8 | int(minor, 16)
def block(kind, prefix, ver):
    """The kind's pairs in a random order, their values into out."""
    pairs = []
    for key, (lo, hi) in REALS[kind].items():
        text, value = real(lo, hi)
        pairs.append((key, text)); out[prefix + key] = value
    if kind == 'filter':
        text, code = name(FILTER_TYPES)
        pairs.append(('type', text)); out[prefix + 'type'] = code
    if kind == 'compressor':
        text, code = name({'classic': 0, 'enhanced': 1})
        pairs.append(('model', text)); out[prefix + 'model'] = code
        text, value = yes()
        pairs.append(('stereoLink', text)); out[prefix + 'stereoLink'] = value
    if kind == 'distortion':
        text, code = name({'tube': 0, 'transistor': 1})
        pairs.append(('type', text)); out[prefix + 'type'] = code
    if kind == 'inverter':
        for key in ('phase', 'panorama'):
            text, value = yes()
            pairs.append((key, text)); out[prefix + key] = value
    if kind == 'lofi':
        # Bits up to 16 and rates up to 16 kHz become fractions; nothing
        # (or less) is the whole.
        for key, lo, hi, scale in (('bits', -2, 20, F(0.0625)), ('downSample', -2000, 20000, F(1.0) / F(16000))):
            text = '%.3f' % random.uniform(lo, hi)
            v = F(float(text))
            pairs.append((key, text)); out[prefix + key] = f32(min(v * scale, F(1))) if float(v) >= 1e-12 else 1.0
    if kind == 'stereo':
        # Spreads before 0.70 were 0..1.
        text = '%.5f' % random.uniform(-0.6, 1.6)
        v = F(float(text))
        if ver < 0x70: v = v * F(2) - F(1)
        pairs.append(('spread', text)); out[prefix + 'spread'] = hold(v, -1, 1)
    random.shuffle(pairs)
    return ''.join(V(k, v) for k, v in pairs)
def slot_keys(prefix, send):
    """A slot's own keys: bypass, and its level (1 when missing)."""
    text = ''
    if random.random() < 0.7:
        t, value = yes(); text += V('bypass', t); out[prefix + 'bypass'] = value
    else:
        out[prefix + 'bypass'] = 0
    if random.random() < 0.7:
        t, value = real(0, 16); text += V('returnLevel' if send else 'outLevel', t); out[prefix + 'level'] = value
    else:
        out[prefix + 'level'] = 1.0
    return text
def effect(kind, prefix, versions, send=False, form=None):
    vt, ver = version(versions)
    out[prefix + 'type'] = TYPES[kind]
    body = slot_keys(prefix, send) + block(kind, prefix, ver)
    return '<%s version="%s">%s</%s>' % (ELEMENTS[kind], vt, body, ELEMENTS[kind])

# The program: five sends in their own slots, seven inserts in file order.
text = '<?xml version="1.0"?>\n<OvSS_Program index="0" name="fx" version="0.80"><Parameters>' + \
    V('masterVolume', '1') + '</Parameters><Polyphony><VoiceGroup index="0" version="0.60">' + \
    V('maxNumVoices', '8') + '</VoiceGroup></Polyphony>\n'
ANY = ['0.50', '0.60', '0.70', '0.80', '1.0']
for slot, kind in enumerate(['delay', 'chorus', 'flanger', 'phaser', 'reverb']):
    text += effect(kind, 'send%d.' % slot, ANY, send=True) + '\n'
for slot, kind in enumerate(['compressor', 'inverter', 'lofi', 'shaper', 'stereo']):
    text += effect(kind, 'ins%d.' % slot, ANY) + '\n'
# A finished instrument's Lo-Fi inserts take their rates from 16 kHz to the
# engine's rate.
out['ins2.downSample'] = f32(F(out['ins2.downSample']) * (F(1) / F(44100)) * F(16000))
# The FXFilter's own pairs and its inner filter's join into one list.
vt, ver = version(ANY)
out['ins5.type'] = 7
# The element's own list cannot be empty where an inner filter follows.
own = slot_keys('ins5.', False) or V('bypass', 'no')
inner = block('filter', 'ins5.', ver)
text += '<FXFilter version="%s">%s<Filter version="%s">%s</Filter></FXFilter>\n' % (vt, own, random.choice(ANY), inner)
text += effect('distortion', 'ins6.', ANY) + '\n'

# The group: its records, then its inserts (versions above 0.50 stay in the
# group), a FXFilter it does not read between stereo and distortion.
text += '<Groups><OvSS_Group index="0" name="g" version="0.80"><Parameters>' + V('volume', '1') + '</Parameters>'
def record(element, keys, prefix):
    pairs = []
    for key, kind in keys:
        if kind == 'bool':
            t, value = yes()
        else:
            t, value = real(*kind)
        pairs.append((key, t)); out[prefix + key] = value
    random.shuffle(pairs)
    return '<%s version="1.0">%s</%s>' % (element, ''.join(V(k, v) for k, v in pairs), element)
text += record('PlayPosOffset', [('offset', (-1, 1)), ('snapToZero', 'bool')], 'playPos.')
text += record('LoopOffset', [('offsetLoopStart', (-1, 1)), ('offsetLoopLength', (-1, 1)), ('snapToZero', 'bool')],
               'loopOffset.')
levels = {}
pairs = []
for i, key in enumerate(['delay', 'chorus', 'flanger', 'phaser', 'reverb']):
    if random.random() < 0.8:
        t, value = real(0, 4); pairs.append((key, t)); levels[i] = value
for i in range(5): out['sendLevel%d' % i] = levels.get(i, 1.0)
# One group without modulated send levels: the instrument's last insert
# slot takes them.
out['ins7.type'] = 11
for i in range(5): out['ins7.sendLevel%d' % i] = levels.get(i, 1.0)
random.shuffle(pairs)
text += '<SendLevels version="1.0">%s</SendLevels>' % ''.join(V(k, v) for k, v in pairs)

# Start criteria: none, one element (with or without an index), or a block.
MODES = {'on_key': 1, 'on_controller': 2, 'cycle_round_robin': 3, 'cycle_random': 4, 'slice_trigger': 5}
NEXT = {'and': 0, 'and_not': 1, 'or': 2}
criteria = {}
def criterion(indexed):
    vt, ver = version(['0.50', '0.60', '0.70'])
    index = random.choice([0, 1, 2, 3, 4, -1, 7]) if indexed else 0
    record = criteria.setdefault(index if 0 <= index <= 3 else 0, {})
    pairs = []
    low, high = random.randint(0, 127), random.randint(0, 127)
    if ver < 0x60:
        pairs.append(('key', str(low))); record['key_min'] = record['key_max'] = low
    else:
        pairs += [('key_min', str(low)), ('key_max', str(high))]; record['key_min'], record['key_max'] = low, high
    for key in ('controller', 'cc_min', 'cc_max', 'cycleClass', 'sliceZoneIdx', 'sliceZoneSliceIdx'):
        n = random.randint(-3, 130); pairs.append((key, str(n))); record[key] = n
    t, value = yes(); pairs.append(('sequencerOnly', t)); record['sequencerOnly'] = value
    t, code = name(MODES); pairs.append(('mode', t)); record['mode'] = code
    t, code = name(NEXT); pairs.append(('nextCriteria', t)); record['nextCriteria'] = code
    random.shuffle(pairs)
    # An older list names its bounds with one key, whichever comes last.
    head = '<StartCriteria index="%d" version="%s">' % (index, vt) if indexed else '<StartCriteria version="%s">' % vt
    return head + ''.join(V(k, v) for k, v in pairs) + '</StartCriteria>'
layout = LAYOUT
if layout == 1:
    text += criterion(random.random() < 0.5)
elif layout == 2:
    text += '<GroupStart>' + ''.join(criterion(True) for _ in range(random.randint(2, 5))) + '</GroupStart>'
for index, values in criteria.items():
    for key, value in values.items(): out['start%d.%s' % (index, key)] = value

# The source: every playback type but streaming, which needs the
# disk-streaming library; lengths in samples before 0.60, milliseconds
# after, the default 6 ms outside 0.3..100; smoothing 1 % stronger for a
# time machine before 0.70.
vt, ver = version(['0.50', '0.60', '0.70', '0.80'])
PLAYBACK = {'tone_machine': 1, 'time_machine': 2, 'slice_machine': 4, 'time_machine2': 5}
pairs = []
kind_text, kind = name(PLAYBACK)
if random.random() < 0.2: kind_text, kind = 'none', 0
pairs.append(('type', kind_text)); out['source.type'] = kind
plain = {'speed': (0, 8), 'formantShift': (0.5, 2), 'sliceAttack': (0.05, 30), 'sliceRelease': (0.5, 70)}
for key, (lo, hi) in plain.items():
    t, value = real(lo, hi); pairs.append((key, t)); out['source.' + key] = value
t = '%.5f' % random.uniform(-0.2, 1.2); pairs.append(('smooth', t))
smooth = F(float(t))
if ver < 0x70 and kind == 2: smooth = smooth * F(0.99)
out['source.smooth'] = hold(smooth, 0, 1)
grain = F(float(random.choice(['%.3f' % random.uniform(0.1, 120), '%.1f' % random.uniform(5, 6000)])))
pairs.append(('grainLength', '%r' % float(grain)))
if ver < 0x60: grain = grain * F(1000) / F(44100)
if not (F(0.3) <= grain <= F(100)): grain = F(6)
out['source.grainLength'] = f32(grain)
for key in ('dcFilter', 'hiQuality', 'sliceAutoPlay', 'transientCopy'):
    t, value = yes(); pairs.append((key, t)); out['source.' + key] = value
t, value = yes(); pairs.append(('retrigger', t)); out['source.legato'] = 1 - value
n = random.randint(0, 6000); pairs.append(('transientSize', str(n))); out['source.transientSize'] = min(max(n, 100), 5000)
n = random.randint(0, 9000); pairs.append(('analysisGrainSize', str(n))); out['source.analysisGrainSize'] = n
random.shuffle(pairs)
text += '<Grain version="%s">%s</Grain>' % (vt, ''.join(V(k, v) for k, v in pairs))

GROUP = ['0.60', '0.70', '0.80', '1.0']
text += effect('filter', 'grp0.', GROUP) + effect('compressor', 'grp1.', GROUP) + effect('inverter', 'grp2.', GROUP)
text += effect('lofi', 'grp3.', GROUP) + effect('shaper', 'grp4.', GROUP) + effect('stereo', 'grp5.', GROUP)
text += '<FXFilter version="1.0">' + V('cutoff', '0.5') + '<Filter version="1.0"/></FXFilter>'
text += effect('distortion', 'grp6.', GROUP)
# A group's Lo-Fi rates go from 16 kHz to the engine's rate as well.
out['grp3.downSample'] = f32(F(out['grp3.downSample']) * F(16000) / F(44100))
text += '<IntModulators/><ExtModulators/></OvSS_Group></Groups><Zones/></OvSS_Program>\n'

data = text.encode('latin-1')
if not PLAIN:
    order = '>' if SWAPPED else '<'
    header = struct.pack(order + 'I', 0x7FA89012) + b'\0' * 4 + struct.pack(order + 'H', 0x80)
    data = header + b'\0' * (36 - len(header)) + zlib.compress(data)
open('FILE', 'wb').write(data)
for key in sorted(out): print(key, repr(float(out[key])))
)PY";

// Replaces each key of the map in the text. The map is walked in sorted order, not in the order
// the caller lists the pairs, so 'FILE' with its leading quote comes first. The keys after it are
// also looked for in the inserted path, which therefore must not contain LAYOUT, PLAIN, SEED or
// SWAPPED. No key may be empty, or the inner loop would not end.
std::string Substituted(std::string text, const std::map<std::string, std::string>& values)
{
    // As the search continues after the inserted text, a value may contain its own key without
    // being replaced again.
    for (const auto& [from, to] : values)
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

using NamedValues = std::map<std::string, double>;

// Adds one slot's values under a prefix that ends in a dot, so "ins2." gives names such as
// ins2.bits. Type, bypass and level come from every slot, the rest only from the record that
// belongs to its type. The names are the keys of the document's own pairs, as the script uses them
// for its expected values.
void PutEffect(NamedValues& v, const std::string& p, const EffectSlot* s)
{
    // A missing slot adds nothing. A slot that exists always adds a type, even when it holds no
    // effect, and the last check of the test then reports it unless the document fills it. Slots
    // the document leaves out must therefore be null and not just empty.
    if (s == nullptr)
        return;
    // Filter and distortion have a setting that is also called type, and it replaces this value
    // further down. The script overwrites its entry in the same order, so this line must stay
    // ahead of the switch.
    v[p + "type"] = s->effectType;
    v[p + "bypass"] = s->bypass;
    // The document calls it returnLevel in a send and outLevel in an insert, and both arrive in
    // the same field. The script leaves it out of about a third of the effects, where it must be
    // 1; otherwise it is held to 0 to 16.
    v[p + "level"] = s->outLevel;
    auto put = [&](const char* name, double value) { v[p + name] = value; };
    // Reading only the record of the loaded type also tests the type itself: if the wrong effect
    // is in a slot, the settings the model expects there are reported as missing.
    switch (s->effectType) {
    case EffectDelay:
        // The script draws each number from a range a quarter wider at both ends, so the limits
        // are tested as well. For the delay time of 0 to 5800 it draws from -1450 to 7250, and
        // 6000 in the document must arrive as 5800.
        put("time", s->delay.time), put("feedback", s->delay.feedback), put("panning", s->delay.panning);
        put("damping", s->delay.damping);
        break;
    // The speed has a lower limit above zero: 0.05 to 8, the same as for flanger and phaser, so 0
    // or a negative number must become 0.05.
    case EffectChorus: put("depth", s->chorus.depth), put("speed", s->chorus.speed), put("phase", s->chorus.phase); break;
    case EffectFlanger:
        // Color runs from 0 to 5 here, while the reverb's setting of the same name runs from 0 to
        // 1.
        put("depth", s->flanger.depth), put("feedback", s->flanger.feedback), put("speed", s->flanger.speed);
        put("phase", s->flanger.phase), put("color", s->flanger.color);
        break;
    case EffectPhaser:
        put("depth", s->phaser.depth), put("feedback", s->phaser.feedback), put("speed", s->phaser.speed);
        put("phase", s->phaser.phase);
        break;
    case EffectReverb:
        // The delay before the reverb is held to 0 to 180, the other four settings to 0 to 1.
        put("preDelay", s->reverb.preDelay), put("roomsize", s->reverb.roomsize), put("stereo", s->reverb.stereo);
        put("color", s->reverb.color), put("filter", s->reverb.filter);
        break;
    case EffectFilter: {
        // Two forms of the document end in this record: a group's plain Filter element, and a
        // program's FXFilter whose own pairs and inner Filter are joined. Slot ins5 holds the
        // joined form and grp0 the plain one.
        const FilterParams& f = s->filter;
        // Replaces the effect type stored above with the filter's own type, as in the script. A
        // filter of type lp4pole therefore has 8 under this name on both sides and not the 7 of
        // the effect. That the slot holds a filter at all is shown by the names that follow.
        put("type", f.type);
        // These 22 names must match the script's list of filter ranges one by one. A name missing
        // here fails for every filter, as the script writes all of them each time. The frequencies
        // are held to 20 to 20000, the band widths to 0.3 to 3 and the numbered gains to 0.125 to
        // 8, the rest to 0 to 1.
        const std::pair<const char*, float> reals[] = {
            {"cutoff", f.cutoff},   {"resonance", f.resonance},     {"shiftB", f.shiftB},
            {"shiftC", f.shiftC},   {"resB", f.resB},               {"resC", f.resC},
            {"typeA", f.typeA},     {"typeB", f.typeB},             {"typeC", f.typeC},
            {"bypA", f.bypA},       {"bypB", f.bypB},               {"bypC", f.bypC},
            {"gain", f.gain},       {"freq_1", f.freq_1},           {"freq_2", f.freq_2},
            {"freq_3", f.freq_3},   {"bandWidth_1", f.bandWidth_1}, {"bandWidth_2", f.bandWidth_2},
            {"bandWidth_3", f.bandWidth_3}, {"gain_1", f.gain_1},   {"gain_2", f.gain_2},
            {"gain_3", f.gain_3}};
        for (const auto& [name, value] : reals)
            put(name, value);
        break;
    }
    case EffectCompressor:
        put("threshold", s->compressor.threshold), put("ratio", s->compressor.ratio);
        put("attack", s->compressor.attack), put("release", s->compressor.release);
        // The model is 0 for classic and 1 for enhanced. Only the exact word "yes" switches the
        // link on; "YES" and "1" count as no, and the script mixes them in for every yes-or-no
        // setting.
        put("model", s->compressor.model), put("stereoLink", s->compressor.stereoLink);
        break;
    case EffectInverter: put("phase", s->inverter.phase), put("panorama", s->inverter.panorama); break;
    case EffectLoFi:
        // Bits are stored as a fraction of 16, so 8 gives 0.5, 20 is held at 1, and zero or less
        // also means 1. The rate is first a fraction of 16 kHz and then taken to 44100: 8000 gives
        // 0.5 and then 0.5 * 16000 / 44100, about 0.181. This last step is expected in the
        // instrument's insert and in the group's.
        put("bits", s->loFi.bits), put("downSample", s->loFi.downSample), put("noiseLevel", s->loFi.noiseLevel);
        put("noiseColor", s->loFi.noiseColor);
        break;
    // Held to -0.5 to 0.5.
    case EffectSaturation: put("shape", s->shaper.shape); break;
    // Before version 0.70 the document's spread ran from 0 to 1, so 0.75 is doubled and lowered by
    // 1 to give 0.5. From 0.70 on 0.75 stays as it is. Both are then held to -1 to 1.
    case EffectStereoModeller: put("spread", s->stereo.spread); break;
    // No effect element in the document has this type. The expected slot ins7 comes from the
    // single group's send levels, which the load moves into the instrument's last insert slot.
    case EffectSendLevels:
        for (int i = 0; i < 5; ++i)
            put(("sendLevel" + std::to_string(i)).c_str(), s->sendLevels.level[i]);
        break;
    case EffectDistortion:
        // As with the filter, the setting takes the place of the effect type: 0 for tube and 1 for
        // transistor, not the 10 of the effect.
        put("drive", s->distortion.drive), put("damping", s->distortion.damping), put("type", s->distortion.type);
        break;
    default: break;
    }
}

// Gathers everything the script has a name for: the instrument's two effect chains, then the
// inserts, offsets, send levels, start criteria and source of the first group. One group is
// enough, since the document has only one.
NamedValues LoadedEffectValues(const Instrument& instrument)
{
    NamedValues v;
    // Goes through all slots, not only those the document fills, so that an effect in a wrong
    // place gets a name and can be reported.
    for (int i = 0; i < Instrument::EffectSlotCount; ++i) {
        PutEffect(v, "ins" + std::to_string(i) + ".", instrument.insertEffects[i]);
        PutEffect(v, "send" + std::to_string(i) + ".", instrument.sendEffects[i]);
    }
    // The instrument comes in as const, and the cast is there for the call to GetGroup. The group
    // is only read afterwards.
    const Group* g = const_cast<Instrument&>(instrument).GetGroup(0);
    // Without a group the values found so far are returned, and the comparison lists every group
    // setting as missing.
    if (g == nullptr)
        return v;
    // The document puts an FXFilter between the group's stereo and distortion elements, which a
    // group must ignore. The distortion then has to be in grp6; had the filter been read, it would
    // sit there and push the distortion on.
    for (int i = 0; i < Group::InsertSlotCount; ++i)
        PutEffect(v, "grp" + std::to_string(i) + ".", g->insertFx[i]);
    // The offset is held to -1 to 1, so 1.3 must arrive as 1. Both offsets of the loop follow the
    // same rule.
    v["playPos.offset"] = g->playPosOffset.offset;
    v["playPos.snapToZero"] = g->playPosOffset.snapToZero;
    v["loopOffset.offsetLoopStart"] = g->loopOffset.offsetLoopStart;
    v["loopOffset.offsetLoopLength"] = g->loopOffset.offsetLoopLength;
    v["loopOffset.snapToZero"] = g->loopOffset.snapToZero;
    // A level the document leaves out must be 1, and the others are held to 0 to 4. The same five
    // numbers are expected a second time in ins7, so the group keeps its levels after the
    // instrument's slot has taken them.
    for (int i = 0; i < 5; ++i)
        v["sendLevel" + std::to_string(i)] = g->sendLevels.level[i];
    // All records are named, but only those the document writes are compared. An index outside 0
    // to 3 goes to record 0, so elements with index 2, 7 and 2 fill record 2 and record 0, and the
    // second one for record 2 replaces the values of the first.
    for (int r = 0; r < StartCriteriaCount; ++r) {
        const StartCriteria& c = g->startCriteria[r];
        const std::string p = "start" + std::to_string(r) + ".";
        // Before version 0.60 there is a single key, which sets both bounds: 60 must give 60 to
        // 60. Later versions carry the two separately, and a lower bound above the upper one stays
        // as written. The controller, cycle and slice numbers are also taken as they are, from -3
        // to 130.
        const std::pair<const char*, int32_t> fields[] = {
            {"mode", c.mode},           {"key_min", c.key_min},
            {"key_max", c.key_max},     {"controller", c.controller},
            {"cc_min", c.cc_min},       {"cc_max", c.cc_max},
            {"cycleClass", c.cycleClass}, {"sliceZoneIdx", c.sliceZoneIdx},
            {"sliceZoneSliceIdx", c.sliceZoneSliceIdx}, {"sequencerOnly", c.sequencerOnly},
            {"nextCriteria", c.nextCriteria}};
        for (const auto& [name, value] : fields)
            v[p + name] = value;
    }
    // The source's rules depend on the version of its Grain element, not on that of the group or
    // the program.
    const PlaybackMode& m = g->playbackMode;
    auto source = [&](const char* name, double value) { v[std::string("source.") + name] = value; };
    // For type 2 before version 0.70 the smoothing is multiplied by 0.99, so 0.5 must become
    // 0.495. The product is then held to 0 to 1; the other types and later versions are only held.
    source("type", m.type), source("speed", m.speed), source("smooth", m.smooth);
    // Before version 0.60 the grain length counts samples at 44100: 441 becomes 10 ms. Anything
    // outside 0.3 to 100 ms falls back to 6 and is not moved to the nearer limit, so 5000 samples,
    // about 113 ms, give 6, as does 0.2 ms in a later version.
    source("formantShift", m.formantShift), source("grainLength", m.grainLength);
    source("sliceAttack", m.sliceAttack), source("sliceRelease", m.sliceRelease), source("dcFilter", m.dcFilter);
    source("hiQuality", m.hiQuality), source("sliceAutoPlay", m.sliceAutoPlay);
    // Legato is the opposite of the document's retrigger: "yes" gives 0, and any other word gives
    // 1.
    source("transientCopy", m.transientCopy), source("legato", m.legato);
    // The transient size is held to 100 to 5000, so 40 gives 100, while the analysis grain size is
    // taken over unchanged.
    source("transientSize", m.transientSize), source("analysisGrainSize", m.analysisGrainSize);
    return v;
}

// For each seed the script writes one instrument file and prints the values it must give, the
// loader reads the file into slot 0 of a new engine, and LoadedEffectValues names what is there.
// Wrong values are collected; a failed load or an absent instrument ends the test.
TEST(LegacyEffectDocument, EveryEffectAndGroupSettingLoadsIntoTheModelsValues)
{
    ScratchFolder scratch;
    // Each layout of the start criteria (none, one element, a block), both
    // byte orders and the plain text of a kit file, over nine seeds.
    for (int seed = 1; seed <= 9; ++seed) {
        // 0 writes no start criteria, 1 a single element and 2 a block of two to five, so each
        // layout comes up three times in nine seeds.
        const int layout = seed % 3;
        // Even seeds have a swapped header, and seeds 3 and 7 have none. As those two are odd, no
        // seed asks for both, and seeds 1, 5 and 9 are left for the unswapped header.
        const bool swapped = seed % 2 == 0, plain = seed % 4 == 3;
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The plain text gets the kit extension because the load below does not allow plain text
        // for other files.
        const std::string file =
            scratch / ("effects" + std::to_string(seed) + (plain ? ".kit" : ".vqi"));
        // The flags must be spelled True and False, as they become part of the Python source. The
        // file name is replaced together with its quotes.
        const std::string script =
            Substituted(EffectDocumentScript, {{"SEED", std::to_string(seed)},
                                               {"LAYOUT", std::to_string(layout)},
                                               {"SWAPPED", swapped ? "True" : "False"},
                                               {"PLAIN", plain ? "True" : "False"},
                                               {"'FILE'", "'" + file + "'"}});
        // The file to load is written while the script runs, so the load has to come after this
        // line.
        std::istringstream printed(RunPython(script));
        NamedValues expected;
        std::string name;
        double value;
        // Reads pairs up to the end of the output, which holds nothing but a name and a number on
        // each line.
        while (printed >> name >> value)
            expected[name] = value;
        // The script prints its values in its very last step, so an error anywhere in it leaves
        // none. The lower bound keeps such a run from passing with little or nothing compared.
        ASSERT_GT(expected.size(), 150u);
        // A new engine for each seed, so nothing from the document before can fill a gap in this
        // one.
        auto engine = MakeEngine();
        MessageCapture capture;
        LegacyPatchLoader loader(*engine);
        ASSERT_EQ(loader.LoadPatch(NativePath(file), false, 0, nullptr, true, false, false), LegacyLoaded);
        const Instrument* instrument = engine->rack.GetInstrument(0);
        // The instrument is used by reference right below, so the test has to stop here if the
        // slot is empty.
        ASSERT_NE(instrument, nullptr);
        const NamedValues actual = LoadedEffectValues(*instrument);
        // Goes by the model's names, so a setting the document does not write is not compared,
        // such as a start criteria record left at its defaults.
        for (const auto& [key, wanted] : expected) {
            auto found = actual.find(key);
            if (found == actual.end()) {
                ADD_FAILURE() << key << " missing";
                continue;
            }
            // Values up to 1 may differ by 0.000001, about eight steps of a float near 1, and
            // larger ones in proportion. This leaves room for float rounding, but codes, keys and
            // sizes up to 9000 still have to match exactly.
            EXPECT_NEAR(found->second, wanted, 1e-6 * std::max(1.0, std::fabs(wanted))) << key;
        }
        // No slot beyond those the document fills.
        for (const auto& [key, got] : actual)
            if (key.size() > 5 && key.compare(key.size() - 5, 5, ".type") == 0 && key.rfind("source.", 0) != 0 &&
                key.rfind("start", 0) != 0 && expected.find(key) == expected.end())
                ADD_FAILURE() << key << " = " << got << " not in the document";
    }
}

} // namespace
