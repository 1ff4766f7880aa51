#include "engine/core/Engine.h"
#include "gp/src/Settings/RegistryStore.h"
#include "rtas/PlugInInstance.h"
#include "tests/rtas/HeldKeys.h"
#include "tests/rtas/KitHost.h"
#include "tests/rtas/ReportedTimeInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "ProcessMode" in the product's settings while the object lives.
class ProcessModeSetting {
public:
    explicit ProcessModeSetting(int32_t mode) { OV::GP::GetRegistryStore()->WriteInt("ProcessMode", mode, false); }
    ~ProcessModeSetting() { OV::GP::GetRegistryStore()->DeleteValue("ProcessMode", false); }
};

PlugInInstance* InstanceOf(KitProcessHandle* process)
{
    return static_cast<PlugInInstance*>(KitHost::Native(process)->GetSynth()->GetProcessor());
}

} // namespace

TEST(Render, HostBuffersAreFiniteAfterEveryCallInEveryState)
{
    ProcessModeSetting setting(0);
    KitHost host;
    struct Case {
        const char* state;
        int32_t gestaltAnswer;
        int32_t processMode;
    };
    for (Case c : {Case{"direct", 1, 0}, Case{"ahead (host)", 0, 0}, Case{"ahead (setting)", 1, 1}}) {
        host.gestaltAnswer = c.gestaltAnswer;
        ProcessModeSetting mode(c.processMode);
        for (uint32_t type : {KitFourCC("ovSS"), KitFourCC("ovMS")}) {
            KitProcessHandle* process = host.Create(type);
            ASSERT_NE(process, nullptr);
            for (int32_t connected : {2, PlugInOutputs}) {
                for (int32_t frames : {1, 1025, 20000}) {
                    auto check = [&](const char* when) {
                        KitHost::Buffers buffers(PlugInOutputs, frames, connected);
                        host.Render(process, buffers, frames);
                        EXPECT_TRUE(buffers.AllFinite()) << c.state << ", " << when << ", " << frames << " frames";
                    };
                    check("before a sample rate");
                    host.kit.SetSampleRate(process, 44100);
                    check("rendering");
                    host.kit.SetSilenced(process, 1);
                    check("silenced");
                    host.kit.SetBypass(process, 1);
                    check("silenced and bypassed");
                    host.kit.SetSilenced(process, 0);
                    check("bypassed");
                    host.kit.SetBypass(process, 0);
                    // Four calls of one host buffer.
                    for (int32_t call = 0; call < 4; ++call) {
                        KitHost::Buffers buffers(PlugInOutputs, frames, connected);
                        host.Render(process, buffers, frames, frames * 4, call);
                        EXPECT_TRUE(buffers.AllFinite()) << c.state << ", call " << call;
                    }
                }
            }
            host.Delete(process);
        }
    }
}

TEST(Render, LongHostBlocksReachTheEngineInNearlyEqualChunks)
{
    KitHost host;
    struct Case {
        int32_t frames;
        int32_t largest;
        int32_t last;
    };
    for (Case c : {Case{1024, 1024, 1024}, Case{1025, 513, 512}, Case{3000, 1000, 1000}, Case{2049, 683, 683}}) {
        KitProcessHandle* process = host.Create();
        host.kit.SetSampleRate(process, 44100);
        KitHost::Buffers buffers(PlugInOutputs, c.frames, PlugInOutputs);
        // Counted from the host's first call: loading the default multi may
        // have rendered blocks of its own while it held the engine suspended.
        Engine* engine = KitHost::EngineOf(process);
        engine->largestBlock = 0;
        int32_t start = engine->framePosition;
        host.Render(process, buffers, c.frames);
        EXPECT_EQ(engine->largestBlock, c.largest) << c.frames;
        EXPECT_EQ(engine->lastBlock, c.last) << c.frames;
        EXPECT_EQ(engine->framePosition - start, c.frames);
        host.Delete(process);
    }
}

// An offline host may hand over millions of frames at once, more than the
// engine's stamps (1024 a frame) reach in 32 bits: the MIDI past 2^21
// frames still plays where the host put it, after what came before it.
TEST(Render, HostMidiPastTwoToTheTwentyOneFramesIntoABlockPlaysInItsPlace)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    Engine* engine = KitHost::EngineOf(process);
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        engine->rack.CreateInstrument(0, false);
    }
    ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
    constexpr int32_t Frames = (1 << 21) + 100;
    constexpr int32_t Past = 1 << 21;
    const KitMidiEvent events[] = {{100, {0x90, 60, 100, 0}},      {Past + 10, {0x80, 60, 0, 0}},
                                   {Past + 20, {0x90, 61, 100, 0}}, {Past + 30, {0x90, 62, 100, 0}},
                                   {Past + 40, {0x80, 62, 0, 0}},   {Past - 10, {0xB0, 1, 90, 0}}};
    host.kit.QueueMidi(process, events, int32_t(std::size(events)));
    // Two connected outputs of the plug-in's outputs, the others passed as
    // unconnected: the block's buffers stay small.
    KitHost::Buffers buffers(2, Frames, 2);
    buffers.pointers.resize(PlugInOutputs, nullptr);
    engine->largestBlock = 0;
    const int32_t start = engine->framePosition;
    host.Render(process, buffers, Frames);
    EXPECT_EQ(Frames, engine->framePosition - start);
    EXPECT_EQ(1024, engine->largestBlock);
    EXPECT_EQ(100, engine->lastBlock);
    std::vector<int32_t> held;
    for (const NoteRecord* note = engine->notePool.GetHead(); note != nullptr; note = note->next)
        if (note->release == nullptr)
            held.push_back(note->key);
    EXPECT_EQ(std::vector<int32_t>{61}, held);
    // The key's counter starts when its note plays and counts the frames
    // of the chunks from then on.
    EXPECT_LT(engine->keyNoteTimes[61], 1024) << "a note begun past 2^21 frames began near the block's start";
    EXPECT_GT(engine->keyNoteTimes[60], Past) << "the note begun at frame 100";
    EXPECT_EQ(90, engine->scriptControllers[0][1]);
    EXPECT_TRUE(engine->midiEventPool.IsEmpty());
    host.Delete(process);
}

TEST(Render, EventsAtOnePositionGetConsecutiveStamps)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    KitMidiEvent events[] = {{10, {0xB0, 1, 64, 0}}, {10, {0xB0, 2, 65, 0}}, {30, {0xB0, 3, 66, 0}}};
    host.kit.QueueMidi(process, events, 3);
    KitHost::Buffers buffers(PlugInOutputs, 64, 2);
    host.Render(process, buffers, 64);
    Engine* engine = KitHost::EngineOf(process);
    EXPECT_EQ(engine->midiChangeTimes[1], 10 * 1024);
    EXPECT_EQ(engine->midiChangeTimes[2], 10 * 1024 + 1);
    EXPECT_EQ(engine->midiChangeTimes[3], 30 * 1024);
    EXPECT_EQ(engine->midiControllers[0][2], 65);
}

TEST(Render, TheFirstBlockReportsTheOutputsInUse)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    KitHost::Buffers buffers(PlugInOutputs, 64, PlugInOutputs);
    host.Render(process, buffers, 64);
    Engine* engine = KitHost::EngineOf(process);
    SamplerSynth* synth = KitHost::Native(process)->GetSynth();
    // The built-in layout: two stereo outputs, 5.1 and four aux pairs, on
    // the first 18 host channels.
    EXPECT_TRUE(engine->outputsChanged);
    for (int32_t h = 0; h < 32; ++h) {
        EXPECT_EQ(engine->outputActive[h], h < 18 ? 1 : 0) << h;
        EXPECT_EQ(synth->IsChannelInactive(OV::AB::DirectionOutput, h), h >= 18) << h;
    }
}

TEST(Render, TimeInformationReachesTheEngine)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    KitHost::Buffers buffers(PlugInOutputs, 64, 2);
    host.Render(process, buffers, 64);
    Engine* engine = KitHost::EngineOf(process);
    // Without a valid time signature: 4/4 and no bar length.
    EXPECT_EQ(engine->timeSignatureNumerator, 4);
    EXPECT_EQ(engine->timeSignatureDenominator, 4);
    EXPECT_EQ(engine->songPosition, 0);

    host.SetInterfaceLevel(4);
    KitProcessHandle* synced = host.Create();
    host.kit.SetSampleRate(synced, 44100);
    KitTransport transport{1, 0, 120.0, 3, 4, 0, 0, 0};
    host.kit.SetTransport(synced, &transport);
    host.Render(synced, buffers, 64);
    Engine* syncedEngine = KitHost::EngineOf(synced);
    EXPECT_EQ(syncedEngine->timeSignatureNumerator, 3);
    EXPECT_EQ(syncedEngine->songPosition, 66150);
    EXPECT_EQ(syncedEngine->tempo, 120.0f);

    // The third call of a host buffer without a render length of its own
    // lies two calls of 32 frames later.
    OV::RTAS::NativeRtasProcess* native = KitHost::Native(synced);
    KitRenderCall call{nullptr, 0, buffers.pointers.data(), PlugInOutputs, 32, 128, 2, 0, 0};
    native->SetRenderCall(call, 2);
    OV::AB::TimeInfo info;
    native->FillTimeInfo(info);
    EXPECT_DOUBLE_EQ(info.ppqPosition, 2.0 * 32 / 22050);
    EXPECT_NE(info.flags & OV::AB::TimeInfoPlaying, 0u);
}

// What the engine takes from the host's time information, at 48 kHz and
// 120 beats per minute (half a second a quarter note): the frames since the
// bar started (advanced by every chunk of a long block), the frames of a bar,
// the time signature, and the frames to the next beat when the next beat
// falls within the block.
TEST(Render, TheEngineTakesBarBeatAndSignatureFromTheTimeInformation)
{
    using namespace OV::AB;
    constexpr uint32_t AllValid = TimeInfoPositionValid | TimeInfoBarStartValid | TimeInfoTempoValid |
                                  TimeInfoTimeSignatureValid;
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t numerator, denominator;
        double ppq, barStart;
        int32_t frames;
        int32_t barPosition, framesPerBar;
        int16_t engineNumerator, engineDenominator;
        // -1: the next beat is not within the block.
        double framesToBeat;
    };
    const Case cases[] = {
        // 0.998046875 quarters into the bar: 0.4990234375 s, 46.875 frames
        // before the second beat.
        {"4/4, just before a beat", AllValid, 4, 4, 4.998046875, 4.0, 64, 23953, 96000, 4, 4, 46.0},
        {"4/4, the beat after the block", AllValid, 4, 4, 4.9375, 4.0, 64, 22500, 96000, 4, 4, -1.0},
        // Beats count from the bar's start, not from the song's.
        {"4/4 after a bar of 3/8", AllValid, 4, 4, 6.498046875, 5.5, 64, 23953, 96000, 4, 4, 46.0},
        // Eighths: a beat lasts a quarter of a second.
        {"6/8, before the third beat", AllValid, 6, 8, 4.998046875, 4.0, 64, 23953, 72000, 6, 8, 46.0},
        {"a long block: every chunk counts", AllValid, 4, 4, 4.9375, 4.0, 2049, 22500 + 2049, 96000, 4, 4, 1500.0},
        {"no time signature: 4/4 and no bar length", AllValid & ~TimeInfoTimeSignatureValid, 3, 4, 4.998046875,
         4.0, 64, 23953, 0, 4, 4, -1.0},
        {"no bar start", AllValid & ~TimeInfoBarStartValid, 3, 4, 4.998046875, 4.0, 64, 0, 72000, 3, 4, -1.0},
        {"no tempo", AllValid & ~TimeInfoTempoValid, 3, 4, 4.998046875, 4.0, 64, 0, 0, 3, 4, -1.0},
    };
    ReportedTimeInfo transport;
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 48000);
    static_cast<InterfaceRTAS*>(KitHost::Native(process)->GetSynth())->SetHostProcess(&transport);
    Engine* engine = KitHost::EngineOf(process);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        transport.given = TimeInfo();
        transport.given.sampleRate = 48000.0;
        transport.given.tempo = 120.0;
        transport.given.flags = c.flags;
        transport.given.timeSignatureNumerator = c.numerator;
        transport.given.timeSignatureDenominator = c.denominator;
        transport.given.ppqPosition = c.ppq;
        transport.given.barStartPosition = c.barStart;
        engine->referenceSignals.framesToNextClick = -1.0;
        KitHost::Buffers buffers(PlugInOutputs, c.frames, 2);
        host.Render(process, buffers, c.frames);
        EXPECT_EQ(engine->barPosition, c.barPosition);
        EXPECT_EQ(engine->songPosition, c.framesPerBar);
        EXPECT_EQ(engine->timeSignatureNumerator, c.engineNumerator);
        EXPECT_EQ(engine->timeSignatureDenominator, c.engineDenominator);
        EXPECT_EQ(engine->referenceSignals.framesToNextClick, c.framesToBeat);
    }
    host.Delete(process);
}

TEST(Render, RenderModes)
{
    KitHost host;
    KitProcessHandle* direct = nullptr;
    {
        ProcessModeSetting mode(0);
        host.gestaltAnswer = 1;
        int questions = host.gestaltQuestions;
        direct = host.Create();
        EXPECT_EQ(KitHost::Native(direct)->GetRenderMode(), OV::RTAS::RenderDirect);
        EXPECT_EQ(host.gestaltQuestions, questions + 1);
    }
    ProcessModeSetting mode(1);
    int questions = host.gestaltQuestions;
    KitProcessHandle* ahead = host.Create();
    EXPECT_EQ(host.gestaltQuestions, questions);
    OV::RTAS::NativeRtasProcess* native = KitHost::Native(ahead);
    EXPECT_EQ(native->GetRenderMode(), OV::RTAS::RenderAhead);
    EXPECT_EQ(native->GetRenderLength(), 512);

    // Both engines sound their tuning tone: the buffer rendered ahead must
    // come out as the direct process renders it in one call.
    for (KitProcessHandle* process : {direct, ahead}) {
        host.kit.SetSampleRate(process, 44100);
        KitHost::EngineOf(process)->toneOn = true;
    }
    KitHost::Buffers whole(PlugInOutputs, 1024, PlugInOutputs);
    host.Render(direct, whole, 1024);
    Engine* engine = KitHost::EngineOf(ahead);
    int32_t start = engine->framePosition;
    // A host buffer of 1024 frames in calls of 256: rendered whole at the
    // first call, frames 256 × call on copied out in every call.
    for (int32_t call = 0; call < 4; ++call) {
        KitHost::Buffers buffers(PlugInOutputs, 256, PlugInOutputs);
        host.Render(ahead, buffers, 256, 1024, call);
        EXPECT_EQ(engine->framePosition - start, 1024) << call;
        EXPECT_TRUE(buffers.AllFinite());
        for (int32_t i = 0; i < 256; ++i)
            ASSERT_EQ(buffers.pointers[0][i], whole.pointers[0][256 * call + i]) << "call " << call << ", frame " << i;
    }
    EXPECT_NE(whole.pointers[0][1000], 0.0f);
    EXPECT_EQ(native->GetRenderLength(), 1024);
}

TEST(Render, SilenceWinsOverBypassAndBypassCopiesTheInput)
{
    KitHost host;
    KitProcessHandle* process = host.Create(KitFourCC("ovMS"));
    host.kit.SetSampleRate(process, 44100);
    std::vector<float> input(32, 0.75f);
    host.inputs = {input.data()};
    host.kit.SetBypass(process, 1);
    KitHost::Buffers buffers(PlugInOutputs, 32, PlugInOutputs);
    host.Render(process, buffers, 32);
    for (float value : buffers.data)
        EXPECT_EQ(value, 0.75f);
    host.kit.SetSilenced(process, 1);
    buffers.Fill(1.0f);
    host.Render(process, buffers, 32);
    for (float value : buffers.data)
        EXPECT_EQ(value, 0.0f);
}

TEST(Render, AuxiliaryOutputStemsArePublishedInStereoPairs)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    ASSERT_EQ(host.kit.GetOutputStemCount(process), 7);
    EXPECT_EQ(host.kit.GetMainOutputCount(process), 2);
    for (int32_t i = 0; i < 7; ++i) {
        KitOutputStem stem{};
        ASSERT_EQ(host.kit.GetOutputStem(process, i, &stem), KitNoError);
        EXPECT_EQ(stem.channel, 3 + 2 * i);
        EXPECT_EQ(stem.format, 1);
        char name[16];
        std::snprintf(name, sizeof name, "Vn. %02d", 3 + 2 * i);
        EXPECT_STREQ(stem.name, name);
    }
}

TEST(Render, InstanceAnswers)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    PlugInInstance* instance = InstanceOf(process);
    char text[32];
    instance->GetOutputName(2, text, sizeof text);
    EXPECT_STREQ(text, "plugin output #3");
    instance->GetInputName(0, text, sizeof text);
    EXPECT_STREQ(text, "Input (not available)");
    EXPECT_EQ(instance->GetOutputCount(), 16);
    EXPECT_EQ(instance->GetInputCount(), 0);
    EXPECT_TRUE(instance->IsSampleRateSupported(12345));
    Engine* engine = instance->GetEngine();
    EXPECT_EQ(engine->CanDo("sendVstTimeInfo"), -1);
    EXPECT_EQ(engine->CanDo("noRealTime"), 0);
    EXPECT_EQ(engine->CanDo("offline"), 1);
    OV::AB::PinProperties pin;
    pin.flags = OV::AB::PinActive;
    engine->GetOutputProperties(3, pin);
    EXPECT_STREQ(pin.label, "Vn. 03");
    EXPECT_EQ(pin.flags, OV::AB::PinActive | OV::AB::PinStereo);
    engine->GetParameterName(7, 24, text);
    EXPECT_STREQ(text, "#007");
    engine->GetParameterName(7, 10, text);
    EXPECT_STREQ(text, "#007 (unk");
    // The long form (14 characters) must be shorter than the capacity for
    // the short one to take its place.
    engine->GetParameterName(7, 15, text);
    EXPECT_STREQ(text, "#007");
    engine->GetParameterName(7, 14, text);
    EXPECT_STREQ(text, "#007 (unknown");
    engine->GetParameterDisplay(7, text, sizeof text);
    EXPECT_STREQ(text, "n/a");
    engine->hostParameterChanged[0] = 0;
    engine->SetParameter(1024, 0.5f, 0);
    engine->SetParameter(-1, 0.5f, 0);
    for (uint32_t word : engine->hostParameterChanged)
        EXPECT_EQ(word, 0u);
    instance->SetDeferredMode(1);
    EXPECT_TRUE(engine->offlineRequest);
}

// The host's render state through the kit: offline (its value 1) from the
// engine's next block on, any other value real time; the state set before
// the first block holds for it.
TEST(Render, TheHostsOfflineStateTakesEffectAtTheEnginesNextBlock)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetRenderState(process, KitRenderOffline);
    host.kit.SetSampleRate(process, 44100);
    Engine* engine = KitHost::EngineOf(process);
    KitHost::Buffers buffers(PlugInOutputs, 256, PlugInOutputs);
    host.Render(process, buffers, 256);
    EXPECT_TRUE(engine->offline);
    struct Step {
        int32_t state;
        bool offline;
    };
    for (Step step : {Step{KitRenderRealTime, false}, Step{KitRenderOffline, true}, Step{2, false},
                      Step{KitRenderOffline, true}, Step{-1, false}}) {
        bool before = engine->offline;
        host.kit.SetRenderState(process, step.state);
        EXPECT_EQ(engine->offline, before) << step.state;
        host.Render(process, buffers, 256);
        EXPECT_EQ(engine->offline, step.offline) << step.state;
        EXPECT_TRUE(buffers.AllFinite());
    }
}

// Rendering ahead, the node keeps what no window took for the next window
// rendered: a muted or bypassed call takes its window itself and keeps only
// its ends, as a direct call does, instead of starting all the notes of the
// silence at once when it ends.
TEST(Render, ABufferRenderedAheadAndLeftSilentKeepsItsEndsNotItsNotes)
{
    // Host buffers of one call and of two, the second call's window taken
    // with the first's.
    struct Case {
        int32_t calls;
        bool bypass;
    };
    for (const auto [calls, bypass] : {Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}}) {
        SCOPED_TRACE(testing::Message() << (bypass ? "the host's bypass" : "the host's mute") << ", " << calls
                                        << " calls a buffer");
        ProcessModeSetting setting(1);
        KitHost host;
        host.gestaltAnswer = 0;
        KitProcessHandle* process = host.Create();
        ASSERT_EQ(OV::RTAS::RenderAhead, KitHost::Native(process)->GetRenderMode());
        host.kit.SetSampleRate(process, 44100);
        Engine* engine = KitHost::EngineOf(process);
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            engine->rack.CreateInstrument(0, false);
        }
        ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
        constexpr int32_t Frames = 512;
        const std::vector<KitMidiEvent> start = {{10, {0x90, 60, 100, 0}}};
        host.kit.QueueMidi(process, start.data(), int32_t(start.size()));
        KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
        auto renderBuffer = [&] {
            for (int32_t call = 0; call < calls; ++call)
                host.Render(process, buffers, Frames, calls * Frames, call);
        };
        renderBuffer();
        ASSERT_EQ(std::vector<int32_t>{60}, HeldKeys(*engine, 60, 60));
        auto silence = [&](bool on) {
            if (bypass)
                host.kit.SetBypass(process, on);
            else
                host.kit.SetSilenced(process, on);
        };
        silence(true);
        for (int32_t b = 0; b < 8; ++b) {
            std::vector<KitMidiEvent> song = {{host.position + 10, {0x90, uint8_t(40 + b), 100, 0}}};
            if (b == 4)
                song.push_back({host.position + 20, {0x80, 60, 0, 0}});
            if (calls == 2)
                song.push_back({host.position + Frames + 10, {0x90, uint8_t(50 + b), 100, 0}});
            host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
            renderBuffer();
        }
        silence(false);
        for (int32_t b = 0; b < 2; ++b)
            renderBuffer();
        EXPECT_TRUE(engine->midiEventPool.IsEmpty());
        EXPECT_EQ(std::vector<int32_t>{}, HeldKeys(*engine, 40, 57)) << "the notes begun in the silence started after it";
        EXPECT_EQ(std::vector<int32_t>{}, HeldKeys(*engine, 60, 60)) << "the note ended in the silence is held for good";
        host.Delete(process);
    }
}
