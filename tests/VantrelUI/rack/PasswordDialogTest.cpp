// The script password dialog on the headless window system: what Ok
// accepts in each mode, the questions it asks, Cancel, and the retype row
// that the one-field mode hides.
#include "VantrelUI/rack/PasswordDialog.h"
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HeaderTesting::Header;
using HeaderTesting::Scripted;

namespace PasswordTesting {

// The tests compare both texts in full with the boxes that Scripted records, so a change in the
// dialog's wording, down to the line break in the question, must be repeated here.
constexpr const char* Mismatch = "The two passwords do not match!";
constexpr const char* RemoveQuestion = "Leaving this empty will remove your password.\nReally remove the password?";
// Button indexes of the scripted boxes: Yes is the first, No the second.
constexpr int Yes = 0;
constexpr int No = 1;

using PasswordDialogs = Header;

} // namespace PasswordTesting

using namespace PasswordTesting;

TEST_F(PasswordDialogs, OkAcceptsWhatEachModeAllows)
{
    // One press of Ok: the texts typed, the scripted answers to the boxes, the boxes expected in
    // order, and the outcome. A refused press leaves the result at 0 and the entered text empty,
    // so "different fields" expects one Mismatch box, 0 and "".
    struct Case {
        const char* what;
        bool singleField;
        const char* password;
        const char* retype;
        std::vector<int> answers;
        std::vector<std::string> boxes;
        int32_t result;
        std::string entered;
    };
    const Case cases[] = {
        {"equal fields", false, "secret", "secret", {}, {}, PasswordForm::Accepted, "secret"},
        {"different fields", false, "secret", "secrets", {}, {Mismatch}, 0, ""},
        {"fields differing in letter case", false, "Secret", "secret", {}, {Mismatch}, 0, ""},
        {"one empty field", false, "", "secret", {}, {Mismatch}, 0, ""},
        {"both empty, removal confirmed", false, "", "", {Yes}, {RemoveQuestion}, PasswordForm::Accepted, ""},
        {"both empty, removal refused", false, "", "", {No}, {RemoveQuestion}, 0, ""},
        {"one field, unchecked", true, "anything", "ignored", {}, {}, PasswordForm::Accepted, "anything"},
        {"one empty field", true, "", "", {}, {}, PasswordForm::Accepted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The script is static state shared by all the cases. Without the clear, the boxes of one
        // case would still be listed when the next compares its own.
        Scripted::Clear();
        Scripted::buttons.assign(c.answers.begin(), c.answers.end());
        PasswordDialog dialog(&resources, c.singleField);
        PasswordForm& form = dialog.GetForm();
        ASSERT_NE(form.passwordField, nullptr);
        ASSERT_NE(form.retypeField, nullptr);
        form.passwordField->SetText(c.password);
        // The one-field mode still has a retype field object, so it can be filled here. The text
        // "ignored" differs from "anything", and Ok must accept without asking.
        form.retypeField->SetText(c.retype);
        // The message goes straight to the handler and no modal loop is started, so the result
        // code and the entered text can be read right after it, even when Ok was refused.
        dialog.OnControlMessage(PasswordForm::OkButton, 100001, nullptr);
        EXPECT_EQ(Scripted::boxes, c.boxes);
        EXPECT_EQ(dialog.GetResultCode(), c.result);
        // Text() may return null, and building a std::string from null is undefined behaviour, so
        // null is turned into "" before the comparison.
        const char* entered = dialog.GetEnteredText().Text();
        EXPECT_EQ(std::string(entered != nullptr ? entered : ""), c.entered);
        // A dialog kept open keeps what was typed.
        EXPECT_EQ(form.passwordField->GetText(), c.password);
    }
}

TEST_F(PasswordDialogs, CancelEndsWithTwoAndNoTextInEitherMode)
{
    for (bool singleField : {false, true}) {
        SCOPED_TRACE(singleField ? "one field" : "two fields");
        PasswordDialog dialog(&resources, singleField);
        std::string title;
        // The steps are handed over before Run, because Run does not return until the dialog ends.
        // They capture the dialog and the title by reference, so both must outlive the Run call.
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            title = screen->GetTitle(screen->Topmost());
            // Text is typed first so that the final check means something: after Cancel the
            // entered text must be empty although the field was not.
            dialog.GetForm().passwordField->SetText("typed");
            const OV::UIA::Rect rect = dialog.GetForm().FindControl(PasswordForm::CancelButton)->GetRect();
            const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
            // Press and release both land on the middle of the Cancel button, so the click takes
            // the route of real input through the dialog's surface instead of a direct call to the
            // handler.
            screen->InjectButton(dialog.GetSurface().GetHandle(), 1, true, x, y);
            screen->InjectButton(dialog.GetSurface().GetHandle(), 1, false, x, y);
            screen->Dispatch();
        });
        // The counter is compared before and after Run, so failures counted earlier do not matter.
        // Run's own return value, 1, is separate from the result code, which tells that the dialog
        // was cancelled.
        const int failed = screen->FailedModalLoops();
        EXPECT_EQ(dialog.Run(controller, "Enter Password"), 1);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "Cancel ended the dialog";
        EXPECT_EQ(title, "Enter Password");
        EXPECT_EQ(dialog.GetResultCode(), PasswordForm::Cancelled);
        EXPECT_EQ(dialog.GetEnteredText().Text() == nullptr ? std::string() : dialog.GetEnteredText().Text(), "");
    }
}

TEST_F(PasswordDialogs, TheRetypeRowShowsOnlyWhenAPasswordIsSet)
{
    for (bool singleField : {false, true}) {
        SCOPED_TRACE(singleField ? "one field" : "two fields");
        PasswordDialog dialog(&resources, singleField);
        // The row is four controls: the field, two captions and the frame. Each must be hidden and
        // also disabled in the one-field mode, since either state alone would fail one of the two
        // checks below.
        for (int32_t id : {PasswordForm::RetypeField, PasswordForm::RetypeCaption1, PasswordForm::RetypeCaption2,
                           PasswordForm::RetypeFrame}) {
            const OV::VGX::Control* control = dialog.GetForm().FindControl(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_EQ(control->IsVisible(), !singleField) << id;
            EXPECT_EQ(control->IsEnabled(), !singleField) << id;
        }
        EXPECT_TRUE(dialog.GetForm().FindControl(PasswordForm::PasswordField)->IsVisible());
        // The cast gives null for any other type of control, and the assertion after it ends the
        // test before the pointer is used.
        auto* field = dynamic_cast<OV::VGX::TextEditControl*>(dialog.GetForm().FindControl(PasswordForm::PasswordField));
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->password) << "what is typed is hidden";
    }
}
