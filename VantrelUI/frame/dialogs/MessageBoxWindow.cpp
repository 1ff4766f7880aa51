/*
 * Builds a form with an optional icon, text lines and one to three buttons, runs it modally and
 * turns the user's choice into one of the caller's answer codes. PresentMessageBox checks the
 * thread and the resources, constructs the box and lets Ask run it. A button, Return or Escape
 * stores its answer in answer_ before the dialog ends, and Ask reads it only when Run reports
 * success. When the box goes unanswered, its text is written to stderr instead.
 */
#include "VantrelUI/frame/dialogs/MessageBoxWindow.h"

#include "VantrelUI/frame/dialogs/DialogThread.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "gp/src/Common/MessageBox.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Resources/Font.h"
#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t Margin = 16;
constexpr int32_t IconSize = 32;
constexpr int32_t ButtonWidth = 80;
constexpr int32_t ButtonHeight = 24;
constexpr int32_t ButtonGap = 8;
constexpr uint32_t Ground = 0xFFF0F0F0;
constexpr uint32_t ButtonColour = 0xFFD8DCE0;
constexpr uint32_t DefaultButtonColour = 0xFFB6D3EC;

// Splits at each line feed and keeps empty pieces, so there is at least one line: an empty text
// gives one empty line, and two line feeds in a row give an empty line between them.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

void WriteToStandardError(const char* caption, const char* text)
{
    std::fprintf(stderr, "[%s] %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    std::fflush(stderr);
}

// Nobody can be asked: the question is refused.
int Refuse(const char* caption, const char* text)
{
    WriteToStandardError(caption, text);
    return OV::GP::AnswerNotShown;
}

// The headless window system of tests has no user: a box its script did
// not answer takes its default button.
bool OnHeadlessWindowSystem()
{
    const window::Connection* connection = OV::UIA::FindNativeConnection();
    return connection != nullptr && connection->Descriptor() < 0;
}

} // namespace

// defaultButton_ is checked against the clamped count_, so count_ has to stay declared before it
// in the class. `buttons` must hold at least one answer, even for a count of 0, and answers after
// the third are dropped. With two buttons, a default of 2 or -1 becomes button 0.
MessageBoxWindow::MessageBoxWindow(OV::VGX::ResourceContainer* resources, const char* text, const int* buttons,
                                   int count, int defaultButton, int icon)
    : FormDialog(resources), text_(text != nullptr ? text : ""), count_(std::clamp(count, 1, 3)),
      defaultButton_(defaultButton >= 0 && defaultButton < count_ ? defaultButton : 0)
{
    std::copy(buttons, buttons + count_, buttons_);
    answer_ = buttons_[defaultButton_];

    OV::VGX::Form& form = GetForm();
    form.SetBackgroundMode(1);
    form.SetBackgroundColor(Ground);

    // The text's extent in the font; a form without fonts still gets a
    // usable box.
    std::vector<std::string> lines = Lines(text_);
    int32_t lineHeight = 16;
    int32_t textWidth = 0;
    OV::VGX::FontLibrary* fonts = form.GetFontLibrary();
    // Held just for measuring, and released only if it was acquired. Without a font each byte
    // counts as 7 wide, so "Hello" measures 35.
    OV::VGX::Font* font = fonts != nullptr ? fonts->Acquire(MessageBoxFont, form.GetResourceFlag()) : nullptr;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, font != nullptr ? font->GetTextWidth(line.c_str(), int32_t(line.size()))
                                                        : int32_t(line.size()) * 7);
    if (font != nullptr) {
        lineHeight = font->GetHeight() + 2;
        fonts->Release(MessageBoxFont);
    }

    bool hasIcon = icon >= OV::GP::IconStop && icon <= OV::GP::IconInformation;
    int32_t textLeft = Margin + (hasIcon ? IconSize + Margin : 0);
    int32_t textHeight = lineHeight * int32_t(lines.size());
    int32_t bodyHeight = std::max(textHeight, hasIcon ? IconSize : 0);
    int32_t buttonsWidth = count_ * ButtonWidth + (count_ - 1) * ButtonGap;
    int32_t width = std::max(textLeft + textWidth + Margin, buttonsWidth + 2 * Margin);
    width = std::max(width, 200);
    int32_t height = Margin + bodyHeight + Margin + ButtonHeight + Margin;
    form.SetSize({width, height});

    if (hasIcon) {
        auto* picture = new OV::VGX::LabelControl;
        picture->SetId(MessageBoxIconId);
        picture->SetRect({Margin, Margin, Margin + IconSize, Margin + IconSize});
        picture->SetPanelMode(2);
        // hasIcon has already limited the code to IconStop through IconInformation, which keeps
        // this index within the four pictures.
        picture->SetPicture(MessageIconPictures[icon - OV::GP::IconStop]);
        form.AddControl(picture);
    }
    // Centres text that is lower than the icon: one 16-high line starts at 16 + 8 = 24.
    int32_t top = Margin + (bodyHeight - textHeight) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* label = new OV::VGX::LabelControl;
        label->SetId(MessageBoxFirstLineId + int32_t(i));
        label->SetRect({textLeft, top + int32_t(i) * lineHeight, width - Margin, top + int32_t(i + 1) * lineHeight});
        label->SetPanelMode(0);
        label->SetFont(MessageBoxFont);
        label->SetText(lines[i].c_str());
        form.AddControl(label);
    }
    int32_t left = (width - buttonsWidth) / 2;
    int32_t buttonTop = height - Margin - ButtonHeight;
    for (int i = 0; i < count_; ++i) {
        auto* button = new OV::VGX::SwitchControl;
        // OnControlMessage subtracts 1 from this id to get back the index into buttons_.
        button->SetId(i + 1);
        button->SetRect({left, buttonTop, left + ButtonWidth, buttonTop + ButtonHeight});
        button->SetToggle(false);
        button->SetActionType(OV::VGX::SwitchNotifyOnRelease);
        button->SetPanelMode(1);
        button->SetPanelColor(i == defaultButton_ ? DefaultButtonColour : ButtonColour);
        button->item.SetHorizontalAlignment(1);
        button->item.SetVerticalAlignment(1);
        button->SetFont(MessageBoxFont);
        button->SetText(ButtonText(buttons_[i]));
        button->AddListener(this);
        form.AddControl(button);
        left += ButtonWidth + ButtonGap;
    }
}

const char* MessageBoxWindow::ButtonText(int answer)
{
    switch (answer) {
    case OV::GP::AnswerOk:
        return "OK";
    case OV::GP::AnswerCancel:
        return "Cancel";
    case OV::GP::AnswerYes:
        return "Yes";
    case OV::GP::AnswerNo:
        return "No";
    case OV::GP::AnswerAbort:
        return "Abort";
    case OV::GP::AnswerRetry:
        return "Retry";
    case OV::GP::AnswerIgnore:
        return "Ignore";
    default:
        return "";
    }
}

int MessageBoxWindow::Ask(const char* caption)
{
    // answer_ holds the default button's answer from construction on, so it counts as the user's
    // choice only after Run returned true.
    if (Run(caption, nullptr))
        return answer_;
    if (!OnHeadlessWindowSystem())
        return Refuse(caption, text_.c_str());
    WriteToStandardError(caption, text_.c_str());
    return buttons_[defaultButton_];
}

bool MessageBoxWindow::OnReturn()
{
    answer_ = buttons_[defaultButton_];
    Finish();
    return true;
}

// Looks through the whole set for Cancel before trying No, so Yes/No/Cancel gives Cancel and
// Yes/No gives No. Abort/Retry/Ignore gives -1, and OnCancel then refuses to end the box.
int MessageBoxWindow::EscapeAnswer() const
{
    for (int answer : {OV::GP::AnswerCancel, OV::GP::AnswerNo})
        for (int i = 0; i < count_; ++i)
            if (buttons_[i] == answer)
                return answer;
    return count_ == 1 && buttons_[0] == OV::GP::AnswerOk ? OV::GP::AnswerOk : -1;
}

bool MessageBoxWindow::OnCancel()
{
    int answer = EscapeAnswer();
    if (answer < 0)
        return false;
    answer_ = answer;
    return true;
}

bool MessageBoxWindow::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    // The id test also keeps the index into buttons_ in range.
    if (message != OV::VGX::MessageCommitted || controlId < 1 || controlId > count_)
        return false;
    answer_ = buttons_[controlId - 1];
    Finish();
    return true;
}

int PresentMessageBox(const char* caption, const char* text, const int* buttons, int count, int defaultButton,
                      int icon)
{
    // Worker threads ask through the GUI services; a box asked for here
    // from one must not touch the window layer.
    if (!OnDialogThread())
        return Refuse(caption, text);
    // Declared before the box, so it is destroyed after it; the box's form was given a pointer to
    // this container.
    FrameResources resources;
    if (!resources.IsOpen())
        return Refuse(caption, text);
    MessageBoxWindow box(resources.Get(), text, buttons, count, defaultButton, icon);
    return box.Ask(caption);
}
