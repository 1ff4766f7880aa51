// An automation binding applied on the automation thread while the editor's
// thread takes its changed flag: every round of changes is reported by a
// take, and the last change reaches the parameter.
// Apply allocates nothing.
#include "engine/AutObj.h"
#include "engine/Instrument.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/CountingAllocator.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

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
    std::atomic<long> allocations{0};
    // Automation arrives on the audio thread, between its blocks.
    std::thread automation([&] {
        for (int round = 1; round <= Rounds; ++round) {
            if (round % 100 == 1)
                rig.Play({}, 64);
            long before = AllocationCount();
            // Several changes between two takes of the editor.
            for (int k = 0; k < 4; ++k)
                binding.Apply(float((round + k) % 100) / 100.0f);
            allocations += AllocationCount() - before;
            published.store(round, std::memory_order_release);
            while (acknowledged.load(std::memory_order_acquire) < round)
                std::this_thread::yield();
        }
    });
    // The editor takes changes all the time and lets the next round start
    // once a round is published and a take since the last round reported a
    // change: a change cleared without being reported would stall it.
    int takes = 0;
    for (int seen = 0; seen < Rounds;) {
        int round = published.load(std::memory_order_acquire);
        takes += binding.TakeChanged(true);
        if (round > seen && takes > 0) {
            seen = round;
            takes = 0;
            acknowledged.store(round, std::memory_order_release);
        }
    }
    automation.join();
    float last = float((Rounds + 3) % 100) / 100.0f;
    EXPECT_FLOAT_EQ(rig.instrument->volume,
                    float(ConvertParameterValue(138, ValueForm::Normalized, ValueForm::Native, last, nullptr)));
    EXPECT_EQ(allocations.load(), 0);
}

} // namespace
