#include "VantrelUI/base/Dialogs/MessageBoxes.h"

#include "gp/src/Common/MessageBox.h"

#include <iterator>

namespace {

// The base library's answers of each button set, in button order.
constexpr int ButtonAnswers[6][3] = {
    {OV::GP::AnswerOk, -1, -1},
    {OV::GP::AnswerOk, OV::GP::AnswerCancel, -1},
    {OV::GP::AnswerYes, OV::GP::AnswerNo, -1},
    {OV::GP::AnswerYes, OV::GP::AnswerNo, OV::GP::AnswerCancel},
    {OV::GP::AnswerRetry, OV::GP::AnswerCancel, -1},
    {OV::GP::AnswerAbort, OV::GP::AnswerRetry, OV::GP::AnswerIgnore},
};

int FrameAnswer(int answer)
{
    switch (answer) {
    case OV::GP::AnswerOk:
        return MessageAnswerOk;
    case OV::GP::AnswerCancel:
        return MessageAnswerCancel;
    case OV::GP::AnswerYes:
        return MessageAnswerYes;
    case OV::GP::AnswerNo:
        return MessageAnswerNo;
    case OV::GP::AnswerRetry:
        return MessageAnswerRetry;
    case OV::GP::AnswerIgnore:
        return MessageAnswerIgnore;
    default:
        return MessageAnswerNone;
    }
}

} // namespace

int MessageBoxDialog::ShowMessageBox(const char* text, uint8_t style, int defaultButton) const
{
    int buttons = (style >> 4) - 1;
    if (buttons < 0 || buttons >= int(std::size(ButtonAnswers)))
        buttons = 0;
    int chosen = defaultButton >= 0 && defaultButton < 3 ? ButtonAnswers[buttons][defaultButton] : -1;
    if (chosen < 0)
        chosen = ButtonAnswers[buttons][0];
    // The icon codes 2..5 are the library's own; others show none.
    int icon = style & 0x0F;
    if (icon < OV::GP::IconStop || icon > OV::GP::IconInformation)
        icon = OV::GP::IconNone;
    // A box nobody saw answers none of the buttons, which callers take for
    // a refusal; the base library's own box would count it as OK.
    return FrameAnswer(OV::GP::AskMessageBox(text, buttons, chosen, icon, caption.Text()));
}

int ShowMessageBox(const char* text, uint8_t style, int defaultButton)
{
    return MessageBoxDialog().ShowMessageBox(text, style, defaultButton);
}

void SetMessageBoxCaption(const char* caption) { OV::GP::SetMessageCaption(caption); }
