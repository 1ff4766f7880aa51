// The editor's dialog runner and the batch import dialog on the headless
// window system: one dialog at a time, the result of each way out, the
// folder fields that typing cannot change, and a chosen folder written to
// its own preference only.
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "VantrelUI/rack/BatchImportDialog.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <gtest/gtest.h>

#include <string>

using HeaderTesting::Header;
using HeaderTesting::Scripted;

namespace BatchImportTesting {

// Tests a modal dialog by queuing a script with ScriptModalLoop and then calling Run, which does
// not return until the script has clicked or closed its way out. The script copies the field texts
// it sees into local variables, and they are compared once Run is back. A script that fails to end
// the dialog shows up as a higher FailedModalLoops count. Each test starts with both destination
// folders emptied in the shared preferences, and their former values are put back afterwards.
class BatchImport : public Header {
protected:
    void SetUp() override
    {
        // The base is set up first. The two paths are copied before they are emptied, and an empty
        // path is what the fields show as "< not set >".
        Header::SetUp();
        Preferences& preferences = GetPreferences();
        keptProgram = preferences.vcDestProgramPath;
        keptSample = preferences.vcDestSamplePath;
        preferences.vcDestProgramPath = Path();
        preferences.vcDestSamplePath = Path();
    }
    void TearDown() override
    {
        GetPreferences().vcDestProgramPath = keptProgram;
        GetPreferences().vcDestSamplePath = keptSample;
        Header::TearDown();
    }
    // A left click at the middle of a control of the dialog's form.
    void ClickAt(BatchImportDialog& dialog, int32_t id)
    {
        // The control's rectangle is used as window coordinates without conversion, which holds as
        // long as the form starts at the surface's corner.
        const OV::UIA::Rect rect = dialog.GetForm().FindControl(id)->GetRect();
        const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        window::WindowId surface = dialog.GetSurface().GetHandle();
        screen->InjectButton(surface, 1, true, x, y);
        screen->InjectButton(surface, 1, false, x, y);
        // Press and release are both queued by now, and this handles them, so the click has taken
        // effect when the function returns.
        screen->Dispatch();
    }
    std::string FieldText(BatchImportDialog& dialog, int32_t id)
    {
        auto* field = dynamic_cast<OV::VGX::TextEditControl*>(dialog.GetForm().FindControl(id));
        // "(none)" tells a missing field apart from one that is merely empty.
        return field != nullptr ? field->GetText() : "(none)";
    }

    Path keptProgram, keptSample;
};

} // namespace BatchImportTesting

using BatchImportTesting::BatchImport;

TEST_F(BatchImport, ConvertGivesZeroTheCloseBoxOneAndASecondDialogIsRefusedMeanwhile)
{
    struct Case {
        const char* what;
        bool closeBox;
        int32_t result;
    };
    const Case cases[] = {{"Convert", false, BatchImportDialog::ConvertResult},
                          {"the close box", true, BatchImportDialog::CancelResult}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchImportDialog dialog(&resources);
        // The result is Cancel before the dialog has run, so the close box may leave it alone
        // while Convert has to change it.
        EXPECT_EQ(dialog.result, BatchImportDialog::CancelResult);
        std::string program, sample;
        // Starts at -1, so that 0 afterwards proves the second Run was called and refused.
        int32_t second = -1;
        // Queued before Run, since nothing after Run executes until the dialog has ended.
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            program = FieldText(dialog, BatchImportForm::ProgramFolderField);
            sample = FieldText(dialog, BatchImportForm::SampleFolderField);
            BatchImportDialog other(&resources);
            second = other.Run(controller, "Batch Import");
            if (c.closeBox)
                screen->InjectCloseRequest(dialog.GetHandle());
            else
                ClickAt(dialog, BatchImportDialog::ConvertButton);
        });
        const int failed = screen->FailedModalLoops();
        // Run gives 1 for both ways out: it says that the dialog ran, and only result says how it
        // ended.
        EXPECT_EQ(dialog.Run(controller, "Batch Import"), 1);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ended";
        EXPECT_EQ(second, 0) << "refused while the first runs";
        EXPECT_EQ(dialog.result, c.result);
        EXPECT_EQ(program, "< not set >");
        EXPECT_EQ(sample, "< not set >");
    }
}

TEST_F(BatchImport, TypedTextIsUndoneAtOnceAndAChosenSampleFolderChangesOnlyItsPreference)
{
    ScratchFolder scratch;
    // A folder is set here so that the field has a real text to return to when the typing is
    // undone.
    GetPreferences().vcDestProgramPath = NativePath(scratch.Path() + "/programs/");
    const std::string programShown = GetPreferences().vcDestProgramPath.GetDisplayText().Text();
    BatchImportDialog dialog(&resources);
    std::string typedBack, sampleShown, programAfter;
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        // Text typed into the field and committed with Return.
        ClickAt(dialog, BatchImportForm::ProgramFolderField);
        for (char c : std::string("typed")) {
            OV::UIA::CharEvent typed{uint8_t(c)};
            // The keys go straight to the dialog's manager, not through the window system as the
            // clicks do.
            dialog.GetManager()->HandleEvent(OV::UIA::EventCharTyped, &typed);
        }
        // Return commits the typed text, the moment at which the field has to go back to the
        // stored folder.
        OV::UIA::KeyEvent enter{};
        enter.keyCode = 13;
        enter.physicalKeyCode = 13;
        enter.firstPress = 1;
        dialog.GetManager()->HandleEvent(OV::UIA::EventKeyDown, &enter);
        typedBack = FieldText(dialog, BatchImportForm::ProgramFolderField);
        // The sample folder chosen.
        Scripted::chosen = {scratch.Path() + "/samples/"};
        ClickAt(dialog, BatchImportForm::ChooseSampleFolder);
        sampleShown = FieldText(dialog, BatchImportForm::SampleFolderField);
        programAfter = FieldText(dialog, BatchImportForm::ProgramFolderField);
        ClickAt(dialog, BatchImportDialog::CancelButton);
    });
    EXPECT_EQ(dialog.Run(controller, "Batch Import"), 1);
    // The dialog is cancelled, yet the sample folder below is stored: a choice is written when it
    // is made and does not wait for Convert.
    EXPECT_EQ(dialog.result, BatchImportDialog::CancelResult);
    EXPECT_EQ(typedBack, programShown);
    // Exactly one chooser came up, so clicking and typing in the program field opened none.
    EXPECT_EQ(Scripted::chooserModes, (std::vector<int32_t>{FileDialogRequest::FolderBrowser}));
    EXPECT_EQ(GetPreferences().vcDestSamplePath.ToNativeText(), NativePath(scratch.Path() + "/samples/").ToNativeText());
    EXPECT_EQ(sampleShown, std::string(GetPreferences().vcDestSamplePath.GetDisplayText().Text()));
    EXPECT_EQ(programAfter, programShown);
    EXPECT_EQ(GetPreferences().vcDestProgramPath.GetDisplayText().Text(), programShown) << "the other folder stays";
}
