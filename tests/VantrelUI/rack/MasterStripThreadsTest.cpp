// The master values between the editor and the audio processing: a fake
// audio thread renders blocks with the tuning tone and the metronome on,
// follows the tempo the way the host adapter makes it, and reads every
// module-wide master value, while the editor's thread turns the strip's
// knobs, types, taps, switches and ticks. Every value the audio side reads
// must be one the strip wrote whole: inside its range, never a torn mix.
#include "tests/VantrelUI/rack/MasterStripTesting.h"

#include "engine/core/SharedValues.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using MasterStripTesting::Strip;

namespace {

// Only a hang reaches the ceiling.
constexpr auto Ceiling = HangCeiling;
constexpr int MinimumBlocks = 200;

const float TuneLowest = float(std::exp2(-1.0 / 6.0) * (1.0 - 1e-6));
const float TuneHighest = float(std::exp2(1.0 / 6.0) * (1.0 + 1e-6));
// -36..+36 dB.
const float GainLowest = 1.0f / 64.0f * (1.0f - 1e-5f);
const float GainHighest = 64.0f * (1.0f + 1e-5f);

// What the audio side saw out of range, by value.
struct OutOfRange {
    std::atomic<int> tempo{0}, tune{0}, tuneSaved{0}, key{0}, toneGain{0}, clickGain{0}, engineTempo{0};
    int Total() const
    {
        return tempo + tune + tuneSaved + key + toneGain + clickGain + engineTempo;
    }
};

bool Within(float value, float low, float high) { return value >= low && value <= high; }

} // namespace

using MasterStripThreads = Strip;

TEST_F(MasterStripThreads, TheAudioThreadReadsEveryMasterValueWholeWhileTheStripChangesThem)
{
    std::vector<std::vector<float>> channels(Engine::HostOutputCount, std::vector<float>(Engine::MaxBlockFrames));
    float* outputs[Engine::HostOutputCount];
    for (int32_t h = 0; h < Engine::HostOutputCount; ++h)
        outputs[h] = channels[size_t(h)].data();

    Click(MasterModule::ToneSwitch, 1);
    Click(MasterModule::MetronomeSwitch, 1);
    Click(MasterModule::ExternSyncSwitch, 0);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    OutOfRange seen;
    OV::AB::TimeInfo host{};
    host.flags = OV::AB::TimeInfoTempoValid;
    host.tempo = 97.0;
    std::thread audio([&] {
        const Preferences& p = GetPreferences();
        while (!stop.load()) {
            engine->UpdateTempo(&host);
            engine->ProcessBlock(outputs, 0, 64);
            const int32_t tempo = p.masterTempo.load(std::memory_order_relaxed);
            seen.tempo += tempo < 20000 || tempo > 400000;
            seen.tune += !Within(p.masterTuneFactor.load(std::memory_order_relaxed), TuneLowest, TuneHighest);
            seen.tuneSaved += !Within(p.masterTuneFactorSaved.load(std::memory_order_relaxed), TuneLowest, TuneHighest);
            const int32_t key = p.refTone.load(std::memory_order_relaxed);
            seen.key += key < 24 || key > 120;
            seen.toneGain += !Within(p.refToneGain.load(std::memory_order_relaxed), GainLowest, GainHighest);
            seen.clickGain += !Within(p.metronomeGain.load(std::memory_order_relaxed), GainLowest, GainHighest);
            seen.engineTempo += !Within(LoadShared(engine->tempo), 20.0f, 400.0f);
            ++blocks;
        }
    });

    const auto ceiling = std::chrono::steady_clock::now() + Ceiling;
    int round = 0;
    while ((blocks.load() < MinimumBlocks || round < 100) && std::chrono::steady_clock::now() < ceiling) {
        const float position = float(round % 11) / 10.0f;
        TurnKnob(MasterModule::TempoKnob, position, round % 2 ? 0x10000000u : 0u);
        TurnKnob(MasterModule::TuneKnob, 1.0f - position);
        Type(MasterModule::TempoText, round % 3 ? "1000" : "nan");
        Type(MasterModule::TuneText, round % 3 ? "466.16" : "");
        Selector(MasterModule::ToneVolume)->SetValue(position);
        Changed(MasterModule::ToneVolume);
        Selector(MasterModule::MetronomeVolume)->SetValue(1.0f - position);
        Changed(MasterModule::MetronomeVolume);
        Click(round % 2 ? MasterModule::KeyUpSwitch : MasterModule::KeyDownSwitch, 0);
        Click(MasterModule::TapSwitch, 0);
        Click(MasterModule::ToneSwitch, round % 4 != 3);
        Click(MasterModule::ExternSyncSwitch, round % 5 == 4);
        engine->SetMasterTuneFactor(std::exp2(float(round % 400 - 200) / 1200.0f));
        Ticks(1);
        ++round;
    }
    stop = true;
    audio.join();

    ASSERT_GE(blocks.load(), MinimumBlocks) << "the audio thread never got going";
    EXPECT_EQ(seen.Total(), 0) << "tempo " << seen.tempo << ", tune " << seen.tune << ", saved tune " << seen.tuneSaved
                               << ", key " << seen.key << ", tone gain " << seen.toneGain << ", click gain "
                               << seen.clickGain << ", engine tempo " << seen.engineTempo;
}
