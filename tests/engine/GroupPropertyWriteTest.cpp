// The group-context writes of the source module, the group's settings and
// its start criteria: the fields each id stores and reads back, the
// conditions under which a write stores nothing, the playback-mode change
// with its sample reload, and the speed's note value.
#include "effects/base/ModuleClassId.h"
#include "engine/core/DfdBinding.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "script/Script.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/Commands.h"
#include "voice/DfdRenderer.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace groupwrite {

float Bits(int32_t word) { return std::bit_cast<float>(word); }

struct Rig {
    Rig()
    {
        s.instrument->AddGroup(-1);
        s.instrument->AddGroup(-1);
    }
    Group& G(int32_t g) { return *s.instrument->GetGroup(g); }
    void Write(int32_t id, float value, int32_t sub, int32_t group, bool single = true,
               ValueForm form = ValueForm::Normalized)
    {
        s.engine->SetParameter(0, id, form, value, sub, group, 0, single, false);
    }
    int32_t Read(int32_t id, int32_t sub, int32_t group)
    {
        return s.engine->GetParameter(0, id, ValueForm::Display, sub, group, 0).AsInteger();
    }
    // Renders on a thread of its own, so that the engine does not take the
    // test's thread, whose writes follow, for its audio thread.
    StereoOut Render(std::vector<MidiEvent> events, int32_t total, const std::vector<int32_t>& blocks = {1024})
    {
        StereoOut out;
        std::thread([&] { out = s.Play(std::move(events), total, blocks); }).join();
        return out;
    }
    Sample* Tone(int32_t frames) { return s.LoadSample(1, frames, [](int32_t f, int32_t) { return float(f % 7) / 8.0f; }); }

    SoundingEngine s;
};

// Each property stores the value word with its width and reads it back.
TEST(GroupPropertyWrites, PropertiesStoreTheirWidthAndReadBack)
{
    struct Case {
        int32_t id, sub, written, read;
    };
    const Case cases[] = {
        {195, 0, 0x102, 2},      {196, 0, 5, 5},         {197, 0, 0x1FFFF, -1},  {202, 0, 7, 7},
        {203, 0, 1, 1},          {204, 0, 1, 1},         {205, 0, -4, -4},       {206, 0, 1, 1},
        {211, 0, 3, 3},          {212, 0, 7, 7},         {224, 0, 1, 1},         {225, 0, 1, 1},
        {226, 0, 1, 1},          {228, 0, 1, 1},         {228, 0, 0, 0},         {230, 0, 1, 1},
        {229, 0, 2048, 2048},    {234, 2, 36, 36},       {235, 3, 48, 48},       {236, 0, 64, 64},
        {237, 1, 10, 10},        {238, 1, 100, 100},     {240, 0, 2, 2},         {241, 0, 9, 9},
        {242, 3, 1, 1},          {243, 2, 2, 2},         {223, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Rig r;
        r.Write(c.id, Bits(c.written), c.sub, 1);
        EXPECT_EQ(r.Read(c.id, c.sub, 1), c.read);
        EXPECT_EQ(r.Read(c.id, c.sub, 0), c.id == 195 || c.id == 196 || c.id == 197 ? (c.id == 195 ? 0 : -1)
                                                                                         : r.Read(c.id, c.sub, 2))
            << "group 0 keeps its value";
    }
    Rig r;
    r.Write(228, Bits(1), 0, 0);
    EXPECT_EQ(r.G(0).playbackMode.sliceAutoPlay, 0) << "stored negated";
    r.Write(228, Bits(0), 0, 0);
    EXPECT_EQ(r.G(0).playbackMode.sliceAutoPlay, 1);
}

// Start criteria: the round-robin class only in a round-robin criterion,
// the compaction after a mode, and no store outside the four.
TEST(GroupPropertyWrites, StartCriteria)
{
    Rig r;
    StartCriteria* c = r.G(0).startCriteria;
    c[0].mode = StartCriteriaOnKey;
    c[1].mode = StartCriteriaOnKey;
    c[2].mode = StartCriteriaOnController;
    c[2].controller = 11;
    c[3].mode = StartCriteriaCycleRoundRobin;
    c[1].cycleClass = 2;
    r.Write(239, Bits(5), 1, 0);
    EXPECT_EQ(c[1].cycleClass, 2) << "an on-key criterion keeps its class";
    EXPECT_EQ(r.Read(239, 1, 0), 0);
    r.Write(239, Bits(5), 3, 0);
    EXPECT_EQ(r.Read(239, 3, 0), 5);
    r.Write(233, Bits(0), 1, 0);
    EXPECT_EQ(c[1].mode, StartCriteriaOnController);
    EXPECT_EQ(c[1].controller, 11);
    EXPECT_EQ(c[2].mode, StartCriteriaCycleRoundRobin);
    EXPECT_EQ(c[3].mode, StartCriteriaNone);
    // An on-key criterion makes the instrument's default key switch known.
    c[0].mode = StartCriteriaNone;
    r.Write(234, Bits(40), 0, 0);
    r.Write(233, Bits(StartCriteriaOnKey), 0, 0);
    EXPECT_EQ(r.s.instrument->GetDefaultKeySwitch(), 40);
    for (int32_t sub : {-1, 4, 1 << 20}) {
        for (int32_t id = 233; id <= 243; ++id)
            r.Write(id, Bits(3), sub, 0);
        EXPECT_EQ(r.Read(234, sub, 0), 0);
    }
    EXPECT_EQ(c[0].key_min, 40);
    EXPECT_EQ(c[3].mode, StartCriteriaNone);
}

// A start-criterion write recompiles the instrument's scripts, which
// suspends its rack slot and so fades the slot's voices out. The class of
// an on-key criterion stores nothing and still recompiles; a criterion
// outside the four is no criterion, and its write neither stores nor
// recompiles.
TEST(GroupPropertyWrites, StartCriterionWritesRecompileOnlyForOneOfTheFour)
{
    struct Case {
        int32_t id, sub;
        bool recompiles;
    };
    const Case cases[] = {{234, 0, true},   {239, 1, true},  {233, 3, true},       {233, 4, false},
                          {239, -1, false}, {243, 4, false}, {235, 1 << 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " sub " << c.sub);
        Rig r;
        r.G(0).startCriteria[1].mode = StartCriteriaOnKey;
        r.s.AddZone(r.Tone(44100), 0, 127, 60);
        r.s.StartVoiceOf(r.s.NewNote());
        ASSERT_NE(r.s.engine->voicePool.GetHead(), nullptr);
        r.Write(c.id, Bits(5), c.sub, 0);
        const Voice* voice = r.s.engine->voicePool.GetHead();
        EXPECT_EQ(voice == nullptr || voice->state != VoicePlaying, c.recompiles);
    }
}

// The source module's fields exist only in the modes that use them; a
// write elsewhere stores nothing and rebuilds nothing.
TEST(GroupPropertyWrites, SourceFieldsFollowTheMode)
{
    Rig r;
    Group& g = r.G(0);
    EffectSlot& filter = *ProvideEffectSlot(g.insertFx[1]);
    filter.effectType = EffectFilter;
    filter.filter.type = 2;
    const float smooth = g.playbackMode.smooth;
    r.Write(2, 0.7f, 0, 0);
    EXPECT_EQ(g.playbackMode.smooth, smooth);
    EXPECT_FALSE(g.insertObjects[1].HoldsObject());
    g.playbackMode.type = PlaybackToneMachine;
    r.Write(2, 0.7f, 0, 0);
    EXPECT_NE(g.playbackMode.smooth, smooth);
    EXPECT_TRUE(g.insertObjects[1].HoldsObject());
    g.playbackMode.type = PlaybackTimeMachine2;
    r.Write(8, 1499.9f, 0, 0, true, ValueForm::Native);
    EXPECT_EQ(g.playbackMode.transientSize, 1499);
    r.Write(138, 0.25f, 0, 0);
    EXPECT_FLOAT_EQ(r.s.engine->GetParameter(0, 138, ValueForm::Normalized, 0, 0, 0).AsFloat(), 0.25f);
}

// A slice machine needs one zone to slice; streaming is not there without
// its library; leaving streaming reloads the samples from their files.
TEST(GroupPropertyWrites, PlaybackModeChanges)
{
    ASSERT_FALSE(DfdBinding::Get().IsReady());
    Rig r;
    Sample* tone = r.Tone(4410);
    r.s.AddZone(tone, 0, 60, 30);
    r.s.AddZone(tone, 61, 127, 90);
    r.Write(223, Bits(PlaybackSliceMachine), 0, 0);
    EXPECT_EQ(r.G(0).playbackMode.type, PlaybackSampler) << "two zones without slices";
    r.Write(223, Bits(PlaybackStreaming), 0, 0);
    EXPECT_EQ(r.G(0).playbackMode.type, PlaybackSampler);
    EXPECT_EQ(r.s.instrument->GetZoneCount(), 2) << "no reload from 0 to 0";
    // Leaving streaming reloads: a zone whose file is gone goes.
    const std::filesystem::path file = std::filesystem::path(r.s.folder) / "reloaded.wav";
    WriteTestWav(file, 44100, 1, std::vector<int16_t>(2000, 1000));
    Instrument& in = *r.s.instrument;
    in.GetGroup(1)->playbackMode.type = PlaybackStreaming;
    ASSERT_EQ(r.s.engine->AddSampleZone(0, NativePath(file.string()), 1, true), 2);
    std::filesystem::remove(file);
    r.Write(223, Bits(PlaybackTimeMachine), 0, 1);
    EXPECT_EQ(in.GetGroup(1)->playbackMode.type, PlaybackTimeMachine);
    EXPECT_EQ(in.GetZoneCount(), 2);
    // Streaming asked for again from streaming, without the library, is the
    // sampler: the group leaves streaming and reloads.
    WriteTestWav(file, 44100, 1, std::vector<int16_t>(2000, 1000));
    in.GetGroup(1)->playbackMode.type = PlaybackStreaming;
    ASSERT_EQ(r.s.engine->AddSampleZone(0, NativePath(file.string()), 1, true), 2);
    std::filesystem::remove(file);
    r.Write(223, Bits(PlaybackStreaming), 0, 1);
    EXPECT_EQ(in.GetGroup(1)->playbackMode.type, PlaybackSampler);
    EXPECT_EQ(in.GetZoneCount(), 2);
}

// Switching a group to streaming reloads its samples to stream from their
// files, and switching back loads them into memory again; the group sounds
// the same float for float in all three.
TEST(GroupPropertyWrites, StreamingAndBackSoundAsFromMemory)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    // The last engine to go unloads the streaming library.
    auto keeper = MakeEngine();
    {
        Rig r;
        // Streamed segments are read as the voices ask, so the render does
        // not depend on the streaming thread's timing.
        r.s.engine->SetDeferredFlag(true);
        const Path file = r.s.LoadStoredSample(2, 200000, 16, [](int32_t f, int32_t c) {
            return int16_t((f * 7919 + c * 104729) % 40001 - 20000);
        })->filePath;
        const int32_t z = r.s.instrument->AddZone(0);
        ASSERT_EQ(ZoneSampleLoaded, r.s.engine->LoadZoneSample(0, z, file, Path(), false, true, false));
        Zone& zone = *r.s.instrument->GetZone(z);
        zone.highKey = 127;
        zone.highVelocity = 127;
        zone.rootKey = 60;
        r.s.instrument->RebuildKeyMap();
        ASSERT_EQ(zone.sample->streamed, 0);
        // Each render starts with no voice: the mode change holds the slot,
        // which lets the note of the render before go.
        auto render = [&] {
            EXPECT_EQ(r.s.engine->voicePool.GetHead(), nullptr);
            return r.Render({NoteOn(0, 60)}, 120000, {512, 1024, 333}).left;
        };
        // A first note brings the engine's levels, which start from silence,
        // to where they stay; holding the slot ends it, as the mode changes do.
        render();
        r.s.engine->SuspendSlot(0, false);
        r.s.engine->ResumeSlot(0, false);
        const std::vector<float> memory = render();
        float peak = 0.0f;
        for (float v : memory)
            peak = std::max(peak, std::fabs(v));
        ASSERT_GT(peak, 0.3f);

        r.Write(223, Bits(PlaybackStreaming), 0, 0);
        EXPECT_EQ(r.G(0).playbackMode.type, PlaybackStreaming);
        ASSERT_NE(zone.sample, nullptr);
        EXPECT_EQ(zone.sample->streamed, 1);
        EXPECT_LT(StreamHeadFrames(*zone.sample), 120000) << "the render reaches past the head";
        const std::vector<float> streamed = render();

        r.Write(223, Bits(PlaybackSampler), 0, 0);
        EXPECT_EQ(r.G(0).playbackMode.type, PlaybackSampler);
        ASSERT_NE(zone.sample, nullptr);
        EXPECT_EQ(zone.sample->streamed, 0);
        const std::vector<float> back = render();

        ASSERT_EQ(streamed.size(), memory.size());
        ASSERT_EQ(back.size(), memory.size());
        EXPECT_EQ(0, std::memcmp(streamed.data(), memory.data(), memory.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(back.data(), memory.data(), memory.size() * sizeof(float)));
    }
    keeper.reset();
    DfdBinding::Get().Release();
}

// The writes the instrument's scripts depend on recompile them after the
// loop (the script is bound again), in group and instrument context; the
// round-robin class of an on-key criterion stores nothing and still
// recompiles; the other properties leave the scripts alone.
TEST(GroupPropertyWrites, ScriptDependentWritesRecompile)
{
    struct Case {
        int32_t id, group, sub, word;
        bool recompiles;
    };
    const Case cases[] = {
        {233, 0, 1, 1, true},  {234, 0, 0, 40, true}, {235, 0, 0, 50, true}, {236, 0, 0, 1, true},
        {237, 0, 0, 2, true},  {238, 0, 0, 3, true},  {239, 0, 0, 2, true},  {240, 0, 0, 1, true},
        {241, 0, 0, 1, true},  {242, 0, 0, 1, true},  {243, 0, 0, 2, true},  {204, 0, 0, 1, true},
        {206, 0, 0, 1, true},  {228, 0, 0, 1, true},  {202, 0, 0, 3, false}, {205, 0, 0, 3, false},
        {224, 0, 0, 1, false}, {212, 0, 0, 2, false}, {207, -1, 0, 1, true}, {208, -1, 0, 90, true},
        {209, -1, 0, 0, true}, {210, -1, 0, 0, true}, {198, -1, 0, 20, false}, {201, -1, 0, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Rig r;
        r.G(0).startCriteria[0].mode = StartCriteriaOnKey;
        r.G(0).startCriteria[0].cycleClass = 5;
        // A recompile makes the system scripts again from the settings: the
        // text a system slot held before is gone.
        const char* const earlier = "on init\n$earlier := 1\nend on\n";
        r.s.instrument->scriptSlots[5].sourceText = String(earlier);
        r.s.instrument->scriptSlots[5].restart = false;
        r.s.engine->SetParameter(0, c.id, ValueForm::Native, Bits(c.word), c.sub, c.group, 0, true, false);
        const char* text = r.s.instrument->scriptSlots[5].sourceText.Text();
        EXPECT_EQ(std::string(text != nullptr ? text : "") != earlier, c.recompiles);
        if (c.id == 239) {
            EXPECT_EQ(r.G(0).startCriteria[0].cycleClass, 5) << "an on-key criterion keeps its class";
        }
    }
}

// A mode that plays from an analysis the group's samples lack runs it with
// the rack slot held, so the note sounding in the slot is let go; a mode
// whose analysis is there, or that needs none, holds nothing. A new
// analysis grain size in mode 5 analyses the slices again at that size.
TEST(GroupPropertyWrites, AnalysesRunWithTheSlotHeld)
{
    struct Case {
        const char* what;
        int32_t from, id, value;
        bool analysed, held;
    };
    const Case cases[] = {
        {"to the tone machine", PlaybackSampler, 223, PlaybackToneMachine, true, true},
        {"to the time machine", PlaybackSampler, 223, PlaybackTimeMachine, true, true},
        {"to mode 5", PlaybackSampler, 223, PlaybackTimeMachine2, true, true},
        {"to the sampler", PlaybackSampler, 223, PlaybackSampler, false, false},
        {"a grain size in mode 5", PlaybackTimeMachine2, 229, 3, true, true},
        {"a grain size in the sampler", PlaybackSampler, 229, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        Sample* tone = r.Tone(44100);
        r.s.AddZone(tone, 0, 127, 60);
        Group& g = r.G(0);
        g.playbackMode.type = c.from;
        g.playbackMode.analysisGrainSize = 1;
        if (c.from == PlaybackTimeMachine2)
            r.s.instrument->PrepareGroupSlices(0, false);
        ASSERT_EQ(tone->slices.markers.Exists(), c.from == PlaybackTimeMachine2);
        r.Render({NoteOn(0, 60)}, 2048);
        auto voices = [&] {
            int32_t n = 0;
            for (Voice* v = r.s.engine->voicePool.GetHead(); v != nullptr; v = v->next)
                ++n;
            return n;
        };
        ASSERT_EQ(voices(), 1);
        r.Write(c.id, Bits(c.value), 0, 0);
        EXPECT_EQ(voices(), c.held ? 0 : 1) << "the slot was held";
        EXPECT_EQ(r.s.engine->rack.GetSlot(0)->suspendCount, 0);
        const bool grains = c.value == PlaybackToneMachine || c.value == PlaybackTimeMachine;
        EXPECT_EQ(grains ? tone->grains.markers.Exists() : tone->slices.markers.Exists(), c.analysed);
        if (c.id == 229) {
            EXPECT_EQ(g.playbackMode.analysisGrainSize, 3);
            EXPECT_EQ(tone->slices.resolution, c.analysed ? 3 : -1);
        }
        // The analysis is there now: the same write holds nothing.
        r.Render({NoteOn(0, 64)}, 2048);
        const int32_t sounding = voices();
        ASSERT_GE(sounding, 1);
        if (c.id == 223) {
            r.Write(c.id, Bits(c.value), 0, 0);
            EXPECT_EQ(voices(), sounding);
        }
    }
}

// The speed's note value keeps the speed played: a 500 ms sample at half
// speed lasts two beats at 120 BPM.
TEST(GroupPropertyWrites, TheSpeedNoteValueKeepsThePlayedSpeed)
{
    Rig r;
    r.s.AddZone(r.Tone(22050), 0, 127, 60);
    PlaybackMode& mode = r.G(0).playbackMode;
    auto position = [&] { return r.s.engine->GetParameter(0, 4, ValueForm::Normalized, 0, 0, 0).AsFloat(); };
    mode.type = PlaybackSampler;
    r.Write(227, Bits(5), 0, 0);
    EXPECT_EQ(mode.noteValue_speed.enabled, 0) << "the sampler has no speed";
    mode.type = PlaybackTimeMachine;
    r.Write(4, 0.5f, 0, 0, true, ValueForm::Native);
    const float before = position();
    r.Write(227, Bits(5), 0, 0);
    EXPECT_EQ(mode.speed, 2.0f);
    EXPECT_EQ(r.Read(227, 0, 0), 5);
    EXPECT_FLOAT_EQ(position(), before);
    r.Write(227, Bits(0), 0, 0);
    EXPECT_FLOAT_EQ(mode.speed, 0.5f);
}

// Against a model at three tempos: from sync off, each note value stores
// the count of its length that the sample lasts at the speed played, rounded
// as the setting says, and the speed then played is the one that count
// gives (held within 1/8..8). A count that lies on a half may round either
// way.
TEST(GroupPropertyWrites, TheSpeedNoteValueKeepsThePlayedSpeedAgainstAModel)
{
    std::ostringstream out;
    out.precision(9);
    struct Result {
        float stored, played;
    };
    std::vector<Result> results;
    for (float tempo : {60.0f, 120.0f, 133.7f}) {
        Rig r;
        r.s.AddZone(r.Tone(22050), 0, 127, 60);
        r.s.engine->SetTempo(tempo);
        PlaybackMode& mode = r.G(0).playbackMode;
        mode.type = PlaybackTimeMachine;
        const float length = r.s.engine->GetZoneSampleLengthMs(0, 0);
        for (float speed : {0.3f, 1.7f, 6.0f})
            for (int32_t index = 1; index <= 15; ++index) {
                r.Write(227, Bits(0), 0, 0);
                r.Write(4, speed, 0, 0, true, ValueForm::Native);
                const float played = r.s.engine->GetParameter(0, 4, ValueForm::Native, 0, 0, 0).AsFloat();
                r.Write(227, Bits(index), 0, 0);
                ASSERT_EQ(r.Read(227, 0, 0), index);
                results.push_back({r.s.engine->GetParameter(0, 4, ValueForm::Native, 0, 0, 0).AsFloat(),
                                   r.s.engine->GetParameter(0, 4, ValueForm::Normalized, 0, 0, 0).AsFloat()});
                out << tempo << ' ' << length << ' ' << played << ' ' << index << ' '
                    << int(mode.noteValue_speed.roundToInteger) << ' ' << int(mode.noteValue_speed.keepFraction)
                    << '\n';
            }
    }
    const std::string model = R"(
import sys
import numpy as np
lengths = [4, 8/3, 2, 4/3, 1, 2/3, 1/2, 1/3, 1/4, 1/6, 1/8, 1/12, 1/16, 1/24, 1/64]
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    tempo, length, speed, index, rounding, keep = line.split()
    tempo, length, speed = float(np.float32(tempo)), float(np.float32(length)), float(np.float32(speed))
    note = 60000.0 * lengths[int(index) - 1] / tempo
    exact = length / speed / note
    counts = [exact, exact]
    if rounding == '1' and keep == '0':
        counts = [max(1.0, float(np.floor(np.float32(exact + 0.5))))] * 2
        # A count a hair from a half rounds either way in floats.
        if abs(exact % 1.0 - 0.5) < 1e-4:
            counts = [max(1.0, float(np.floor(exact))), float(np.floor(exact)) + 1.0]
    played = lambda n: min(max(length / ((max(n, 1.0) if rounding == '1' else n) * note), 0.125), 8.0)
    print(' '.join('%r %r' % (n, played(n)) for n in counts))
)";
    // Named by the process, so that runs side by side keep their data apart.
    const std::string dataFile = ::testing::TempDir() + "speed_note_values." + std::to_string(::getpid()) + ".txt";
    WriteBytes(dataFile, out.str());
    std::istringstream verdict(RunPython("import sys\nsys.argv = ['', '" + dataFile + "']\n" + model));
    std::remove(dataFile.c_str());
    for (const Result& result : results) {
        double notes = 0.0, played = 0.0, otherNotes = 0.0, otherPlayed = 0.0;
        ASSERT_TRUE(verdict >> notes >> played >> otherNotes >> otherPlayed);
        if (std::fabs(result.stored - otherNotes) < std::fabs(result.stored - notes)) {
            notes = otherNotes;
            played = otherPlayed;
        }
        EXPECT_NEAR(result.stored, notes, 1e-6 * std::max(1.0, notes));
        EXPECT_NEAR(result.played,
                    ConvertParameterValue(4, ValueForm::Native, ValueForm::Normalized, float(played), nullptr), 1e-5);
    }
}

} // namespace groupwrite
