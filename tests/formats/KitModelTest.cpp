// Drum kits of seeded random attributes (status bits, routings in random
// orders, envelopes, pitch, loops, fx loops, layers), written with their
// samples by the shared kit writer (tests/support/random_kits.py, python and
// sox), load into the values of a python model of the kit import: groups,
// envelopes, routings, inserts and zones.
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Goes into the script as COUNT and is also how many K blocks the output must have and how many
// kit folders the test loads, so changing this one number keeps both sides in step.
constexpr int ModelKits = 16;

// The model applies attributes in file order, as order changes the result. A waveshaper value of 8
// gives shape 8 * 0.125 - 0.5 = 0.5, but a modDest of 13 that comes later puts a type 6 effect in
// the still empty slot and sets the shape back to 0; in the other order 0.5 stays. An unlisted
// modSrc or modDest number resets its whole routing, amount included. Routings are settled only
// after the last attribute, because a status that comes late can still turn on the envelope they
// aim at. Quoted 'SOURCE/ and 'FOLDER' and the bare COUNT are placeholders the test fills in
// before running it.
const char* KitModelScript = R"PY(
import math, sys
import numpy as np
sys.path.insert(0, 'SOURCE/tests/support')
import random_kits
f32 = np.float32
frames, kits = random_kits.write_kits('FOLDER', COUNT)

def T(a, v):
    return 0.0 if v <= 0 else float(f32((a ** 0.3125 * (1.0 / 128) * v) ** 3.2))
def L(x):
    x = float(x)
    if not x > 0: return -1.0
    return float(f32(min(1.0, max(-1.0, math.log(x) / math.log(2.0) * float(f32(1.0 / 3))))))
def clamp(v, lo, hi): return lo if v < lo else hi if v > hi else v
def real(t): return float(f32(float(t)))

DEST = {1: (2, None), 2: (3, None), 3: (73, 0), 4: (74, 0), 5: (75, 0), 6: (76, 0), 7: (77, 0), 8: (6, None),
        9: (16, 1), 10: (78, 1), 11: (79, 1), 12: (80, 1), 13: (45, 0), 14: (48, 1), 15: (70, None),
        17: (7, None), 18: (8, None)}
SRC = {1: (7, 0), 2: (4, 1), 3: (1, 0), 4: (3, 0), 5: (6, 0)}

def ext_reset(): return {'active': 0, 'source': 0, 'cc': 0, 'tag': 0, 'obj': -1, 'intensity': 1.0, 'count': 0}
def env_reset():
    return {'kind': 0, 'type': None, 'tag': 0, 'intensity': 1.0, 'attack': None, 'hold': None, 'decay': None,
            'sustain': None, 'release': None, 'decay1': None, 'decay2': None, 'break': None}

def fmt(v):
    if v is None: return 'x'
    if isinstance(v, float): return repr(float(f32(v)))
    return str(v)

out = []
for k, slots in enumerate(kits):
    zones = []
    out.append('K %d' % k)
    for g, (attrs, layers) in enumerate(slots):
        st = {'name': 'empty group', 'kt': 1, 'rev': 0, 'vg': -1, 'ch': -1, 'low': 60, 'high': 60, 'root': 60,
              'clear': False, 'oneshot': False, 'vol': 1.0, 'pan': 0.5, 'pitch': 1.0, 'sstart': 0, 'snap': False,
              'fxs': 0, 'fxl': 0, 'fxc': 0, 'fxon': False}
        ints = [env_reset(), env_reset()]
        exts = [ext_reset() for _ in range(6)]
        fx = [{'type': 0, 'shape': None, 'bits': None}, {'type': 0, 'shape': None, 'bits': None}]
        # A Lo-Fi insert reduces bits alone: no rate cut, no noise.
        def bit_reducer(slot, bits): slot.update(type=8, bits=bits, down=1.0, noise=0.0)
        for name, value in attrs:
            if name == 'label': st['name'] = value
            elif name in ('rootKey', 'lowKey', 'highKey'): st[{'rootKey': 'root', 'lowKey': 'low', 'highKey': 'high'}[name]] = int(value)
            elif name == 'muteGroup':
                if 0 < int(value) < 64: st['vg'] = int(value)
            elif name in ('volume', 'pan', 'pitch'): st[{'volume': 'vol', 'pan': 'pan', 'pitch': 'pitch'}[name]] = real(value)
            elif name == 'sstart': st['sstart'] = int(value)
            elif name == 'fxstart': st['fxs'] = int(value)
            elif name == 'fxlength': st['fxl'] = int(value)
            elif name == 'fxcount': st['fxc'] = int(value)
            elif name in ('vattack', 'vhold'): ints[0][name[1:]] = T(5000, int(value))
            elif name in ('vdecay', 'vrelease'): ints[0][name[1:]] = T(20000, int(value))
            elif name == 'vsustain': ints[0]['sustain'] = clamp((int(value) / 127) ** 3, 0, 1)
            elif name in ('pdecay1', 'pdecay2'): ints[1][name[1:]] = T(5000, int(value))
            elif name == 'pbreak': ints[1]['break'] = L(value)
            elif name == 'pamount': ints[1]['intensity'] = L(value)
            elif name == 'waveshaper':
                sh = float(value) * 0.125 - 0.5
                if abs(sh) > float(f32(0.001)): fx[0]['shape'] = sh
            elif name == 'bitreduction':
                b = min(16.0, real(value))
                if b >= 1:
                    fx[1]['bits'] = b / 16
                    if b < 16: bit_reducer(fx[1], b / 16)
            elif name.startswith('modSrc'):
                n, v = int(name[6:]), int(value)
                if n > 5: continue
                if v in SRC: exts[n].update(active=1, source=SRC[v][0], cc=SRC[v][1] if v == 2 else exts[n]['cc'])
                else: exts[n] = ext_reset()
            elif name.startswith('modDest'):
                n, v = int(name[7:]), int(value)
                if n > 5: continue
                if v in DEST:
                    tag, obj = DEST[v]
                    exts[n].update(count=1, active=1, tag=tag)
                    if obj is not None: exts[n]['obj'] = obj
                    if tag == 45 and fx[0]['type'] == 0: fx[0].update(type=6, shape=0.0)
                    if tag == 48 and fx[1]['type'] == 0: bit_reducer(fx[1], 1.0)
                else: exts[n] = ext_reset()
            elif name.startswith('modAmt'):
                n = int(name[6:])
                if n <= 5: exts[n]['intensity'] = float(f32(int(value)) * f32(0.01))
            elif name == 'status':
                v = int(value)
                st['kt'] = int(bool(v & 8)); st['rev'] = int(bool(v & 0x10))
                if v & 0x20: ints[0].update(kind=2, type=0, tag=2, intensity=1.0)
                st['clear'] = not v & 0x40; st['oneshot'] = not v & 0x80
                if v & 0x100: ints[1].update(kind=2, type=2, tag=6)
                st['fxon'] = bool(v & 0x400); st['snap'] = bool(v & 0x1000)
            elif name == 'midiChannel':
                c = int(value) + 1
                st['ch'] = 0 if c > 16 else -1 if c < 0 else c
        for e in exts:
            if e['tag'] == 0: e['source'] = 0
            elif e['source'] == 0: e['tag'] = 0
            if e['tag'] >= 73:
                o = e['obj']
                if not (0 <= o < 2 and ints[o]['kind'] != 0 and ints[o]['tag'] != 0):
                    e.update(ext_reset())
        if not st['fxon']: st['fxs'] = st['fxl'] = st['fxc'] = 0
        if st['oneshot']:
            ints[0]['release'] = ints[0]['decay'] if ints[0]['decay'] is not None else 'default-decay'
            ints[0]['sustain'] = 0.0
        ppo = None
        for file, lo, hi, lv in layers:
            n = frames[file]
            loops = [[0, 0, 0, 0], [0, 0, 0, 0]]
            if st['fxl'] >= 4 and st['fxc'] > 0 and st['fxs'] >= 0:
                start, length = st['fxs'], st['fxl']
                start = min(start, n - 4)
                length = max(length, 4)
                if start + length > n: length = n - start
                loops[1] = [3, start, length, st['fxc'] if st['fxc'] < 127 else 0]
            else:
                loops[0] = [1, 0, 1, 0]
            ppo = float(f32(st['sstart']) / f32(n))
            zones.append('Z %d %d %d %d %d %d %s %s %s %s' % (
                g, clamp(lo, 0, 127), clamp(hi, 0, 127), clamp(st['low'], 0, 127), clamp(st['high'], 0, 127),
                clamp(st['root'], 0, 127), fmt(clamp(float(f32(real(lv)) * f32(st['vol'])), 0, 64)),
                fmt(clamp(float(f32(1.0) - f32(2.0) * f32(st['pan'])), -1, 1)), fmt(clamp(st['pitch'], 0.125, 8)),
                ' '.join(' '.join(str(x) for x in l) for l in loops)))
        out.append('G %s %d %d %d %d %s' % (st['name'].replace(' ', '_'), st['kt'], st['rev'], st['vg'], st['ch'], fmt(ppo if ppo is not None else 0.0)))
        for i, m in enumerate(ints):
            if m['kind'] and m['tag']:
                out.append('I %d %d %d %s %s %s %s %s %s %s %s %d %s' % (i, m['kind'], m['type'], fmt(m['attack']), fmt(m['hold']),
                    fmt(m['decay']), fmt(m['sustain']), fmt(m['release']), fmt(m['decay1']), fmt(m['decay2']), fmt(m['break']),
                    m['tag'], fmt(m['intensity'])))
        for i, e in enumerate(exts):
            if e['active'] and e['source'] and e['tag']:
                out.append('E %d %d %d %d %d %s' % (i, e['source'], e['cc'], e['tag'], e['obj'], fmt(e['intensity'])))
        for i, f in enumerate(fx):
            if f['type']:
                out.append('F %d %d %s %s %s %s' % (i, f['type'], fmt(f['shape']), fmt(f['bits']),
                                                  fmt(f.get('down', 0.1)), fmt(f.get('noise', 0.0))))
    out.extend(zones)
print('\n'.join(out))
)PY";

// Takes the text by value and returns the changed copy, so the calls in the test can be chained
// from the constant script without altering it.
std::string KitModelReplace(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // pattern is not replaced again. The pattern must not be empty: it would be found at every
    // position and the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string KitNumber(double v)
{
    char text[40];
    // Nine significant digits are enough to tell any two floats apart, so printing adds no error
    // that matters against the tolerance in KitLineMatches.
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Writes the loaded kit in the line format of the model script. Lines are compared by position, so
// the order here must stay that of the script: K, then for each group its G, I, E and F lines, and
// all Z lines after the last group. A field added or moved on one side has to change on the other
// too.
std::vector<std::string> KitDump(Engine& engine, int kit)
{
    std::vector<std::string> lines{"K " + std::to_string(kit)};
    Instrument* instrument = engine.rack.GetInstrument(0);
    // Without an instrument only the K line is returned, which makes the line count in the test
    // differ for a kit with groups instead of crashing here.
    if (instrument == nullptr)
        return lines;
    for (int32_t g = 0; g < instrument->GetGroupCount(); ++g) {
        const Group& group = *instrument->GetGroup(g);
        // A null name is printed as empty text. Spaces become underscores, as in the model,
        // because KitLineMatches splits lines at whitespace and a name has to stay one word.
        std::string name = group.name.Text() != nullptr ? group.name.Text() : "";
        for (char& c : name)
            if (c == ' ')
                c = '_';
        // The last number is the start offset as a fraction of the sample: sstart 100 in a sample
        // of 400 frames gives 0.25. The model keeps the value of the group's last layer, and 0 for
        // a group without layers.
        lines.push_back("G " + name + " " + std::to_string(group.keyTracking) + " " + std::to_string(group.reverse) +
                        " " + std::to_string(group.voiceGroup) + " " + std::to_string(group.midiChannel) + " " +
                        KitNumber(group.playPosOffset.offset));
        // Empty slots print nothing, so a modulator that is missing or should not be there shows
        // up as a wrong line count. In the model, status bit 0x20 turns on slot 0 and bit 0x100
        // slot 1; envelope times alone do not create one.
        for (int i = 0; i < Group::IntModCount; ++i)
            if (const IntMod* m = group.GetIntMod(i)) {
                const EnvelopeParams& e = m->envelope;
                std::string line = "I " + std::to_string(i) + " " + std::to_string(m->kind) + " " + std::to_string(e.type);
                // These eight values must keep the script's order. The model's times follow a
                // power curve that reaches full scale at 128: an attack of 64 gives 5000 *
                // 0.5^3.2, about 544. With status bit 0x80 clear the group is one-shot, and the
                // model then expects sustain 0 and a release equal to the decay.
                for (float v : {e.attack, e.hold, e.decay, e.sustain, e.release, e.decay1, e.decay2, e.dbd_break})
                    line += " " + KitNumber(v);
                // Only the first target is compared, since the model gives each modulator a single
                // one.
                lines.push_back(line + " " + std::to_string(m->targets[0].target) + " " + KitNumber(m->targets[0].intensity));
            }
        // The model drops a routing that lacks a source or a target, and one with target 73 or
        // above whose internal modulator is off. So modDest 3, which aims at modulator 0, yields
        // an E line only if status bit 0x20 is set as well.
        for (int i = 0; i < Group::ExtModCount; ++i)
            if (const ExtMod* m = group.GetExtMod(i))
                lines.push_back("E " + std::to_string(i) + " " + std::to_string(m->source) + " " +
                                std::to_string(m->ccNumber) + " " + std::to_string(m->targets[0].target) + " " +
                                std::to_string(m->targets[0].targetObjIdx) + " " + KitNumber(m->targets[0].intensity));
        // All four values are printed whatever the effect type. For a type 6 insert the model
        // leaves bits open but still expects 0.1 and 0 for downsampling and noise; for type 8 it
        // expects 1 and 0. Bits are a fraction of 16, so a bitreduction of 8 reads 0.5.
        for (int i = 0; i < Group::InsertSlotCount; ++i)
            if (const EffectSlot* f = group.GetInsertEffect(i))
                lines.push_back("F " + std::to_string(i) + " " + std::to_string(f->effectType) + " " +
                                KitNumber(f->shaper.shape) + " " + KitNumber(f->loFi.bits) + " " +
                                KitNumber(f->loFi.downSample) + " " + KitNumber(f->loFi.noiseLevel));
    }
    for (const Zone* z : instrument->zones) {
        // Volume is the layer's level times the group's volume, limited to 0 to 64. Pan is turned
        // from 0..1 into 1..-1 as 1 - 2 * pan, so 0.5 is the centre at 0 and 0.75 becomes -0.5.
        std::string line = "Z " + std::to_string(z->groupIndex) + " " + std::to_string(z->lowVelocity) + " " +
            std::to_string(z->highVelocity) + " " + std::to_string(z->lowKey) + " " + std::to_string(z->highKey) + " " +
            std::to_string(z->rootKey) + " " + KitNumber(z->zoneVolume) + " " + KitNumber(z->zonePan) + " " +
            KitNumber(z->zoneTune);
        // Without an fx loop the model expects 1 0 1 0 in the first loop and zeros in the second.
        // An fx loop fills the second instead and is cut at the sample end: start 990 and length
        // 100 in 1000 frames give 990 and 10. A count of 127 or more becomes 0.
        for (int l = 0; l < 2; ++l) {
            const SampleLoop& loop = z->loops[l];
            // A loop that is off prints zeros whatever its other fields hold, because the model
            // writes four zeros for an unused loop.
            if (loop.mode == SampleLoopOff)
                line += " 0 0 0 0";
            else
                line += " " + std::to_string(loop.mode) + " " + std::to_string(loop.loopStart) + " " +
                    std::to_string(loop.loopLength) + " " + std::to_string(loop.loopCount);
        }
        lines.push_back(line);
    }
    return lines;
}

// Equal words, numbers within 1e-6 of each other relatively; the model's
// "x" (a value the kit does not set) matches anything, as does a release
// that took over the default decay.
bool KitLineMatches(const std::string& expected, const std::string& actual)
{
    std::istringstream e(expected), a(actual);
    std::string we, wa;
    while (e >> we) {
        if (!(a >> wa))
            return false;
        // Equal text passes before any number parsing, which is how line letters and group names
        // match.
        if (we == "x" || we == "default-decay" || we == wa)
            continue;
        // The end pointers show whether a word was a number to its last character. Two different
        // names stop the parse early and so count as a mismatch rather than as two zeros.
        char* endE = nullptr;
        char* endA = nullptr;
        // Below 1 the tolerance is an absolute 1e-6, so values near 0 need not agree relatively;
        // above that it grows with the expected value, to 2e-4 for 200.
        const double ve = std::strtod(we.c_str(), &endE);
        const double va = std::strtod(wa.c_str(), &endA);
        if (*endE != 0 || *endA != 0 || std::fabs(ve - va) > 1e-6 * std::max(1.0, std::fabs(ve)))
            return false;
    }
    // Words left over in the loaded line are a mismatch too.
    return !(a >> wa);
}

TEST(KitModel, RandomKitsLoadIntoTheModelsValues)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path();
    // The pattern includes the quotes, so only the Python string literal is replaced. For SOURCE
    // just the opening quote is matched, as the rest of the path follows inside the same literal.
    std::string script = KitModelReplace(KitModelScript, "'FOLDER'", "'" + folder + "'");
    script = KitModelReplace(script, "'SOURCE/", "'" VANTREL_SOURCE_DIR "/");
    // Running the script also writes the kits into the folder, so it has to come before any load.
    std::istringstream printed(RunPython(KitModelReplace(script, "COUNT", std::to_string(ModelKits))));
    std::vector<std::vector<std::string>> expected;
    for (std::string line; std::getline(printed, line);) {
        // Each K line opens a new block, and the lines after it belong to that kit. The check
        // below stops on output that comes before the first K line, where back() would have no
        // block to refer to.
        if (line.rfind("K ", 0) == 0)
            expected.emplace_back();
        ASSERT_FALSE(expected.empty());
        expected.back().push_back(line);
    }
    // The loop below indexes the blocks by kit number, so a short or empty output has to end the
    // test here.
    ASSERT_EQ(expected.size(), std::size_t(ModelKits));
    std::size_t zones = 0;
    for (int k = 0; k < ModelKits; ++k) {
        SCOPED_TRACE("kit" + std::to_string(k));
        // A new engine for each kit, since KitDump reads instrument 0 and must find this kit
        // there.
        auto engine = MakeEngine();
        MessageCapture capture;
        LegacyPatchLoader loader(*engine);
        ASSERT_EQ(loader.LoadPatch(NativePath(folder + "/k" + std::to_string(k) + "/drums.kit"), false, 0, nullptr, true,
                                   false, false),
                  LegacyLoaded);
        const std::vector<std::string> actual = KitDump(*engine, k);
        // Fatal, because the loop after it uses one index for both lists; the loaded lines are
        // printed to show what is missing or extra.
        ASSERT_EQ(actual.size(), expected[std::size_t(k)].size()) << ::testing::PrintToString(actual);
        // Mismatches here do not stop the test, so one run reports all differing lines of a kit.
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_TRUE(KitLineMatches(expected[std::size_t(k)][i], actual[i]))
                << "model:  " << expected[std::size_t(k)][i] << "\nloaded: " << actual[i];
            zones += actual[i].rfind("Z ", 0) == 0;
        }
    }
    // Keeps the test from passing on kits with next to no content: the 16 kits together must have
    // loaded at least 17 zones.
    EXPECT_GT(zones, std::size_t(ModelKits));
}

} // namespace
