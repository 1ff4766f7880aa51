// The DFD option page with the streaming library bound: the texts at the
// ends of its selectors, the streaming memory the engines take when a
// selector is released or the mode changes (and not while a selector is
// dragged or when the mode stays), and without the library the disabled
// content with only the preload override left.
#include "tests/VantrelUI/frame/OptionsTesting.h"
#include "VantrelUI/frame/options/OptDFDContentForms.h"
#include "VantrelUI/frame/options/OptDFDForm.h"
#include "engine/core/DfdBinding.h"

#include <gtest/gtest.h>

#include <typeinfo>

using OptionsTesting::Options;
using OptionsTesting::P;

namespace {

class StreamingOptions : public Options {
protected:
    void SetUp() override
    {
        Options::SetUp();
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        GetPreferences().idxCurOptionPane = 5;
    }
    void TearDown() override
    {
        streaming.reset();
        DfdBinding::Get().Release();
        Options::TearDown();
    }
    static OV::VGX::Form& Content(OptionPage& page)
    {
        return *dynamic_cast<OptDFDContentSubFormControl*>(page.FindControl(OptDFDForm::ContentArea))->GetForm();
    }
    std::unique_ptr<Engine> streaming;
};

} // namespace

TEST_F(StreamingOptions, TheSelectorsEndsShowTheirSizesAndVoices)
{
    P& p = GetPreferences();
    p.dfdEasyMode = true;
    p.dfdEasyModeMem = 62914560;
    p.dfdNumChannelSlots = 256;
    p.overrideInstDFD = false;
    struct Texts {
        std::string memory, voices;
    };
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
        Drag(dialog, easy->FindControl(OptDFDContentSubFormEasy::MemorySelector), -2000);
        atLeft = texts();
        memories.push_back(p.dfdEasyModeMem);
        Drag(dialog, easy->FindControl(OptDFDContentSubFormEasy::MemorySelector), 2000);
        atRight = texts();
        memories.push_back(p.dfdEasyModeMem);

        Click(dialog, page.FindControl(OptDFDForm::ExpertMode));
        OV::VGX::Form* form = &Content(page);
        Drag(dialog, form->FindControl(OptDFDContentSubFormExpert::SlotSizeSelector), -2000);
        Enter(*form, OptDFDContentSubFormExpert::SlotCountField, 1);
        slotLeft = Text(*form, OptDFDContentSubFormExpert::SlotSizeLabel);
        totalLeft = Text(*form, OptDFDContentSubFormExpert::TotalLabel);
        expert.insert(expert.end(), {p.dfdChannelSlotSize, p.dfdNumChannelSlots});
        Drag(dialog, form->FindControl(OptDFDContentSubFormExpert::SlotSizeSelector), 2000);
        Enter(*form, OptDFDContentSubFormExpert::SlotCountField, 100000);
        slotRight = Text(*form, OptDFDContentSubFormExpert::SlotSizeLabel);
        totalRight = Text(*form, OptDFDContentSubFormExpert::TotalLabel);
        expert.insert(expert.end(), {p.dfdChannelSlotSize, p.dfdNumChannelSlots});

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
    EXPECT_EQ(memories, (std::vector<int32_t>{12582912, 377487360}));
    EXPECT_EQ(slotLeft, "24.00 kB");
    EXPECT_EQ(totalLeft, "384.00 kB");
    EXPECT_EQ(slotRight, "384.00 kB");
    EXPECT_EQ(totalRight, "1.50 GB");
    EXPECT_EQ(expert, (std::vector<int32_t>{24576, 16, 393216, 4096}));
    EXPECT_EQ(preloadLeft, "6.00 kB");
    EXPECT_EQ(preloadRight, "240.00 kB");
    EXPECT_EQ(preload, (std::vector<int32_t>{6144, 245760}));
    EXPECT_FALSE(p.dfdEasyMode.load());
}

TEST_F(StreamingOptions, EnginesTakeTheNewMemoryOnReleaseAndOnAChangedModeOnly)
{
    P& p = GetPreferences();
    p.dfdEasyMode = true;
    p.dfdEasyModeMem = 62914560;
    p.dfdChannelSlotSize = 24576;
    p.dfdNumChannelSlots = 64;
    streaming = MakeEngine();
    auto geometry = [&] { return std::pair{streaming->dfdSlotCount, streaming->dfdSlotSize}; };
    auto easyGeometry = [](int32_t memory) {
        const DfdGeometry g = Engine::ComputeDfdEasyModeGeometry(uint32_t(memory));
        return std::pair{g.slotCount, g.slotSize};
    };
    const auto start = geometry();
    ASSERT_EQ(start, easyGeometry(62914560));
    std::pair<int32_t, int32_t> dragging, released, expert, easyAgain, unchanged;
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        OV::VGX::Control* selector = Content(page).FindControl(OptDFDContentSubFormEasy::MemorySelector);
        OV::UIA::Rect rect = selector->GetRect();
        ASSERT_TRUE(selector->GetOwner()->RectToWindow(rect));
        window::WindowId surface = dialog.GetSurface().GetHandle();
        const int32_t y = (rect.top + rect.bottom) / 2;
        screen->InjectButton(surface, 1, true, rect.left + 10, y);
        screen->InjectMotion(surface, rect.left - 2000, y, 0x100);
        screen->Dispatch();
        dragging = geometry();
        screen->InjectButton(surface, 1, false, rect.left - 2000, y);
        screen->Dispatch();
        released = geometry();
        // Expert on, then off again.
        Click(dialog, page.FindControl(OptDFDForm::ExpertMode));
        expert = geometry();
        Click(dialog, page.FindControl(OptDFDForm::ExpertMode));
        easyAgain = geometry();
        // A notification of the switch that leaves the mode as it was.
        p.dfdEasyModeMem = 377487360;
        page.FindControl(OptDFDForm::ExpertMode)->NotifyListeners(OV::VGX::MessageFocusChanged, nullptr, false);
        unchanged = geometry();
        Close(dialog);
    });
    EXPECT_EQ(dragging, start) << "nothing while the selector is dragged";
    EXPECT_EQ(released, easyGeometry(12582912));
    EXPECT_EQ(expert, (std::pair<int32_t, int32_t>{64, 24576}));
    EXPECT_EQ(easyAgain, easyGeometry(12582912));
    EXPECT_EQ(unchanged, easyAgain);
}

TEST_F(Options, WithoutTheStreamingLibraryOnlyThePreloadOverrideIsOffered)
{
    ASSERT_FALSE(DfdBinding::Get().IsReady());
    P& p = GetPreferences();
    p.idxCurOptionPane = 5;
    p.overrideInstDFD = false;
    std::string content, note;
    int32_t formId = 0;
    bool expertShown = true, overrideShown = false;
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        auto* area = dynamic_cast<OptDFDContentSubFormControl*>(page.FindControl(OptDFDForm::ContentArea));
        content = typeid(*area->GetForm()).name();
        formId = area->GetFormId();
        note = Text(*area->GetForm(), 28);
        expertShown = page.FindControl(OptDFDForm::ExpertMode)->IsVisible();
        overrideShown = page.FindControl(OptDFDForm::OverridePreload)->IsVisible();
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
