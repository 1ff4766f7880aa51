// Automation applied on the audio thread while the editor's thread takes
// the changed flag, and on a host thread while another thread holds the
// engine or binds and unbinds host parameters: no change is lost, Apply
// never waits and allocates nothing, and the write reaches the engine by
// the next render.
#include "engine/model/AutObj.h"
#include "engine/model/Instrument.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

float Volume(float position)
{
    return float(ConvertParameterValue(138, ValueForm::Normalized, ValueForm::Native, position, nullptr));
}

TEST(AutomationThreads, ChangesAppliedWhileTheEditorTakesThemAreNotLost)
{
    SoundingEngine rig;
    AutObj binding;
    binding.engine = rig.engine.get();
    binding.instrumentAddress = 0;
    binding.parTag = 138;

    constexpr int Rounds = 2000;
    std::atomic<int> published{0};
    std::atomic<int> acknowledged{0};
    std::atomic<bool> givenUp{false};
    std::atomic<long> allocations{0};
    // Automation arrives on the audio thread, between its blocks.
    std::thread automation([&] {
        for (int round = 1; round <= Rounds && !givenUp; ++round) {
            if (round % 100 == 1)
                rig.Play({}, 64);
            long before = AllocationCount();
            // Several changes between two takes of the editor.
            for (int k = 0; k < 4; ++k)
                binding.Apply(float((round + k) % 100) / 100.0f);
            allocations += AllocationCount() - before;
            published.store(round, std::memory_order_release);
            while (acknowledged.load(std::memory_order_acquire) < round && !givenUp)
                std::this_thread::yield();
        }
        rig.Play({}, 64);
    });
    // The editor takes changes all the time and lets the next round start
    // once a round is published and a take since the last round reported a
    // change: a change cleared without being reported stalls it until the
    // time limit.
    const auto limit = std::chrono::steady_clock::now() + HangCeiling;
    int takes = 0;
    int seen = 0;
    while (seen < Rounds && std::chrono::steady_clock::now() < limit) {
        int round = published.load(std::memory_order_acquire);
        takes += binding.TakeChanged(true);
        if (round > seen && takes > 0) {
            seen = round;
            takes = 0;
            acknowledged.store(round, std::memory_order_release);
        }
    }
    givenUp = seen < Rounds;
    automation.join();
    ASSERT_EQ(seen, Rounds) << "a change was lost";
    EXPECT_FLOAT_EQ(rig.instrument->volume, Volume(float((Rounds + 3) % 100) / 100.0f));
    EXPECT_EQ(allocations.load(), 0);
}

// Host automation comes on a thread of its own while an editor holds the
// engine's rebuilds and lock: it returns at once and allocates nothing; the
// render after the editor let go makes the write.
TEST(AutomationThreads, HostAutomationNeverWaitsForTheEngine)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    rig.Play({}, 64);
    AutObj binding;
    binding.engine = &engine;
    binding.instrumentAddress = 0;
    binding.parTag = 138;

    std::promise<void> held;
    std::promise<void> letGo;
    std::thread editor([&] {
        std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        held.set_value();
        letGo.get_future().wait();
    });
    WaitReady(held.get_future(), "the editor never held the engine");
    std::atomic<long> allocations{-1};
    auto host = std::async(std::launch::async, [&] {
        long before = AllocationCount();
        binding.Apply(0.25f);
        allocations = AllocationCount() - before;
    });
    const bool returned = host.wait_for(HangCeiling) == std::future_status::ready;
    letGo.set_value();
    editor.join();
    WaitReady(host, "the host's automation never returned");
    EXPECT_TRUE(returned) << "Apply waited for the engine's lock";
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(binding.TakeChanged(true));
    rig.Play({}, 64);
    EXPECT_FLOAT_EQ(rig.instrument->volume, Volume(0.25f));
}

// The host sets a parameter on its own thread while the editor binds it to
// more and more targets and unbinds them again (the lists grow, move and
// shrink under the engine lock) and the audio thread renders: the host's
// values reach the bindings the render finds, and the last one stands.
TEST(AutomationThreads, HostParametersWhileTheEditorRebindsThem)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    constexpr int32_t Parameter = 3;
    constexpr int32_t Bindings = 40;
    auto render = [&] {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        rig.Play({}, 64);
    };
    render();

    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done)
            render();
    });
    std::thread host([&] {
        for (int32_t k = 0; !done; ++k)
            engine.SetParameter(Parameter, float(k % 100) / 100.0f, 0);
    });
    for (int32_t round = 0; round < 20; ++round) {
        for (int32_t b = 0; b < Bindings; ++b)
            engine.AddAutomationObject(0, -1, b, false, 138, AutObjAddressHostParameter, Parameter);
        for (int32_t b = 0; b < Bindings; ++b)
            engine.RemoveAutomationObject(0, -1, b, false, 138, AutObjAddressHostParameter, Parameter);
    }
    done = true;
    host.join();
    audio.join();

    engine.AddAutomationObject(0, -1, -1, false, 138, AutObjAddressHostParameter, Parameter);
    engine.SetParameter(Parameter, 0.25f, 0);
    render();
    EXPECT_FLOAT_EQ(rig.instrument->volume, Volume(0.25f));
    EXPECT_FLOAT_EQ(engine.GetParameter(Parameter), 0.25f);
}

// The host reads its parameters (value, display, name) on its own thread
// while the editor binds and unbinds them (the lists grow, move and shrink)
// and the audio thread renders: the reads find whole bindings.
TEST(AutomationThreads, HostParameterReadsWhileTheEditorRebindsThem)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    constexpr int32_t Parameter = 3;
    constexpr int32_t Bindings = 40;
    auto render = [&] {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        rig.Play({}, 64);
    };
    render();

    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done)
            render();
    });
    std::atomic<long> reads{0};
    std::thread host([&] {
        char text[64];
        while (!done) {
            const float value = engine.GetParameter(Parameter);
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
            engine.GetParameterDisplay(Parameter, text, int32_t(sizeof text));
            engine.GetParameterName(Parameter, int32_t(sizeof text), text);
            ++reads;
        }
    });
    // On a loaded machine the host thread may not run for a while: the
    // editor keeps rebinding until the host has read during the rebinding,
    // a ceiling of rounds only a hang reaches.
    const long readsBefore = reads.load();
    int32_t round = 0;
    for (; round < 20 || (reads.load() < readsBefore + 100 && round < 1000000); ++round) {
        for (int32_t b = 0; b < Bindings; ++b)
            engine.AddAutomationObject(0, -1, b, false, 138, AutObjAddressHostParameter, Parameter);
        for (int32_t b = 0; b < Bindings; ++b)
            engine.RemoveAutomationObject(0, -1, b, false, 138, AutObjAddressHostParameter, Parameter);
    }
    done = true;
    host.join();
    audio.join();
    EXPECT_GE(reads.load(), readsBefore + 100);

    engine.AddAutomationObject(0, -1, -1, false, 138, AutObjAddressHostParameter, Parameter);
    engine.SetParameter(Parameter, 0.25f, 0);
    render();
    EXPECT_FLOAT_EQ(engine.GetParameter(Parameter), 0.25f);
    char name[64];
    engine.GetParameterName(Parameter, int32_t(sizeof name), name);
    EXPECT_STREQ(name, "Volume");
}

} // namespace
