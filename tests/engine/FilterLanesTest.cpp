// Voices whose two-pole filters the voice loop runs side by side against
// the same music with every voice rendered alone: the host's output is the
// same to the bit (a NaN for a NaN), over one to nine voices of a low-pass and a high-pass
// group with their own LFOs on the cutoff, voices starting and ending
// inside blocks, voices among them that render alone (a four-pole filter, a
// stereo sample, a filter behind another insert), denormal and non-finite
// samples. Voices of a second instrument render alone among the waiting
// ones, some sharing nothing with them, some an output they play straight
// into, some their instrument's send.
#include "effects/base/ModuleClassId.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/DspSlot.h"
#include "engine/modules/EffectSlot.h"
#include "modulation/Modulator.h"
#include "tests/engine/SoundingEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The groups of the scene, each with its zone on a range of keys: the
// first instrument's (MIDI channel 1), then the second's (channel 2), both
// in their slots on output "st. 1"; "st. 2" is the output the groups that
// play straight into one take.
enum LaneGroup : int32_t {
    LowPass,       // two-pole low-pass, LFOs on pitch and cutoff: in lanes
    HighPass,      // two-pole high-pass, its own cutoff LFO: in lanes
    FourPole,      // four-pole low-pass: alone
    Stereo,        // two-pole low-pass on a stereo sample: alone
    Behind,        // two-pole low-pass behind a distortion: alone
    Tiny,          // two-pole low-pass on a denormal sample: in lanes
    NotFinite,     // two-pole low-pass on a sample with inf and NaN: in lanes
    DirectLowPass, // two-pole low-pass straight into "st. 2": in lanes
    SecondPlain,   // second instrument, no filter: alone
    SecondStereo,  // second instrument, two-pole low-pass, stereo sample: alone
    SecondDirect,  // second instrument, no filter, straight into "st. 2": alone
    SendLowPass,   // second instrument, two-pole low-pass, then its send: in lanes
    SendDirect,    // second instrument, its send, straight into "st. 2": alone
    SecondHighPass, // second instrument, two-pole high-pass: in lanes
    LaneGroupCount
};

constexpr LaneGroup FirstSecondGroup = SecondPlain;
constexpr int32_t KeysPerLaneGroup = 16;
constexpr int32_t LaneSampleFrames = 20000;
// The output the groups that play straight into one take.
constexpr int32_t LaneDirectOutput = 1;
constexpr int32_t LaneHostChannels = 4;

bool OfSecondInstrument(LaneGroup g) { return g >= FirstSecondGroup; }
// The group's index in its instrument.
int32_t LaneGroupIndex(LaneGroup g) { return OfSecondInstrument(g) ? g - FirstSecondGroup : g; }
int32_t LaneKey(LaneGroup g, int32_t k) { return LaneGroupIndex(g) * KeysPerLaneGroup + 4 + k; }

struct LaneNote {
    int32_t on;
    LaneGroup group;
    int32_t key;  // within the group's keys
    int32_t off;  // frame of the note-off
};

struct LaneMusic {
    std::string name;
    std::vector<LaneNote> notes;
    std::vector<int32_t> blocks;
    // How many voices wait for lanes at frame 3000.
    int32_t waiting;
};

void SetUpLaneGroup(Group& group)
{
    group.volume = 1.0f;
    group.channelCount = 2;
    group.ResetOutputRouting();
}

void AddLaneFilter(Group& group, int32_t slot, int32_t type, float cutoff, float resonance)
{
    EffectSlot& filter = *ProvideEffectSlot(group.insertFx[slot]);
    filter.effectType = EffectFilter;
    filter.filter.type = type;
    filter.filter.cutoff = cutoff;
    filter.filter.resonance = resonance;
}

IntMod& AddLaneLfo(Group& group, int32_t slot, float hertz, ModTarget target)
{
    IntMod& lfo = *ProvideIntMod(group.intMods[slot]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 0;
    lfo.frequency = hertz;
    lfo.targets[0] = target;
    lfo.targetCount = 1;
    return lfo;
}

void AddLaneEnvelope(Group& group)
{
    IntMod& envelope = *ProvideIntMod(group.intMods[0]);
    envelope.kind = IntModEnvelope;
    envelope.envelope.type = 0;
    envelope.envelope.attack = 3.0f;
    envelope.envelope.hold = 1.0f;
    envelope.envelope.decay = 100.0f;
    envelope.envelope.sustain = 0.6f;
    envelope.envelope.release = 15.0f;
    envelope.targets[0] = {2, -1, 1.0f};
    envelope.targetCount = 1;
}

// A flexible envelope in internal slot i on the target: up in 2 ms, down
// to a level held by a loop, released along a curve.
void AddLaneFlexEnvelope(Group& group, int32_t i, ModTarget target, float sustain)
{
    IntMod& envelope = *ProvideIntMod(group.intMods[i]);
    envelope.kind = IntModEnvelope;
    envelope.envelope.type = EnvelopeFlexible;
    const float times[] = {2.0f, 40.0f, 60.0f, 30.0f}, levels[] = {1.0f, sustain, sustain, 0.0f},
                slopes[] = {0.5f, 0.7f, 0.5f, 0.3f};
    for (int32_t p = 0; p < 4; ++p) {
        envelope.envelope.time[p] = times[p];
        envelope.envelope.level[p] = levels[p];
        envelope.envelope.slope[p] = slopes[p];
    }
    envelope.envelope.loopStart = 1;
    envelope.envelope.loopEnd = 2;
    envelope.envelope.releaseEnd = 3;
    envelope.targets[0] = target;
    envelope.targetCount = 1;
}

// The second instrument's send 0, a gainer into its slot; a group's Send
// Levels module in the slot feeds it alone.
void AddLaneSend(Group& group, int32_t slot)
{
    EffectSlot& levels = *ProvideEffectSlot(group.insertFx[slot]);
    levels.effectType = EffectSendLevels;
    for (float& level : levels.sendLevels.level)
        level = 0.0f;
    levels.sendLevels.level[0] = 0.5f;
}

// The scene: every group with its sample, filter and modulators; flexible:
// flexible envelopes on the volume, the cutoff and an empty slot instead of
// the AHDSR.
void BuildLaneScene(SoundingEngine& s, bool flexible = false)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> noise(LaneSampleFrames);
    for (float& x : noise)
        x = uniform(random);
    auto mono = [&](float scale) {
        return s.LoadSample(1, LaneSampleFrames, [&](int32_t f, int32_t) { return scale * noise[size_t(f)]; });
    };
    Sample* plain = mono(1.0f);
    Sample* tiny = mono(3e-39f);
    Sample* stereo = s.LoadSample(2, LaneSampleFrames,
                                  [&](int32_t f, int32_t c) { return noise[size_t((f + 97 * c) % LaneSampleFrames)]; });
    Sample* broken = s.LoadSample(1, LaneSampleFrames, [&](int32_t f, int32_t) {
        if (f == 3001)
            return std::numeric_limits<float>::infinity();
        if (f == 5003)
            return std::numeric_limits<float>::quiet_NaN();
        return noise[size_t(f)];
    });
    Instrument& second = *AddInstrument(*s.engine, 128);
    second.volume = 1.0f;
    second.pan = 0.0f;
    s.engine->rack.GetSlot(1)->SetOutput(0, true);
    second.EnsureGroup();
    ProvideEffectSlot(second.sendEffects[0])->effectType = EffectGainer;
    second.RebuildSendEffects(false);
    for (int32_t g = 1; g < FirstSecondGroup; ++g)
        ASSERT_EQ(g, s.instrument->AddGroup(-1));
    for (int32_t g = FirstSecondGroup + 1; g < LaneGroupCount; ++g)
        ASSERT_EQ(LaneGroupIndex(LaneGroup(g)), second.AddGroup(-1));
    Sample* samples[LaneGroupCount] = {plain, plain, plain, stereo, plain, tiny, broken,
                                       plain, plain, stereo, plain, plain, plain, plain};
    for (int32_t g = 0; g < LaneGroupCount; ++g) {
        const LaneGroup kind = LaneGroup(g);
        Instrument& instrument = OfSecondInstrument(kind) ? second : *s.instrument;
        const int32_t index = LaneGroupIndex(kind);
        Group& group = *instrument.GetGroup(index);
        SetUpLaneGroup(group);
        Zone& zone = *instrument.GetZone(instrument.AddZone(index));
        zone.sample = s.engine->samplePool.AddReference(samples[g]);
        zone.lowKey = int16_t(index * KeysPerLaneGroup);
        zone.highKey = int16_t(index * KeysPerLaneGroup + KeysPerLaneGroup - 1);
        zone.rootKey = int16_t(index * KeysPerLaneGroup + 8);
        zone.lowVelocity = 0;
        zone.highVelocity = 127;
        SoundingEngine::SetLoop(zone, 0, 1000, LaneSampleFrames - 1000);
        instrument.RebuildKeyMap();
        const int32_t filterSlot = kind == Behind ? 1 : 0;
        if (flexible) {
            AddLaneFlexEnvelope(group, 0, {2, -1, 1.0f}, 0.6f);
            AddLaneFlexEnvelope(group, 3, {23, int16_t(filterSlot), 0.2f}, 0.3f);
            // Aimed at an empty insert slot: rendered ahead, never asked for.
            AddLaneFlexEnvelope(group, 4, {23, 5, 0.2f}, 0.3f);
        } else {
            AddLaneEnvelope(group);
        }
        if (kind == DirectLowPass || kind == SecondDirect || kind == SendDirect)
            group.outputMask = LaneDirectOutput;
        const bool filtered = kind != SecondPlain && kind != SecondDirect && kind != SendDirect;
        if (filtered)
            AddLaneFilter(group, filterSlot, kind == HighPass || kind == SecondHighPass ? 7 : kind == FourPole ? 8 : 6,
                          0.45f + 0.04f * float(g), 0.5f);
        if (kind == Behind) {
            EffectSlot& distortion = *ProvideEffectSlot(group.insertFx[0]);
            distortion.effectType = EffectDistortion;
        }
        if (kind == SendLowPass || kind == SendDirect)
            AddLaneSend(group, kind == SendLowPass ? 1 : 0);
        // Each group's cutoff LFO at its own rate; the low-pass's pitch moves
        // too, so that its voices' signals drift apart, with an LFO that
        // also moves the volume: a block rendered before the filter and
        // read again after it.
        AddLaneLfo(group, 1, 2.0f + 1.7f * float(g), {23, int16_t(filterSlot), 0.3f});
        if (g == LowPass) {
            IntMod& pitch = AddLaneLfo(group, 2, 5.0f, {6, -1, 0.05f});
            pitch.targets[1] = {2, -1, 0.3f};
            pitch.targetCount = 2;
        }
        group.RebuildDspObjects(true);
    }
    s.engine->ResizeVoiceModuleHeap();
}

// As an engine whose scratch memory could not be had leaves them: every
// modulator of the scene without signal areas, so that none modulates.
void TakeLaneSignalAreas(SoundingEngine& s)
{
    for (int32_t g = 0; g < LaneGroupCount; ++g) {
        const LaneGroup kind = LaneGroup(g);
        Instrument& instrument = OfSecondInstrument(kind) ? *s.engine->rack.GetInstrument(128) : *s.instrument;
        for (DspSlot& slot : instrument.GetGroup(LaneGroupIndex(kind))->modulatorObjects)
            if (auto* modulator = dynamic_cast<Modulator*>(slot.object))
                modulator->SetSignalBuffers(nullptr);
    }
}

// Answers the host's output; how many voices wait at frame 3000 and the
// locks the blocks took (a send's ring is looked at under its lock) into
// waiting and locks.
std::vector<std::vector<float>> PlayLaneMusic(const LaneMusic& music, bool lanes, int32_t* waiting, long* locks,
                                              bool signalAreas = true)
{
    // One render pass: the render helper splits the voices by their
    // measured times, which sums them in an order of its own.
    const bool multiprocessor = GetPreferences().multiProcessorInEffect;
    GetPreferences().multiProcessorInEffect = false;
    SoundingEngine s;
    GetPreferences().multiProcessorInEffect = multiprocessor;
    BuildLaneScene(s);
    if (!signalAreas)
        TakeLaneSignalAreas(s);
    s.engine->filterLanes.enabled = lanes;
    std::vector<MidiEvent> events;
    for (const LaneNote& note : music.notes) {
        const int32_t key = LaneKey(note.group, note.key);
        const uint8_t channel = OfSecondInstrument(note.group) ? 1 : 0;
        events.push_back({note.on, uint8_t(0x90 | channel), uint8_t(key), uint8_t(60 + 7 * note.key)});
        events.push_back({note.off, uint8_t(0x80 | channel), uint8_t(key), 64});
    }
    constexpr int32_t Total = 16000;
    constexpr int32_t First = 3000;
    std::vector<std::vector<float>> out = s.PlayHost(events, First, music.blocks, LaneHostChannels);
    *waiting = 0;
    for (const Voice* voice = s.engine->voicePool.GetHead(); voice != nullptr; voice = voice->next)
        *waiting += s.engine->filterLanes.Takes(*voice, 1024) ? 1 : 0;
    for (MidiEvent& e : events)
        e.frame -= First;
    std::erase_if(events, [](const MidiEvent& e) { return e.frame < 0; });
    std::vector<std::vector<float>> rest = s.PlayHost(events, Total - First, music.blocks, LaneHostChannels);
    for (size_t c = 0; c < out.size(); ++c)
        out[c].insert(out[c].end(), rest[c].begin(), rest[c].end());
    EXPECT_EQ(0, s.allocationsInEngine);
    *locks = s.locksInBlocks;
    return out;
}

// The same bits, or NaN for NaN (which NaN a sum of two gives depends on the
// order of its operands, which the compiler may swap).
bool SameLaneFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

const std::vector<LaneMusic>& LaneMusics()
{
    static const std::vector<LaneMusic> musics = {
        {"one voice", {{0, LowPass, 0, 9000}}, {1024}, 1},
        {"four voices starting together", {{0, LowPass, 0, 9000}, {0, LowPass, 3, 9000}, {0, LowPass, 5, 9000},
                                           {0, LowPass, 9, 9000}}, {1024}, 4},
        {"five voices of two kinds inside blocks",
         {{17, LowPass, 0, 7001}, {300, HighPass, 2, 6500}, {301, LowPass, 4, 12000}, {1100, HighPass, 6, 4099},
          {2047, LowPass, 7, 8888}},
         {512, 77, 1024},
         5},
        {"nine voices ending one after another",
         {{0, LowPass, 0, 3500}, {5, HighPass, 1, 4100}, {10, LowPass, 2, 4700}, {15, HighPass, 3, 5300},
          {20, LowPass, 4, 5900}, {25, HighPass, 5, 6500}, {30, LowPass, 6, 7100}, {35, HighPass, 7, 7700},
          {40, LowPass, 8, 8300}},
         {1024, 333},
         9},
        {"lane voices among voices rendered alone",
         {{0, LowPass, 0, 9000}, {3, FourPole, 1, 9000}, {6, LowPass, 2, 9000}, {9, Stereo, 3, 9000},
          {12, HighPass, 4, 9000}, {15, Behind, 5, 9000}, {18, LowPass, 6, 9000}, {21, HighPass, 7, 9000},
          {24, FourPole, 8, 5000}},
         {256},
         5},
        {"denormal voices beside loud ones",
         {{0, Tiny, 0, 12000}, {100, LowPass, 1, 12000}, {200, Tiny, 2, 12000}, {300, HighPass, 3, 12000}},
         {1024},
         4},
        {"non-finite voices beside finite ones",
         {{0, NotFinite, 0, 12000}, {0, LowPass, 1, 12000}, {700, NotFinite, 2, 12000}},
         {1024, 100},
         3},
        {"voices of another instrument among the waiting ones",
         {{0, LowPass, 0, 9000}, {3, SecondPlain, 1, 9000}, {6, HighPass, 2, 9000}, {9, SecondStereo, 3, 9000},
          {12, LowPass, 4, 7000}, {15, SecondPlain, 5, 9000}, {18, SecondHighPass, 6, 9000}, {21, FourPole, 7, 9000},
          {24, LowPass, 8, 9000}, {27, SecondStereo, 9, 5000}, {30, HighPass, 1, 9000}},
         {1024, 512, 77},
         6},
        {"a voice of another instrument into the output the waiting voices play into",
         {{0, DirectLowPass, 0, 9000}, {3, DirectLowPass, 1, 9000}, {6, SecondDirect, 2, 9000},
          {9, DirectLowPass, 3, 9000}, {12, SecondPlain, 4, 9000}, {15, SecondDirect, 5, 9000},
          {18, DirectLowPass, 6, 9000}},
         {1024, 256},
         4},
        {"a voice of the same instrument into another output, and into the send the waiting voices feed",
         {{0, SendLowPass, 0, 9000}, {3, SendLowPass, 1, 9000}, {6, SendDirect, 2, 9000},
          {9, SendLowPass, 3, 9000}, {12, LowPass, 4, 9000}, {15, SendDirect, 5, 9000},
          {18, SendLowPass, 6, 9000}},
         {1024, 300},
         5},
    };
    return musics;
}

TEST(FilterLanes, VoicesInLanesSoundAsEachRenderedAlone)
{
    // The second round without signal areas: a lane must not lend its own
    // to a modulator that has none.
    for (const bool signalAreas : {true, false}) {
        for (const LaneMusic& music : LaneMusics()) {
            SCOPED_TRACE(music.name + (signalAreas ? "" : ", modulators without signal areas"));
            int32_t waiting = 0, ignored = 0;
            long aloneLocks = 0, laneLocks = 0;
            const std::vector<std::vector<float>> alone =
                PlayLaneMusic(music, false, &ignored, &aloneLocks, signalAreas);
            const std::vector<std::vector<float>> lanes = PlayLaneMusic(music, true, &waiting, &laneLocks, signalAreas);
            EXPECT_EQ(music.waiting, waiting) << "voices that take lanes";
            EXPECT_EQ(aloneLocks, laneLocks) << "the lanes take no lock";
            const bool sends = std::any_of(music.notes.begin(), music.notes.end(), [](const LaneNote& note) {
                return note.group == SendLowPass || note.group == SendDirect;
            });
            if (!sends)
                EXPECT_EQ(0, laneLocks);
            for (size_t c = 0; c < alone.size(); ++c) {
                ASSERT_EQ(alone[c].size(), lanes[c].size());
                size_t first = 0;
                while (first < alone[c].size() && SameLaneFloat(alone[c][first], lanes[c][first]))
                    ++first;
                EXPECT_EQ(alone[c].size(), first) << "channel " << c << " differs from frame " << first;
            }
        }
    }
}

// With the render helper the voices are dealt to the two render passes anew
// every block (by their measured times, by their places in the list), so a
// voice whose flexible envelopes were rendered ahead on one thread, or whose
// filter waited in one pass's lanes, renders on the other thread next: the
// sound is still that of one pass, up to the order of additions. Run under
// ThreadSanitizer, this shows the passes keep to their own scratch.
TEST(FilterLanes, VoicesMovingBetweenRenderPassesSoundAsInOnePass)
{
    // Two dozen notes of the lane groups and of those rendered alone,
    // starting and ending inside blocks at their own times.
    constexpr LaneGroup Groups[] = {LowPass, HighPass, LowPass, Tiny, HighPass, FourPole, LowPass, Stereo};
    std::vector<MidiEvent> events;
    for (int32_t i = 0; i < 24; ++i) {
        const int32_t key = LaneKey(Groups[i % 8], i % KeysPerLaneGroup);
        const int32_t on = 37 * i + (i % 5) * 301;
        events.push_back(NoteOn(on, key, 50 + 3 * i));
        events.push_back(NoteOff(on + 2500 + 613 * (i % 7), key));
    }
    const std::vector<int32_t> blocks = {1024, 512, 300, 777, 256};
    constexpr int32_t Total = 12000;
    struct Render {
        std::vector<std::vector<float>> out;
        // Voices rendered in the other pass than in the block before.
        int32_t moves = 0;
        // Voice blocks that took lanes, by pass.
        int32_t inLanes[2] = {};
    };
    auto play = [&](bool helper) {
        const bool multiprocessor = GetPreferences().multiProcessorInEffect;
        GetPreferences().multiProcessorInEffect = helper;
        SoundingEngine s;
        GetPreferences().multiProcessorInEffect = multiprocessor;
        BuildLaneScene(s, true);
        Render render;
        render.out.resize(2);
        // Each voice with its note and part: a freed voice's place may hold
        // another note's voice in the next block.
        struct Placed {
            const Voice* voice;
            int32_t note;
            int16_t part;
        };
        std::vector<Placed> parts;
        std::vector<MidiEvent> pending = events;
        for (int32_t done = 0, b = 0; done < Total; ++b) {
            const int32_t frames = std::min(blocks[size_t(b) % blocks.size()], Total - done);
            std::vector<MidiEvent> block;
            for (MidiEvent e : pending)
                if (e.frame >= done && e.frame < done + frames) {
                    e.frame -= done;
                    block.push_back(e);
                }
            const std::vector<std::vector<float>> out = s.PlayHost(block, frames, {frames}, 2);
            for (size_t c = 0; c < 2; ++c)
                render.out[c].insert(render.out[c].end(), out[c].begin(), out[c].end());
            std::vector<Placed> now;
            for (const Voice* voice = s.engine->voicePool.GetHead(); voice != nullptr; voice = voice->next) {
                now.push_back({voice, voice->noteId, voice->part});
                // The part it rendered in; a voice that waits at its filter
                // now most likely did in this block.
                if (s.engine->filterLanes.Takes(*voice, frames))
                    ++render.inLanes[voice->part & 1];
                for (const Placed& before : parts)
                    render.moves +=
                        before.voice == voice && before.note == voice->noteId && before.part != voice->part ? 1 : 0;
            }
            parts = std::move(now);
            done += frames;
        }
        EXPECT_EQ(0, s.allocationsInEngine);
        return render;
    };
    const Render one = play(false);
    const Render two = play(true);
    EXPECT_GT(two.moves, 0) << "voices that changed pass";
    EXPECT_GT(two.inLanes[0], 0) << "voice blocks in the audio thread's lanes";
    EXPECT_GT(two.inLanes[1], 0) << "voice blocks in the helper's lanes";
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(one.out[c].size(), two.out[c].size());
        int32_t differing = 0;
        for (size_t i = 0; i < one.out[c].size(); ++i)
            if (!(std::fabs(one.out[c][i] - two.out[c][i]) <= 1e-6f) &&
                !(std::isnan(one.out[c][i]) && std::isnan(two.out[c][i])) && differing++ < 5)
                ADD_FAILURE() << "channel " << c << ", frame " << i << ": " << one.out[c][i] << " in one pass, "
                              << two.out[c][i] << " in two";
        EXPECT_EQ(0, differing) << "channel " << c;
    }
}

} // namespace
