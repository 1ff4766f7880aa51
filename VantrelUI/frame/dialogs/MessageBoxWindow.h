#pragma once
// The editor's message box: the text, the icon picture and a row of
// buttons on one widget-library form in a modal dialog. Return presses the
// default button; Escape and the close box answer Cancel, or No, where the
// set has one (an OK box answers OK). It stands in for the base library's
// presenter. Without a window system, on a thread other than the one that
// installed it, or when the box cannot be shown or its loop ends unanswered
// (the window system went away), nobody can be asked: the text goes to
// stderr and the box answers AnswerNotShown, a refusal. Only the headless
// window system of tests, whose script left the box unanswered, takes the
// default button instead.

#include "VantrelUI/frame/dialogs/FormDialog.h"
#include "vgx/src/Framework/ControlListener.h"

#include <cstdint>
#include <string>

// Picture ids of the icons, by the icon codes 2 (stop), 3 (warning),
// 4 (question) and 5 (information).
constexpr int32_t MessageIconPictures[4] = {1250, 1251, 1252, 1253};
// The font of the text and the buttons.
constexpr int32_t MessageBoxFont = 7;
// Control ids: the buttons are 1.. in order, the icon and the text lines
// follow.
constexpr int32_t MessageBoxIconId = 50;
constexpr int32_t MessageBoxFirstLineId = 100;

class MessageBoxWindow : public FormDialog, private OV::VGX::ControlListener {
public:
    // `buttons` holds the base library's answers of the buttons in order.
    MessageBoxWindow(OV::VGX::ResourceContainer* resources, const char* text, const int* buttons, int count,
                     int defaultButton, int icon);

    // Shows the box; the answer of the button chosen, or AnswerNotShown
    // when the box could not be shown or ended unanswered (on the headless
    // window system, the default button's answer).
    int Ask(const char* caption);

    static const char* ButtonText(int answer);

protected:
    bool OnReturn() override;
    bool OnCancel() override;

private:
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;
    // The button Escape answers with, or -1.
    int EscapeAnswer() const;

    std::string text_;
    int buttons_[3] = {};
    int count_;
    int defaultButton_;
    int answer_;
};

// The base library's presenter while the frame's dialogs are installed.
int PresentMessageBox(const char* caption, const char* text, const int* buttons, int count, int defaultButton,
                      int icon);
