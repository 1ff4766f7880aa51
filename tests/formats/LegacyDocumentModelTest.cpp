// Generated first-generation multis against a python model of the reader:
// the script writes a document with random programs, voice groups, groups,
// zones, loops, modulators, tables and automation (indexes outside their
// records among them, empty module forms, a swapped header or the
// alternate magic) and module presets into its programs, and prints the
// values the rack must hold afterwards by the dialect's rules. The multi
// loads from its file and, as an instrument load, from the same text
// without a header; the presets go into both. The engine's values are
// printed the same way and compared by name.
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/VoiceGroup.h"
#include "engine/model/Zone.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

// Writes the document to FILE (and without its header to PLAINFILE) and
// the module presets beside FILE, prints a "preset file address group
// slot" line for each and "name value" lines.
const char* ModelScript = R"PY(
import random, struct, zlib
import numpy as np
random.seed(SEED)
f32 = lambda x: float(np.float32(x))
def V(n, v): return '<V name="%s" value="%s"/>' % (n, v)
def num(): return '%.5f' % random.uniform(-2.0, 6.0)
out = {}
def clamp(x, lo, hi): return min(max(x, lo), hi)
def grain_etc():
    forms = ['<%s version="1.0"/>', '<%s version="1.0"></%s>', '<%s version="1.0">' + V('x', '1') + '</%s>']
    def one(name):
        f = random.choice(forms)
        return f % ((name,) * f.count('%s'))
    return one
one = grain_etc()
def automation(prefix):
    n = random.randint(0, 3)
    if n == 0: return ''
    text = '<Automation>'
    for i in range(n):
        cc = random.randint(0, 127)
        text += '<AutObj version="0.1">' + V('midiCC', cc) + V('targetTag', 'volume') + '</AutObj>'
        out['%s.aut%d.cc' % (prefix, i)] = cc
    out['%s.autCount' % prefix] = n
    return text + '</Automation>'
def group(p, g):
    prefix = 'p%d.g%d' % (p, g)
    volume, pan, tune = num(), '%.5f' % random.uniform(-0.5, 1.5), num()
    out[prefix + '.volume'] = f32(clamp(f32(float(volume)), 0.0, 4.0))
    out[prefix + '.pan'] = f32(clamp(f32(f32(float(pan)) * 2.0 - 1.0), -1.0, 1.0))
    out[prefix + '.tune'] = f32(clamp(f32(float(tune)), 0.5, 2.0))
    text = ('<OvSS_Group index="%d" name="g%d" version="0.80"><Parameters>' % (g, g) + V('volume', volume) +
            V('pan', pan) + V('tune', tune) + '</Parameters>' + automation(prefix))
    text += one('PlayPosOffset') + one('LoopOffset') + one('SendLevels')
    text += random.choice(['', one('StartCriteria'), '<GroupStart>' + one('StartCriteria') + one('StartCriteria') + '</GroupStart>'])
    text += one('Grain') + one('Filter') + one('FXCompressor')
    text += random.choice(['', one('FXInverter')]) + one('FXLoFi') + one('FXShaper') + one('FXStereo')
    text += random.choice(['', '<FXFilter version="1.0"/>']) + one('FXDistortion')
    text += '<IntModulators>'
    lfos = {}
    for k in range(random.randint(0, 3)):
        index = random.choice([0, 1, 2, 15, 16, -1])
        freq = '%.4f' % random.uniform(0.1, 20)
        inten = '%.4f' % random.uniform(-1, 1)
        text += ('<OvSS_IntMod index="%d" version="0.60">' % index + V('target', 'volume') + V('intensity', inten) +
                 '<LFO type="sine" version="0.6">' + V('frequency', freq) + '</LFO></OvSS_IntMod>')
        if 0 <= index < 16: lfos[index] = (freq, inten)
    for index, (freq, inten) in lfos.items():
        out['%s.lfo%d.frequency' % (prefix, index)] = f32(float(freq))
        out['%s.lfo%d.intensity' % (prefix, index)] = f32(float(inten))
    text += '</IntModulators><ExtModulators>'
    exts = {}
    for k in range(random.randint(0, 2)):
        index = random.choice([0, 3, 31, 32, -1])
        nodes = sorted(random.sample(range(1, 127), 3))
        points = {0: random.random(), 127: random.random()}
        for n in nodes: points[n] = random.random()
        text += ('<OvSS_ExtMod index="%d" version="0.80">' % index + V('target', 'pan') + V('intensity', '0.5') +
                 V('source', 'midiCC') + '<ModTable version="0.1">' +
                 ''.join(V('t%d' % i, '%.5f' % points[i]) for i in sorted(points)) + '</ModTable></OvSS_ExtMod>')
        if 0 <= index < 32:
            table = [0.0] * 128
            keys = sorted(points)
            for i in keys: table[i] = f32(float('%.5f' % points[i]))
            for a, b in zip(keys, keys[1:]):
                start = np.float32(table[a]); step = np.float32((np.float32(table[b]) - start) / np.float32(b - a))
                for k2 in range(a + 1, b): table[k2] = float(start + np.float32(k2 - a) * step)
            exts[index] = table
    for index, table in exts.items():
        for i in (0, 17, 64, 100, 127):
            out['%s.ext%d.t%d' % (prefix, index, i)] = table[i]
    text += '</ExtModulators>' + random.choice(['', '<StatModulators/>']) + '</OvSS_Group>\n'
    return text
def zone(p, groups, z):
    g = random.choice(list(range(groups)) + [groups + 3])
    low, high, root = random.randint(-5, 130), random.randint(-5, 140), random.randint(-9, 140)
    text = ('<OvSS_Zone index="%d" groupIdx="%d" version="0.80"><Parameters>' % (z, g) + V('lowKey', low) +
            V('highKey', high) + V('rootKey', root) + '</Parameters>')
    loops = {}
    items = ''
    for k in range(random.randint(0, 3)):
        index = random.choice([0, 1, 7, 8, -1])
        start, length = random.randint(0, 5000), random.randint(1, 5000)
        items += '<Loop index="%d" version="0.80">' % index + V('loopStart', start) + V('loopLength', length) + '</Loop>'
        if 0 <= index < 8: loops[index] = (start, length)
    text += ('<Loops>' + items + '</Loops>') if items else random.choice(['<Loops/>', '<Loops></Loops>'])
    text += '<Sample>' + V('file', 'SAMPLE') + '</Sample></OvSS_Zone>\n'
    if g >= groups: return text, None
    high2 = min(high, 127); low2 = min(max(low, 0), high2)
    fields = {'group': g, 'lowKey': low2, 'highKey': high2, 'rootKey': clamp(root, 0, 127)}
    for index, (start, length) in loops.items():
        fields['loop%d.start' % index] = start
        fields['loop%d.length' % index] = length
    return text, fields
text = '<?xml version="1.0"?>\n<OvSS_Bank name="model" version="0.80"><Parameters>' + V('x', '1') + '</Parameters>\n'
slots = random.sample(range(64), 4) + [64, -1]
random.shuffle(slots)
for p in slots:
    volume = num()
    text += ('<OvSS_Program index="%d" name="n%d" version="0.80"><Parameters>' % (p, p) +
             V('masterVolume', volume) + '</Parameters>')
    prefix = 'p%d' % p
    text += automation(prefix) if 0 <= p < 64 else ''
    text += '<Polyphony>'
    voices = {}
    for k in range(random.randint(1, 3)):
        index = random.choice([0, 5, 63, 64, -1])
        n = random.randint(1, 64)
        text += '<VoiceGroup index="%d" version="0.60">' % index + V('maxNumVoices', n) + '</VoiceGroup>'
        if 0 <= index < 64: voices[index] = n
    text += '</Polyphony>' + one('FXDelay') + one('FXChorus') + one('FXFlanger') + one('FXPhaser') + one('FXReverb')
    if random.random() < 0.5:
        text += one('FXCompressor') + random.choice(['', one('FXInverter')]) + one('FXLoFi') + one('FXShaper') + \
            one('FXStereo') + '<FXFilter version="1.0">' + V('a', '1') + one('Filter') + '</FXFilter>' + one('FXDistortion')
    groups = random.randint(1, 3)
    text += '<Groups>\n' + ''.join(group(p, g) for g in range(groups)) + '</Groups><Zones>\n'
    zones = []
    for z in range(random.randint(0, 4)):
        zt, fields = zone(p, groups, z)
        text += zt
        if fields is not None: zones.append(fields)
    text += '</Zones></OvSS_Program>\n'
    if not (0 <= p < 64):
        for key in [k for k in out if k.startswith(prefix + '.')]: del out[key]
        continue
    out[prefix + '.volume'] = f32(clamp(f32(float(volume)), 0.0, 4.0))
    out[prefix + '.groups'] = groups
    out[prefix + '.zones'] = len(zones)
    for index, n in voices.items(): out['%s.voices%d' % (prefix, index)] = n
    for z, fields in enumerate(zones):
        for key, value in fields.items(): out['%s.z%d.%s' % (prefix, z, key)] = value
text += '</OvSS_Bank>\n'
swapped = random.random() < 0.5
magic = random.choice([0xAB85EF01, 0xA4D6E55A])
header = struct.pack('>I' if swapped else '<I', magic) + b'\0' * 4 + struct.pack('>H' if swapped else '<H', 0x80)
header += b'\0' * (36 - len(header))
# A swapped header's sample paths are read with the classic separators,
# where a relative path begins with one.
open('FILE', 'wb').write(header + zlib.compress(text.replace('SAMPLE', (':' if swapped else '') + 'SAMPLENAME').encode('latin-1')))
# The same text without a header, read as an instrument load.
open('PLAINFILE', 'wb').write(text.replace('SAMPLE', 'SAMPLENAME').encode('latin-1'))
# Module presets into the loaded programs, in either byte order and with
# either magic: LFOs into a group's modulator slot (-1: the element's own
# index), where they keep the targets of a modulator already there, and
# reverbs into a slot of the instrument's send chain. Slots outside the
# records load nothing.
programs = [p for p in slots if 0 <= p < 64]
for n in range(6):
    p = random.choice(programs)
    order = random.choice('<>')
    magic = random.choice([0x10874353, 0x74B5A69B])
    header = struct.pack(order + 'I', magic) + b'\0' * 4 + struct.pack(order + 'H', 0x50)
    header += b'\0' * (36 - len(header))
    index = random.randint(3, 9)
    if n % 2 == 0:
        g = random.randrange(out['p%d.groups' % p])
        slot = random.choice([0, 2, 15, 16, -1])
        freq, inten = '%.4f' % random.uniform(0.1, 20), '%.4f' % random.uniform(-1, 1)
        body = ('<OvSS_IntMod index="%d" version="0.60">' % index + V('target', 'volume') + V('intensity', inten) +
                '<LFO type="sine" version="0.6">' + V('frequency', freq) + '</LFO></OvSS_IntMod>')
        target = slot if slot >= 0 else index
        if target < 16:
            prefix = 'p%d.g%d.lfo%d' % (p, g, target)
            out[prefix + '.frequency'] = f32(float(freq))
            out.setdefault(prefix + '.intensity', f32(float(inten)))
    else:
        g = -1
        slot = random.choice([0, 3, 5, 7, 8])
        level, room = '%.4f' % random.uniform(0, 2), '%.4f' % random.uniform(0, 1)
        body = ('<FXReverb version="1.0">' + V('returnLevel', level) + V('roomsize', room) + '</FXReverb>')
        if slot < 8:
            prefix = 'p%d.send%d' % (p, slot)
            out[prefix + '.type'] = 17
            out[prefix + '.level'] = f32(float(level))
            out[prefix + '.roomsize'] = f32(float(room))
    path = 'FILE' + '.preset%d' % n
    open(path, 'wb').write(header + zlib.compress(('<?xml version="1.0"?>\n<OvSS_Preset version="0.50">' + body +
                                                   '</OvSS_Preset>\n').encode('latin-1')))
    print('preset', path, p * 128, g, slot)
for key in sorted(out): print(key, repr(float(out[key])))
)PY";

// Works on its own copy of the text and changes every occurrence of the search string. That string
// must not be empty, since an empty one is found at every position and the loop would never end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the search
    // string is not replaced again. Turning "a" into "aa" in the text "a" gives "aa" and looks on
    // from position 2, where it stops.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Reads the rack back under the same names the script prints, "p" and the slot, then "g", "z" or a
// setting, so that both sides can be compared as plain maps. Integers and floats all become
// doubles, which hold them exactly. A setting left out here can only show up as missing, so a new
// name in the script needs its line here too.
std::map<std::string, double> EngineValues(Engine& engine)
{
    std::map<std::string, double> values;
    // Takes the first program of each slot. The script addresses its presets as p * 128, so the
    // two ways of counting must agree for a preset to land in the instrument that is read here.
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        Instrument* instrument = engine.rack.GetInstrument(s * InstrumentRack::ProgramCount);
        // An empty slot adds no names at all, so a program that failed to load shows as a row of
        // missing values.
        if (instrument == nullptr)
            continue;
        const std::string p = "p" + std::to_string(s);
        values[p + ".volume"] = instrument->volume;
        values[p + ".groups"] = instrument->GetGroupCount();
        values[p + ".zones"] = instrument->GetZoneCount();
        // Shared by the instrument's list and each group's. With controllers 7 and 10 in program 3
        // it writes p3.autCount = 2, p3.aut0.cc = 7 and p3.aut1.cc = 10, in list order, which has
        // to be the order of the file.
        auto automation = [&](const std::string& prefix, AutObjArray& list) {
            // The script names no count when it writes no automation, so a zero written here would
            // be reported as a value the model lacks.
            if (list.GetCount() > 0)
                values[prefix + ".autCount"] = list.GetCount();
            for (uint32_t i = 0; i < list.GetCount(); ++i)
                values[prefix + ".aut" + std::to_string(i) + ".cc"] = list.GetElement(i)->adress;
        };
        automation(p, instrument->automation);
        // Every voice group is named, also those the document never mentions. The model holds only
        // indexes 0 to 63 that were written, the last one winning where an index repeats, and
        // CompareWithModel lets the others pass.
        for (int32_t v = 0; v < Instrument::VoiceGroupCount; ++v)
            values[p + ".voices" + std::to_string(v)] = instrument->voiceGroups[v].maxNumVoices;
        // Both a missing slot and one that exists but is empty count as unused. The filled ones
        // include the effects of the program's own elements, while the model names only the
        // reverbs the presets put there.
        for (int32_t i = 0; i < Instrument::EffectSlotCount; ++i)
            if (const EffectSlot* send = instrument->sendEffects[i]; send != nullptr && !send->IsEmpty()) {
                const std::string sp = p + ".send" + std::to_string(i);
                values[sp + ".type"] = send->effectType;
                values[sp + ".level"] = send->outLevel;
                // The room size is read only where a reverb is loaded. If a preset's reverb did
                // not arrive, the test reports the room size as missing and does not compare
                // another effect's settings.
                if (send->effectType == EffectReverb)
                    values[sp + ".roomsize"] = send->reverb.roomsize;
            }
        // Every index below the count is taken to hold a group, as the pointer is used without a
        // check. The count itself is compared with the number of groups in the document.
        for (int32_t g = 0; g < instrument->GetGroupCount(); ++g) {
            Group* group = instrument->GetGroup(g);
            const std::string gp = p + ".g" + std::to_string(g);
            values[gp + ".volume"] = group->volume;
            // The document's pan runs from 0 to 1 and the engine's from -1 to 1, so 0.75 must
            // arrive as 0.5, and 1.2, which would give 1.4, as 1. Volume is held to 0 to 4 and
            // tune to 0.5 to 2.
            values[gp + ".pan"] = group->pan;
            values[gp + ".tune"] = group->tune;
            automation(gp, group->automation);
            // Free modulators add no names. The script writes some LFOs with index 16 or -1 and
            // keeps them out of the model, so if one of them landed in a free slot it would be
            // reported as not in the model.
            for (int32_t i = 0; i < Group::IntModCount; ++i)
                if (IntMod* mod = group->GetIntMod(i); mod != nullptr && mod->kind != IntModFree) {
                    values[gp + ".lfo" + std::to_string(i) + ".frequency"] = mod->frequency;
                    // A preset loaded onto an LFO already in the slot changes its frequency but
                    // keeps its targets. After 5 Hz with intensity 0.3, a preset of 9 Hz with -0.4
                    // must leave 9 Hz and 0.3, which is why the script sets the intensity only if
                    // the slot has none.
                    values[gp + ".lfo" + std::to_string(i) + ".intensity"] = mod->targets[0].intensity;
                }
            // Five entries stand for the whole table: both ends and three between them, where the
            // value mostly comes from the line between two written points. With 0.2 at entry 10
            // and 0.7 at entry 20 the step is 0.05, so entry 17 must hold 0.55.
            for (int32_t i = 0; i < Group::ExtModCount; ++i)
                if (ExtMod* mod = group->UsedExtMod(i))
                    for (int t : {0, 17, 64, 100, 127})
                        values[gp + ".ext" + std::to_string(i) + ".t" + std::to_string(t)] = mod->modTable[t];
        }
        // A zone that names a group the program does not have is dropped and the later ones move
        // up. With two groups, zones for groups 0, 5 and 1 must become z0 in group 0 and z1 in
        // group 1.
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            Zone* zone = instrument->GetZone(z);
            const std::string zp = p + ".z" + std::to_string(z);
            values[zp + ".group"] = zone->groupIndex;
            // The high key is capped at 127 first, then the low key is raised to 0 and held at or
            // below the high one. Keys -5 to 140 become 0 to 127, and 90 to 60 becomes 60 to 60.
            values[zp + ".lowKey"] = zone->lowKey;
            values[zp + ".highKey"] = zone->highKey;
            // Held to 0 to 127 whatever the zone's key range is, so -9 gives 0 and 140 gives 127.
            values[zp + ".rootKey"] = zone->rootKey;
            // All loops are named, used or not. The model knows only those written with index 0 to
            // 7, and loops with index 8 or -1 must not disturb them.
            for (int l = 0; l < Zone::LoopCount; ++l) {
                values[zp + ".loop" + std::to_string(l) + ".start"] = zone->GetLoop(l)->loopStart;
                values[zp + ".loop" + std::to_string(l) + ".length"] = zone->GetLoop(l)->loopLength;
            }
        }
    }
    return values;
}

// One "preset" line of the script's output. Group -1 means the instrument's send chain, any other
// value a group's modulators, where slot -1 leaves the choice to the index in the element itself.
// The file name is read up to the next space, so the scratch path must hold none.
struct ModelPreset {
    std::string file;
    int32_t address, group, slot;
};

// The engine's values against the model's: every value the model names, and
// nothing else but voice groups, loops and send slots the document leaves
// to their defaults or to elements the model does not hold.
void CompareWithModel(Engine& engine, const std::map<std::string, double>& expected)
{
    std::map<std::string, double> actual = EngineValues(engine);
    for (const auto& [key, wanted] : expected) {
        // A missing name is reported and passed over, so a single run lists every difference and
        // not only the first.
        auto found = actual.find(key);
        if (found == actual.end()) {
            ADD_FAILURE() << key << " missing";
            continue;
        }
        // The tolerance grows with values above 1. At a loop start of 5000 it is 0.05, still far
        // below 1, so whole numbers such as keys, counts and loop points must match exactly.
        EXPECT_NEAR(found->second, wanted, 1e-5 * std::max(1.0, std::fabs(wanted))) << key;
    }
    for (const auto& [key, got] : actual)
        if (expected.find(key) == expected.end() && key.find(".voices") == std::string::npos &&
            key.find(".loop") == std::string::npos && key.find(".send") == std::string::npos)
            ADD_FAILURE() << key << " = " << got << " not in the model";
}

// Loads the presets in the order the script printed them. The order matters: two of them may aim
// at the same slot, and the model was built by applying them one after another. The rack must
// already hold the programs, as the presets go into existing groups and instruments.
void LoadModelPresets(Engine& engine, const std::vector<ModelPreset>& presets)
{
    for (const ModelPreset& preset : presets) {
        SCOPED_TRACE(preset.file);
        LegacyPatchLoader loader(engine);
        const int32_t result = loader.LoadModulePreset(NativePath(preset.file), preset.address, preset.group,
                                                       preset.slot, false);
        // Success is demanded only where the target slot surely exists: 0 to 7 for sends, 0 to 15
        // for modulators. For slot -1, and for 8 or 16 beyond the end, the result is left open and
        // the modulator values in the rack decide.
        if (preset.slot >= 0 && preset.slot < (preset.group < 0 ? 8 : 16)) {
            EXPECT_EQ(result, LegacyLoaded);
        }
        // Holds after each preset, also after one whose slot lies outside the records.
        EXPECT_EQ(engine.loadProgress, -1.0f);
    }
}

// Each generated multi loads from its file, and the same text without a
// header as an instrument load (a kit file's plain text, or any file with
// plain text allowed); module presets then go into both racks.
TEST(LegacyDocumentModel, GeneratedMultisLoadIntoTheModelsValues)
{
    ScratchFolder scratch;
    std::vector<std::string> wavs = WriteTestWavs(scratch.Path(), 1, 20000, 44100, 1);
    // The documents carry only the bare file name. The sample lies in the same folder as the
    // generated files, so the relative path can be resolved from there.
    const std::string sample = std::filesystem::path(wavs[0]).filename().string();
    // The seed fixes the whole document, so the number in a failure's trace is enough to produce
    // the same files again.
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const std::string file = scratch / ("model" + std::to_string(seed) + ".vqm");
        // Even seeds write a kit file and odd ones another extension. The choice belongs with the
        // plain text argument of the second load below, which is true for odd seeds only, so the
        // two must change together.
        const std::string plain = scratch / ("plain" + std::to_string(seed) + (seed % 2 == 0 ? ".kit" : ".vqi"));
        // The file placeholders are replaced with their quotes, because 'PLAINFILE' also ends in
        // FILE and a search for the bare word would hit both. The shorter placeholder SAMPLE
        // inside the script stays, as the script replaces it itself when it writes the two texts.
        std::string script = Replace(Replace(Replace(Replace(ModelScript, "SEED", std::to_string(seed)), "'FILE'",
                                                     "'" + file + "'"),
                                             "'PLAINFILE'", "'" + plain + "'"),
                                     "SAMPLENAME", sample);
        // Running the script also writes the multi, the plain text and the presets, so this has to
        // come before either load.
        std::istringstream printed(RunPython(script));
        std::map<std::string, double> expected;
        std::vector<ModelPreset> presets;
        std::string name;
        // The first word of a line tells its kind. A line such as "preset FILE.preset1 640 -1 3"
        // means send slot 3 of program 5, as 640 is 5 * 128. Value names begin with "p" and a
        // number and cannot be taken for it.
        while (printed >> name) {
            if (name == "preset") {
                ModelPreset preset;
                printed >> preset.file >> preset.address >> preset.group >> preset.slot;
                presets.push_back(preset);
                continue;
            }
            double value;
            printed >> value;
            expected[name] = value;
        }
        // With no output from the script there would be nothing to compare and the seed would pass
        // without testing anything.
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(presets.size(), 6u);
        MessageCapture capture;
        {
            SCOPED_TRACE("multi");
            // Each form gets a new engine, so a value left by the multi cannot hide one that the
            // plain text failed to load.
            auto engine = MakeEngine();
            LegacyPatchLoader loader(*engine);
            // A failed load ends the whole test with its remaining seeds, while a wrong value
            // found later is only recorded and the loop goes on.
            ASSERT_EQ(loader.LoadPatch(NativePath(file), true, -1, nullptr, true, false, false), LegacyLoaded);
            // The presets must go in before the comparison, because the expected values already
            // contain their LFOs and reverbs.
            LoadModelPresets(*engine, presets);
            CompareWithModel(*engine, expected);
        }
        {
            SCOPED_TRACE("plain text");
            auto engine = MakeEngine();
            LegacyPatchLoader loader(*engine);
            // The same document goes through the instrument load, and its programs must still land
            // in the slots their indexes name, since the expected values are the same as for the
            // multi.
            ASSERT_EQ(loader.LoadPatch(NativePath(plain), false, -1, nullptr, true, seed % 2 == 1, false),
                      LegacyLoaded);
            LoadModelPresets(*engine, presets);
            CompareWithModel(*engine, expected);
        }
    }
}

} // namespace
