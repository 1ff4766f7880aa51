// Akai programs converted by the built converter library in the current
// dialect: every written instrument loads into the engine without a
// message, with the zones the python model of the mapping gives (ranges,
// crossfade widths, and the filter and envelopes of the zone's group).
#include "tests/converter_module/ConvertedBank.h"

#include "converter/WriterValues.h"
#include "effects/ModuleClassId.h"
#include "engine/EffectSlot.h"
#include "engine/Group.h"
#include "engine/Instrument.h"
#include "engine/ModulatorRecords.h"
#include "engine/Zone.h"
#include "samples/Sample.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One zone as numbers: ranges and fade widths, then the group's filter
// (type, cutoff in Hz, resonance), its amplitude envelope (attack, decay,
// sustain, release) and its filter envelope (depth and the same four
// stages; absent when there is none).
struct ZoneSound {
    std::vector<double> ranges, filter, amp, filterEnv;
    // Zones of equal ranges from different programs part by their
    // amplitude envelopes.
    bool operator<(const ZoneSound& other) const
    {
        return ranges != other.ranges ? ranges < other.ranges : amp < other.amp;
    }
};

std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> numbers;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (item != "-")
            numbers.push_back(std::stod(item));
    return numbers;
}

// A model line: zones apart by spaces, a zone's parts by ';'.
std::vector<ZoneSound> ParseZones(const std::string& line)
{
    std::vector<ZoneSound> zones;
    std::istringstream in(line);
    for (std::string zone; in >> zone;) {
        std::istringstream parts(zone);
        std::array<std::string, 4> part;
        for (std::string& p : part)
            std::getline(parts, p, ';');
        zones.push_back({Numbers(part[0]), Numbers(part[1]), Numbers(part[2]), Numbers(part[3])});
    }
    return zones;
}

const IntMod* GroupEnvelope(const Group& group, bool onFilter)
{
    constexpr int16_t VolumeTag = 2;
    for (const IntMod* mod : group.intMods)
        if (mod != nullptr && mod->kind == IntModEnvelope && mod->targetCount > 0 &&
            (onFilter ? mod->targets[0].targetObjIdx == 0 && mod->targets[0].target != VolumeTag
                      : mod->targets[0].target == VolumeTag))
            return mod;
    return nullptr;
}

// The loaded normalised cutoff in Hz, by the engine's response of the
// filter type (the writer's filter models by loaded subtype).
double CutoffHz(const EffectSlot& slot, int sampleRate)
{
    const std::map<int32_t, int> models = {{6, 3}, {7, 4}, {4, 2}, {8, 5}, {9, 6}, {10, 7}};
    const auto model = models.find(slot.filter.type);
    if (model == models.end())
        return -1.0;
    return EngineCutoffToOmega(slot.filter.cutoff, sampleRate, model->second) * sampleRate / (2.0 * M_PI);
}

ZoneSound LoadedSound(const Instrument& instrument, const Zone& zone)
{
    ZoneSound sound;
    sound.ranges = {double(zone.lowKey),     double(zone.highKey),     double(zone.lowVelocity),
                    double(zone.highVelocity), double(zone.fadeLowKey), double(zone.fadeHighKey),
                    double(zone.fadeLowVelo),  double(zone.fadeHighVelo)};
    const Group* group = instrument.GetGroup(zone.groupIndex);
    if (group == nullptr || zone.sample == nullptr)
        return sound;
    const EffectSlot* slot = group->insertFx[0];
    if (slot != nullptr && !slot->IsEmpty() && slot->effectType == EffectFilter)
        sound.filter = {double(slot->filter.type), CutoffHz(*slot, zone.sample->sampleRate),
                        double(slot->filter.resonance)};
    else
        sound.filter = {0.0, 0.0, 0.0};
    auto stages = [](const EnvelopeParams& e) {
        return std::vector<double>{e.attack, e.decay, e.sustain, e.release};
    };
    if (const IntMod* amp = GroupEnvelope(*group, false))
        sound.amp = stages(amp->envelope);
    if (const IntMod* env = GroupEnvelope(*group, true)) {
        sound.filterEnv = stages(env->envelope);
        sound.filterEnv.insert(sound.filterEnv.begin(), env->targets[0].intensity);
    }
    return sound;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double relative, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], relative * std::fabs(want[i]) + 1e-5) << what << " field " << i;
}

TEST(ConvertedAkaiPrograms, VolumeAndS5000InstrumentsLoadIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // An S1000 volume file of two grouped programs and one alone, and an
    // S5000 program with its samples beside it; the model's zones by
    // instrument name, one line each.
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                         "from akai_media import *\nfrom akai_model import *\n"
                                         "import numpy as np, soundfile as sf\nf = '" + root + "/'\n" + R"(
def sample_entry(name, k):
    data = sample_object(name, [(i * k) % 900 - 450 for i in range(4000)], loops=1, mode=0, hold=1,
                         loop_marker=1000, loop_length=2000)
    return dict(name=name, type=S1000_SAMPLE, size=len(data), signature=0x0100, data=data)
samples = [sample_entry(n, k) for k, n in enumerate(['KICK', 'SNARE', 'HAT'], 3)]
names = {s['name'] for s in samples}
roots = {n: 60 for n in names}
programs = {}
for name, groups, number, channel in (('PIANO A', [['KICK'], ['SNARE', 'HAT']], 0, 0), ('PIANO B', [['HAT']], 0, 0),
                                      ('SOLO', [['KICK', ('HAT', 0, 60, 0)]], 3, 4)):
    data = bytearray(program_object(name, groups, program_number=number, channel=channel))
    data[25] = 80
    for k in range(1, len(groups) + 1):
        g = 150 * k
        # Filter, amplitude and filter envelopes: a filter envelope of depth
        # 20 for PIANO A, none for PIANO B, the filter off for SOLO. The
        # cutoffs lie below the highest that the engine's filters reach.
        data[g + 7] = {'PIANO A': 40 + 5 * k, 'PIANO B': 35, 'SOLO': 99}[name]
        data[g + 12:g + 16] = bytes([10, 40, 70, 50]) if name == 'PIANO A' else bytes([0, 0, 99, 0])
        data[g + 20:g + 24] = bytes([5, 60, 80, 30])
        data[g + 11] = 20 if name == 'PIANO A' else 0
        data[g + 34 + 17] = 251
    if name == 'SOLO':
        data[150 + 30] = 1
    programs[name] = bytes(data)
entries = [dict(name=n, type=S1000_PROGRAM, size=len(d), signature=0x0100, data=d) for n, d in programs.items()]
open(f + 'vol.ak1', 'wb').write(volume_image(entries + samples))
for n in ('Kick', 'Snare'):
    sf.write(f + n + '.wav', (np.arange(3000) * len(n) % 2000 - 1000).astype('int16'), 44100, subtype='PCM_16')
prog = bytearray(akp_program([['Kick', ('Snare', 0, 64)], [('Snare', 65, 127), 'Kick']]))
# Keygroup 1: a four-pole low pass, keygroup 2: a two-pole band pass; the
# amplitude envelope in the first "env ", the filter envelope in the second.
for k, (type_, cutoff, resonance) in enumerate(((1, 50, 2), (3, 40, 1))):
    filt = [i for i in range(len(prog)) if prog[i:i + 4] == b'filt'][k] + 8
    prog[filt + 1:filt + 4] = bytes([type_, cutoff, resonance])
    amp = [i for i in range(len(prog)) if prog[i:i + 4] == b'env '][3 * k] + 8
    for env, (a, d, r, s, depth) in ((amp, (20, 40, 30, 80, 0)), (amp + 26, (10, 50, 45, 60, 50))):
        prog[env + 1], prog[env + 3], prog[env + 4], prog[env + 7], prog[env + 9] = a + k, d, r, s, depth
prog = bytes(prog)
open(f + 'prog.akp', 'wb').write(prog)
zones = {n: list(zip(classic_zones(d, names, roots), classic_zone_sounds(d, names))) for n, d in programs.items()}
def line(name, zones):
    def text(zone, sound):
        kind, cutoff, resonance, amp, env = sound
        parts = [(zone[0], zone[1], max(zone[2], 1), zone[3]) + tuple(zone[8:12]), (kind, cutoff, resonance), amp,
                 env or ('-',)]
        return ';'.join(','.join(map(str, p)) for p in parts)
    print(name + '|' + ' '.join(text(z, s) for z, s in zones))
line('vol Cmbd 1', zones['PIANO A'] + zones['PIANO B'])
line('SOLO', zones['SOLO'])
line('prog', list(zip(akp_program_zones(prog), akp_program_sounds(prog))))
)");
    std::map<std::string, std::string> want;
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t bar = line.find('|');
        want[line.substr(0, bar)] = line.substr(bar + 1);
    }
    std::vector<std::string> patches = ConvertSourceItem(root, root + "/vol.ak1", 208, "item");
    const std::vector<std::string> s5000 = ConvertSourceItem(root, root + "/prog.akp", 232, "item");
    patches.insert(patches.end(), s5000.begin(), s5000.end());
    ASSERT_EQ(patches.size(), want.size());
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        std::vector<ZoneSound> got;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
            got.push_back(LoadedSound(*instrument, *instrument->GetZone(z)));
        std::vector<ZoneSound> expected = ParseZones(want[std::filesystem::path(patch).stem().string()]);
        std::stable_sort(got.begin(), got.end());
        std::stable_sort(expected.begin(), expected.end());
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t z = 0; z < got.size(); ++z) {
            SCOPED_TRACE("zone " + std::to_string(z));
            EXPECT_EQ(got[z].ranges, expected[z].ranges);
            // The written cutoff is the first of the engine's thousand steps
            // that reaches the target: within a step of it.
            ExpectNear(got[z].filter, expected[z].filter, 0.01, "filter");
            ExpectNear(got[z].amp, expected[z].amp, 1e-4, "amplitude envelope");
            ExpectNear(got[z].filterEnv, expected[z].filterEnv, 1e-4, "filter envelope");
        }
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownConverterMessages.empty()) << shownConverterMessages.front();
}

} // namespace
