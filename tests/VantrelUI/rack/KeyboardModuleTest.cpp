// The on-screen keyboard in the rack area on the headless window system:
// clicks reach its keys, wheels and octave switches through the window,
// and what it queues for the engine, how its keys light up and colour,
// and which instrument it plays are read back from the engine and the
// keyboard's controls.
#include "VantrelUI/rack/KeyboardModule.h"
#include "engine/core/PendingNoteEntry.h"
#include "engine/model/Group.h"
#include "engine/model/Zone.h"
#include "tests/VantrelUI/rack/RackTesting.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace KeyboardTesting {

// Drives the on-screen keyboard from both sides. Mouse events injected into the window pass
// through the rack to the form, and what the form queues in pendingNoteRecords is taken out by
// Queued(). The other way, a test writes engine state such as keyStates or a MIDI message, calls
// Tick() so the form reads it, and then checks the controls. SetUp fixes the octave shift at 2, so
// key index i plays key 24 + i in the tests that leave the shift alone. The preferences are shared
// beyond the fixture, so both values changed here are put back in TearDown.
class Keyboard : public RackTesting::Rack {
protected:
    static constexpr int32_t Slot = 2;
    // An address is the slot times 128 plus the program, so the first program of slot 2 is 256.
    static constexpr int32_t Target = Slot * 128;
    // Key indexes: the lowest C, its C sharp, and the top C.
    static constexpr int32_t LowC = 0, LowCSharp = 1, TopC = 84;

    void SetUp() override
    {
        const Preferences& p = GetPreferences();
        // Read before Rack::SetUp, so the saved values are those from before any set-up ran.
        savedShift_ = p.kbOffsetOct;
        savedMapping_ = p.showMappingOnMasterKB;
        Rack::SetUp();
        GetPreferences().kbOffsetOct = 2;
        GetPreferences().showMappingOnMasterKB = true;
        // The third view is the keyboard. Layout has to follow before the visibility check below
        // can hold.
        SetViews(false, false, true);
        Area()->Layout();
        Ticks(1);
        auto* host = dynamic_cast<KeyboardModuleSubFormControl*>(Area()->GetPart(RackPanel::KeyboardControl));
        // A fatal failure in SetUp makes the test framework skip the test body but still run
        // TearDown, so no test works with a null keyboard and the preferences are restored all the
        // same.
        ASSERT_NE(host, nullptr);
        keyboard = host->GetTypedForm();
        ASSERT_NE(keyboard, nullptr);
        ASSERT_TRUE(host->IsVisible());
    }
    void TearDown() override
    {
        Rack::TearDown();
        GetPreferences().kbOffsetOct = savedShift_;
        GetPreferences().showMappingOnMasterKB = savedMapping_;
    }

    // An instrument in the target slot, which the rack has selected.
    Instrument* Played()
    {
        // The slot plays on channel 0, which is why the tests write keyStates[0] and send MIDI
        // messages to channel 0. Selecting the slot makes it the keyboard's target.
        Instrument* instrument = Occupy(Target, "Keys");
        engine->SetSlotMidiChannel(Slot, 0);
        engine->shownSlot = Slot;
        return instrument;
    }
    // Hands the timer event straight to the form instead of through the window, so engine state
    // set on the line before shows on the line after.
    void Tick() { keyboard->OnEvent(OV::UIA::EventTimerTick, nullptr); }
    // The events the keyboard queued since the last call, in order.
    std::vector<PendingNoteEntry> Queued()
    {
        // A key of 0 or more marks an entry in use, which also covers wheel events, since those
        // carry their kind in the key. Each entry taken is reset to its default, so a second call
        // returns only what was queued in between. Tests rely on this to count the events of a
        // press and of its release separately.
        std::vector<PendingNoteEntry> taken;
        for (PendingNoteEntry& entry : engine->pendingNoteRecords)
            if (entry.key >= 0) {
                taken.push_back(entry);
                entry = PendingNoteEntry{};
            }
        return taken;
    }
    // A point of the keyboard form in the window.
    OV::UIA::Point InWindow(int32_t x, int32_t y) const
    {
        // Adds three offsets: the rack area in the window, the keyboard's host control in the
        // area, and the point in the form. Key and wheel rectangles are relative to the form, so
        // they can be passed in as they are.
        const OV::UIA::Rect area = Placement(Area());
        const OV::UIA::Rect part = Area()->GetPart(RackPanel::KeyboardControl)->GetRect();
        return {area.left + part.left + x, area.top + part.top + y};
    }
    // A left press and release at a point of the keyboard form, apart in
    // time from the clicks before it.
    void Button(bool press, int32_t x, int32_t y)
    {
        const OV::UIA::Point at = InWindow(x, y);
        // The injected event only waits in the window system until Dispatch delivers it. Without
        // that call the next line would read the state from before the click.
        screen->InjectButton(window->GetHandle(), 1, press, at.x, at.y);
        screen->Dispatch();
    }
    void Click(int32_t x, int32_t y)
    {
        Ticks(15);
        Button(true, x, y);
        Button(false, x, y);
    }
    void Drag(int32_t x, int32_t y)
    {
        // Moves only, so it needs a Button(true, ...) before it and a Button(false, ...) after it
        // to make a whole drag.
        const OV::UIA::Point at = InWindow(x, y);
        screen->InjectMotion(window->GetHandle(), at.x, at.y, 1u << 8);
        screen->Dispatch();
    }
    OV::UIA::Rect KeyRect(int32_t index) const { return keyboard->GetKey(index)->GetRect(); }
    bool DrawnPressed(int32_t index) const
    {
        const OV::VGX::SwitchControl* key = keyboard->GetKey(index);
        // The images of the released state come first. With 5 frames per state, frames 0 to 4 are
        // released and 5 onwards pressed. This reads what is drawn, whoever presses the key, while
        // IsShownPressed tells only of presses taken over from the engine.
        return key->GetFrameIndex() >= int32_t(key->GetFramesPerState());
    }
    OV::VGX::SelectorControl* Wheel(int32_t id) const
    {
        return dynamic_cast<OV::VGX::SelectorControl*>(keyboard->FindControl(id));
    }
    std::string OctaveText() const
    {
        auto* label = dynamic_cast<OV::VGX::LabelControl*>(keyboard->FindControl(KeyboardModule::OctaveLabel));
        // A missing label gives an empty text, so the comparison fails instead of the test
        // crashing.
        return label != nullptr ? label->GetText() : "";
    }

    KeyboardModule* keyboard = nullptr;

private:
    int32_t savedShift_ = 2;
    bool savedMapping_ = true;
};

} // namespace KeyboardTesting

using KeyboardTesting::Keyboard;

TEST_F(Keyboard, TheFormPlacesEveryKeyWhiteBelowBlackAbove)
{
    // The right edge of the last white key passed. Index 0 is white, so it is set before the first
    // black key is checked.
    int32_t right = 0;
    for (int32_t i = 0; i < KeyboardModule::KeyCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(keyboard->GetKey(i), nullptr);
        // Bits 1, 3, 6, 8 and 10 of 0x54A are set, the black keys counted in semitones from C.
        // Index 13 gives 13 % 12 = 1 and is black; index 12 gives bit 0 and is white. The shift is
        // done before the mask.
        const bool black = (0x54A >> (i % 12) & 1) != 0;
        const OV::UIA::Rect rect = KeyRect(i);
        EXPECT_EQ(rect.top, 21);
        EXPECT_EQ(rect.bottom, black ? 61 : 87);
        // Black and white rectangles overlap between rows 21 and 61, so the higher layer is what
        // keeps the black keys on top there.
        EXPECT_EQ(keyboard->GetKey(i)->GetLayer(), black ? 4u : 3u);
        if (black) {
            EXPECT_EQ(rect.Width(), 8);
            EXPECT_TRUE(rect.left < right && right < rect.right) << "over the gap it stands in";
        } else {
            EXPECT_TRUE(rect.Width() == 11 || rect.Width() == 12) << rect.Width();
            // Only the first white key finds 0 here, as it has no neighbour on its left to join.
            if (right != 0) {
                EXPECT_EQ(rect.left, right) << "white keys follow without gap or overlap";
            }
            right = rect.right;
        }
        EXPECT_EQ(keyboard->GetKey(i)->GetFramesPerState(), 5u) << "five key values, each with a pressed image";
    }
}

TEST_F(Keyboard, APressPlaysLouderTheLowerItLandsOnTheKey)
{
    Played();
    struct Case {
        const char* where;
        int32_t index;
        // Pixels above the key's bottom edge; -1 for its top row.
        int32_t above, velocity;
    };
    // White keys are 66 pixels high and black ones 40, and half of either gives 98, so the
    // velocity depends on the share of the height and not on pixels. It is not linear either, as
    // that would give about 64 in the middle.
    const Case cases[] = {
        {"white, lower edge", LowC, 1, 127},     {"white, middle", LowC, 33, 98},    {"white, top edge", LowC, -1, 1},
        {"black, lower edge", LowCSharp, 1, 127}, {"black, middle", LowCSharp, 20, 98}, {"black, top edge", LowCSharp, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const OV::UIA::Rect key = KeyRect(c.index);
        const int32_t x = (key.left + key.right) / 2;
        // The bottom edge itself lies outside the key. One pixel above it is row 86 on a white key
        // whose bottom is 87, and the top row is 21, which is 87 - 21 = 66 above the edge and so
        // gives velocity 1.
        const int32_t y = c.above < 0 ? key.top : key.bottom - c.above;
        Ticks(15);
        Button(true, x, y);
        // Taken between press and release with no tick, which shows that the press queues its one
        // event at once and that the release adds exactly one more.
        std::vector<PendingNoteEntry> events = Queued();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].key, 24 + c.index) << "octave shift 2";
        EXPECT_EQ(events[0].value, c.velocity);
        EXPECT_EQ(events[0].target, -1) << "outside the mini view the whole channel plays";
        Button(false, x, y);
        events = Queued();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].key, 24 + c.index);
        EXPECT_EQ(events[0].value, 0) << "the release ends the note";
    }
    // The formula's own ends, past which it is held.
    EXPECT_EQ(KeyboardModule::VelocityAt(0, 66), 127);
    EXPECT_EQ(KeyboardModule::VelocityAt(66, 66), 1);
    // A distance of 80 on a key 66 high is past the top and is held at 1 instead of falling to
    // zero, which would read as a release.
    EXPECT_EQ(KeyboardModule::VelocityAt(80, 66), 1);
}

TEST_F(Keyboard, TheOctaveShiftMovesTheKeysAndStopsAtItsEnds)
{
    Played();
    const OV::UIA::Rect up = keyboard->FindControl(KeyboardModule::OctaveUpSwitch)->GetRect();
    const OV::UIA::Rect down = keyboard->FindControl(KeyboardModule::OctaveDownSwitch)->GetRect();
    auto playedBy = [&](int32_t index) {
        const OV::UIA::Rect key = KeyRect(index);
        // Two pixels above the bottom edge, where no black key covers a white one.
        Click((key.left + key.right) / 2, key.bottom - 2);
        const std::vector<PendingNoteEntry> events = Queued();
        // The first event is the press. The release was taken out with it, so the next call starts
        // empty. -1 stands for nothing queued, since 0 is a real key at shift 0.
        return events.empty() ? -1 : events[0].key;
    };
    GetPreferences().kbOffsetOct = 0;
    // The preference was written directly and not through a switch, so the form has to be told to
    // show the new shift before the label is read.
    keyboard->Refresh();
    // Each pass checks first and then clicks up, so the fourth pass clicks while the shift is
    // already 3. That click is the one the checks after the loop are about.
    for (int32_t shift = 0; shift <= 3; ++shift) {
        SCOPED_TRACE(shift);
        EXPECT_EQ(GetPreferences().kbOffsetOct, shift) << "one step per click";
        EXPECT_EQ(OctaveText(), "+" + std::to_string(shift) + " oct");
        EXPECT_EQ(playedBy(LowC), 12 * shift);
        EXPECT_EQ(playedBy(TopC), 84 + 12 * shift);
        Click((up.left + up.right) / 2, (up.top + up.bottom) / 2);
    }
    EXPECT_EQ(GetPreferences().kbOffsetOct, 3) << "up at 3 stays at 3";
    EXPECT_EQ(OctaveText(), "+3 oct");
    // 84 + 12 * 3 = 120, the highest key the keyboard reaches, still within the MIDI range that
    // ends at 127.
    EXPECT_EQ(playedBy(TopC), 120);
    for (int32_t shift = 2; shift >= 0; --shift) {
        Click((down.left + down.right) / 2, (down.top + down.bottom) / 2);
        EXPECT_EQ(GetPreferences().kbOffsetOct, shift);
    }
    Click((down.left + down.right) / 2, (down.top + down.bottom) / 2);
    EXPECT_EQ(GetPreferences().kbOffsetOct, 0) << "down at 0 stays at 0";
    EXPECT_EQ(OctaveText(), "+0 oct");
    EXPECT_EQ(playedBy(LowC), 0);
}

TEST_F(Keyboard, ThePitchWheelSpringsBackToTheCentreOnRelease)
{
    Played();
    // Controller 1 on channel 0 at full. The pitch wheel has to stay at 0 on the next tick, which
    // shows that it does not read the modulation value.
    engine->ReceiveMidiEvent(0xB0, 1, 127, 0, 0);
    OV::VGX::SelectorControl* pitch = Wheel(KeyboardModule::PitchWheel);
    ASSERT_NE(pitch, nullptr);
    Tick();
    EXPECT_EQ(pitch->GetValue(), 0.0f) << "the engine's bend is centred";
    const OV::UIA::Rect rect = pitch->GetRect();
    const int32_t x = (rect.left + rect.right) / 2;
    Ticks(15);
    Button(true, x, rect.bottom - 2);
    Drag(x, rect.top + 2);
    Drag(x, rect.top);
    const float raised = pitch->GetValue();
    EXPECT_GT(raised, 0.0f);
    std::vector<PendingNoteEntry> events = Queued();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().key, PendingPitchBend);
    // The wheel's value is scaled by 8191 and cut to a whole number, so 0.5 would be queued as
    // 4095.
    EXPECT_EQ(events.back().value, int32_t(raised * 8191.0f));
    // The bend was taken out of the queue above, so the engine has not followed the wheel. A tick
    // that copied the engine's bend would pull the wheel back to the centre here.
    Tick();
    EXPECT_EQ(pitch->GetValue(), raised) << "a held wheel does not show the engine's";
    Button(false, x, rect.top);
    events = Queued();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().key, PendingPitchBend);
    EXPECT_EQ(events.back().value, 0) << "the release bends back";
    EXPECT_EQ(pitch->GetValue(), 0.0f);
    // The low seven bits are 0 and the high seven 0x60, so the bend is 96 * 128 = 12288. Less the
    // centre of 8192 that leaves 4096, half of the upward range, hence 0.5.
    engine->ReceiveMidiEvent(0xE0, 0x00, 0x60, 0, 0);
    Tick();
    EXPECT_EQ(pitch->GetValue(), 0.5f) << "released, it shows the channel's bend again";
}

TEST_F(Keyboard, TheModulationWheelStaysWhereItIsLeftAndAlwaysPlaysTheChannel)
{
    Played();
    // In the mini view keys and pitch go to the target alone, so the -1 expected below shows that
    // modulation is handled differently.
    GetPreferences().v2PMiniView = true;
    OV::VGX::SelectorControl* modulation = Wheel(KeyboardModule::ModulationWheel);
    ASSERT_NE(modulation, nullptr);
    const OV::UIA::Rect rect = modulation->GetRect();
    const int32_t x = (rect.left + rect.right) / 2;
    Ticks(15);
    Button(true, x, rect.bottom - 2);
    Drag(x, rect.top + 4);
    Drag(x, rect.top);
    const float raised = modulation->GetValue();
    EXPECT_GT(raised, 0.0f);
    // The engine's modulation is now 0 while the wheel is up, so the tick would drop the wheel if
    // a held one followed the engine.
    engine->ReceiveMidiEvent(0xB0, 1, 0, 0, 0);
    Tick();
    EXPECT_EQ(modulation->GetValue(), raised) << "held";
    Button(false, x, rect.top);
    const std::vector<PendingNoteEntry> events = Queued();
    ASSERT_FALSE(events.empty());
    // Covers the events of the press, the drag and the release. The last one carries the wheel's
    // position and not 0, which is the difference from the pitch wheel.
    for (const PendingNoteEntry& event : events) {
        EXPECT_EQ(event.key, PendingModulation);
        EXPECT_EQ(event.target, -1) << "even in the mini view";
    }
    EXPECT_EQ(events.back().value, int32_t(modulation->GetValue() * 127.0f));
    EXPECT_EQ(modulation->GetValue(), raised) << "no spring";
    engine->ReceiveMidiEvent(0xB0, 1, 127, 0, 0);
    Tick();
    EXPECT_EQ(modulation->GetValue(), 1.0f) << "released, it shows the channel's";
}

TEST_F(Keyboard, KeysTakeTheColoursOfTheKeyMapWhileMappingShows)
{
    Instrument* instrument = Played();
    Zone* zone = instrument->GetZone(instrument->AddZone(0));
    zone->lowKey = 36;
    zone->highKey = 47;
    StartCriteria* criteria = instrument->GetGroup(0)->startCriteria;
    criteria[1].mode = StartCriteriaOnKey;
    criteria[1].key_min = 24;
    criteria[1].key_max = 26;
    // These two keys also lie in the zone's range 36 to 47, so they show that a key switch wins
    // over a mapped key. Keys 36 to 45 stay mapped.
    criteria[2].mode = StartCriteriaOnKey;
    criteria[2].key_min = 46;
    criteria[2].key_max = 47;
    Tick();
    // Octave shift 2: key index i plays key 24 + i.
    for (int32_t i = 0; i < KeyboardModule::KeyCount; ++i) {
        const int32_t key = 24 + i;
        const uint32_t expected = key <= 26 || key == 46 || key == 47 ? KeyboardModule::KeySwitchKey
                                  : key >= 36 && key <= 47            ? KeyboardModule::MappedKey
                                                                      : KeyboardModule::PlainKey;
        EXPECT_EQ(keyboard->GetKey(i)->GetState(), expected) << "key " << key;
    }
    EXPECT_EQ(KeyboardModule::KeySwitchKey, 3u);
    EXPECT_EQ(KeyboardModule::MappedKey, 4u);

    // While mapping is off a tick leaves the colours alone. The zone moves from keys 36 to 47 to
    // key 60 alone, so index 12 keeps its old colour and index 36 gets none until mapping is on
    // again.
    GetPreferences().showMappingOnMasterKB = false;
    zone->lowKey = 60;
    zone->highKey = 60;
    Tick();
    EXPECT_EQ(keyboard->GetKey(12)->GetState(), KeyboardModule::MappedKey) << "kept while mapping is off";
    EXPECT_EQ(keyboard->GetKey(36)->GetState(), KeyboardModule::PlainKey);
    GetPreferences().showMappingOnMasterKB = true;
    Tick();
    EXPECT_EQ(keyboard->GetKey(12)->GetState(), KeyboardModule::PlainKey);
    EXPECT_EQ(keyboard->GetKey(36)->GetState(), KeyboardModule::MappedKey);
}

TEST_F(Keyboard, AKeyHeldWithTheMouseDoesNotFollowTheEngine)
{
    Played();
    // Index 16 is an E, a white key playing key 40. Ten pixels above its bottom is row 77, clear
    // of the black keys, which end at 61.
    const int32_t i = 16;
    const int32_t key = 24 + i;
    const OV::UIA::Rect rect = KeyRect(i);
    const int32_t x = (rect.left + rect.right) / 2, y = rect.bottom - 10;
    Ticks(15);
    Button(true, x, y);
    // The press stops the key from following the engine until the mouse lets go. Otherwise the
    // tick below, finding key 40 not held, would release it under the mouse.
    EXPECT_FALSE(keyboard->IsFollowingEngine(i));
    EXPECT_TRUE(DrawnPressed(i)) << "the switch holds itself down";
    Tick();
    EXPECT_TRUE(DrawnPressed(i)) << "the engine holds no such key, but the mouse does";
    EXPECT_FALSE(keyboard->IsShownPressed(i));
    Button(false, x, y);
    EXPECT_TRUE(keyboard->IsFollowingEngine(i));
    EXPECT_FALSE(DrawnPressed(i));

    // Following again: the engine's held keys light it and let it go.
    engine->keyStates[0][key] = {90, 0};
    Tick();
    EXPECT_TRUE(keyboard->IsShownPressed(i));
    EXPECT_TRUE(DrawnPressed(i));
    EXPECT_FALSE(DrawnPressed(i + 1));
    // Presses on a switch add up, so the form has to remember that it has pressed the key already.
    // Pressing again on each tick would leave the key down after the single release below.
    Tick();
    EXPECT_TRUE(DrawnPressed(i)) << "a second tick presses no deeper";
    engine->keyStates[0][key] = {0, 0};
    Tick();
    EXPECT_FALSE(keyboard->IsShownPressed(i));
    EXPECT_FALSE(DrawnPressed(i)) << "one release undoes the one press";

    // Held by the engine when the mouse takes it: the mouse's release
    // leaves the engine's press.
    engine->keyStates[0][key] = {90, 0};
    Tick();
    Ticks(15);
    // The key now carries two presses, the engine's and the mouse's. The mouse's release takes
    // away its own only, and the key goes up when the engine lets go as well.
    Button(true, x, y);
    Button(false, x, y);
    Tick();
    EXPECT_TRUE(DrawnPressed(i));
    engine->keyStates[0][key] = {0, 0};
    Tick();
    EXPECT_FALSE(DrawnPressed(i));
}

TEST_F(Keyboard, WithoutATargetNothingIsQueuedAndNothingShows)
{
    Instrument* instrument = Played();
    Zone* zone = instrument->GetZone(instrument->AddZone(0));
    zone->lowKey = 24;
    zone->highKey = 30;
    engine->keyStates[0][24] = {90, 0};
    Tick();
    // The key has to be lit and coloured first, or the checks after the target is gone would hold
    // without anything having been cleared.
    ASSERT_TRUE(DrawnPressed(0));
    ASSERT_EQ(keyboard->GetKey(0)->GetState(), KeyboardModule::MappedKey);
    engine->UnloadSlot(Slot);
    // Both steps are needed. A loaded slot would be found as the first with a program, and a
    // selected slot is a target even when it is empty.
    engine->shownSlot = -1;
    ASSERT_EQ(keyboard->GetTargetAddress(), -1);
    Tick();
    EXPECT_FALSE(DrawnPressed(0));
    EXPECT_FALSE(keyboard->IsShownPressed(0));
    EXPECT_EQ(keyboard->GetKey(0)->GetState(), KeyboardModule::PlainKey);
    const OV::UIA::Rect rect = KeyRect(3);
    Click((rect.left + rect.right) / 2, rect.bottom - 5);
    const OV::UIA::Rect pitch = Wheel(KeyboardModule::PitchWheel)->GetRect();
    Click((pitch.left + pitch.right) / 2, pitch.top + 2);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(Wheel(KeyboardModule::PitchWheel)->GetValue(), 0.0f) << "the wheel still springs back";
}

TEST_F(Keyboard, TheTargetIsTheMiniViewSlotTheEditedOneTheSelectedOneOrTheFirstWithAProgram)
{
    engine->shownSlot = -1;
    EXPECT_EQ(keyboard->GetTargetAddress(), -1) << "an empty rack, no slot selected";
    // Program 9 is put in before program 4, so the answer 4 comes from the lowest program number
    // and not from the order of loading.
    Occupy(5 * 128 + 9, "Bank 9");
    Occupy(5 * 128 + 4, "Bank 4");
    engine->rack.GetSlot(5)->state = SlotMultiProgram;
    Occupy(7 * 128, "Single");
    EXPECT_EQ(keyboard->GetTargetAddress(), 5 * 128 + 4) << "the first occupied slot, by its lowest program";
    // Slot 12 is empty and still chosen over the loaded slots 5 and 7: 12 * 128 = 1536.
    engine->shownSlot = 12;
    EXPECT_EQ(keyboard->GetTargetAddress(), 12 * 128) << "the selected slot";
    engine->rack.editedAddress = 7 * 128;
    EXPECT_EQ(keyboard->GetTargetAddress(), 7 * 128) << "the edited instrument before it";
    GetPreferences().v2PMiniView = true;
    engine->shownSlot = 5;
    EXPECT_EQ(keyboard->GetTargetAddress(), 5 * 128 + 4) << "the mini view's bank";
    engine->shownSlot = 7;
    EXPECT_EQ(keyboard->GetTargetAddress(), 7 * 128) << "the mini view's single instrument";
    // Slot 3 holds nothing, so the mini view rule gives no target and the edited instrument is
    // next in line. With that gone too, slot 3 counts as the selected slot, where being empty does
    // not matter.
    engine->shownSlot = 3;
    EXPECT_EQ(keyboard->GetTargetAddress(), 7 * 128) << "an empty mini view slot falls through";
    engine->rack.editedAddress = -1;
    EXPECT_EQ(keyboard->GetTargetAddress(), 3 * 128);
}

TEST_F(Keyboard, InTheMiniViewKeysAndPitchPlayTheTargetAlone)
{
    Played();
    GetPreferences().v2PMiniView = true;
    engine->shownSlot = Slot;
    const OV::UIA::Rect rect = KeyRect(TopC);
    Click((rect.left + rect.right) / 2, rect.bottom - 5);
    const OV::UIA::Rect pitch = Wheel(KeyboardModule::PitchWheel)->GetRect();
    Click((pitch.left + pitch.right) / 2, pitch.top + 2);
    const std::vector<PendingNoteEntry> events = Queued();
    // Two events for the key's press and release and at least one from the wheel. With fewer, the
    // loop could pass without a pitch event having been checked.
    ASSERT_GE(events.size(), 3u);
    for (const PendingNoteEntry& event : events)
        EXPECT_EQ(event.target, Target) << "key " << event.key;
}

TEST_F(Keyboard, AHiddenKeyboardTakesEveryMessageAndDoesNothing)
{
    Played();
    engine->keyStates[0][24] = {90, 0};
    SetViews(false, false, false);
    Area()->Layout();
    // The tick is reported as handled, yet key 24, held in the engine, is not lit.
    EXPECT_TRUE(keyboard->OnEvent(OV::UIA::EventTimerTick, nullptr));
    EXPECT_FALSE(keyboard->IsShownPressed(0));
    SetViews(false, false, true);
    Area()->Layout();
    // Nothing was stored while hidden. The first tick after the keyboard is back picks up the
    // engine's held key.
    Tick();
    EXPECT_TRUE(keyboard->IsShownPressed(0));
}

TEST_F(Keyboard, KeyValuesAndPressesDrawDifferently)
{
    Instrument* instrument = Played();
    Zone* zone = instrument->GetZone(instrument->AddZone(0));
    zone->lowKey = 36;
    zone->highKey = 36;
    StartCriteria* criteria = instrument->GetGroup(0)->startCriteria;
    criteria[1].mode = StartCriteriaOnKey;
    criteria[1].key_min = 38;
    criteria[1].key_max = 38;
    engine->keyStates[0][40] = {90, 0};
    Tick();
    // Tick() only changes the controls' state. The window still has to be drawn before its pixels
    // can be read.
    Ticks(2);
    // Octave shift 2: keys 36, 38, 40 and 41 are indexes 12, 14, 16, 17,
    // white keys whose lower part no black key covers.
    auto probe = [&](int32_t index) {
        const OV::UIA::Rect rect = KeyRect(index);
        // Twelve pixels above the bottom is row 75, below the black keys' end at 61.
        const OV::UIA::Point at = InWindow((rect.left + rect.right) / 2, rect.bottom - 12);
        // Drops the top byte, leaving red in bits 16 to 23 and blue in bits 0 to 7 for the
        // comparisons below.
        return Pixel(at.x, at.y) & 0xFFFFFFu;
    };
    const uint32_t mapped = probe(12), keySwitch = probe(14), pressed = probe(16), plain = probe(17);
    EXPECT_NE(mapped, plain);
    EXPECT_NE(keySwitch, plain);
    EXPECT_NE(mapped, keySwitch);
    EXPECT_NE(pressed, plain);
    // Blue for mapped keys, red for key switches.
    EXPECT_GT(mapped & 0xFF, mapped >> 16 & 0xFF);
    EXPECT_GT(keySwitch >> 16 & 0xFF, keySwitch & 0xFF);
}
