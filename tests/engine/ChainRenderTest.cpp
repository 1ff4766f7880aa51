// The effect chains of instruments and outputs in the engine's blocks: the
// latency compensation end to end, the audio thread's allocations and
// locks with every chain kind running, the editor's send meter, the host
// tempo reaching the synchronised chains, and a new host rate reaching every
// running chain.
#include "effects/modules/ChorusDsp.h"
#include "effects/modules/CompressorDsp.h"
#include "effects/modules/DelayDsp.h"
#include "effects/modules/FlangerDsp.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/base/SineLfo.h"
#include "gp/src/Screen/CursorScope.h"
#include "tests/engine/ChainRig.h"

#include <cmath>
#include <utility>

namespace {

class CursorLog final : public CursorPresenter {
public:
    void ShowCursor(int32_t kind) override { shown.push_back(kind); }
    std::vector<int32_t> shown;
};

// Send k of a Send Levels record at level, the others silent.
void SendOnly(EffectSlot& levels, int32_t k, float level)
{
    for (float& l : levels.sendLevels.level)
        l = 0.0f;
    levels.sendLevels.level[k] = level;
}

TEST(ChainRender, AClickThroughEveryChainArrivesAtOneFrameOnEveryOutput)
{
    ChainRig rig;
    Instrument& a = *rig.instrument;
    // Instrument A: a convolution insert of 256 frames, then a Send Levels
    // module feeding a convolution send of 128 frames routed to "aux 1";
    // instrument B has no effects; output "st. 2" a convolution of 512.
    rig.PutConvolution(a.insertEffects[0], 256);
    SendOnly(ChainRig::Put(a.insertEffects[1], EffectSendLevels), 0, 1.0f);
    ChainRig::Put(a.insertEffects[2], EffectGainer);
    rig.PutConvolution(a.sendEffects[0], 128).sendFXOutPartition = 0;
    InstrumentRack& rack = rig.engine->rack;
    ChainRig::PutOutput(rack.outputs[0], 0, EffectGainer);
    EffectSlot& late = ChainRig::PutOutput(rack.outputs[1], 2, EffectConvolution);
    late.irc.irFile = NativePath(rig.unitResponse);
    late.irc.convolutionBlockSize = 512;
    CursorLog cursor;
    SetCursorPresenter(&cursor);
    rig.RebuildAll();
    SetCursorPresenter(nullptr);
    ASSERT_GE(cursor.shown.size(), 2u);
    EXPECT_EQ(CursorWait, cursor.shown.front()) << "a response loads under the wait cursor";
    EXPECT_EQ(CursorArrow, cursor.shown.back());

    EXPECT_EQ(256, a.insertLatency);
    EXPECT_EQ(128, a.sendLatency);
    EXPECT_EQ(384, rig.engine->maxInstrumentLatency);
    EXPECT_EQ(512, rack.compensationLatency);

    const int32_t at = 100;
    const int32_t arrival = at + 384 + 512;
    for (const std::vector<int32_t>& blocks : {std::vector<int32_t>{256}, {64}, {37, 1000, 1, 300}}) {
        SCOPED_TRACE(testing::Message() << "first block " << blocks[0]);
        auto out = rig.Render({NoteOn(at, 60), {at, 0x91, 60, 100}, NoteOff(2000, 60), {2000, 0x81, 60, 64}}, 3000,
                              blocks);
        // A's dry path on "st. 1", B on "st. 2", A's send on "aux 1".
        for (int32_t h : {0, 1, 2, 3, 10, 11})
            EXPECT_EQ(arrival, FirstSound(out[size_t(h)])) << "host channel " << h;
        for (int32_t h = 4; h < 10; ++h)
            EXPECT_EQ(-1, FirstSound(out[size_t(h)])) << "host channel " << h;
    }
}

TEST(ChainRender, ASendWithoutAnAuxOutputSoundsInItsSlot)
{
    // A Send Levels module feeds a convolution send of 128 frames at half
    // level; the dry click is delayed to arrive with it. A send to aux bus 5,
    // which has no output, is dropped.
    struct Case {
        int32_t partition;
        bool bypass;
        float slot, aux;
    } cases[] = {{-1, false, 1.5f, 0.0f}, {-1, true, 1.0f, 0.0f}, {0, false, 1.0f, 0.5f}, {5, false, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "partition " << c.partition << " bypass " << c.bypass);
        ChainRig rig;
        Instrument& a = *rig.instrument;
        SendOnly(ChainRig::Put(a.insertEffects[0], EffectSendLevels), 0, 0.5f);
        EffectSlot& send = rig.PutConvolution(a.sendEffects[0], 128);
        send.sendFXOutPartition = c.partition;
        send.bypass = c.bypass;
        rig.RebuildAll();
        for (const std::vector<int32_t>& blocks : {std::vector<int32_t>{256}, {100, 1000, 37}}) {
            auto out = rig.Render({NoteOn(100, 60), NoteOff(2000, 60)}, 3000, blocks);
            const int32_t arrival = FirstSound(out[0]);
            ASSERT_GE(arrival, 100);
            EXPECT_NEAR(c.slot, out[0][size_t(arrival)], 1e-3f) << "\"st. 1\"";
            EXPECT_NEAR(c.aux, out[10][size_t(arrival)], 1e-3f) << "\"aux 1\"";
            for (size_t f = size_t(arrival) + 1; f < out[0].size(); ++f)
                ASSERT_NEAR(0.0f, out[0][f], 1e-3f) << "one click, frame " << f;
        }
    }
}

// Every chain kind populated: A with eight inserts (a convolution, Send
// Levels feeding four sends, one of them a convolution) and B with a Send
// Levels module, two inserts and a send, outputs with inserts, one a
// convolution.
void PopulateEveryChain(ChainRig& rig)
{
    Instrument& a = *rig.instrument;
    Instrument& b = *rig.second;
    const int32_t inserts[][2] = {{EffectSendLevels, 0}, {EffectReverb, 0}, {EffectFilter, 8}, {EffectCompressor, 0},
                                  {EffectDelay, 0},      {EffectChorus, 0}, {EffectSaturation, 0}};
    rig.PutConvolution(a.insertEffects[0], 256);
    for (int32_t i = 0; i < 7; ++i)
        ChainRig::Put(a.insertEffects[i + 1], inserts[i][0], inserts[i][1]);
    for (float& level : a.insertEffects[1]->sendLevels.level)
        level = 0.5f;
    rig.PutConvolution(a.sendEffects[0], 128).sendFXOutPartition = 0;
    const int32_t sends[] = {EffectReverb, EffectDelay, EffectPhaser};
    for (int32_t i = 0; i < 3; ++i)
        ChainRig::Put(a.sendEffects[i + 1], sends[i]).sendFXOutPartition = 1;
    SendOnly(ChainRig::Put(b.insertEffects[0], EffectSendLevels), 0, 0.7f);
    ChainRig::Put(b.insertEffects[1], EffectFlanger);
    ChainRig::Put(b.insertEffects[2], EffectLoFi);
    ChainRig::Put(b.sendEffects[0], EffectGainer).sendFXOutPartition = 0;
    InstrumentRack& rack = rig.engine->rack;
    ChainRig::PutOutput(rack.outputs[0], 0, EffectChorus);
    ChainRig::PutOutput(rack.outputs[0], 2, EffectLimiter);
    EffectSlot& outputConvolution = ChainRig::PutOutput(rack.outputs[1], 0, EffectConvolution);
    outputConvolution.irc.irFile = NativePath(rig.unitResponse);
    outputConvolution.irc.convolutionBlockSize = 64;
    ChainRig::PutOutput(rack.outputs[3], 1, EffectReverb);
    rig.RebuildAll();
}

TEST(ChainRender, EveryChainKindRunsWithoutAllocatingOrLockingBeyondItsEffects)
{
    std::vector<MidiEvent> events;
    for (int32_t i = 0; i < 30; ++i) {
        events.push_back({i * 500, uint8_t(0x90 + i % 2), uint8_t(40 + i % 30), 100});
        events.push_back({i * 500 + 700, uint8_t(0x80 + i % 2), uint8_t(40 + i % 30), 64});
    }
    // With the second render thread (slots split between the threads) and
    // without it, when every lock of a block is taken on this thread.
    Preferences& preferences = GetPreferences();
    const bool multiprocessor = preferences.multiProcessorInEffect;
    for (bool helper : {true, false}) {
        SCOPED_TRACE(helper ? "two render threads" : "one render thread");
        preferences.multiProcessorInEffect = helper;
        ChainRig rig;
        PopulateEveryChain(rig);
        Instrument& a = *rig.instrument;
        for (const DspSlot* chain : {a.insertModules, a.sendModules})
            for (int32_t i = 0; i < 4; ++i)
                ASSERT_TRUE(chain[i].IsActive()) << i;
        ASSERT_TRUE(rig.engine->rack.outputs[1].modules[0].IsActive());
        auto out = rig.Render(events, 20000, {256, 1024, 31});
        EXPECT_EQ(0, rig.allocationsInEngine);
        EXPECT_NE(-1, FirstSound(out[10])) << "the sends reach \"aux 1\"";
        if (helper)
            continue;
        // The locks the chains may take per block: each convolution
        // object's own (3), each send's ring as it is fed and read (A's
        // four sends, 8; B's send has no ring, and whether a send has one
        // is read without a lock), each instrument's dry delay line (2).
        EXPECT_GT(rig.locksInBlocks, 0);
        EXPECT_LE(rig.locksInBlocks, 13 * rig.blocksRendered);
    }
    preferences.multiProcessorInEffect = multiprocessor;
}

TEST(ChainRender, TheSendMeterFollowsTheEditedSendLevelsModule)
{
    struct Case {
        const char* what;
        int32_t editedAddress;
        bool beingEdited, visible;
        int32_t editedInsert;
        float peak;
    } cases[] = {
        {"the module shown", 0, true, true, 0, 0.5f},
        {"another instrument shown", 128, true, true, 0, 0.0f},
        {"inserts not edited", 0, false, true, 0, 0.0f},
        {"inserts hidden", 0, true, false, 0, 0.0f},
        {"another insert shown", 0, true, true, 1, 0.0f},
        {"no insert", 0, true, true, 8, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainRig rig;
        Instrument& a = *rig.instrument;
        SendOnly(ChainRig::Put(a.insertEffects[0], EffectSendLevels), 2, 0.5f);
        ChainRig::Put(a.insertEffects[1], EffectGainer);
        ChainRig::Put(a.sendEffects[2], EffectGainer);
        rig.RebuildAll();
        rig.engine->rack.editedAddress = c.editedAddress;
        a.ifxBeingEdited = c.beingEdited;
        a.ifxVisible = c.visible;
        a.idxIFXBeingEdited = c.editedInsert;
        PeakMeter& meter = rig.engine->GetSendMeter(2);
        meter.Reset();
        rig.Render({NoteOn(10, 60)}, 256, {256});
        float peak = 0.0f;
        for (int32_t i = 0; i < PeakMeter::HistoryLength; ++i)
            peak = std::max(peak, meter.GetHistory(i));
        EXPECT_EQ(c.peak, peak) << "the click at the send's level";
        for (int32_t k : {0, 1, 3})
            EXPECT_EQ(0.0f, rig.engine->GetSendMeter(k).GetHistory(0)) << "send " << k << " is not fed";
    }
}

TEST(ChainRender, AHostTempoChangeReappliesTheSynchronisedInstrumentChainsOnly)
{
    ChainRig rig;
    Instrument& a = *rig.instrument;
    Instrument& b = *rig.second;
    // A: three synchronised LFO effects in its sends and a plain delay in
    // its inserts; B: a phaser that does not follow the tempo; "st. 1": a
    // synchronised delay.
    const int32_t kinds[] = {EffectPhaser, EffectFlanger, EffectChorus};
    EffectSlot& phaserSend = ChainRig::Put(a.sendEffects[0], EffectPhaser);
    EffectSlot& flangerSend = ChainRig::Put(a.sendEffects[1], EffectFlanger);
    EffectSlot& chorusSend = ChainRig::Put(a.sendEffects[2], EffectChorus);
    for (auto [speed, sync] : {std::pair{&phaserSend.phaser.speed, &phaserSend.phaser.noteValue_speed},
                               std::pair{&flangerSend.flanger.speed, &flangerSend.flanger.noteValue_speed},
                               std::pair{&chorusSend.chorus.speed, &chorusSend.chorus.noteValue_speed}}) {
        *speed = 1.0f;
        sync->enabled = 1;
        sync->noteValue = 1.0f;
    }
    EffectSlot& plainDelay = ChainRig::Put(a.insertEffects[0], EffectDelay);
    EffectSlot& plainPhaser = ChainRig::Put(b.sendEffects[0], EffectPhaser);
    EffectSlot& outputDelay = ChainRig::PutOutput(rig.engine->rack.outputs[0], 0, EffectDelay);
    outputDelay.delay.noteValue_time.enabled = 1;
    outputDelay.delay.noteValue_time.noteValue = 1.0f;
    outputDelay.delay.time = 1.0f;
    rig.engine->hostSync = true;
    rig.RebuildAll();
    auto* delay = dynamic_cast<DelayDsp*>(a.insertModules[0].object);
    auto* phaser = dynamic_cast<PhaserDsp*>(b.sendModules[0].object);
    auto* outputLine = dynamic_cast<DelayDsp*>(rig.engine->rack.outputs[0].modules[0].object);
    ASSERT_TRUE(delay != nullptr && phaser != nullptr && outputLine != nullptr);
    auto distance = [](const DelayDsp& d) { return (d.line.writePosition - d.line.readPosition) & d.line.mask; };
    const int32_t beatAt120 = distance(*outputLine);
    EXPECT_NEAR(0.5f * rig.engine->GetSampleRate(), float(beatAt120), 1.0f);

    OV::AB::TimeInfo host;
    host.flags = OV::AB::TimeInfoTempoValid;
    struct Step {
        double tempo;
        bool applied;
    } steps[] = {{120.0005, false}, {60.0, true}, {60.0009, false}, {90.0, true}};
    float feedback = 0.1f;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.tempo << " BPM");
        const float before = delay->feedback;
        const float beforeSpeed = a.sendModules[0].object != nullptr
                                      ? static_cast<PhaserDsp*>(a.sendModules[0].object)->lfo[0].frequency
                                      : 0.0f;
        // Records changed without a rebuild: only a rebuild applies them.
        feedback += 0.11f;
        plainDelay.delay.feedback = feedback;
        plainPhaser.phaser.depth = feedback;
        host.tempo = step.tempo;
        rig.engine->UpdateTempo(&host);
        EXPECT_EQ(step.applied, delay->feedback != before) << "A's chains are rebuilt";
        EXPECT_NE(feedback, phaser->depth) << "B follows no tempo";
        const float hz = float(std::round(step.tempo)) / 60.0f;
        for (int32_t i = 0; i < 3; ++i) {
            auto* module = static_cast<DspModule*>(a.sendModules[i].object);
            ASSERT_NE(nullptr, module);
            const SineLfo& lfo = i == 0   ? static_cast<PhaserDsp*>(module)->lfo[0]
                                 : i == 1 ? static_cast<FlangerDsp*>(module)->lfo[0]
                                          : static_cast<ChorusDsp*>(module)->lfo[0];
            SineLfo expected;
            SetSpeed(expected, step.applied ? hz : beforeSpeed);
            EXPECT_EQ(expected.frequency, lfo.frequency) << "kind " << kinds[i];
            EXPECT_EQ(expected.rateParameter, lfo.rateParameter) << "kind " << kinds[i];
        }
        EXPECT_EQ(beatAt120, distance(*outputLine)) << "the outputs keep their tempo";
    }
    rig.engine->rack.SyncOutputs(false, false);
    EXPECT_NEAR(60.0f / 90.0f * rig.engine->GetSampleRate(), float(distance(*outputLine)), 1.0f)
        << "until they are synchronised";
}

// Where a case of the rate test puts its effect: an insert of instrument A's
// group or of A itself, a send of A fed at unity by a Send Levels insert
// and heard on "aux 1", or an insert of output "st. 1".
enum class ChainPlace { Group, Insert, Send, Output };

EffectSlot& PlaceEffect(ChainRig& rig, ChainPlace place, int32_t type, int32_t subtype)
{
    Instrument& a = *rig.instrument;
    switch (place) {
    case ChainPlace::Group: return ChainRig::Put(rig.group->insertFx[0], type, subtype);
    case ChainPlace::Insert: return ChainRig::Put(a.insertEffects[0], type, subtype);
    case ChainPlace::Send: {
        SendOnly(ChainRig::Put(a.insertEffects[0], EffectSendLevels), 0, 1.0f);
        EffectSlot& send = ChainRig::Put(a.sendEffects[0], type, subtype);
        send.sendFXOutPartition = 0;
        return send;
    }
    case ChainPlace::Output: break;
    }
    return ChainRig::PutOutput(rig.engine->rack.outputs[0], 0, type, subtype);
}

TEST(ChainRender, EffectsBuiltBeforeAHostRateChangeSoundAsIfBuiltAtTheNewRate)
{
    // Each effect is built at 44.1 kHz, then the host gives 96 kHz: every
    // host channel must sound as with the same effect built at 96 kHz. The
    // kinds are those whose settings or running values the rate scales: a
    // delay's time, a reverb's pre-delay and room, filter coefficients, a
    // state-variable filter's gain smoothing, the flanger's LFO and delays,
    // the pro compressor's detector.
    struct Case {
        const char* what;
        ChainPlace place;
        int32_t type, subtype;
    } cases[] = {
        {"group 4-pole low-pass", ChainPlace::Group, EffectFilter, 8},
        {"group ladder", ChainPlace::Group, EffectFilter, 17},
        {"group quorvel", ChainPlace::Group, EffectFilter, 16},
        {"group pro compressor", ChainPlace::Group, EffectCompressor, 0},
        {"insert delay", ChainPlace::Insert, EffectDelay, 0},
        {"insert reverb", ChainPlace::Insert, EffectReverb, 0},
        {"insert 4-pole low-pass", ChainPlace::Insert, EffectFilter, 8},
        {"insert ladder", ChainPlace::Insert, EffectFilter, 17},
        {"insert versatile", ChainPlace::Insert, EffectFilter, 19},
        {"insert pro compressor", ChainPlace::Insert, EffectCompressor, 0},
        {"insert flanger", ChainPlace::Insert, EffectFlanger, 0},
        {"send delay", ChainPlace::Send, EffectDelay, 0},
        {"send reverb", ChainPlace::Send, EffectReverb, 0},
        {"send flanger", ChainPlace::Send, EffectFlanger, 0},
        {"output delay", ChainPlace::Output, EffectDelay, 0},
        {"output reverb", ChainPlace::Output, EffectReverb, 0},
        {"output 4-pole low-pass", ChainPlace::Output, EffectFilter, 8},
    };
    const std::vector<MidiEvent> events = {NoteOn(100, 60), NoteOff(3000, 60)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto build = [&c](ChainRig& rig) {
            EffectSlot& record = PlaceEffect(rig, c.place, c.type, c.subtype);
            record.delay.time = 10.0f;
            record.delay.noteValue_time.enabled = 0;
            record.compressor.model = CompressorDsp::Pro;
            record.compressor.attack = 2.0f;
            record.compressor.threshold = 0.01f;
            rig.group->RebuildDspObjects(true);
            rig.RebuildAll();
        };
        // The rig's click is made at 96 kHz, so that both play one signal.
        ChainRig moved(96000);
        moved.engine->SetSampleRate(44100);
        build(moved);
        moved.engine->SetSampleRate(96000);
        ChainRig fresh(96000);
        build(fresh);
        auto heard = moved.Render(events, 8000, {256});
        auto expected = fresh.Render(events, 8000, {256});
        ASSERT_NE(-1, FirstSound(expected[c.place == ChainPlace::Send ? 10 : 0], 1e-4f)) << "the chain sounds";
        for (int32_t h = 0; h < ChainRig::HostChannels; ++h) {
            size_t f = 0;
            while (f < heard[h].size() && std::fabs(heard[h][f] - expected[h][f]) <= 1e-6f)
                ++f;
            EXPECT_EQ(heard[h].size(), f) << "host channel " << h << " differs from frame " << f;
        }
    }
}

// A chain's new object takes its settings before its state is cleared, as a
// group's does: a state-variable filter's output gain starts where its
// settings put it, not at silence, so the first notes after a load are
// not faded in wherever the filter sits.
TEST(ChainRender, ANewStateVariableFilterSoundsAtOnceInEveryChain)
{
    const std::vector<MidiEvent> events = {NoteOn(100, 60), NoteOff(3000, 60)};
    auto render = [&events](ChainPlace place) {
        ChainRig rig;
        PlaceEffect(rig, place, EffectFilter, 19);
        rig.group->RebuildDspObjects(true);
        rig.RebuildAll();
        return rig.Render(events, 4000, {256})[0];
    };
    const std::vector<float> group = render(ChainPlace::Group);
    ASSERT_NE(-1, FirstSound(group, 1e-4f)) << "the filter sounds";
    for (ChainPlace place : {ChainPlace::Insert, ChainPlace::Output}) {
        const std::vector<float> heard = render(place);
        size_t f = 0;
        while (f < heard.size() && std::fabs(heard[f] - group[f]) <= 1e-5f)
            ++f;
        EXPECT_EQ(heard.size(), f) << "place " << int(place) << " differs from frame " << f;
    }
}

} // namespace
