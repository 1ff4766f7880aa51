// The Auto view edits the range and soft take-over of two bindings of
// controller 7 on the editor's thread while a fake audio thread applies
// controller 7's values to the same bindings, as the engine's event
// processing does. Applying takes no lock (host automation applies from a
// thread that holds none), so only the fields' atomic access keeps the two
// sides apart; under the thread sanitizer any plain access shows.
#include "tests/VantrelUI/browser/AutomationViewTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using AutomationViewThreads = AutomationViewTesting::AutomationWindow;

TEST_F(AutomationViewThreads, RangesEditedWhileTheAudioThreadAppliesTheirController)
{
    Occupy(0, "A");
    Bind(0, -1, 138, Midi, 7);
    Bind(0, -1, 139, Midi, 7);
    MidiMode();
    SelectSource(7);
    ListControlEx* assigned = view->GetAssignmentList();
    ASSERT_EQ(assigned->GetRowCount(), 2);
    SelectRow(assigned, 1);

    InstrumentSlot* slot = engine->rack.GetSlot(0);
    std::atomic<bool> done{false};
    std::atomic<long> applied{0};
    std::thread audio([&] {
        for (int32_t k = 0; !done.load(); ++k) {
            slot->ApplyMidiController(0, 0, 7, float(k % 128) / 127.0f);
            ++applied;
        }
    });
    // The editor keeps editing until the audio thread has applied values
    // during the edits; a ceiling of rounds only a hang reaches.
    const long before = applied.load();
    int32_t round = 0;
    for (; round < 200 || (applied.load() < before + 1000 && round < 1000000); ++round) {
        Type(BrowserViewAutomation::RangeStartField, double(round % 50));
        Type(BrowserViewAutomation::RangeEndField, double(50 + round % 50));
        Click(BrowserViewAutomation::SoftTakeOverSwitch, uint32_t(round % 2));
    }
    done = true;
    audio.join();
    ASSERT_GE(applied.load(), before + 1000) << "the audio thread never ran during the edits";

    const int32_t last = round - 1;
    for (AutObj* binding : Bindings(Midi, 7)) {
        SCOPED_TRACE(binding->parTag);
        EXPECT_FLOAT_EQ(binding->RangeFrom(), float(last % 50) * 0.01f);
        EXPECT_FLOAT_EQ(binding->RangeTo(), float(50 + last % 50) * 0.01f);
        EXPECT_EQ(binding->SoftTakeOver(), last % 2 == 1);
    }
}
