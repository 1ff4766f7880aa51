// Modulators added and removed over the groups selected for edit: which
// groups take part (free slots, the module a target names, the matching
// modulator), what the records hold afterwards and what runs; an LFO added
// on the pitch heard through the analytic signal, and its removal giving
// back the render before it bit for bit.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/Commands.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr int32_t Pitch = 6;
constexpr int32_t Cutoff = 23;
constexpr int32_t ModulatorIntensity = 16;

// An instrument of n groups, all selected for edit.
struct ModulatorRig : SoundingEngine {
    explicit ModulatorRig(int32_t n = 3)
    {
        while (instrument->GetGroupCount() < n)
            instrument->AddGroup(-1);
        for (Group* g : instrument->groups)
            g->selectedForEdit = 1;
    }
    Group& G(int32_t i) { return *instrument->GetGroup(i); }
    void PutEffect(int32_t g, int32_t slot, int32_t type, int32_t filterType = 0)
    {
        EffectSlot& record = *ProvideEffectSlot(G(g).insertFx[slot]);
        record.effectType = type;
        record.filter.type = filterType;
        G(g).RebuildDspObjects(true);
    }
    IntMod& PutIntMod(int32_t g, int32_t m, int32_t kind, int32_t subtype, std::vector<ModTarget> targets)
    {
        IntMod& record = *ProvideIntMod(G(g).intMods[m]);
        record.kind = kind;
        record.lfo.type = subtype;
        record.envelope.type = subtype;
        for (size_t k = 0; k < targets.size(); ++k)
            record.targets[k] = targets[k];
        record.targetCount = int32_t(targets.size());
        G(g).RebuildDspObjects(true);
        return record;
    }
    ExtMod& PutExtMod(int32_t g, int32_t m, int32_t source, ModTarget target)
    {
        ExtMod& record = *ProvideExtMod(G(g).extMods[m]);
        record.active = 1;
        record.source = uint8_t(source);
        record.targets[0] = target;
        record.targetCount = 1;
        G(g).RebuildDspObjects(true);
        return record;
    }
    // The tags of the active internal modulators of group g, slot by slot
    // (an empty list for an inactive or missing record).
    std::vector<std::vector<int32_t>> Tags(int32_t g)
    {
        std::vector<std::vector<int32_t>> tags;
        for (const IntMod* record : G(g).intMods) {
            tags.emplace_back();
            if (record != nullptr && record->IsUsed())
                for (int32_t k = 0; k < record->targetCount; ++k)
                    tags.back().push_back(record->targets[k].target);
        }
        return tags;
    }
};

bool RunsModulator(Group& g, int32_t slot) { return g.modulatorObjects[slot].IsActive(); }

// An edit of group 0 that spreads to the groups selected for edit: its
// target tag and module, the group left unselected (-1 none), and which of
// groups 0..2 it reaches.
struct SpreadCase {
    const char* name;
    int32_t tag, module;
    int32_t unselected;
    std::vector<bool> reached;
};

TEST(ModulatorEditOperations, AnAddedModulatorReachesTheSelectedGroupsHoldingItsTargetModule)
{
    // Groups 0 (the source) and 1 hold a low-pass in insert slot 2, group 2
    // a delay there; internal slot 0 holds a sine LFO in groups 0 and 1 and
    // an envelope in group 2.
    const SpreadCase cases[] = {
        {"an effect parameter of slot 2", Cutoff, 2, -1, {true, true, false}},
        {"a parameter without module", Pitch, -1, -1, {true, true, true}},
        {"a modulator's intensity in slot 0", ModulatorIntensity, 0, -1, {true, true, false}},
        {"a module index on a tag of no module", Pitch, 3, -1, {true, false, false}},
        {"an unselected group", Pitch, -1, 1, {true, false, true}},
        {"an unselected source group", Pitch, -1, 0, {false, true, true}},
    };
    for (const SpreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModulatorRig r;
        r.PutEffect(0, 2, EffectFilter, 6);
        r.PutEffect(1, 2, EffectFilter, 6);
        r.PutEffect(2, 2, EffectDelay);
        r.PutIntMod(0, 0, IntModLfo, 0, {{Pitch, -1, 0.5f}});
        r.PutIntMod(1, 0, IntModLfo, 0, {{Pitch, -1, 0.5f}});
        r.PutIntMod(2, 0, IntModEnvelope, 0, {{2, -1, 1.0f}});
        if (c.unselected >= 0)
            r.G(c.unselected).selectedForEdit = 0;
        r.instrument->modified = false;
        EXPECT_EQ(0, r.engine->AddInternalModulator(0, 0, IntModLfo, 2, c.tag, c.module));
        EXPECT_TRUE(r.instrument->modified);
        for (int32_t g = 0; g < 3; ++g) {
            SCOPED_TRACE(g);
            const IntMod* record = r.G(g).intMods[1];
            if (!c.reached[size_t(g)]) {
                EXPECT_FALSE(record != nullptr && record->IsUsed());
                EXPECT_FALSE(RunsModulator(r.G(g), 1));
                continue;
            }
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(IntModLfo, record->kind);
            EXPECT_EQ(2, record->lfo.type);
            EXPECT_EQ(1, record->targetCount);
            EXPECT_EQ(c.tag, record->targets[0].target);
            EXPECT_EQ(c.module, record->targets[0].targetObjIdx);
            EXPECT_EQ(1.0f, record->targets[0].intensity);
            EXPECT_STREQ("LFO (triangle)", record->name.Text());
            EXPECT_TRUE(RunsModulator(r.G(g), 1));
        }
    }
}

TEST(ModulatorEditOperations, AGroupLeftOutByTheModuleRuleKeepsAResetInactiveRecord)
{
    ModulatorRig r;
    r.PutEffect(0, 2, EffectFilter, 6);
    r.PutEffect(1, 2, EffectFilter, 6);
    r.PutEffect(2, 2, EffectChorus);
    r.engine->AddInternalModulator(0, 0, IntModLfo, 0, Cutoff, 2);
    const IntMod* kept = r.G(2).intMods[0];
    ASSERT_NE(nullptr, kept);
    EXPECT_FALSE(kept->IsUsed());
    EXPECT_EQ(0, kept->targetCount);
    EXPECT_STREQ("Internal Mod.", kept->name.Text());
    EXPECT_TRUE(r.G(0).intMods[0]->IsUsed());
    EXPECT_TRUE(r.G(1).intMods[0]->IsUsed());
}

TEST(ModulatorEditOperations, GroupsWithoutAFreeSlotOrRecordAreLeftOut)
{
    // Group 1's sixteen slots are all active: it takes no seventeenth.
    ModulatorRig r(2);
    for (int32_t m = 0; m < Group::IntModCount; ++m)
        r.PutIntMod(1, m, IntModLfo, 0, {{Pitch, -1, 0.1f}});
    r.engine->AddInternalModulator(0, 0, IntModEnvelope, 0, 2, -1);
    EXPECT_EQ(IntModEnvelope, r.G(0).intMods[0]->kind);
    for (const IntMod* record : r.G(1).intMods)
        EXPECT_EQ(IntModLfo, record->kind);

    // A heap without room gives no record: nothing is stored or changed.
    ModulatorRig s(1);
    MemoryHeap full;
    full.SetDefaultChunkSize(4096);
    full.AddChunk(0);
    full.SetFixed(true);
    while (full.Allocate(16) != nullptr) {
    }
    MemoryHeap* heap = ModelHeap;
    ModelHeap = &full;
    EXPECT_EQ(0, s.engine->AddInternalModulator(0, 0, IntModLfo, 0, Pitch, -1));
    EXPECT_EQ(0, s.engine->AddExternalModulator(0, 0, ExtModSourceVelocity, 0, Pitch, -1));
    ModelHeap = heap;
    EXPECT_EQ(nullptr, s.G(0).intMods[0]);
    EXPECT_EQ(nullptr, s.G(0).extMods[0]);
}

TEST(ModulatorEditOperations, AnAddedTargetReachesTheMatchingModulatorsOfTheGroupsHoldingItsModule)
{
    // Every group holds the same sine LFO in internal slot 0. Groups 0 (the
    // source) and 1 hold a low-pass in insert slot 2 and an AHDSR envelope
    // in internal slot 4, group 2 a delay and a flexible envelope there.
    const SpreadCase cases[] = {
        {"an effect parameter of slot 2", Cutoff, 2, -1, {true, true, false}},
        {"a modulator's intensity in slot 4", ModulatorIntensity, 4, -1, {true, true, false}},
        {"a modulator parameter above 72 in slot 4", 80, 4, -1, {true, true, false}},
        {"a module index on a tag of no module", 7, 3, -1, {true, false, false}},
        {"a parameter without module", 7, -1, -1, {true, true, true}},
        {"an unselected source group", 7, -1, 0, {false, true, true}},
    };
    for (const SpreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModulatorRig r;
        for (int32_t g = 0; g < 3; ++g) {
            r.PutIntMod(g, 0, IntModLfo, 0, {{Pitch, -1, 0.5f}});
            r.PutEffect(g, 2, g < 2 ? EffectFilter : EffectDelay, 6);
            r.PutIntMod(g, 4, IntModEnvelope, g < 2 ? 0 : 1, {{2, -1, 1.0f}});
        }
        if (c.unselected >= 0)
            r.G(c.unselected).selectedForEdit = 0;
        EXPECT_EQ(0, r.engine->AddInternalModulatorTarget(0, 0, 0, c.tag, c.module));
        for (int32_t g = 0; g < 3; ++g) {
            SCOPED_TRACE(g);
            const std::vector<int32_t> tags =
                c.reached[size_t(g)] ? std::vector<int32_t>{Pitch, c.tag} : std::vector<int32_t>{Pitch};
            EXPECT_EQ(tags, r.Tags(g)[0]);
            if (c.reached[size_t(g)]) {
                EXPECT_EQ(c.module, r.G(g).intMods[0]->targets[1].targetObjIdx);
            }
        }
    }
}

TEST(ModulatorEditOperations, ATargetGoesToTheMatchingModulatorsAndAFullListTakesNoMore)
{
    ModulatorRig r;
    r.PutIntMod(0, 3, IntModLfo, 0, {{Pitch, -1, 0.5f}});
    // Group 1 holds the same LFO in another slot, group 2 one with another
    // target.
    r.PutIntMod(1, 5, IntModLfo, 0, {{Pitch, -1, 0.25f}});
    r.PutIntMod(2, 3, IntModLfo, 0, {{2, -1, 0.5f}});
    EXPECT_EQ(0, r.engine->AddInternalModulatorTarget(0, 0, 3, 7, -1));
    EXPECT_EQ((std::vector<int32_t>{Pitch, 7}), r.Tags(0)[3]);
    EXPECT_EQ((std::vector<int32_t>{Pitch, 7}), r.Tags(1)[5]);
    EXPECT_EQ((std::vector<int32_t>{2}), r.Tags(2)[3]);
    EXPECT_EQ(1.0f, r.G(1).intMods[5]->targets[1].intensity);

    // A missing or inactive source modulator: -1, only the mark.
    r.instrument->modified = false;
    EXPECT_EQ(-1, r.engine->AddInternalModulatorTarget(0, 0, 4, 7, -1));
    EXPECT_TRUE(r.instrument->modified);
    EXPECT_EQ(-1, r.engine->RemoveInternalModulatorTarget(0, 0, 4, 0));
    EXPECT_EQ(-1, r.engine->RemoveExternalModulator(0, 0, 0, -1));

    // Sixteen targets fill the list; a seventeenth is refused.
    for (int32_t tag = 100; r.G(0).intMods[3]->targetCount < ModTargetCount; ++tag)
        r.engine->AddInternalModulatorTarget(0, 0, 3, tag, -1);
    r.engine->AddInternalModulatorTarget(0, 0, 3, 99, -1);
    EXPECT_EQ(ModTargetCount, r.G(0).intMods[3]->targetCount);
    EXPECT_EQ(ModTargetCount, r.G(1).intMods[5]->targetCount);
    for (const IntMod* record : {r.G(0).intMods[3], r.G(1).intMods[5]})
        for (const ModTarget& t : record->targets)
            EXPECT_NE(99, t.target);
}

TEST(ModulatorEditOperations, RemovingTargets)
{
    struct Case {
        const char* name;
        int32_t t;
        std::vector<int32_t> before, after;
    } cases[] = {
        {"the middle one of three", 1, {2, 6, 7}, {2, 7}},
        {"the first of two", 0, {2, 6}, {6}},
        {"the only one", 0, {6}, {}},
        {"the whole modulator", -1, {2, 6, 7}, {}},
        {"at the count", 3, {2, 6, 7}, {2, 6, 7}},
        {"beyond the count", 9, {6}, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModulatorRig r(2);
        for (int32_t g = 0; g < 2; ++g) {
            std::vector<ModTarget> targets;
            for (int32_t tag : c.before)
                targets.push_back({int16_t(tag), -1, 0.5f});
            r.PutIntMod(g, g * 4, IntModLfo, 0, targets);
            // Automation whose tag names nothing goes with every removal.
            r.engine->AddAutomationObject(0, g, 0, false, 0, AutObjAddressHostParameter, 7);
        }
        EXPECT_EQ(0, r.engine->RemoveInternalModulatorTarget(0, 0, 0, c.t));
        for (int32_t g = 0; g < 2; ++g) {
            SCOPED_TRACE(g);
            const int32_t m = g * 4;
            EXPECT_EQ(c.after, r.Tags(g)[size_t(m)]);
            if (c.after.empty()) {
                EXPECT_EQ(nullptr, r.G(g).intMods[m]);
                EXPECT_FALSE(RunsModulator(r.G(g), m));
            } else {
                EXPECT_TRUE(RunsModulator(r.G(g), m));
            }
            EXPECT_EQ(0u, r.G(g).automation.GetCount());
        }
    }
}

TEST(ModulatorEditOperations, RemovingAModulatorTakesItsMatchesInTheOtherSelectedGroupsAndNoOther)
{
    ModulatorRig r(4);
    r.PutIntMod(0, 0, IntModLfo, 0, {{Pitch, -1, 0.5f}, {2, -1, 0.5f}});
    r.PutIntMod(1, 2, IntModLfo, 0, {{Pitch, -1, 0.9f}, {2, -1, 0.1f}});
    r.PutIntMod(1, 0, IntModEnvelope, 0, {{2, -1, 1.0f}});
    // Another subtype, another target list, an unselected group.
    r.PutIntMod(2, 0, IntModLfo, 1, {{Pitch, -1, 0.5f}, {2, -1, 0.5f}});
    r.PutIntMod(2, 1, IntModLfo, 0, {{Pitch, -1, 0.5f}});
    r.PutIntMod(3, 0, IntModLfo, 0, {{Pitch, -1, 0.5f}, {2, -1, 0.5f}});
    r.G(3).selectedForEdit = 0;
    r.engine->RemoveInternalModulatorTarget(0, 0, 0, -1);
    EXPECT_EQ(nullptr, r.G(0).intMods[0]);
    EXPECT_EQ(nullptr, r.G(1).intMods[2]);
    EXPECT_TRUE(r.G(1).intMods[0]->IsUsed());
    EXPECT_TRUE(r.G(2).intMods[0]->IsUsed());
    EXPECT_TRUE(r.G(2).intMods[1]->IsUsed());
    EXPECT_TRUE(r.G(3).intMods[0]->IsUsed());

    // A source group that is not selected is not changed either.
    ModulatorRig s(2);
    s.PutIntMod(0, 0, IntModLfo, 0, {{Pitch, -1, 0.5f}});
    s.PutIntMod(1, 0, IntModLfo, 0, {{Pitch, -1, 0.5f}});
    s.G(0).selectedForEdit = 0;
    s.engine->RemoveInternalModulatorTarget(0, 0, 0, -1);
    EXPECT_NE(nullptr, s.G(0).intMods[0]);
    EXPECT_EQ(nullptr, s.G(1).intMods[0]);
}

TEST(ModulatorEditOperations, ExternalModulatorsAreAddedByTheModuleRuleAndRemovedOnlyWhole)
{
    ModulatorRig r;
    r.PutEffect(0, 1, EffectFilter, 6);
    r.PutEffect(1, 1, EffectFilter, 6);
    r.PutExtMod(1, 0, ExtModSourcePitchBend, {Pitch, -1, 1.0f});
    // The same target from another source: another modulator.
    r.PutExtMod(1, 1, ExtModSourceVelocity, {Cutoff, 1, 1.0f});
    EXPECT_EQ(0, r.engine->AddExternalModulator(0, 0, ExtModSourceMidiCC, 74, Cutoff, 1));
    const int32_t slots[] = {0, 2, -1};
    for (int32_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        if (slots[g] < 0) {
            EXPECT_EQ(nullptr, r.G(g).extMods[0]) << "nothing is taken for a group left out";
            continue;
        }
        const ExtMod& record = *r.G(g).extMods[slots[g]];
        EXPECT_EQ(1, record.active);
        EXPECT_EQ(ExtModSourceMidiCC, record.source);
        EXPECT_EQ(74, record.ccNumber);
        EXPECT_EQ(1, record.targetCount);
        EXPECT_EQ(Cutoff, record.targets[0].target);
        EXPECT_EQ(1, record.targets[0].targetObjIdx);
        EXPECT_EQ(ExtMod::CurrentVersion, record.version);
        EXPECT_STREQ("External Mod.", record.name.Text());
    }
    // A target index of 0 or more removes nothing, but automation whose tag
    // names nothing goes all the same.
    for (int32_t g = 0; g < 2; ++g) {
        r.engine->AddAutomationObject(0, g, 0, false, 0, AutObjAddressHostParameter, 7);
        ASSERT_EQ(1u, r.G(g).automation.GetCount());
    }
    EXPECT_EQ(0, r.engine->RemoveExternalModulator(0, 0, 0, 0));
    EXPECT_NE(nullptr, r.G(0).extMods[0]);
    EXPECT_NE(nullptr, r.G(1).extMods[2]);
    for (int32_t g = 0; g < 2; ++g)
        EXPECT_EQ(0u, r.G(g).automation.GetCount()) << g;
    EXPECT_EQ(0, r.engine->RemoveExternalModulator(0, 0, 0, -1));
    EXPECT_EQ(nullptr, r.G(0).extMods[0]);
    EXPECT_EQ(nullptr, r.G(1).extMods[2]);
    EXPECT_TRUE(r.G(1).extMods[0]->IsUsed()) << "the pitch bend is another modulator";
    EXPECT_TRUE(r.G(1).extMods[1]->IsUsed()) << "the velocity is another modulator";

    // A source group that is not selected takes nothing; the others do.
    ModulatorRig s(2);
    s.G(0).selectedForEdit = 0;
    EXPECT_EQ(0, s.engine->AddExternalModulator(0, 0, ExtModSourceVelocity, 0, Pitch, -1));
    EXPECT_EQ(nullptr, s.G(0).extMods[0]);
    ASSERT_NE(nullptr, s.G(1).extMods[0]);
    EXPECT_EQ(ExtModSourceVelocity, s.G(1).extMods[0]->source);
}

// A sine of 440 Hz made by sox, on every key with root key 69.
Sample* LoadSoxSine(SoundingEngine& s)
{
    const std::string file = s.folder + "/sine.wav";
    RunCommand("sox -n -r 44100 -c 1 -b 16 " + file + " synth 2 sine 440 vol 0.5");
    return s.engine->samplePool.Acquire(NativePath(file), 0, 0, false, 0);
}

// One second of the key (69 unless another is given), then the note
// released and the voices let go.
std::vector<float> PlayNote(SoundingEngine& s, int32_t key = 69)
{
    std::vector<float> out = s.Play({NoteOn(0, key)}, 44100).left;
    s.Play({NoteOff(0, key)}, 8192);
    EXPECT_EQ(0, s.engine->voicePool.GetCount());
    return out;
}

struct Swing {
    double rate = 0.0, amplitude = 0.0, deviation = 1e9;
};

// The pitch swing of each render of a 440 Hz sine, by numpy: cents of the
// instantaneous frequency against 440 Hz (averaged over 10 ms against the
// interpolation's ripple), fitted by the sinusoid of the best rate near
// 5 Hz: the rate, its amplitude and the largest deviation from the fit.
std::vector<Swing> MeasureSwings(const std::string& folder, const std::vector<std::vector<float>>& renders)
{
    std::string files;
    for (size_t i = 0; i < renders.size(); ++i) {
        const std::string file = folder + "/swung" + std::to_string(i) + ".f32";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(renders[i].data()), std::streamsize(renders[i].size() * sizeof(float)));
        files += "'" + file + "',";
    }
    std::istringstream printed(RunPython("import numpy as np\n"
                                         "from scipy.signal import hilbert\n"
                                         "for name in [" + files + "]:\n"
                                         "    x = np.fromfile(name, dtype=np.float32).astype(float)\n"
                                         "    f = np.diff(np.unwrap(np.angle(hilbert(x)))) * 44100 / (2 * np.pi)\n"
                                         "    c = 1200 * np.log2(np.abs(f) / 440.0)\n"
                                         "    c = np.convolve(c, np.ones(441) / 441, mode='same')\n"
                                         "    t = np.arange(len(c)) / 44100.0\n"
                                         "    keep = slice(4410, len(c) - 4410)\n"
                                         "    best = None\n"
                                         "    for r in np.arange(4.8, 5.2, 0.001):\n"
                                         "        A = np.stack([np.sin(2*np.pi*r*t), np.cos(2*np.pi*r*t),\n"
                                         "                      np.ones_like(t)], 1)[keep]\n"
                                         "        w, *_ = np.linalg.lstsq(A, c[keep], rcond=None)\n"
                                         "        e = float(np.max(np.abs(A @ w - c[keep])))\n"
                                         "        if best is None or e < best[2]:\n"
                                         "            best = (r, float(np.hypot(w[0], w[1])), e)\n"
                                         "    print(best[0], best[1], best[2])\n"));
    std::vector<Swing> swings(renders.size());
    for (Swing& swing : swings)
        printed >> swing.rate >> swing.amplitude >> swing.deviation;
    return swings;
}

TEST(ModulatorEditSound, AnAddedLfoSwingsThePitchAndItsRemovalGivesTheRenderBeforeBack)
{
    SoundingEngine s;
    Sample* sine = LoadSoxSine(s);
    ASSERT_NE(nullptr, sine);
    s.AddZone(sine, 0, 127, 69);
    s.group->selectedForEdit = 1;
    const std::vector<float> before = PlayNote(s);

    s.engine->AddInternalModulator(0, 0, IntModLfo, 0, Pitch, -1);
    IntMod& lfo = *s.group->intMods[0];
    ASSERT_TRUE(s.group->modulatorObjects[0].IsActive());
    // 5 Hz; one octave per unit of intensity, so a twelfth swings by a
    // semitone.
    lfo.frequency = 5.0f;
    lfo.targets[0].intensity = 1.0f / 12.0f;
    s.group->RebuildDspObjects(true);
    const Swing swing = MeasureSwings(s.folder, {PlayNote(s)})[0];
    EXPECT_NEAR(5.0, swing.rate, 0.1);
    EXPECT_NEAR(100.0, swing.amplitude, 2.0);
    EXPECT_LT(swing.deviation, 2.0);

    EXPECT_EQ(0, s.engine->RemoveInternalModulatorTarget(0, 0, 0, -1));
    EXPECT_FALSE(s.group->modulatorObjects[0].IsActive());
    EXPECT_EQ(before, PlayNote(s));
}

TEST(ModulatorEditSound, AnLfoAddedOverTheGroupsSwingsThePitchOfExactlyTheGroupsItReaches)
{
    // Three groups play the sine on keys of their own; groups 0 (the
    // source) and 1 are selected for edit, group 2 is not.
    SoundingEngine s;
    Sample* sine = LoadSoxSine(s);
    ASSERT_NE(nullptr, sine);
    const int32_t keys[] = {40, 69, 100};
    for (int32_t g = 0; g < 3; ++g) {
        if (g > 0) {
            Group& group = *s.instrument->GetGroup(s.instrument->AddGroup(-1));
            group.volume = 1.0f;
            group.channelCount = 2;
            group.ResetOutputRouting();
        }
        s.AddZone(sine, keys[g] - 10, keys[g] + 10, keys[g], g);
        s.instrument->GetGroup(g)->selectedForEdit = g < 2 ? 1 : 0;
    }
    s.engine->AddInternalModulator(0, 0, IntModLfo, 0, Pitch, -1);
    for (int32_t g = 0; g < 2; ++g) {
        Group& group = *s.instrument->GetGroup(g);
        ASSERT_NE(nullptr, group.intMods[0]);
        group.intMods[0]->frequency = 5.0f;
        group.intMods[0]->targets[0].intensity = 1.0f / 12.0f;
        group.RebuildDspObjects(true);
    }
    std::vector<std::vector<float>> renders;
    for (int32_t key : keys)
        renders.push_back(PlayNote(s, key));
    const std::vector<Swing> swings = MeasureSwings(s.folder, renders);
    for (int32_t g = 0; g < 2; ++g) {
        EXPECT_NEAR(5.0, swings[size_t(g)].rate, 0.1) << "group " << g;
        EXPECT_NEAR(100.0, swings[size_t(g)].amplitude, 2.0) << "group " << g;
    }
    EXPECT_LT(swings[2].amplitude, 2.0) << "the unselected group keeps its pitch";
}

} // namespace
