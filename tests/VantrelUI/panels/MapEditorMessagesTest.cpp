// The mapping editor's timer: a learned key or velocity range given to the
// current zone lowest first whatever the order played, with one undo step
// and the capture armed again; the notes held with "Select Zone via Midi"
// selecting their zones once per press; the sample path's hint after the
// pointer rested on the name; nothing while the panel is hidden.
#include "VantrelUI/forms/GuiContext.h"
#include "engine/core/Engine.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "tests/VantrelUI/panels/MapEditorTesting.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <gtest/gtest.h>

#include <vector>

using MapEditorTesting::MapEditorWindow;

class MapEditorTimer : public MapEditorWindow {
protected:
    bool Tick()
    {
        OV::UIA::TimerEvent event{nullptr, 0};
        context->Lock();
        const bool handled = editor->OnEvent(OV::UIA::EventTimerTick, &event);
        context->Unlock();
        return handled;
    }
    // Two notes captured, the newest first.
    void Capture(int16_t first, int16_t second, int16_t firstVelocity, int16_t secondVelocity)
    {
        instrument->midiLearnCount = 2;
        instrument->learnedKeys[0] = second;
        instrument->learnedKeys[1] = first;
        instrument->learnedVelocities[0] = secondVelocity;
        instrument->learnedVelocities[1] = firstVelocity;
    }
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> selected;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
            if (instrument->GetZone(z)->selected)
                selected.push_back(z);
        return selected;
    }
};

TEST_F(MapEditorTimer, ALearnedRangeGoesToTheCurrentZoneLowestFirst)
{
    const int32_t z = AddZone(30, 40, 50, 60);
    const int32_t other = AddZone(0, 10);
    ZoneOf(other).selected = true;
    instrument->masterZoneIdx = z;
    ShowEditor();
    engine->ResetUndoHistory(Address);
    const uint32_t owner = engine->GetUndoOwner();
    ASSERT_TRUE(GetUndoHistory().HasHistory(owner, Address));
    struct Row {
        bool Instrument::*flag;
        int16_t first, second, firstVelocity, secondVelocity;
        int32_t lowKey, highKey, lowVelocity, highVelocity;
    };
    const Row rows[] = {
        {&Instrument::learnKeyRange, 72, 60, 100, 20, 60, 72, 50, 60},
        {&Instrument::learnKeyRange, 10, 90, 1, 1, 10, 90, 50, 60},
        {&Instrument::learnVelocityRange, 72, 60, 100, 20, 10, 90, 20, 100},
        {&Instrument::learnVelocityRange, 72, 60, 5, 127, 10, 90, 5, 127},
    };
    int32_t steps = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(steps);
        instrument->*row.flag = true;
        Capture(row.first, row.second, row.firstVelocity, row.secondVelocity);
        Tick();
        EXPECT_FALSE(instrument->*row.flag);
        EXPECT_EQ(ZoneOf(z).lowKey, row.lowKey);
        EXPECT_EQ(ZoneOf(z).highKey, row.highKey);
        EXPECT_EQ(ZoneOf(z).lowVelocity, row.lowVelocity);
        EXPECT_EQ(ZoneOf(z).highVelocity, row.highVelocity);
        EXPECT_EQ(ZoneOf(other).lowKey, 0) << "only the current zone learns";
        EXPECT_EQ(GetUndoHistory().GetStepCount(owner, Address), ++steps);
        EXPECT_EQ(instrument->midiLearnLimit, 2) << "a new pair is captured";
        EXPECT_EQ(instrument->midiLearnCount, 0);
    }
    // Without a current zone the pair is dropped, the flag cleared.
    instrument->masterZoneIdx = -1;
    instrument->learnKeyRange = true;
    Capture(1, 2, 3, 4);
    Tick();
    EXPECT_FALSE(instrument->learnKeyRange);
    EXPECT_EQ(ZoneOf(z).lowKey, 10);
}

TEST_F(MapEditorTimer, APlayedKeySelectsItsZonesOncePerPress)
{
    const int32_t a = AddZone(50, 70, 1, 127);
    const int32_t b = AddZone(60, 60, 1, 64);
    ShowEditor();
    editor->GetSwitch(MapEditorModule::SelectViaMidiSwitch)->SetValue(1);
    context->Lock();
    editor->OnControlMessage(MapEditorModule::SelectViaMidiSwitch, 100001, nullptr);
    context->Unlock();
    EXPECT_TRUE(instrument->selectZoneViaMidi);
    // Key 60 at velocity 50 plays both: the last in list order stays
    // selected.
    engine->keyStates[1][60].velocity = 50;
    Tick();
    EXPECT_EQ(Selected(), std::vector<int32_t>{b});
    // Held: nothing more, even when another zone is selected meanwhile.
    engine->SelectSingleZone(Address, a);
    Tick();
    EXPECT_EQ(Selected(), std::vector<int32_t>{a});
    // Released and played again: selected anew.
    engine->keyStates[1][60].velocity = 0;
    Tick();
    engine->keyStates[1][60].velocity = 100;
    Tick();
    EXPECT_EQ(Selected(), std::vector<int32_t>{a}) << "velocity 100 plays only the first zone";
    engine->keyStates[1][60].velocity = 0;
    Tick();
    engine->SelectSingleZone(Address, b);
    engine->keyStates[1][60].velocity = 100;
    Tick();
    EXPECT_EQ(Selected(), std::vector<int32_t>{a});
}

TEST_F(MapEditorTimer, AHiddenPanelLeavesTheTimerUnhandled)
{
    const int32_t z = AddZone(30, 40);
    instrument->masterZoneIdx = z;
    ShowEditor();
    instrument->learnKeyRange = true;
    Capture(60, 72, 1, 1);
    context->Lock();
    editor->SetShown(false);
    context->Unlock();
    EXPECT_FALSE(Tick());
    EXPECT_EQ(ZoneOf(z).lowKey, 30);
    engine->rack.editedAddress = -1;
    context->Lock();
    editor->SetShown(true);
    context->Unlock();
    EXPECT_FALSE(Tick());
    EXPECT_EQ(ZoneOf(z).lowKey, 30);
    engine->rack.editedAddress = Address;
    Tick();
    EXPECT_EQ(ZoneOf(z).lowKey, 60);
}
