// The options dialog's frame: each button shows the page the page table
// binds to it and alone is lit, the page last chosen comes back at the next
// opening (an index outside the table shows the Audio Engine page with no
// button lit), and the result of each way out of the dialog. The header's
// Options button opens it.
#include "tests/VantrelUI/frame/OptionsTesting.h"
#include "VantrelUI/frame/options/OptHandlingForm.h"

#include <gtest/gtest.h>

#include <typeinfo>

using OptionsTesting::Options;

namespace {

const char* ClassOf(OptionPage* page)
{
    return page == nullptr ? "(none)" : typeid(*page).name();
}

} // namespace

TEST_F(Options, EachButtonShowsThePageOfThePageTableAndTheLastPageComesBack)
{
    struct Case {
        int32_t button;
        int32_t index;
        const char* formClass;
        int32_t formId;
    };
    // In the order of the buttons on screen.
    const Case cases[] = {{3, 0, "OptAppearanceForm", 184}, {6, 1, "OptEngineForm", 185},
                          {4, 2, "OptHandlingForm", 186},   {5, 3, "OptLoadSaveForm", 188},
                          {7, 4, "OptSearchDBForm", 57},    {8, 5, "OptDFDForm", 187}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formClass);
        std::string shown, fresh;
        int32_t formId = 0;
        std::vector<std::pair<uint32_t, int32_t>> lit;
        OptionPage* first = nullptr;
        OptionPage* again = nullptr;
        RunDialog([&](OptionsDialog& dialog) {
            ClickButton(dialog, c.button);
            first = Page(dialog);
            shown = ClassOf(first);
            formId = dialog.GetForm().GetPageArea()->GetFormId();
            std::unique_ptr<OV::VGX::Form> made(OV::VGX::CreateFormByClassName(c.formClass));
            fresh = made != nullptr ? typeid(*made).name() : "(unregistered)";
            for (const DialogPageEntry& entry : OptionPageTable)
                lit.push_back(Lit(dialog.GetForm(), entry.button));
            // The lit button again keeps the page as it is.
            ClickButton(dialog, c.button);
            again = Page(dialog);
            Close(dialog);
        });
        EXPECT_EQ(shown, fresh);
        EXPECT_EQ(formId, c.formId);
        EXPECT_EQ(again, first);
        EXPECT_EQ(GetPreferences().idxCurOptionPane.load(), c.index);
        for (int32_t i = 0; i < OptionPageCount; ++i)
            EXPECT_EQ(lit[size_t(i)], (i == c.index ? std::pair<uint32_t, int32_t>{1u, LitSwitchFont}
                                                    : std::pair<uint32_t, int32_t>{0u, UnlitSwitchFont}))
                << "button " << OptionPageTable[size_t(i)].button;

        // The next opening shows the same page.
        std::string reopened;
        RunDialog([&](OptionsDialog& dialog) {
            reopened = ClassOf(Page(dialog));
            Close(dialog);
        });
        EXPECT_EQ(reopened, fresh);
    }

    // A stored index outside the table: the Audio Engine page, no button
    // lit, the index kept until a button is clicked.
    for (int32_t stored : {7, -1}) {
        SCOPED_TRACE(stored);
        GetPreferences().idxCurOptionPane = stored;
        std::string shown;
        std::vector<std::pair<uint32_t, int32_t>> lit;
        RunDialog([&](OptionsDialog& dialog) {
            shown = ClassOf(Page(dialog));
            for (const DialogPageEntry& entry : OptionPageTable)
                lit.push_back(Lit(dialog.GetForm(), entry.button));
            Close(dialog);
        });
        std::unique_ptr<OV::VGX::Form> engine(OV::VGX::CreateFormByClassName("OptEngineForm"));
        EXPECT_EQ(shown, typeid(*engine).name());
        EXPECT_EQ(lit, (std::vector<std::pair<uint32_t, int32_t>>(OptionPageCount, {0u, UnlitSwitchFont})));
        EXPECT_EQ(GetPreferences().idxCurOptionPane.load(), stored);
    }
}

TEST_F(Options, TheResultIsWhatThePageShownAtClosingAskedForOrThePagesOwnCode)
{
    enum Way { CloseButton, CloseBox, PageCallback };
    struct Case {
        const char* what;
        bool askForRefresh;
        bool switchAway;
        Way way;
        int32_t result;
    };
    const Case cases[] = {
        {"Close with nothing asked", false, false, CloseButton, 0},
        {"Close after the file order changed", true, false, CloseButton, OptHandlingForm::RefreshBrowserResult},
        {"a request lost with its page", true, true, CloseButton, 0},
        {"the close box", true, false, CloseBox, 0},
        {"a page's callback", false, false, PageCallback, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetPreferences().idxCurOptionPane = 2;
        const int32_t result = RunDialog([&](OptionsDialog& dialog) {
            OptionPage* page = Page(dialog);
            ASSERT_NE(dynamic_cast<OptHandlingForm*>(page), nullptr);
            if (c.askForRefresh)
                Click(dialog, page->FindControl(OptHandlingForm::FilesFirst));
            if (c.switchAway)
                ClickButton(dialog, OptionPageTable[0].button);
            switch (c.way) {
            case CloseButton:
                Close(dialog);
                break;
            case CloseBox:
                screen->InjectCloseRequest(dialog.GetHandle());
                break;
            case PageCallback:
                ASSERT_NE(page->closeCallback, nullptr);
                page->closeCallback(1, page->closeDialog);
                break;
            }
        });
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(Options, TheHeadersOptionsButtonOpensTheDialog)
{
    GetPreferences().idxCurOptionPane = 1;
    bool ran = false;
    std::string title;
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        ran = true;
        // The first page button of the dialog's form, then Close.
        window::WindowId dialog = screen->Focused();
        title = screen->GetTitle(screen->GetParent(dialog));
        for (auto [x, y] : {std::pair{53, 51}, std::pair{526, 401}}) {
            screen->InjectButton(dialog, 1, true, x, y);
            screen->InjectButton(dialog, 1, false, x, y);
            screen->Dispatch();
        }
    });
    const int failed = screen->FailedModalLoops();
    FullBar()->OnControlMessage(HeaderControls::OptionsSwitch, OV::VGX::MessageCommitted, nullptr);
    EXPECT_TRUE(ran);
    EXPECT_EQ(title, "Options") << "the title a user finds the window by";
    EXPECT_EQ(screen->FailedModalLoops(), failed);
    EXPECT_EQ(GetPreferences().idxCurOptionPane.load(), 0) << "the click chose the Interface page";
}
