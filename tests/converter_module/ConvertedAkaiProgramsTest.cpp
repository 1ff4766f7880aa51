// Akai programs converted by the built converter library in the current
// dialect: every written instrument loads into the engine without a
// message, with the zones the python model of the mapping gives (ranges,
// crossfade widths, the filter and envelopes of the zone's group and its
// other modulators).
#include "tests/converter_module/ConvertedBank.h"

#include "converter/writer/WriterValues.h"
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "formats/elements/ModTargetNames.h"
#include "samples/core/Sample.h"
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

// A modulator as "kind/source/controller/target/target slot" and its
// intensity.
using Modulator = std::pair<std::string, double>;

// One zone as numbers: ranges and fade widths, then the group's filter
// (type, cutoff in Hz, resonance), its amplitude envelope (attack, decay,
// sustain, release), its filter envelope (depth and the same four stages,
// or depth, release end, loop end and eight (time, level) points of a
// multi-stage one; absent when there is none) and its other modulators,
// sorted.
struct ZoneSound {
    // The layouts must match the model's line: ParseZones fills these members by position, and
    // ExpectNear compares the vectors index by index. The cutoff has to stay second in filter,
    // because the test lowers that entry to the highest cutoff the engine reaches.
    std::vector<double> ranges, filter, amp, filterEnv;
    // Sorted on both sides by key and then by intensity, since the test pairs the two lists by
    // index.
    std::vector<Modulator> mods;
    // The loaded filter's highest cutoff in Hz.
    double highestCutoff = 0.0;
    // Zones of equal ranges from different programs part by their
    // amplitude envelopes.
    bool operator<(const ZoneSound& other) const
    {
        // The ranges decide first, value by value, and the envelope is looked at only for equal
        // ranges. The grouped programs show why: PIANO A is given the amplitude stages 10, 40, 70,
        // 50 and PIANO B 0, 0, 99, 0. Zones equal in both keep their given order, as the test
        // sorts with stable_sort.
        return ranges != other.ranges ? ranges < other.ranges : amp < other.amp;
    }
};

// Turns "0,60,1,127" into four numbers. A lone "-" or an empty text gives an empty vector, which
// is how the model says that a zone has no filter envelope.
std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> numbers;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (item != "-")
            numbers.push_back(std::stod(item));
    return numbers;
}

// Modulators apart by ',', each "key=intensity"; "-" for none.
std::vector<Modulator> Modulators(const std::string& text)
{
    std::vector<Modulator> mods;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (item != "-") {
            // The last '=' parts key and intensity, so a key may itself hold that sign.
            const std::size_t equals = item.rfind('=');
            mods.emplace_back(item.substr(0, equals), std::stod(item.substr(equals + 1)));
        }
    // The same ordering as at the end of OtherModulators. Change both together, or equal lists
    // would no longer line up.
    std::sort(mods.begin(), mods.end());
    return mods;
}

// A model line: zones apart by spaces, a zone's parts by ';'.
std::vector<ZoneSound> ParseZones(const std::string& line)
{
    std::vector<ZoneSound> zones;
    std::istringstream in(line);
    // Extraction stops at white space, so no part of a zone may contain a blank. An empty line
    // gives no zones.
    for (std::string zone; in >> zone;) {
        std::istringstream parts(zone);
        // The parts are ranges, filter, amplitude envelope, filter envelope and modulators, in the
        // order in which ZoneSound declares its members. Parts missing at the end stay empty
        // strings and become empty vectors.
        std::array<std::string, 5> part;
        for (std::string& p : part)
            std::getline(parts, p, ';');
        // highestCutoff is not listed and keeps its 0.0, since the model knows nothing of the
        // engine's limit; LoadedSound sets it on the loaded side.
        zones.push_back({Numbers(part[0]), Numbers(part[1]), Numbers(part[2]), Numbers(part[3]), Modulators(part[4])});
    }
    return zones;
}

// The target value that tells the two envelopes apart: FilterEnvelope refuses it and AmpEnvelope
// requires it, so one modulator can never be taken for both.
constexpr int16_t VolumeTag = 2;

bool IsEnvelope(const IntMod* mod)
{
    // The target count is part of the test because the callers read targets[0] straight after it.
    // A null entry counts as no envelope.
    return mod != nullptr && mod->kind == IntModEnvelope && mod->targetCount > 0;
}

// The writer puts the filter envelope first, and the amplitude envelope
// first among those on the volume.
const IntMod* FilterEnvelope(const Group& group)
{
    // Only the first entry is examined. If it is an LFO, an envelope on the volume or one aimed at
    // another object index, the group has no filter envelope and the result is null.
    const IntMod* first = group.intMods[0];
    return IsEnvelope(first) && first->targets[0].targetObjIdx == 0 && first->targets[0].target != VolumeTag ? first
                                                                                                             : nullptr;
}

const IntMod* AmpEnvelope(const Group& group)
{
    // The first match wins. A further envelope on the volume is not lost: OtherModulators lists it
    // under the kind "env".
    for (const IntMod* mod : group.intMods)
        if (IsEnvelope(mod) && mod->targets[0].target == VolumeTag)
            return mod;
    return nullptr;
}

std::string ModulatorKey(const std::string& kind, const std::string& source, int controller, const ModTarget& target)
{
    // The name may be null for a target without one, and a std::string must not be built from
    // null, so the key then has an empty field there. The layout is the one the python script
    // prints with '%s/%s/%d/%s/%d': an LFO with no source and target slot 1 gives "lfo//0/name/1".
    const char* name = GetModTargetName(target.target);
    return kind + "/" + source + "/" + std::to_string(controller) + "/" + (name != nullptr ? name : "") + "/" +
        std::to_string(target.targetObjIdx);
}

// Every used modulator but the two envelopes, each target apart.
std::vector<Modulator> OtherModulators(const Group& group)
{
    std::vector<Modulator> mods;
    // The spellings have to equal the model's source names. A source not listed here becomes
    // "source" and its number, so it still appears in the list and in the failure text instead of
    // vanishing.
    const std::map<int, std::string> sources = {{ExtModSourcePitchBend, "pitchBend"},
                                                {ExtModSourcePolyAfterTouch, "polyAfterTouch"},
                                                {ExtModSourceMonoAfterTouch, "monoAfterTouch"},
                                                {ExtModSourceMidiCC, "midiCC"},
                                                {ExtModSourceKeyPos, "keyPos"},
                                                {ExtModSourceVelocity, "velocity"}};
    for (const ExtMod* mod : group.extMods) {
        if (mod == nullptr || !mod->IsUsed())
            continue;
        const auto source = sources.find(mod->source);
        const std::string name = source != sources.end() ? source->second : "source" + std::to_string(mod->source);
        // The count comes from the loaded record, so it is capped at ModTargetCount before it is
        // used as an index limit. Targets of value 0 are passed over. The controller number goes
        // into the key for MIDI controllers alone; other sources get 0, whatever ccNumber holds.
        for (int32_t t = 0; t < std::min(mod->targetCount, int32_t(ModTargetCount)); ++t)
            if (mod->targets[t].target != 0)
                mods.emplace_back(ModulatorKey("ext", name, mod->source == ExtModSourceMidiCC ? mod->ccNumber : 0,
                                               mod->targets[t]),
                                  mod->targets[t].intensity);
    }
    for (const IntMod* mod : group.intMods) {
        // The two envelopes are recognised by address, not by content, so another envelope with
        // the same values is still listed. Either function may return null, which cannot match
        // here because null entries have already been skipped.
        if (mod == nullptr || !mod->IsUsed() || mod == FilterEnvelope(group) || mod == AmpEnvelope(group))
            continue;
        // Internal modulators have no source and no controller, so the kind alone tells them
        // apart; an unlisted kind is written with its number.
        const std::string kind = mod->kind == IntModLfo ? "lfo" : mod->kind == IntModEnvelope ? "env"
                                                                                               : "kind" + std::to_string(mod->kind);
        for (int32_t t = 0; t < std::min(mod->targetCount, int32_t(ModTargetCount)); ++t)
            if (mod->targets[t].target != 0)
                mods.emplace_back(ModulatorKey(kind, "", 0, mod->targets[t]), mod->targets[t].intensity);
    }
    // The groups' slot order carries no meaning for the comparison, and sorting removes it.
    std::sort(mods.begin(), mods.end());
    return mods;
}

// The loaded normalised cutoff in Hz, by the engine's response of the
// filter type (the writer's filter models by loaded subtype).
double CutoffHz(int32_t type, float cutoff, int sampleRate)
{
    // From the loaded filter type to the model number that EngineCutoffToOmega takes. With the
    // conversion below, a half angle of pi/4 at 44100 Hz gives 44100 / 4 = 11025 Hz.
    const std::map<int32_t, int> models = {{6, 3}, {7, 4}, {4, 2}, {8, 5}, {9, 6}, {10, 7}};
    // A type outside the table gives -1, which no model cutoff equals. It also makes highestCutoff
    // negative, so the test leaves the expected cutoff as it is and the zone fails visibly.
    const auto model = models.find(type);
    if (model == models.end())
        return -1.0;
    // The curve's angle is the half angle of the engine's frequency
    // transformation: the cutoff in radians per sample is twice it.
    return EngineCutoffToOmega(cutoff, sampleRate, model->second) * sampleRate / M_PI;
}

ZoneSound LoadedSound(const Instrument& instrument, const Zone& zone)
{
    ZoneSound sound;
    // Same order as the script's zone text: key range, velocity range, then the four fade widths.
    // The script raises a low velocity of 0 to 1 before printing, so the loaded zone is expected
    // to start at 1 as well.
    sound.ranges = {double(zone.lowKey),     double(zone.highKey),     double(zone.lowVelocity),
                    double(zone.highVelocity), double(zone.fadeLowKey), double(zone.fadeHighKey),
                    double(zone.fadeLowVelo),  double(zone.fadeHighVelo)};
    const Group* group = instrument.GetGroup(zone.groupIndex);
    // Without a group there is nothing to read, and without a sample there is no rate to convert
    // the cutoff with. The vectors then stay empty, and the size check in ExpectNear reports the
    // zone.
    if (group == nullptr || zone.sample == nullptr)
        return sound;
    // The filter is looked for in the first insert slot and nowhere else. With no filter there,
    // three zeros stand for it, so the vector keeps the size it has with one.
    const EffectSlot* slot = group->insertFx[0];
    if (slot != nullptr && !slot->IsEmpty() && slot->effectType == EffectFilter) {
        // The normalised cutoff has no fixed frequency: the same value means a different number of
        // Hz at another sample rate, so the rate is taken from the zone's own sample.
        const int rate = zone.sample->sampleRate;
        sound.filter = {double(slot->filter.type), CutoffHz(slot->filter.type, slot->filter.cutoff, rate),
                        double(slot->filter.resonance)};
        // The cutoff at full scale, by the same conversion, gives the limit to which the test
        // lowers a model cutoff that lies above it.
        sound.highestCutoff = CutoffHz(slot->filter.type, 1.0f, rate);
    } else
        sound.filter = {0.0, 0.0, 0.0};
    // Sustain comes before release here, and the model's numbers must follow that order.
    auto stages = [](const EnvelopeParams& e) {
        return std::vector<double>{e.attack, e.decay, e.sustain, e.release};
    };
    // With no envelope found the vector stays empty, which fails the size check against the
    // model's stages instead of comparing with made-up zeros.
    if (const IntMod* amp = AmpEnvelope(*group))
        sound.amp = stages(amp->envelope);
    if (const IntMod* env = FilterEnvelope(*group)) {
        const EnvelopeParams& e = env->envelope;
        constexpr int32_t MultiStage = 1;
        if (e.type == MultiStage) {
            // Two indices and eight pairs make 18 values, and the depth put in front below makes
            // 19; a plain envelope ends with 5. The differing sizes keep one kind from being
            // compared with the other.
            sound.filterEnv = {double(e.releaseEnd), double(e.loopEnd)};
            // All eight points are compared, including any that lie beyond the release end.
            for (int i = 0; i < 8; ++i) {
                sound.filterEnv.push_back(e.time[i]);
                sound.filterEnv.push_back(e.level[i]);
            }
        } else {
            sound.filterEnv = stages(e);
        }
        // Inserted at the front after either branch, so the depth is the first value in both
        // layouts.
        sound.filterEnv.insert(sound.filterEnv.begin(), env->targets[0].intensity);
    }
    sound.mods = OtherModulators(*group);
    return sound;
}

std::string Text(const std::vector<Modulator>& mods)
{
    std::string text;
    for (const Modulator& mod : mods)
        text += mod.first + "=" + std::to_string(mod.second) + "\n";
    return text;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double relative, const char* what)
{
    // A fatal failure leaves this function only, so the caller goes on with its next comparison.
    // The check also keeps the loop from indexing past the shorter vector.
    ASSERT_EQ(got.size(), want.size()) << what;
    // The fixed 1e-5 gives a wanted 0 some room, where the relative part vanishes. For a wanted
    // 1000 Hz at 0.01 the allowance is about 10 Hz.
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], relative * std::fabs(want[i]) + 1e-5) << what << " field " << i;
}

TEST(ConvertedAkaiPrograms, VolumeAndS5000InstrumentsLoadIntoTheEngine)
{
    ScratchFolder scratch;
    // The script writes its source files into this folder, and the conversions below read them
    // from there, so it has to exist until the last patch has been loaded.
    const std::string root = scratch.Path();
    // An S1000 volume file of two grouped programs and one alone, an S3000
    // volume file of one program, and an S5000 program with its samples
    // beside it; the model's zones by instrument name, one line each.
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                         "from akai_media import *\nfrom akai_model import *\n"
                                         "import numpy as np, soundfile as sf\nf = '" + root + "/'\n" + R"(
def sample_entry(name, k):
    data = sample_object(name, [(i * k) % 900 - 450 for i in range(4000)], loops=1, mode=0, hold=1,
                         loop_marker=1000, loop_length=2000)
    return dict(name=name, type=S1000_SAMPLE, size=len(data), signature=0x0100, data=data)
samples = [sample_entry(n, k) for k, n in enumerate(['KICK', 'SNARE', 'HAT'], 3)]
brass_samples = []
for k, n in enumerate(['TUBA', 'HORN'], 7):
    data = sample_object(n, [(i * k) % 700 - 350 for i in range(3000)], s3000=True, loops=1, mode=0, hold=1,
                         loop_marker=500, loop_length=1500)
    brass_samples.append(dict(name=n, type=S3000_SAMPLE, size=len(data), signature=0x0100, data=data))
names = {s['name'] for s in samples + brass_samples}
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
    if name == 'PIANO B':
        # Routings: key and aftertouch to volume, LFO 2, key and the wheel
        # to pan, velocity to volume and, with the key, to the cutoff;
        # aftertouch to pitch; velocity to filter.
        data[27], data[28], data[30], data[32], data[57], data[40] = 10, 20, 15, 248, 30, 6
        data[150 + 149], data[150 + 8], data[150 + 9], data[150 + 10] = 25, 10, 5, 226
    programs[name] = bytes(data)
# An S3000 program: keygroup 1 filters at the top resonance (15) with the
# multi-stage filter envelope, one cutoff routing driven by that envelope;
# keygroup 2's filter is off (99) until an aftertouch routing to the cutoff
# switches it on. Routings from the program's source bytes and the
# keygroups' amounts, the wheel's and aftertouch's LFO depths unsigned.
brass = bytearray(program_object('BRASS', [['TUBA'], ['HORN']], s3000=True, program_number=5, channel=6))
brass[25], brass[26], brass[34], brass[36], brass[37], brass[39], brass[73] = 80, 30, 60, 40, 150, 7, 14
brass[76:89] = bytes([1, 7, 0, 3, 6, 12, 1, 0, 10, 5, 3, 7, 3])
brass[89:97] = bytes([30, 216, 20, 25, 10, 15, 50, 0])
brass[99:106] = bytes([8, 1, 0, 0, 20, 200, 0])
for k in (1, 2):
    g = 192 * k
    brass[g + 12:g + 16] = bytes([5 * k, 40, 70, 50])
    brass[g + 20:g + 24] = bytes([5, 60, 80, 30])
    brass[g + 156:g + 160] = bytes([99, 20, 70, 10])
    brass[g + 160] = 255
brass[192 + 7], brass[192 + 149], brass[192 + 8] = 50, 15, 12
brass[192 + 16], brass[192 + 25], brass[192 + 27], brass[192 + 28] = 10, 236, 15, 25
brass[192 + 150:192 + 156] = bytes([45, 216, 20, 0, 33, 244])
brass[192 + 10], brass[192 + 140], brass[192 + 141] = 40, 0xE8, 0x03
brass[384 + 7], brass[384 + 149], brass[384 + 153] = 99, 7, 10
brass[384 + 17], brass[384 + 24] = 15, 10
brass = bytes(brass)
open(f + 'brass.ak3', 'wb').write(volume_image([dict(name='BRASS', type=S3000_PROGRAM, size=len(brass), signature=0x0100,
                                                     data=brass)] + brass_samples))
entries = [dict(name=n, type=S1000_PROGRAM, size=len(d), signature=0x0100, data=d) for n, d in programs.items()]
open(f + 'vol.ak1', 'wb').write(volume_image(entries + samples))
for n in ('Kick', 'Snare'):
    sf.write(f + n + '.wav', (np.arange(3000) * len(n) % 2000 - 1000).astype('int16'), 44100, subtype='PCM_16')
# Program routings: sources by "mods" byte, amounts in "out ", "tune" and
# both "lfo " chunks; the program level and tune, and the bend range.
def data(size, values):
    body = bytearray(size)
    for at, value in values.items():
        body[at] = value & 0xFF
    return bytes(body)
program_chunks = [
    (b'mods', data(38, {5: 1, 9: 7, 11: 3, 13: 6, 15: 1, 19: 5, 25: 3, 27: 8, 29: 1, 31: 3, 33: 5, 37: 2})),
    (b'out ', data(8, {1: 85, 2: 20, 3: 30, 4: 40, 5: -25, 6: 15, 7: 30})),
    (b'tune', data(24, {0: 1, 1: 1, 2: -10, 15: 5, 16: 3, 18: 4})),
    (b'lfo ', data(12, {1: 1, 2: 30, 4: 50, 7: 40, 8: 25, 9: 20, 11: 10})),
    (b'lfo ', data(12, {7: 50, 11: 30}))]
prog = bytearray(akp_program([['Kick', ('Snare', 0, 64)], [('Snare', 65, 127), 'Kick']], program_chunks=program_chunks))
# Keygroup 1's routings: pitch by LFO 2 and the wheel, volume by
# aftertouch, velocity to both envelopes' attack, the key, velocity and bend
# to the cutoff, and a velocity start offset on its first zone; keygroup
# 2's third envelope's attack by velocity.
kloc = prog.index(b'kloc') + 8
prog[kloc + 10], prog[kloc + 11], prog[kloc + 12] = 50, 30, 216
filt = prog.index(b'filt') + 8
prog[filt + 4], prog[filt + 5], prog[filt + 7] = 18, 25, 10
env = prog.index(b'env ') + 8
prog[env + 10], prog[env + 26 + 10] = 20, 226
prog[prog.index(b'env ', prog.index(b'kgrp', kloc)) + 2 * 26 + 8 + 10] = 15
zone = prog.index(b'zone') + 8
prog[zone + 44], prog[zone + 45] = 0xF4, 0x01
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
zones['BRASS'] = list(zip(classic_zones(brass, names, roots, True), classic_zone_sounds(brass, names, True)))
def line(name, zones):
    def text(zone, sound):
        filter_, amp, env, mods = sound
        parts = [(zone[0], zone[1], max(zone[2], 1), zone[3]) + tuple(zone[8:12]), filter_, amp, env or ('-',),
                 ['%s/%s/%d/%s/%d=%r' % m for m in mods] or ('-',)]
        return ';'.join(','.join(map(str, p)) for p in parts)
    print(name + '|' + ' '.join(text(z, s) for z, s in zones))
line('vol Cmbd 1', zones['PIANO A'] + zones['PIANO B'])
line('SOLO', zones['SOLO'])
line('BRASS', zones['BRASS'])
line('prog', list(zip(akp_program_zones(prog), akp_program_sounds(prog))))
)");
    // Filled with one line for each instrument the script prints: "vol Cmbd 1", which joins the
    // zones of PIANO A and PIANO B, then "SOLO", "BRASS" and "prog".
    std::map<std::string, std::string> want;
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        // The bar ends the name because a name may contain blanks, as "vol Cmbd 1" does.
        const std::size_t bar = line.find('|');
        want[line.substr(0, bar)] = line.substr(bar + 1);
    }
    std::vector<std::string> patches = ConvertSourceItem(root, root + "/vol.ak1", 208, "item");
    const std::vector<std::string> s3000 = ConvertSourceItem(root, root + "/brass.ak3", 208, "item");
    patches.insert(patches.end(), s3000.begin(), s3000.end());
    const std::vector<std::string> s5000 = ConvertSourceItem(root, root + "/prog.akp", 232, "item");
    patches.insert(patches.end(), s5000.begin(), s5000.end());
    // Catches a missing or surplus instrument. A wrong name passes here but fails later: looking
    // it up in the map yields an empty line, and so no expected zones.
    ASSERT_EQ(patches.size(), want.size());
    // Set after the conversions, so that the list checked at the end holds what loading the
    // patches showed; the clear removes whatever was recorded before.
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        // A new player for each patch, so that no instrument loaded earlier can affect this one.
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        std::vector<ZoneSound> got;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
            got.push_back(LoadedSound(*instrument, *instrument->GetZone(z)));
        // The file name without folder and extension is the instrument's name in the model.
        std::vector<ZoneSound> expected = ParseZones(want[std::filesystem::path(patch).stem().string()]);
        // Both sides are sorted by the same rule, so the order in which the writer stored the
        // zones does not matter.
        std::stable_sort(got.begin(), got.end());
        std::stable_sort(expected.begin(), expected.end());
        // Has to be fatal, because the loop indexes both vectors by one counter.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t z = 0; z < got.size(); ++z) {
            SCOPED_TRACE("zone " + std::to_string(z));
            // Ranges and fades must agree exactly, without a tolerance.
            EXPECT_EQ(got[z].ranges, expected[z].ranges);
            // The written cutoff is the first of the engine's thousand steps
            // that reaches the target: within a step of it; a target above
            // the engine's range gives its top.
            if (expected[z].filter.size() > 1 && got[z].highestCutoff > 0.0)
                expected[z].filter[1] = std::min(expected[z].filter[1], got[z].highestCutoff);
            // One percent suits the stepped cutoff and still separates filter types: around type
            // 10 it allows about 0.1, while types differ by at least 1.
            ExpectNear(got[z].filter, expected[z].filter, 0.01, "filter");
            ExpectNear(got[z].amp, expected[z].amp, 1e-4, "amplitude envelope");
            ExpectNear(got[z].filterEnv, expected[z].filterEnv, 1e-4, "filter envelope");
            // Lists of different length cannot be paired by index, so both are printed whole and
            // the test moves on to the next zone.
            if (got[z].mods.size() != expected[z].mods.size()) {
                ADD_FAILURE() << "loaded:\n" << Text(got[z].mods) << "model:\n" << Text(expected[z].mods);
                continue;
            }
            for (std::size_t m = 0; m < got[z].mods.size(); ++m) {
                // The key has to match to the letter, while the intensity may differ by rounding.
                EXPECT_EQ(got[z].mods[m].first, expected[z].mods[m].first);
                EXPECT_NEAR(got[z].mods[m].second, expected[z].mods[m].second, 1e-5) << got[z].mods[m].first;
            }
        }
    }
    OV::GP::SetMessagePresenter(nullptr);
    // The message expression is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(shownConverterMessages.empty()) << shownConverterMessages.front();
}

// The bounds count single values, not frames, which is why the callers multiply frame numbers by
// 2.
double Rms(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to && i < out.size(); ++i)
        sum += double(out[i]) * double(out[i]);
    // The sum is divided by the whole requested span, so output that ends early reads as quieter:
    // with half of the span present, a steady tone gives about 0.71 of its level. An empty span
    // returns 0 instead of dividing by zero.
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// An S1000 disk image of one program: one keygroup over every key with its
// filter off (99) and the keygroup's usual key follow, one zone playing a
// sine whose sample header loops its second half. (The same writer's image
// reads with libgig's akaiextract: the partition, the volume, the program
// of one keygroup and the looped sample.)
TEST(ConvertedAkaiPrograms, S1000DiskImageKeepsItsLoopUnfilteredAndLouderWithVelocity)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // The path is pasted into the script's text, where disk.write uses it, and serves again below
    // to name the item to convert.
    const std::string image = root + "/s1000.img";
    const std::string location = RunPython("import sys, math\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                           "/tests/support')\nfrom akai_media import *\n" R"(
frames = [int(8000 * math.sin(2 * math.pi * i / 100)) for i in range(20000)]
sample = sample_object('SINE', frames, loops=1, mode=0, hold=1, loop_marker=10000, loop_length=5000)
prog = bytearray(program_object('LOOPED', [['SINE']]))
g = 150
prog[25] = 85
prog[g + 3], prog[g + 4] = 0, 127
prog[g + 7], prog[g + 8] = 99, 12
prog[g + 12:g + 16] = bytes([0, 0, 99, 10])
disk = Disk([300])
volume = disk.partitions[0].volume('VOL ONE')
volume.add('LOOPED', S1000_PROGRAM, bytes(prog))
volume.add('SINE', S1000_SAMPLE, sample)
disk.write(')" + image + R"(')
print(volume.start_block * 16)
)");
    // The braces enclose the image path, and the partition, volume and program follow as folders;
    // the last two must be spelled as in the script. The final argument is the number the script
    // printed, 16 times the volume's start block.
    const std::vector<std::string> patches = ConvertSourceItem(
        root, "{" + image + "}\\Partition A\\VOL ONE\\LOOPED", 35, "LOOPED", std::stoi(location));
    ASSERT_EQ(patches.size(), 1u);

    ConvertedPlayer player(44100);
    ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
    const Instrument* instrument = player.engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->GetZoneCount(), 1);
    const Zone& zone = *instrument->GetZone(0);
    EXPECT_NE(zone.loops[0].mode, SampleLoopOff);
    const Group* group = instrument->GetGroup(zone.groupIndex);
    ASSERT_NE(group, nullptr);
    // Every insert slot is checked, not just the first; a slot that was never created counts as
    // empty too.
    for (const EffectSlot* slot : group->insertFx)
        EXPECT_TRUE(slot == nullptr || slot->IsEmpty()) << "an unfiltered keygroup has no filter";

    // Held for three times the sample's length, the note keeps sounding
    // through its loop.
    const std::vector<float> held = player.Play({{0, 0x90, 60, 127}, {60000, 0x80, 60, 0}}, 60000);
    // The early window covers frames 2000 to 10000, within the sample's 20000 frames. The late one
    // covers 50000 to 60000, far beyond them, so it is silent unless the loop repeats. Half the
    // early level, about 6 dB down, is the least that passes.
    const double early = Rms(held, 2 * 2000, 2 * 10000), late = Rms(held, 2 * 50000, 2 * 60000);
    EXPECT_GT(late, 0.5 * early) << "early " << early << ", late " << late;

    // Without a filter a low key plays the sine as loud as the middle one,
    // and a harder key plays louder.
    const auto level = [&](uint8_t key, uint8_t velocity) {
        // Each measurement gets its own player, so that no earlier note still sounding adds to the
        // level.
        ConvertedPlayer fresh(44100);
        EXPECT_EQ(fresh.Load(0, patches[0]), PatchLoaded);
        // The first 4000 frames are left out, which keeps the start of the note from influencing
        // the level; the key is released only where the measured span ends.
        return Rms(fresh.Play({{0, 0x90, key, velocity}, {16000, 0x80, key, 0}}, 16000), 2 * 4000, 2 * 16000);
    };
    // Key 24 lies 36 semitones, or three octaves, below key 60, so the sine's period becomes eight
    // times as long. The window of 12000 frames still holds many whole periods, which keeps the
    // two levels comparable.
    const double middle = level(60, 127), low = level(24, 127);
    // One decibel either way means a ratio between about 0.89 and 1.12.
    EXPECT_NEAR(20.0 * std::log10(low / middle), 0.0, 1.0);
    // Starting from 0 requires even velocity 1 to make some sound, as the comparison is strict.
    double previous = 0.0;
    for (const uint8_t velocity : {1, 40, 100, 127}) {
        const double now = level(60, velocity);
        EXPECT_GT(now, previous) << "velocity " << int(velocity);
        previous = now;
    }
}

} // namespace
