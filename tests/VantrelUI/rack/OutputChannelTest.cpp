// The output section's channel strip: what realizing each of its four forms
// prepares, the level text and fader law, the marks over channels that
// reach no host output (an output summing past the routing table's end
// among them), slot selection and effect editing, the effect menus, the
// slot captions and hint, renaming, and the host-output check on ticks.
#include "tests/VantrelUI/rack/OutputTesting.h"

#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/LevelMeter.h"
#include "engine/kernels/PeakMeter.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace OutputTesting;

namespace {

// Shown and Hidden are not opposites. A missing control is neither, and so is one that is visible
// but disabled, so a control switched off halfway fails both checks.
bool Shown(const OV::VGX::Control* control)
{
    return control != nullptr && control->IsVisible() && control->IsEnabled();
}

bool Hidden(const OV::VGX::Control* control)
{
    return control != nullptr && !control->IsVisible() && !control->IsEnabled();
}

std::string Caption(OV::VGX::SwitchControl* control) { return control->item.GetText(); }

} // namespace

TEST_F(Strips, RealizingShowsTheMetersAndMarksOfTheOutputsChannelsOnly)
{
    // Sixteen fills the strip, six is a surround output and one is the smallest count tried. The
    // count is set before MakeStrip because realizing reads it once, as the test of a second
    // Realize shows.
    for (int16_t n : {16, 6, 1}) {
        SCOPED_TRACE(n);
        Output(0).numChannels = n;
        OutputChannel* strip = MakeStrip(0, OutputChannel::MainInsertsForm);
        for (int32_t k = 0; k < OutputChannel::MeterCount; ++k) {
            SCOPED_TRACE(k);
            if (k < n) {
                EXPECT_TRUE(Shown(strip->GetMeter(k)));
                EXPECT_TRUE(Shown(strip->GetMark(k)));
            } else {
                EXPECT_TRUE(Hidden(strip->GetMeter(k)));
                EXPECT_TRUE(Hidden(strip->GetMark(k)));
            }
            // This part runs for hidden meters too: all MeterCount of them must have their form
            // and stand upright, whether or not the output has that many channels.
            auto* meter = dynamic_cast<LevelMeter*>(strip->GetMeter(k));
            ASSERT_NE(meter, nullptr);
            ASSERT_NE(meter->GetTypedForm(), nullptr);
            EXPECT_TRUE(meter->GetTypedForm()->IsVertical());
        }
        EXPECT_EQ(strip->GetShownChannelCount(), n);
    }
}

TEST_F(Strips, EachFormGetsItsInsertRowsAndSelectionFrameAndAnUprightFaderAtZeroDecibels)
{
    struct Case {
        int32_t channel;
        int32_t form;
        bool rows;
        bool frame;
    };
    // Rows and frame vary independently: the inserts forms have the rows, the main forms have the
    // frame. The channel fits the form, 0 for a main output and 3 for an aux channel.
    const Case cases[] = {{0, OutputChannel::MainInsertsForm, true, true},
                          {3, OutputChannel::AuxInsertsForm, true, false},
                          {0, OutputChannel::MainPlainForm, false, true},
                          {3, OutputChannel::AuxPlainForm, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        OutputChannel* strip = MakeStrip(c.channel, c.form);
        for (int32_t i = 0; i < OutputChannel::SlotCount; ++i) {
            // In the plain forms these controls do not exist at all, so the getters return null.
            // Code that walks the slots has to check for that before using them.
            EXPECT_EQ(strip->GetSlotSwitch(i) != nullptr, c.rows) << i;
            EXPECT_EQ(strip->GetSlotMenu(i) != nullptr, c.rows) << i;
            EXPECT_EQ(strip->GetSlotRow(i) != nullptr, c.rows) << i;
            if (c.rows) {
                EXPECT_FALSE(strip->GetSlotSwitch(i)->focusable);
                EXPECT_FALSE(strip->GetSlotMenu(i)->focusable);
                EXPECT_FALSE(strip->GetSlotRow(i)->focusable);
                EXPECT_EQ(strip->GetSlotMenu(i)->GetMenu().GetItemCount(), 16u) << "filled";
            }
        }
        // ASSERT stops the test here because the frame's rectangle is read through the pointer
        // below.
        ASSERT_EQ(strip->GetSelectionFrame() != nullptr, c.frame);
        if (c.frame) {
            const OV::UIA::Size size = strip->GetSize();
            const OV::UIA::Rect rect = strip->GetSelectionFrame()->GetRect();
            EXPECT_EQ(rect.left, 1);
            EXPECT_EQ(rect.top, 1);
            EXPECT_EQ(size.width - rect.right, 1);
            // The frame keeps one pixel to the left, top and right edges but two to the bottom, so
            // it is not simply the strip's rectangle shrunk by one.
            EXPECT_EQ(size.height - rect.bottom, 2);
        }
        ComboFader* fader = strip->GetFader();
        ASSERT_NE(fader, nullptr);
        ASSERT_NE(fader->GetFaderForm(), nullptr);
        EXPECT_TRUE(fader->GetFaderForm()->vertical);
        ASSERT_NE(fader->GetFaderForm()->fader, nullptr);
        // A level is four times the cube of the position. The cube of 0.62996 is 0.25, times 4
        // gives a level of 1, which is 0 dB.
        EXPECT_FLOAT_EQ(fader->GetFaderForm()->fader->GetDefaultValue(), 0.62996054f);
        EXPECT_EQ(fader->controller, strip);
        EXPECT_FALSE(strip->GetNameField()->focusable);
        // The insert rows account for the difference: 249 less 166 leaves 83 pixels for them.
        EXPECT_EQ(strip->GetSize().height, c.rows ? 249 : 166);
    }
}

TEST_F(Strips, RealizingASecondTimeChangesNothing)
{
    OutputChannel* strip = MakeStrip(0, OutputChannel::MainInsertsForm);
    // The counts are taken after the first Realize and compared after the second. A listener
    // registered twice would have one click handled twice, which for a toggle means no change at
    // all.
    const size_t listeners = strip->GetSlotSwitch(0)->GetListeners().size();
    const size_t faderListeners = strip->GetFader()->GetListeners().size();
    // A count that would show more meters is not looked at again.
    Output(0).numChannels = 6;
    strip->Realize();
    EXPECT_TRUE(Hidden(strip->GetMeter(2)));
    // Two is the count this output had when the strip was first realized. The six written since
    // then must not reach the meters.
    EXPECT_EQ(strip->GetShownChannelCount(), 2);
    EXPECT_EQ(strip->GetSlotSwitch(0)->GetListeners().size(), listeners);
    EXPECT_EQ(strip->GetFader()->GetListeners().size(), faderListeners);
    // Filling the menu again without a check would append a second set and give 32 items.
    EXPECT_EQ(strip->GetSlotMenu(0)->GetMenu().GetItemCount(), 16u);
}

TEST_F(Strips, LayoutSizesTheStripToItsMeters)
{
    struct Case {
        int16_t channels;
        int32_t width;
        const char* config;
    };
    // The widths follow 43 + 5 per channel: 2 channels give 53, 6 give 73 and 16 give 123. The
    // config switch has its short caption at 48 and 53 pixels and the full one from 73.
    const Case cases[] = {{2, 53, "Conf."}, {6, 73, "Config"}, {16, 123, "Config"}, {1, 48, "Conf."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        Output(0).numChannels = c.channels;
        OutputChannel* strip = ShowStrip(0, OutputChannel::MainInsertsForm);
        EXPECT_EQ(strip->GetSize().width, c.width);
        EXPECT_EQ(Caption(strip->GetConfigSwitch()), c.config);
        // The rows keep their right margin; the switch leaves room for the
        // menu, which ends 2 pixels inside its row.
        const OV::UIA::Rect row = strip->GetSlotRow(1)->GetRect();
        // For a stereo strip of 53 pixels the row ends at 46 and the menu at 44, and the switch
        // ends where the menu begins. The edges hang on one another, so a change to one margin
        // moves the rest.
        EXPECT_EQ(row.right, c.width - 7);
        EXPECT_EQ(strip->GetSlotMenu(1)->GetRect().right, row.right - 2);
        EXPECT_EQ(strip->GetSlotSwitch(1)->GetRect().right, strip->GetSlotMenu(1)->GetRect().left);
        EXPECT_EQ(strip->GetSelectionFrame()->GetRect().right, c.width - 1);
        EXPECT_EQ(strip->GetNameField()->GetRect().right, c.width - 7);
    }
}

TEST_F(Strips, LevelTextFollowsTheChannelCountAndTheFaderLawIsTheCube)
{
    struct Case {
        float level;
        int16_t channels;
        const char* text;
    };
    // The text is 20 times the decimal logarithm of the level: 0.5 gives -6.02 and shows as -6.0,
    // 4 gives 12.04. Level 0 has no logarithm and shows as -oo. In these cases two channels leave
    // out the unit, four and more have it.
    const Case cases[] = {{0.0f, 4, "-oo dB"}, {0.0f, 2, "-oo"},     {0.5f, 6, "-6.0 dB"},
                          {4.0f, 16, "+12.0 dB"}, {1.0f, 2, "+0.0"}, {1.0f, 4, "+0.0 dB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Output(0).numChannels = c.channels;
        Output(0).volume = c.level;
        OutputChannel* strip = ShowStrip(0, OutputChannel::MainPlainForm);
        EXPECT_EQ(strip->GetLevelLabel()->GetText(), c.text);
        EXPECT_NEAR(strip->GetFader()->GetValue(), std::cbrt(c.level / 4.0f), 1e-5);
    }
    // The fader's listener takes the position back to a level.
    Output(0).numChannels = 2;
    OutputChannel* strip = ShowStrip(0, OutputChannel::MainPlainForm);
    // Both ends, the middle and the 0 dB position are tried. Position 0.5 gives 0.125 times 4, a
    // level of 0.5, and the way back must return the same position.
    for (float position : {0.0f, 0.5f, 0.62996054f, 1.0f}) {
        SCOPED_TRACE(position);
        strip->GetFader()->SetValue(position);
        EXPECT_TRUE(strip->OnControlMessage(OutputChannel::Fader, 100001, nullptr));
        EXPECT_NEAR(Output(0).volume, position * position * position * 4.0f, 1e-5);
        EXPECT_NEAR(OutputLevelToFader(OutputFaderToLevel(position)), position, 1e-6);
        // No refresh comes between the message and this check, so the handler itself has to update
        // the label along with the volume.
        EXPECT_EQ(strip->GetLevelLabel()->GetText(), OutputLevelText(Output(0).volume, 2));
    }
    EXPECT_NEAR(OutputFaderToLevel(OutputChannel::UnityPosition), 1.0f, 1e-6);
}

TEST_F(Strips, MarksShowOverChannelsThatReachNoHostOutput)
{
    struct Case {
        const char* what;
        int32_t host0, host1;
        bool active1;
        bool mark0, mark1;
    };
    // Routing entries name host outputs from 0. The host offers sixteen, so 15 is the last valid
    // one, while 16, 64 and -1 all count as unreachable. An output within range is still marked
    // when the host has not connected it.
    const Case cases[] = {
        {"both routed, both in use", 0, 1, true, false, false},
        {"the host has not connected output 2", 0, 1, false, false, true},
        {"not connected", 64, 64, true, true, true},
        {"beyond the host outputs offered", 16, 1, true, true, false},
        {"negative", -1, 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->rack.hostRouting[0] = c.host0;
        engine->rack.hostRouting[1] = c.host1;
        // The active flags are indexed by host output and not by the strip's channel. In the
        // second case channel 1 goes to host output 1, which is inactive, so the mark is over
        // channel 1.
        engine->outputActive[1] = c.active1 ? 1 : 0;
        OutputChannel* strip = ShowStrip(0, OutputChannel::MainInsertsForm);
        // Both states are asked for, because a mark that is visible but disabled would pass as not
        // shown without being properly hidden.
        EXPECT_EQ(Shown(strip->GetMark(0)), c.mark0);
        EXPECT_EQ(Hidden(strip->GetMark(0)), !c.mark0);
        EXPECT_EQ(Shown(strip->GetMark(1)), c.mark1);
        for (int32_t k = 2; k < OutputChannel::MeterCount; ++k)
            EXPECT_TRUE(Hidden(strip->GetMark(k))) << k;
    }
}

TEST_F(Strips, ChannelsPastTheRoutingTableCountAsNotConnected)
{
    // Outputs read from a file may sum to more than the table's 64 channels:
    // output 4 would start at flat channel 64.
    for (int32_t i = 0; i < 5; ++i) {
        Output(i).numChannels = 16;
        Output(i).auxIdx = -1;
    }
    // The remainder routes all 64 channels to host outputs 0 to 15, so a mark cannot come from a
    // routing value. What remains is the place of the channel itself.
    for (int32_t c = 0; c < InstrumentRack::MixChannelCount; ++c)
        engine->rack.hostRouting[c] = c % 16;
    // Output 3 covers flat channels 48 to 63, the last ones in the table. It shows that the limit
    // is not set too low, before output 4, from 64 to 79, shows that it holds.
    OutputChannel* inside = ShowStrip(3, OutputChannel::MainPlainForm);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_TRUE(Hidden(inside->GetMark(k))) << k;
    OutputChannel* past = ShowStrip(4, OutputChannel::MainPlainForm);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_TRUE(Shown(past->GetMark(k))) << k;
    // Its meters tick without reading past the table.
    Ticks(2);
}

TEST_F(Strips, ASingleClickSelectsASlotAndADoubleClickTurnsEffectEditingOver)
{
    OutputChannel* strip = ShowStrip(1, OutputChannel::MainInsertsForm);
    OV::VGX::SwitchControl* slot = strip->GetSlotSwitch(2);
    // A release ends the single click the switch reports.
    OV::UIA::MouseButtonEvent release{20, 80, 0, 1, 2};
    OV::VGX::SwitchNotification click{OV::UIA::EventMouseButton, &release, 0};
    EXPECT_TRUE(strip->OnControlMessage(OutputChannel::SlotSwitches[2], 100001, &click));
    // The selection packs the channel above the low eight bits and the slot into them. Channel 1
    // with slot 2 gives 258; the shift binds tighter than the or, so no brackets are needed.
    EXPECT_EQ(engine->selectedOutputInsert, 1 << 8 | 2);
    EXPECT_FALSE(engine->editOutputEffect);
    DoubleClick(strip, slot->GetRect());
    EXPECT_EQ(engine->selectedOutputInsert, 1 << 8 | 2);
    // Editing turns on with the first double click and off with the second, while the selection
    // stays. The flag is turned over, not set.
    EXPECT_TRUE(engine->editOutputEffect);
    DoubleClick(strip, slot->GetRect());
    EXPECT_FALSE(engine->editOutputEffect);
    // Another slot's double click selects that one.
    DoubleClick(strip, strip->GetSlotSwitch(0)->GetRect());
    EXPECT_EQ(engine->selectedOutputInsert, 1 << 8 | 0);
    EXPECT_TRUE(engine->editOutputEffect);
    // Without insert rows shown, a double click is not looked at.
    GetPreferences().insertsVisible = false;
    // Slot 2 is double-clicked while slot 0 is selected and editing is on. Any reaction would
    // change either the selection or the flag, so both are compared.
    DoubleClick(strip, slot->GetRect());
    EXPECT_EQ(engine->selectedOutputInsert, 1 << 8 | 0);
    EXPECT_TRUE(engine->editOutputEffect);
}

TEST_F(Strips, TheEffectMenuOffersTheInsertEffectsAndItsChoicesSetTheSlot)
{
    OutputChannel* strip = ShowStrip(0, OutputChannel::MainInsertsForm);
    OV::VGX::PopupMenu& menu = strip->GetSlotMenu(1)->GetMenu();
    ASSERT_EQ(menu.GetItemCount(), 16u);
    EXPECT_EQ(menu.GetItem(0)->text, "Empty");
    EXPECT_EQ(menu.GetItem(0)->id, -1);
    EXPECT_TRUE(menu.GetItem(1)->separator);
    EXPECT_EQ(menu.GetItem(2)->text, "Compressor  ");
    EXPECT_EQ(menu.GetItem(2)->shortText, "Compr.");
    EXPECT_EQ(menu.GetItem(2)->id, 0x40200);
    EXPECT_EQ(menu.GetItem(14)->text, "Convolution  ");
    EXPECT_EQ(menu.GetItem(15)->text, "filters");
    ASSERT_NE(menu.GetItem(15)->subMenu, nullptr);
    const OV::VGX::PopupMenu& filters = *menu.GetItem(15)->subMenu;
    ASSERT_EQ(filters.GetItemCount(), 19u);
    EXPECT_EQ(filters.GetItem(0)->text, "1-pole LP  ");
    EXPECT_EQ(filters.GetItem(0)->shortText, "LP 1");
    EXPECT_EQ(filters.GetItem(18)->text, "3-band EQ  ");
    EXPECT_EQ(filters.GetItem(18)->id, 0x40718);
    // These ids are looked up in the top menu, and -1 says that no such item exists. Offering one
    // there would let the user put an effect into a slot that the menu is meant to leave out.
    for (int32_t gainerOrPanner : {0x41400, 0x40500, 0x40B00})
        EXPECT_EQ(menu.FindItemById(gainerOrPanner), -1);

    struct Case {
        const char* what;
        int32_t id;
        int32_t type, subtype;
    };
    // Without a choice the slot is left as it is and nobody is told.
    engine->SetOutputInsertEffect(0, 1, 18, 0);
    const size_t before = context->GetPendingCount();
    EXPECT_FALSE(menu.SelectItemById(0x7FFFFFFF));
    EXPECT_TRUE(strip->OnControlMessage(OutputChannel::SlotMenus[1], 100001, nullptr));
    EXPECT_EQ(Output(0).effects[1].effectType, 18);
    EXPECT_EQ(context->GetPendingCount(), before);
    // The ids hold the type in bits 8 to 15 and the subtype in the low eight: 0x41100 gives type
    // 0x11, which is 17, and 0x40711 gives type 7 with subtype 17. "Empty" has -1 instead and
    // clears the slot to type 0.
    const Case cases[] = {{"reverb", 0x41100, 17, 0}, {"4-stage ladder", 0x40711, 7, 17}, {"Empty", -1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(menu.SelectItemById(c.id));
        EXPECT_TRUE(strip->OnControlMessage(OutputChannel::SlotMenus[1], 100001, nullptr));
        EXPECT_EQ(Output(0).effects[1].effectType, c.type);
        if (c.type == 7) {
            EXPECT_EQ(Output(0).effects[1].GetModuleClassId(), 0x40700 | c.subtype);
        }
        // Every view hears of the change (one waiting notice for them all).
        EXPECT_EQ(context->GetPendingCount(), before + 1);
    }
}

TEST_F(Strips, ASlotShowsItsEffectsShortNameOrItsCodeWhenTheNameDoesNotFit)
{
    struct Case {
        const char* what;
        int16_t channels;
        int32_t type, subtype;
        const char* caption;
        int32_t switchPicture;
    };
    // The caption depends on the width as well as on the effect: "Reverb" fits at 123 pixels and
    // gives way to "rv" at 53. An empty slot follows the same rule with "Empty" and "-".
    const Case cases[] = {
        {"reverb on a wide strip", 16, 17, 0, "Reverb", OutputChannel::EffectSwitchPicture},
        {"reverb on a stereo strip", 2, 17, 0, "rv", OutputChannel::EffectSwitchPicture},
        {"a ladder filter on a stereo strip", 2, 7, 17, "ld", OutputChannel::EffectSwitchPicture},
        {"an empty slot on a wide strip", 16, 0, 0, "Empty", OutputChannel::MainEmptySwitchPicture},
        {"an empty slot on a stereo strip", 2, 0, 0, "-", OutputChannel::MainEmptySwitchPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Output(0).numChannels = c.channels;
        if (c.type != 0)
            engine->SetOutputInsertEffect(0, 0, c.type, c.subtype);
        else
            engine->ClearOutputInsertEffect(0, 0);
        OutputChannel* strip = ShowStrip(0, OutputChannel::MainInsertsForm);
        // Layout narrowed the rows; the next refresh fits the captions.
        strip->Refresh();
        EXPECT_EQ(Caption(strip->GetSlotSwitch(0)), c.caption);
        EXPECT_EQ(strip->GetSlotSwitch(0)->GetPictureId(), c.switchPicture);
    }
    // The selected slot is lit; an aux channel's empty slot has its own look.
    engine->SetOutputInsertEffect(0, 0, 17, 0);
    // The value comes to 0, which is a real selection, channel 0 with slot 0, and not a sign for
    // none. The aux strip below asks for its own slot 0, and channel 3 keeps that one unlit.
    engine->selectedOutputInsert = 0 << 8 | 0;
    OutputChannel* strip = ShowStrip(0, OutputChannel::MainInsertsForm);
    EXPECT_EQ(strip->GetSlotSwitch(0)->GetPictureId(), OutputChannel::SelectedSwitchPicture);
    EXPECT_EQ(strip->GetSlotMenu(0)->GetPictureId(), OutputChannel::SelectedMenuPicture);
    EXPECT_EQ(strip->GetSlotSwitch(0)->item.GetFontId(), OutputChannel::SelectedSlotFont);
    OutputChannel* aux = ShowStrip(3, OutputChannel::AuxInsertsForm);
    EXPECT_EQ(aux->GetSlotSwitch(0)->GetPictureId(), OutputChannel::AuxEmptySwitchPicture);
    EXPECT_EQ(aux->GetSlotMenu(0)->GetPictureId(), OutputChannel::AuxEmptyMenuPicture);
}

TEST_F(Strips, TheHintShowsTheLongNameAfterFourteenTicksButNeverForAnEmptySlot)
{
    // A stereo strip: "Reverb" does not fit slot 0, nor "Empty" slot 1.
    engine->SetOutputInsertEffect(0, 0, 17, 0);
    OutputChannel* strip = ShowStrip(0, OutputChannel::MainInsertsForm);
    strip->Refresh();
    const OV::UIA::Rect row0 = strip->GetSlotRow(0)->GetRect();
    Move(row0.left + 3, row0.top + 3);
    EXPECT_EQ(strip->GetHoveredRow(), 0);
    // The move itself sets the counter to 1. Thirteen ticks still leave the hint hidden and the
    // fourteenth brings it up, so both sides of the delay are checked.
    EXPECT_EQ(strip->GetHintCounter(), 1);
    Ticks(13);
    EXPECT_FALSE(owner.hint.shown);
    Ticks(1);
    EXPECT_TRUE(owner.hint.shown);
    // The hint takes the long text with its two trailing spaces, written as the menu items are,
    // and not the fitted caption on the switch.
    EXPECT_EQ(owner.hint.text, "Reverb  ");
    EXPECT_EQ(owner.hint.position.x, row0.left);
    EXPECT_EQ(owner.hint.position.y, row0.top - 16);
    EXPECT_EQ(owner.hint.minimum.width, 56);
    EXPECT_EQ(owner.hint.minimum.height, 22);
    // Moving onto the empty slot's row hides it, and it never comes back
    // there.
    const OV::UIA::Rect row1 = strip->GetSlotRow(1)->GetRect();
    Move(row1.left + 3, row1.top + 3);
    EXPECT_FALSE(owner.hint.shown);
    // An empty slot's row counts as no row at all. The hover is therefore -1 as soon as the
    // pointer is there, and the twenty ticks below, more than the hint needs, have nothing to
    // count for.
    EXPECT_EQ(strip->GetHoveredRow(), -1);
    Move(row1.left + 4, row1.top + 3);
    Ticks(20);
    EXPECT_FALSE(owner.hint.shown);
    EXPECT_EQ(strip->GetHoveredRow(), -1);
}

TEST_F(Strips, ANameIsKeptToSixteenCharactersAndTellsEveryView)
{
    OutputChannel* strip = ShowStrip(0, OutputChannel::MainInsertsForm);
    strip->GetNameField()->SetText("abcdefghijklmnopqrst");
    // The count is taken after the text is set, so that the notices compared below come from the
    // name message alone.
    const size_t before = context->GetPendingCount();
    EXPECT_TRUE(strip->OnControlMessage(OutputChannel::NameField, 100001, nullptr));
    EXPECT_STREQ(Output(0).name.Text(), "abcdefghijklmnop");
    // The multi, then every rack slot (no instrument is edited).
    EXPECT_EQ(context->GetPendingCount(), before + 1 + InstrumentRack::SlotCount);
    strip->Refresh();
    // Twenty letters were typed and "a" to "p" remain. The refresh copies the shortened name back,
    // so the field ends up showing what is stored.
    EXPECT_EQ(strip->GetNameField()->GetText(), "abcdefghijklmnop");
}

TEST_F(Strips, TheHostOutputsChangedFlagIsTakenOnATickAndTellsEveryView)
{
    ShowStrip(0, OutputChannel::MainInsertsForm);
    engine->outputsChanged = true;
    Ticks(1);
    EXPECT_FALSE(engine->outputsChanged);
    // At least this many is asked for, since other notices may already be waiting. The flag above
    // must be down again, or each further tick would send the whole round once more.
    EXPECT_GE(context->GetPendingCount(), size_t(1 + InstrumentRack::SlotCount));
}

TEST_F(Strips, ADoubleClickThroughTheWindowSelectsTheSlotAndTurnsEditingOverOnce)
{
    OutputChannel* strip = ShowStrip(1, OutputChannel::MainInsertsForm);
    const OV::UIA::Rect slot = strip->GetSlotSwitch(3)->GetRect();
    const int32_t x = (slot.left + slot.right) / 2, y = (slot.top + slot.bottom) / 2;
    // Four presses come in two pairs. The first pair turns editing on and the second off, so a
    // handler that reacted to both presses of a pair would end where it began and fail at once.
    for (bool editing : {true, false}) {
        SCOPED_TRACE(editing);
        for (int press = 0; press < 2; ++press) {
            // Unlike the tests that call the strip directly, this one goes through the window
            // system, which has to recognise the pair by itself. Both presses therefore fall on
            // the same point.
            screen->InjectButton(window->GetHandle(), 1, true, x, y);
            screen->InjectButton(window->GetHandle(), 1, false, x, y);
            screen->Dispatch();
        }
        EXPECT_EQ(engine->selectedOutputInsert, 1 << 8 | 3);
        EXPECT_EQ(engine->editOutputEffect, editing);
        // Far enough apart in time, the next two presses make a new pair.
        Ticks(25);
    }
}

TEST_F(Strips, MetersTakeTheCubeRootOfEachChannelsLinearPeakAndRestartTheirHoldAtFullScale)
{
    // The surround output starts at flat channel 4; its third channel is at
    // full scale, the others at half and at silence.
    OutputChannel* strip = ShowStrip(Surround, OutputChannel::MainInsertsForm);
    // Silence, full scale and two values between are mixed, so that a meter reading its
    // neighbour's channel would show the wrong level.
    const float peaks[6] = {0.5f, 0.0f, 1.0f, 0.25f, 0.0f, 0.0f};
    for (int32_t k = 0; k < 6; ++k) {
        float block[PeakMeter::BlockFrames];
        std::fill(std::begin(block), std::end(block), peaks[k]);
        const float silence[PeakMeter::BlockFrames] = {};
        // The meter reports a block's peak one block later.
        engine->rack.meters[4 + k].Process(block, PeakMeter::BlockFrames, 0, 1.0f, true);
        // The silent block pushes the measured peak out. It also leaves silence as the next thing
        // to report, which the last loop relies on.
        engine->rack.meters[4 + k].Process(silence, PeakMeter::BlockFrames, 0, 1.0f, true);
    }
    Ticks(1);
    for (int32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        auto* meter = dynamic_cast<LevelMeter*>(strip->GetMeter(k));
        ASSERT_NE(meter, nullptr);
        LevelMeterForm* form = meter->GetTypedForm();
        ASSERT_NE(form, nullptr);
        // A peak of 0.5 gives about 0.794 and 0.25 about 0.63, while 0 and 1 stay as they are. The
        // exponent is written as 0.33333 and the tolerance is 1e-5.
        EXPECT_NEAR(form->GetLevel(), std::pow(peaks[k], 0.33333f), 1e-5);
        if (peaks[k] >= 1.0f)
            EXPECT_GT(form->GetHoldCounter(), 0);
        else
            EXPECT_EQ(form->GetHoldCounter(), 0);
    }
    // The levels were taken: the next tick shows silence.
    Ticks(1);
    // Reading a level takes it away. A second reading of the same peak, or a level that fell
    // slowly, would leave something above 0 here.
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(dynamic_cast<LevelMeter*>(strip->GetMeter(k))->GetTypedForm()->GetLevel(), 0.0f) << k;
}
