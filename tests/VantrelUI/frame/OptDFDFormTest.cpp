// The DFD option page with the streaming library bound: the texts at the
// ends of its selectors, the streaming memory the engines take once, under
// the wait cursor, when a selector is released, the mode changes or a
// count is entered (and not while a selector is dragged or when the mode
// stays), the samples reloaded for the preload size only under the
// override, and without the library the disabled content with only the
// preload override left.
#include "tests/VantrelUI/frame/OptionsTesting.h"
#include "VantrelUI/frame/options/OptDFDContentForms.h"
#include "VantrelUI/frame/options/OptDFDForm.h"
#include "engine/core/DfdBinding.h"
#include "gp/src/Screen/CursorScope.h"

#include <gtest/gtest.h>

#include <tuple>
#include <typeinfo>
#include <utility>

using OptionsTesting::Options;
using OptionsTesting::P;

namespace {

// Counts the wait cursors shown over the whole program.
class WaitCursors final : public CursorPresenter {
public:
    // Makes itself the presenter for the whole program until it is destroyed, which leaves none
    // set. Use one at a time, and create it after the setup whose cursors should not be counted.
    WaitCursors() { SetCursorPresenter(this); }
    ~WaitCursors() { SetCursorPresenter(nullptr); }
    void ShowCursor(int32_t kind) override { waits_ += kind == CursorWait ? 1 : 0; }
    // Reading also sets the count back to zero, so each call gives the waits since the one before.
    int32_t TakeWaits() { return std::exchange(waits_, 0); }

private:
    int32_t waits_ = 0;
};

} // namespace

// Outside the unnamed namespace: the tests' classes derive from it.
class StreamingOptions : public Options {
protected:
    void SetUp() override
    {
        Options::SetUp();
        // Bound before a test makes an engine or opens the page, since both depend on it. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        // Opens the dialog on the DFD page, the one the tests then fetch with Page().
        GetPreferences().idxCurOptionPane = 5;
    }
    void TearDown() override
    {
        // The engine goes before the library it was made with is released. In a test that made no
        // engine this does nothing.
        streaming.reset();
        DfdBinding::Get().Release();
        Options::TearDown();
    }
    // The form inside the content area is another one in easy mode than in expert mode, so ask
    // again after a click on the mode switch instead of keeping the reference.
    static OV::VGX::Form& Content(OptionPage& page)
    {
        return *dynamic_cast<OptDFDContentSubFormControl*>(page.FindControl(OptDFDForm::ContentArea))->GetForm();
    }
    // Held by the fixture, so it is still there when the dialog has closed and is freed in
    // TearDown even if a test stops early.
    std::unique_ptr<Engine> streaming;
};

TEST_F(StreamingOptions, TheSelectorsEndsShowTheirSizesAndVoices)
{
    P& p = GetPreferences();
    p.dfdEasyMode = true;
    // 60 * 1048576 bytes, shown as "60.00 MB".
    p.dfdEasyModeMem = 62914560;
    p.dfdNumChannelSlots = 256;
    p.overrideInstDFD = false;
    struct Texts {
        std::string memory, voices;
    };
    // Texts and values are copied out while the dialog is open and compared once it has closed,
    // when its controls may be gone.
    Texts atDefault, atLeft, atRight;
    std::vector<int32_t> memories;
    std::string slotLeft, totalLeft, slotRight, totalRight, preloadLeft, preloadRight;
    std::vector<int32_t> expert, preload;
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        OV::VGX::Form* easy = &Content(page);
        auto texts = [&] {
            return Texts{Text(*easy, OptDFDContentSubFormEasy::MemoryLabel), Text(*easy, OptDFDContentSubFormEasy::VoicesLabel)};
        };
        atDefault = texts();
        // 2000 pixels is meant to overshoot the selector, so that it stops at its end whatever its
        // width. The same holds for the other long drags.
        Drag(dialog, easy->FindControl(OptDFDContentSubFormEasy::MemorySelector), -2000);
        atLeft = texts();
        memories.push_back(p.dfdEasyModeMem);
        Drag(dialog, easy->FindControl(OptDFDContentSubFormEasy::MemorySelector), 2000);
        atRight = texts();
        memories.push_back(p.dfdEasyModeMem);

        Click(dialog, page.FindControl(OptDFDForm::ExpertMode));
        // The click has changed the content, so the easy form's pointer is not used from here on.
        OV::VGX::Form* form = &Content(page);
        Drag(dialog, form->FindControl(OptDFDContentSubFormExpert::SlotSizeSelector), -2000);
        // Below the smallest count: the entry becomes 16, and 16 buffers of 24 kB make the total
        // of 384 kB.
        Enter(*form, OptDFDContentSubFormExpert::SlotCountField, 1);
        slotLeft = Text(*form, OptDFDContentSubFormExpert::SlotSizeLabel);
        totalLeft = Text(*form, OptDFDContentSubFormExpert::TotalLabel);
        expert.insert(expert.end(), {p.dfdChannelSlotSize, p.dfdNumChannelSlots});
        Drag(dialog, form->FindControl(OptDFDContentSubFormExpert::SlotSizeSelector), 2000);
        // Above the largest count: the entry becomes 4096, and 4096 * 393216 bytes are 1.5 GB.
        Enter(*form, OptDFDContentSubFormExpert::SlotCountField, 100000);
        slotRight = Text(*form, OptDFDContentSubFormExpert::SlotSizeLabel);
        totalRight = Text(*form, OptDFDContentSubFormExpert::TotalLabel);
        expert.insert(expert.end(), {p.dfdChannelSlotSize, p.dfdNumChannelSlots});

        // The preload selector belongs to the page itself, not to the content form, so it is
        // looked up there.
        Drag(dialog, page.FindControl(OptDFDForm::PreloadSelector), -2000);
        preloadLeft = Text(page, OptDFDForm::PreloadLabel);
        preload.push_back(p.overrideInstPreloadSize);
        Drag(dialog, page.FindControl(OptDFDForm::PreloadSelector), 2000);
        preloadRight = Text(page, OptDFDForm::PreloadLabel);
        preload.push_back(p.overrideInstPreloadSize);
        Close(dialog);
    });
    EXPECT_EQ(atDefault.memory, "60.00 MB");
    EXPECT_EQ(atDefault.voices, "168");
    EXPECT_EQ(atLeft.memory, "12.00 MB");
    EXPECT_EQ(atLeft.voices, "128");
    EXPECT_EQ(atRight.memory, "360.00 MB");
    EXPECT_EQ(atRight.voices, "384");
    // The stored values are bytes behind the texts: 12 * 1048576 and 360 * 1048576.
    EXPECT_EQ(memories, (std::vector<int32_t>{12582912, 377487360}));
    EXPECT_EQ(slotLeft, "24.00 kB");
    EXPECT_EQ(totalLeft, "384.00 kB");
    EXPECT_EQ(slotRight, "384.00 kB");
    EXPECT_EQ(totalRight, "1.50 GB");
    EXPECT_EQ(expert, (std::vector<int32_t>{24576, 16, 393216, 4096}));
    EXPECT_EQ(preloadLeft, "6.00 kB");
    EXPECT_EQ(preloadRight, "240.00 kB");
    // 6 * 1024 and 240 * 1024 bytes.
    EXPECT_EQ(preload, (std::vector<int32_t>{6144, 245760}));
    EXPECT_FALSE(p.dfdEasyMode.load());
}

TEST_F(StreamingOptions, EnginesTakeTheNewMemoryOnceOnReleaseOnAChangedModeAndOnAFinishedEntry)
{
    P& p = GetPreferences();
    p.dfdEasyMode = true;
    p.dfdEasyModeMem = 62914560;
    // Set beforehand although easy mode is on: switching to expert mode must bring up exactly
    // these, 64 buffers of 24576 bytes.
    p.dfdChannelSlotSize = 24576;
    p.dfdNumChannelSlots = 64;
    p.overrideInstDFD = false;
    // Made after the preferences are set, as it takes its first geometry from them, and before the
    // cursor counter.
    streaming = MakeEngine();
    WaitCursors cursors;
    auto geometry = [&] { return std::pair{streaming->dfdSlotCount, streaming->dfdSlotSize}; };
    // The expected values come from the engine's own calculation, so the test checks which memory
    // size was applied and when, not the formula.
    auto easyGeometry = [](int32_t memory) {
        const DfdGeometry g = Engine::ComputeDfdEasyModeGeometry(uint32_t(memory));
        return std::pair{g.slotCount, g.slotSize};
    };
    const auto start = geometry();
    ASSERT_EQ(start, easyGeometry(62914560));
    // Per step: the engine's geometry after it, how often the engine was
    // suspended (each reconfiguration suspends it once) and how often the
    // wait cursor came up during it.
    struct Step {
        const char* what;
        std::pair<int32_t, int32_t> geometry;
        int32_t suspensions;
        int32_t waits;
    };
    std::vector<Step> steps;
    int32_t suspensions = streaming->GetEngineSuspensionCount();
    // Turns the running suspension count into one per step: the difference to the last reading,
    // which then becomes the new base. A step's actions must all come before its record call.
    auto record = [&](const char* what) {
        const int32_t now = streaming->GetEngineSuspensionCount();
        steps.push_back({what, geometry(), now - suspensions, cursors.TakeWaits()});
        suspensions = now;
    };
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        OV::VGX::Control* selector = Content(page).FindControl(OptDFDContentSubFormEasy::MemorySelector);
        OV::UIA::Rect rect = selector->GetRect();
        ASSERT_TRUE(selector->GetOwner()->RectToWindow(rect));
        window::WindowId surface = dialog.GetSurface().GetHandle();
        const int32_t y = (rect.top + rect.bottom) / 2;
        // Press, moves and release are sent one by one, because Drag includes the release and the
        // state while the button is held is what matters first.
        screen->InjectButton(surface, 1, true, rect.left + 10, y);
        for (int32_t x : {rect.left - 20, rect.left - 200, rect.left - 2000}) {
            screen->InjectMotion(surface, x, y, 0x100);
            // Dispatched after each motion, so the selector handles three separate moves, each of
            // which could wrongly reconfigure the engine.
            screen->Dispatch();
        }
        record("easy selector dragged");
        screen->InjectButton(surface, 1, false, rect.left - 2000, y);
        screen->Dispatch();
        record("easy selector released");
        Click(dialog, page.FindControl(OptDFDForm::ExpertMode));
        record("expert mode on");
        OV::VGX::Form& expert = Content(page);
        Drag(dialog, expert.FindControl(OptDFDContentSubFormExpert::SlotSizeSelector), 2000);
        record("channel buffer size dragged and released");
        // 32 lies within the limits of 16 and 4096 and is taken as entered; the buffer size stays
        // at the 393216 just dragged to.
        Enter(expert, OptDFDContentSubFormExpert::SlotCountField, 32);
        record("channel buffer count entered");
        Click(dialog, page.FindControl(OptDFDForm::ExpertMode));
        record("expert mode off");
        // A notification of the switch that leaves the mode as it was.
        p.dfdEasyModeMem = 377487360;
        // The easy memory was changed behind the page's back: if this notification reconfigured
        // the engine, the geometry would follow the 360 MB and the suspension count would rise.
        // Both must stay.
        page.FindControl(OptDFDForm::ExpertMode)->NotifyListeners(OV::VGX::MessageFocusChanged, nullptr, false);
        record("the mode switch without a change");
        Close(dialog);
    });
    const Step expected[] = {
        {"easy selector dragged", start, 0, 0},
        {"easy selector released", easyGeometry(12582912), 1, 1},
        {"expert mode on", {64, 24576}, 1, 1},
        {"channel buffer size dragged and released", {64, 393216}, 1, 1},
        {"channel buffer count entered", {32, 393216}, 1, 1},
        {"expert mode off", easyGeometry(12582912), 1, 1},
        {"the mode switch without a change", easyGeometry(12582912), 0, 0},
    };
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(steps.size(), std::size(expected));
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_STREQ(steps[i].what, expected[i].what);
        EXPECT_EQ(steps[i].geometry, expected[i].geometry);
        EXPECT_EQ(steps[i].suspensions, expected[i].suspensions) << "reconfigurations";
        EXPECT_EQ(steps[i].waits, expected[i].waits) << "wait cursors";
    }
}

TEST_F(StreamingOptions, ThePreloadSizeReloadsTheSamplesOnlyWhileTheOverrideIsOn)
{
    P& p = GetPreferences();
    p.overrideInstDFD = false;
    // 60 kB lies between the selector's ends of 6 kB and 240 kB, so both drags below really change
    // the size.
    p.overrideInstPreloadSize = 61440;
    streaming = MakeEngine();
    WaitCursors cursors;
    struct Step {
        int32_t preload;
        bool override;
        int32_t reloads;
    };
    std::vector<Step> steps;
    int32_t suspensions = streaming->GetEngineSuspensionCount();
    auto record = [&] {
        const int32_t now = streaming->GetEngineSuspensionCount();
        steps.push_back({p.overrideInstPreloadSize, p.overrideInstDFD, now - suspensions});
        suspensions = now;
    };
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        OV::VGX::Control* selector = page.FindControl(OptDFDForm::PreloadSelector);
        // With the override off the new size is stored, yet the engine is left alone.
        Drag(dialog, selector, -2000);
        record();
        Click(dialog, page.FindControl(OptDFDForm::OverridePreload));
        record();
        // A whole drag costs one reload, however far it goes.
        Drag(dialog, selector, 2000);
        record();
        // Switching the override off reloads once more although the size stays at 245760.
        Click(dialog, page.FindControl(OptDFDForm::OverridePreload));
        record();
        Close(dialog);
    });
    // Each reload suspends the engine once; the override's own switch
    // reloads too, with the new rule.
    const std::vector<std::tuple<int32_t, bool, int32_t>> expected = {
        {6144, false, 0}, {6144, true, 1}, {245760, true, 1}, {245760, false, 1}};
    // Tuples can be compared as a whole, which the local Step cannot.
    std::vector<std::tuple<int32_t, bool, int32_t>> seen;
    for (const Step& s : steps)
        seen.emplace_back(s.preload, s.override, s.reloads);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(cursors.TakeWaits(), 0) << "reloads run without the wait cursor";
}

// Uses the plain fixture, which does not bind the library; in StreamingOptions this page would
// show its selectors.
TEST_F(Options, WithoutTheStreamingLibraryOnlyThePreloadOverrideIsOffered)
{
    // The binding is shared by the whole program, so this also relies on StreamingOptions
    // releasing it in TearDown.
    ASSERT_FALSE(DfdBinding::Get().IsReady());
    P& p = GetPreferences();
    p.idxCurOptionPane = 5;
    p.overrideInstDFD = false;
    std::string content, note;
    int32_t formId = 0;
    // Both start as the opposite of what is expected, so the checks fail if the dialog's steps did
    // not run.
    bool expertShown = true, overrideShown = false;
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        auto* area = dynamic_cast<OptDFDContentSubFormControl*>(page.FindControl(OptDFDForm::ContentArea));
        // Taken from the object, not the pointer, so it names the actual class of the form shown.
        // The name is kept as text because the form does not outlast the dialog.
        content = typeid(*area->GetForm()).name();
        formId = area->GetFormId();
        note = Text(*area->GetForm(), 28);
        expertShown = page.FindControl(OptDFDForm::ExpertMode)->IsVisible();
        overrideShown = page.FindControl(OptDFDForm::OverridePreload)->IsVisible();
        // The override must still work, not just be visible: the click has to turn the stored
        // preference from false to true.
        Click(dialog, page.FindControl(OptDFDForm::OverridePreload));
        Close(dialog);
    });
    EXPECT_EQ(content, typeid(OptDFDContentSubFormDisabled).name());
    EXPECT_EQ(formId, OptDFDForm::DisabledFormId);
    EXPECT_EQ(note, "DFD not available - please install the OV DFD extension!");
    EXPECT_FALSE(expertShown);
    EXPECT_TRUE(overrideShown);
    EXPECT_TRUE(p.overrideInstDFD.load());
}
