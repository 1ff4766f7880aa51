#pragma once
// The library's one message-box function and its caption.

namespace OV::GP {

enum MessageAnswer : int {
    AnswerOk = 0,
    AnswerCancel = 1,
    AnswerYes = 2,
    AnswerNo = 3,
    AnswerAbort = 4,
    AnswerRetry = 5,
    AnswerIgnore = 6,
    // Passed as the default answer: no particular default (the first button).
    AnswerNoDefault = 7,
    // A presenter's answer for a box it could not show (no window system,
    // a window that would not open, a thread that may show none): nobody
    // was asked.
    AnswerNotShown = -1,
};

enum MessageButtons : int {
    ButtonsOk = 0,
    ButtonsOkCancel = 1,
    ButtonsYesNo = 2,
    ButtonsYesNoCancel = 3,
    ButtonsRetryCancel = 4,
    ButtonsAbortRetryIgnore = 5,
};

// The icon a box shows, by the codes of the GUI frame's style byte.
enum MessageIcon : int {
    IconNone = 0,
    IconStop = 2,
    IconExclamation = 3,
    IconQuestion = 4,
    IconInformation = 5,
};

// Shows a box and answers the button chosen. `buttons` lists the answers of
// the buttons in order; `defaultButton` indexes it; `icon` is a MessageIcon.
// Whatever it answers that is not one of the listed answers counts as
// AnswerNotShown.
using MessagePresenter = int (*)(const char* caption, const char* text, const int* buttons, int count,
                                 int defaultButton, int icon);

// Without a window layer, boxes write their text to stderr and answer their
// default button. The window layer (and tests) install their own presenter;
// null restores the default one.
void SetMessagePresenter(MessagePresenter presenter);

// Modal box with the icon and the caption (the library caption when null or
// empty); answers the button chosen, or AnswerNotShown.
int AskMessageBox(const char* text, int buttonSet, int defaultAnswer, int icon = IconNone,
                  const char* boxCaption = nullptr);
// The same box for the library's own reports, whose only button is OK:
// answers an answer code 0..6, a box not shown counting as AnswerOk.
int ShowMessageBox(const char* text, int buttonSet, int defaultAnswer, int icon = IconNone,
                   const char* boxCaption = nullptr);

// Copies at most 255 characters; null restores "Orvale". Answers 1.
int SetMessageCaption(const char* text);
const char* GetMessageCaption();

} // namespace OV::GP
