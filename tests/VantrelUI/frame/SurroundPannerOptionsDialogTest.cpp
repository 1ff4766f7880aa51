// The surround panner options dialog over an instrument whose group and
// whose own insert chain each hold a Surround Panner: the captions and
// channel counts of either place, "???" where a slot has no effect or no
// running object, values written through the engine's parameters as they
// are entered, and the three ways the dialog ends with the opener's
// routing follow-up; an opening waits for a load on another thread and
// reads the running object only under the engine lock.
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ValueEditSubForm.h"
#include "VantrelUI/frame/SurroundPannerOptionsDialog.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "effects/base/DspModule.h"
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "tests/engine/LoadHoldingTheLock.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace SurroundPannerOptionsTesting {

using Form = SurroundPannerOptionsForm;

// Puts an instrument at one rack address and a panner both in its own chain and in its group's,
// with the same four values in both records. The tests either build the dialog and read or set its
// controls directly, or run it modally through RunSurroundPannerOptionsDialog with a scripted
// click.
class SurroundPannerOptions : public HeaderTesting::Header {
protected:
    static constexpr int32_t Address = 3 * 128;
    // The two panners sit at different indexes, so a dialog that took the wrong chain would find
    // no panner there. Slot 5 stays empty in both chains, and slot 6 gets a record only in the
    // group's.
    static constexpr int32_t GroupSlot = 2, InstrumentSlot = 1, EmptySlot = 5, UnbuiltSlot = 6;

    void SetUp() override
    {
        Header::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before anything uses the engine.
        if (HasFatalFailure())
            return;
        instrument = Occupy(Address, "panned");
        group = instrument->GetGroup(0);
        ASSERT_NE(group, nullptr);
        group->selectedForEdit = 1;
        // One input channel against more than two speakers keeps the input and output counts apart
        // in the expected texts.
        group->channelCount = 1;
        engine->AddGroupInsertEffect(Address, 0, GroupSlot, EffectSurroundPanner, 0);
        engine->SetInstrumentInsertEffect(Address, InstrumentSlot, EffectSurroundPanner, 0);
        ASSERT_NE(GroupPanner(), nullptr);
        ASSERT_EQ(GroupPanner()->effectType, EffectSurroundPanner);
        ASSERT_NE(InstrumentPanner(), nullptr);
        ASSERT_EQ(InstrumentPanner()->effectType, EffectSurroundPanner);
        ASSERT_TRUE(group->insertObjects[GroupSlot].HoldsObject());
        ASSERT_TRUE(instrument->insertModules[InstrumentSlot].HoldsObject());
        for (EffectSlot* record : {GroupPanner(), InstrumentPanner()}) {
            // Four different values, so that swapped fields would show. The cutoff appears as it
            // is, while the amounts appear as percentages: 0.25 as 25, 0.4 as 40 and 0.75 as 75.
            record->surroundPanner.lfeXOverFreq = 120.0f;
            record->surroundPanner.amountAir = 0.25f;
            record->surroundPanner.amountDelay = 0.4f;
            record->surroundPanner.amountDoppler = 0.75f;
        }
        // A record whose running object was never made.
        EffectSlot* unbuilt = ProvideEffectSlot(group->insertFx[UnbuiltSlot]);
        ASSERT_NE(unbuilt, nullptr);
        // The type is set on the record directly and not through the engine, which leaves the slot
        // without a running object. Only the cutoff is set besides; the three amounts keep what
        // the new record came with, shown as 50.
        unbuilt->effectType = EffectSurroundPanner;
        unbuilt->surroundPanner.lfeXOverFreq = 80.0f;
        ASSERT_FALSE(group->insertObjects[UnbuiltSlot].HoldsObject());
    }

    // Looks the record up at each call, so a test gets the one in place at that moment, also after
    // a load has changed it.
    EffectSlot* GroupPanner() const { return group->GetInsertEffect(GroupSlot); }
    EffectSlot* InstrumentPanner() const { return instrument->GetInsertEffect(InstrumentSlot); }

    // A missing control, or one that is no label, gives "(none)", so the comparison fails with a
    // readable text and no null is followed.
    static std::string Text(SurroundPannerOptionsDialog& dialog, int32_t id)
    {
        auto* label = dynamic_cast<OV::VGX::LabelControl*>(dialog.GetForm().FindControl(id));
        return label != nullptr ? label->GetText() : "(none)";
    }
    // The number sits in a box inside the field's own sub form. Null comes back if the control,
    // its type or the sub form is not as expected, and the callers check for that.
    static OV::VGX::ValueEditControl* Box(SurroundPannerOptionsDialog& dialog, int32_t id)
    {
        auto* field = dynamic_cast<ValueEditEx*>(dialog.GetForm().FindControl(id));
        return field != nullptr && field->GetFieldForm() != nullptr ? field->GetFieldForm()->box : nullptr;
    }
    // What the field shows: "???" while undefined, else its value.
    static std::string Shown(SurroundPannerOptionsDialog& dialog, int32_t id)
    {
        OV::VGX::ValueEditControl* box = Box(dialog, id);
        if (box == nullptr)
            return "(none)";
        // Adding 0.5 before the cut to int rounds to the nearest whole number, so a value that
        // came back as 39.99999 still reads "40". That holds for values from zero up.
        return box->undefined ? "???" : std::to_string(int(box->value.ToDouble() + 0.5));
    }
    // The value is set on the inner box with no key events. The assertion leaves only this helper,
    // so the calling test goes on after a missing box.
    static void Enter(SurroundPannerOptionsDialog& dialog, int32_t id, double value)
    {
        OV::VGX::ValueEditControl* box = Box(dialog, id);
        ASSERT_NE(box, nullptr) << id;
        box->SetValue(OV::VGX::ControlValue(value), true, 0, nullptr, true);
    }

    Instrument* instrument = nullptr;
    Group* group = nullptr;
};

TEST_F(SurroundPannerOptions, EachPlaceShowsItsCaptionsCountsAndValues)
{
    // The count is read from the record the engine made, so the expected texts follow the default
    // layout. Being over two, it cannot be mistaken for the group's single input channel.
    const int32_t speakers = GroupPanner()->surroundPanner.numSpk;
    ASSERT_GT(speakers, 2) << "the default layout is wider than stereo";
    ASSERT_EQ(InstrumentPanner()->surroundPanner.numSpk, speakers);
    struct Case {
        const char* what;
        // A group of -1 means the instrument's own chain, and the slot then indexes that chain.
        int32_t address, group, slot;
        const char *inputCaption, *outputCaption;
        std::string inputs, outputs;
        std::string lfe, air, doppler, delay;
    };
    const std::string all = std::to_string(speakers);
    const std::string instrumentInputs = std::to_string(instrument->channelCount);
    const Case cases[] = {
        {"a group's panner", Address, 0, GroupSlot, "Input Channels (from Samples)",
         "Output Channels (to Group Output)", "1", all, "120", "25", "75", "40"},
        {"the instrument's panner", Address, -1, InstrumentSlot, "Input Channels (from Group)",
         "Output Channels (to Instrument Output)", instrumentInputs, all, "120", "25", "75", "40"},
        {"an empty group slot", Address, 0, EmptySlot, "Input Channels (from Samples)",
         "Output Channels (to Group Output)", "1", "???", "???", "???", "???", "???"},
        {"a group panner without running object", Address, 0, UnbuiltSlot, "Input Channels (from Samples)",
         "Output Channels (to Group Output)", "1", "???", "80", "50", "50", "50"},
        {"an empty instrument slot", Address, -1, EmptySlot, "Input Channels (from Group)",
         "Output Channels (to Instrument Output)", instrumentInputs, "???", "???", "???", "???", "???"},
        {"a slot index past the chain", Address, 0, 8, "Input Channels (from Samples)",
         "Output Channels (to Group Output)", "1", "???", "???", "???", "???", "???"},
        {"a group that does not exist", Address, 4, GroupSlot, "Input Channels (from Samples)",
         "Output Channels (to Group Output)", "???", "???", "???", "???", "???", "???"},
        {"an empty rack slot", 9 * 128, -1, InstrumentSlot, "Input Channels (from Group)",
         "Output Channels (to Instrument Output)", "???", "???", "???", "???", "???", "???"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built but never run: the constructor alone has to fill the controls.
        SurroundPannerOptionsDialog dialog(&resources, engine.get(), c.address, c.group, c.slot);
        EXPECT_EQ(Text(dialog, Form::InputCaption), c.inputCaption);
        EXPECT_EQ(Text(dialog, Form::OutputCaption), c.outputCaption);
        EXPECT_EQ(Text(dialog, Form::InputCount), c.inputs);
        EXPECT_EQ(Text(dialog, Form::OutputCount), c.outputs);
        EXPECT_EQ(Shown(dialog, Form::LfeCutoff), c.lfe);
        EXPECT_EQ(Shown(dialog, Form::AirAbsorption), c.air);
        EXPECT_EQ(Shown(dialog, Form::Doppler), c.doppler);
        EXPECT_EQ(Shown(dialog, Form::DelayPanning), c.delay);
        // Zero is also what the close box gives, so a dialog nobody has answered counts as closed
        // without a choice.
        EXPECT_EQ(dialog.GetResult(), 0);
    }
}

TEST_F(SurroundPannerOptions, EnteredValuesAreWrittenAtOnceInThePannersUnits)
{
    struct Case {
        int32_t field;
        double entered;
        // A pointer to member lets each row name the record field its control must reach, so a
        // control wired to the wrong amount fails.
        float SurroundPannerParams::*stored;
        float expected;
    };
    // The rows run in order on one dialog, so each meets what the earlier ones left: the delay
    // goes to 1.0 and then back to 0.0. Percentages are divided by 100 (50 gives 0.5) and the
    // cutoff is stored unscaled. Holding to the range comes first, so 140 becomes 100 and is
    // stored as 1.0, and a cutoff of 5 becomes 20.
    const Case cases[] = {
        {Form::Doppler, 50, &SurroundPannerParams::amountDoppler, 0.5f},
        {Form::LfeCutoff, 2500, &SurroundPannerParams::lfeXOverFreq, 2500.0f},
        {Form::AirAbsorption, 30, &SurroundPannerParams::amountAir, 0.3f},
        {Form::DelayPanning, 100, &SurroundPannerParams::amountDelay, 1.0f},
        {Form::DelayPanning, 0, &SurroundPannerParams::amountDelay, 0.0f},
        // Held to the field's range before it is written.
        {Form::LfeCutoff, 5, &SurroundPannerParams::lfeXOverFreq, 20.0f},
        {Form::Doppler, 140, &SurroundPannerParams::amountDoppler, 1.0f},
    };
    for (int32_t g : {0, -1}) {
        EffectSlot* record = g < 0 ? InstrumentPanner() : GroupPanner();
        const EffectSlot* other = g < 0 ? GroupPanner() : InstrumentPanner();
        // Read anew in each pass, because the passes build on each other. In the second one the
        // other panner is the group's, which the first pass left with a cutoff of 20 and a doppler
        // of 1.0.
        const float otherCutoff = other->surroundPanner.lfeXOverFreq;
        const float otherDoppler = other->surroundPanner.amountDoppler;
        SurroundPannerOptionsDialog dialog(&resources, engine.get(), Address, g, g < 0 ? InstrumentSlot : GroupSlot);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(g) + " / " + std::to_string(c.field) + " <- " + std::to_string(c.entered));
            Enter(dialog, c.field, c.entered);
            // No tick or dispatch comes between entering and checking, so the write has to happen
            // within the call.
            EXPECT_FLOAT_EQ(record->surroundPanner.*c.stored, c.expected);
        }
        EXPECT_EQ(other->surroundPanner.lfeXOverFreq, otherCutoff) << "the other panner is left alone";
        EXPECT_EQ(other->surroundPanner.amountDoppler, otherDoppler);
        EXPECT_EQ(dialog.GetResult(), 0) << "a change does not end the dialog";
    }
}

TEST_F(SurroundPannerOptions, AValueForAnEmptySlotStoresNoEffect)
{
    SurroundPannerOptionsDialog dialog(&resources, engine.get(), Address, 0, EmptySlot);
    ASSERT_EQ(Shown(dialog, Form::Doppler), "???");
    Enter(dialog, Form::Doppler, 50);
    const EffectSlot* slot = group->GetInsertEffect(EmptySlot);
    // Either no record at all or one with effect type 0 counts as an empty slot.
    EXPECT_TRUE(slot == nullptr || slot->effectType == 0);
    // 0.75 is SetUp's value in slot 2, so this catches a write that landed in the group's real
    // panner.
    EXPECT_FLOAT_EQ(GroupPanner()->surroundPanner.amountDoppler, 0.75f);
}

TEST_F(SurroundPannerOptions, CloseOutRoutingAndTheCloseBoxGiveTheirResultsAndOnlyAGroupsRoutingOpens)
{
    // The buttons' middles in the dialog's form.
    SurroundPannerOptionsDialog layout(&resources, engine.get(), Address, 0, GroupSlot);
    enum Way { CloseButton, OutRoutingButton, CloseBox };
    struct Case {
        const char* what;
        Way way;
        int32_t group;
        // Close gives 1, Out Routing 2 and the close box 0, the same for a group and an
        // instrument.
        int32_t result;
        // Whether the opener follows up with the routing view. The instrument's Out Routing row
        // still returns 2 but expects no view.
        bool routingShown;
    };
    const Case cases[] = {
        {"Close, group", CloseButton, 0, 1, false},
        {"Out Routing..., group", OutRoutingButton, 0, 2, true},
        {"the close box, group", CloseBox, 0, 0, false},
        {"Close, instrument", CloseButton, -1, 1, false},
        {"Out Routing..., instrument", OutRoutingButton, -1, 2, false},
        {"the close box, instrument", CloseBox, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag and the queue are emptied before each case, so what is found afterwards comes
        // from this run alone; the group's routing case leaves both set.
        instrument->upDownMixOpenGroup = false;
        controller->GetContext().DeliverPendingNotifications(true);
        ASSERT_EQ(controller->GetContext().GetPendingCount(), 0u);
        std::string title;
        window::Rect shownAt{};
        // The script is handed over first because the run below returns only when the dialog has
        // ended; the script acts from inside the modal loop.
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            const window::WindowId content = screen->Focused();
            window::WindowId top = content;
            // Climbs from the focused content to the first window that is not a child or has no
            // parent. Title, position and close request belong to that outer window, while clicks
            // go to the content.
            while (screen->GetParent(top) != 0 && screen->GetKind(top) == window::WindowKind::Child)
                top = screen->GetParent(top);
            title = screen->GetTitle(top);
            shownAt = screen->GetGeometry(top);
            if (c.way == CloseBox) {
                screen->InjectCloseRequest(top);
            } else {
                const int32_t id = c.way == CloseButton ? Form::CloseButton : Form::OutRoutingButton;
                // The dialog under test is built inside the run and cannot be reached from here,
                // so the button's place comes from a second one with the same form.
                const OV::UIA::Rect rect = layout.GetForm().FindControl(id)->GetRect();
                const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
                screen->InjectButton(content, 1, true, x, y);
                screen->InjectButton(content, 1, false, x, y);
            }
            screen->Dispatch();
        });
        // Taken before the run, so an unchanged count afterwards means the script ended this loop.
        const int failed = screen->FailedModalLoops();
        EXPECT_EQ(RunSurroundPannerOptionsDialog(controller->GetContext(), engine.get(), Address, c.group,
                                                 c.group < 0 ? InstrumentSlot : GroupSlot),
                  c.result);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ended";
        EXPECT_EQ(title, "Surround Panner Options");
        // Centred over the editor window.
        const OV::UIA::Rect editorAt = controller->GetWindowRect();
        // One pixel is allowed because halving whole coordinates drops a remainder: edges 101 and
        // 200 give 150 for 150.5.
        EXPECT_NEAR((shownAt.left + shownAt.right) / 2, (editorAt.left + editorAt.right) / 2, 1);
        EXPECT_NEAR((shownAt.top + shownAt.bottom) / 2, (editorAt.top + editorAt.bottom) / 2, 1);
        EXPECT_EQ(bool(instrument->upDownMixOpenGroup), c.routingShown);
        // The routing follow-up leaves exactly one notification waiting, and the other endings
        // leave none.
        EXPECT_EQ(controller->GetContext().GetPendingCount(), c.routingShown ? 1u : 0u);
    }
}

// The dialog is shown once, as it opens, with no tick to catch up on: an
// opening while a load on another thread holds the lock waits for the load
// (its question meanwhile taking its default) and shows what it left.
TEST_F(SurroundPannerOptions, AnOpeningWhileALoadHoldsTheLockWaitsForItAndShowsWhatItLeft)
{
    const struct {
        const char* name;
        int32_t group, slot;
        std::function<void()> change;
        // The expected input count and cutoff as one text. For the group, a read ahead of the
        // load's change would give "1, 120" and not "2, 300".
        std::string left;
    } rows[] = {
        {"a group's panner", 0, GroupSlot,
         [this] {
             group->channelCount = 2;
             GroupPanner()->surroundPanner.lfeXOverFreq = 300.0f;
         },
         "2, 300"},
        {"the instrument's panner", -1, InstrumentSlot,
         [this] {
             instrument->channelCount = 3;
             InstrumentPanner()->surroundPanner.lfeXOverFreq = 400.0f;
         },
         "3, 400"},
    };
    // The editor's first tick, as its window gives it once open: a load's
    // question then waits for the editor's thread.
    screen->AdvanceClock(40);
    screen->Dispatch();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeaderTesting::Scripted::Clear();
        // The load begins before the dialog is built on this thread, so the constructor meets it
        // in progress.
        LoadHoldingTheLock load(*engine, row.change);
        // Kept outside the block, as the dialog is gone before the load is ended and the text
        // compared.
        std::string shown;
        {
            SurroundPannerOptionsDialog dialog(&resources, engine.get(), Address, row.group, row.slot);
            shown = Text(dialog, Form::InputCount) + ", " + Shown(dialog, Form::LfeCutoff);
        }
        load.End();
        EXPECT_EQ(shown, row.left);
        EXPECT_TRUE(HeaderTesting::Scripted::boxes.empty()) << "the load's question took its default";
    }
}

// A value entered, or "Out Routing...", after a load on another thread
// replaced the instrument the dialog showed (it loaded the program anew,
// which counts a load, and left a value of its own): the load holds the lock
// as the write comes, or ended between the opening and the write. Nothing is
// written; for a value, the form's next tick shows what the load left and a
// value entered after that goes in.
TEST_F(SurroundPannerOptions, AWriteAfterALoadReplacedTheInstrumentWaitsForTheDialogToShowWhatItLeft)
{
    const struct {
        const char* name;
        int32_t group, slot;
        // A function and not a pointer, because the load replaces the instrument and a record
        // fetched before it may no longer be the one in place.
        std::function<EffectSlot*()> record;
    } places[] = {
        {"a group's panner", 0, GroupSlot, [this] { return GroupPanner(); }},
        {"the instrument's panner", -1, InstrumentSlot, [this] { return InstrumentPanner(); }},
    };
    // The editor's first tick, as its window gives it once open: a load's
    // question then waits for the editor's thread.
    screen->AdvanceClock(40);
    screen->Dispatch();
    // With the lock held, the write meets a load in progress; otherwise the load is over and only
    // the dialog's view is out of date. Both must end alike.
    for (const bool heldAsTheWriteComes : {true, false}) {
        const std::string when = heldAsTheWriteComes ? ", held as the write comes" : ", ended before";
        // One load object serves three Start and End pairs per timing: the two places and then Out
        // Routing.
        ReplacingLoad load(*engine, Address, heldAsTheWriteComes);
        for (const auto& place : places) {
            SCOPED_TRACE(place.name + when);
            HeaderTesting::Scripted::Clear();
            place.record()->surroundPanner.lfeXOverFreq = 120.0f;
            SurroundPannerOptionsDialog dialog(&resources, engine.get(), Address, place.group, place.slot);
            // 300 differs from both the 120 shown and the 500 entered, so the record tells which
            // write came last: 500 would mean the outdated dialog wrote over the load.
            load.Start([&] { place.record()->surroundPanner.lfeXOverFreq = 300.0f; });
            Enter(dialog, Form::LfeCutoff, 500);
            load.End();
            EXPECT_FLOAT_EQ(place.record()->surroundPanner.lfeXOverFreq, 300.0f) << "nothing written";
            // The tick is sent to the form by hand, so the refresh happens at a known point
            // between the two entries.
            dialog.GetForm().OnEvent(OV::UIA::EventTimerTick, nullptr);
            EXPECT_EQ(Shown(dialog, Form::LfeCutoff), "300") << "the tick shows what the load left";
            // The same value again, to show that the refusal was tied to the outdated view and not
            // to the value.
            Enter(dialog, Form::LfeCutoff, 500);
            EXPECT_FLOAT_EQ(place.record()->surroundPanner.lfeXOverFreq, 500.0f) << "once shown, the value goes in";
            EXPECT_TRUE(HeaderTesting::Scripted::boxes.empty()) << "the load's question took its default";
        }

        SCOPED_TRACE("Out Routing..." + when);
        instrument->upDownMixOpenGroup = false;
        // The button's middle in the dialog's form.
        const OV::UIA::Rect rect = SurroundPannerOptionsDialog(&resources, engine.get(), Address, 0, GroupSlot)
                                       .GetForm()
                                       .FindControl(Form::OutRoutingButton)
                                       ->GetRect();
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            // Starts once the dialog is open and before the click, with no change of its own, so
            // the replacement alone has to keep the routing view shut.
            load.Start([] {});
            const window::WindowId content = screen->Focused();
            const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
            screen->InjectButton(content, 1, true, x, y);
            screen->InjectButton(content, 1, false, x, y);
            screen->Dispatch();
        });
        // The click still ends the dialog with the Out Routing result; only the follow-up is
        // dropped.
        EXPECT_EQ(RunSurroundPannerOptionsDialog(controller->GetContext(), engine.get(), Address, 0, GroupSlot),
                  SurroundPannerOptionsDialog::OutRouting);
        load.End();
        EXPECT_FALSE(instrument->upDownMixOpenGroup) << "no routing view opens on what the load left";
    }
}

// A running object that puts out channels only to a reader holding the
// engine lock: a chain rebuild swaps the object out under that lock and
// frees it after, with no load lock.
class LockWatchingModule final : public DspModule {
public:
    // Keeps a reference to the lock, which must outlive the module and its clones.
    explicit LockWatchingModule(OV::GP::CriticalSection& lock) : lock_(lock) {}
    // Builds in memory the caller provides, which must have room for GetObjectSize bytes; the
    // clone watches the same lock.
    DspModule* CloneInto(void* memory) const override { return new (memory) LockWatchingModule(lock_); }
    int32_t GetObjectSize() const override { return int32_t(sizeof(LockWatchingModule)); }
    void Process(int32_t, bool) override {}
    // Answers 4 to a thread that holds the lock and 0 to others, so the count on the dialog tells
    // how it was read.
    int32_t GetOutputChannelCount() const override { return lock_.IsHeldByCaller() ? 4 : 0; }

private:
    OV::GP::CriticalSection& lock_;
};

TEST_F(SurroundPannerOptions, TheRunningObjectsChannelsAreReadUnderTheEngineLock)
{
    // Lives on the stack, so each slot has to get its own object back before the test ends.
    LockWatchingModule watching(engine->GetEngineLock());
    const struct {
        const char* name;
        int32_t group, slot;
        // A reference to the slot itself, so that the swap below takes effect in the chain the
        // dialog reads.
        DspSlot& place;
    } rows[] = {
        {"a group's panner", 0, GroupSlot, group->insertObjects[GroupSlot]},
        {"the instrument's panner", -1, InstrumentSlot, instrument->insertModules[InstrumentSlot]},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DspObject* const running = row.place.object;
        {
            // The guard covers only the swap. Held while the dialog opens, it would make the lock
            // belong to this thread whatever the dialog did, and the check would prove nothing.
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->GetEngineLock());
            row.place.object = &watching;
        }
        std::string shown;
        {
            SurroundPannerOptionsDialog dialog(&resources, engine.get(), Address, row.group, row.slot);
            shown = Text(dialog, Form::OutputCount);
        }
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->GetEngineLock());
            // Put back before the comparison, so the next row and TearDown find the slot as it
            // was, whatever text was shown.
            row.place.object = running;
        }
        EXPECT_EQ(shown, "4");
    }
}

} // namespace SurroundPannerOptionsTesting
