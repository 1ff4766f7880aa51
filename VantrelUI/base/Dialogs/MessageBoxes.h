#pragma once
// The GUI frame's message box: one style byte chooses the icon (low four
// bits: 2 stop, 3 exclamation, 4 question, 5 information) and the buttons
// (high four bits: 1 OK, 2 OK/Cancel, 3 Yes/No, 4 Yes/No/Cancel, 5
// Retry/Cancel, 6 Abort/Retry/Ignore); defaultButton 1 selects the second
// button and 2 the third. The answer is the button pressed
// (MessageBoxAnswer); a box that could not be shown answers
// MessageAnswerNone, which is neither OK nor Yes.

#include "gp/src/Text/String.h"

#include <cstdint>

enum MessageBoxStyle : uint8_t {
    MessageIconStop = 0x02,
    MessageIconExclamation = 0x03,
    MessageIconQuestion = 0x04,
    MessageIconInformation = 0x05,
    MessageButtonsOk = 0x10,
    MessageButtonsOkCancel = 0x20,
    MessageButtonsYesNo = 0x30,
    MessageButtonsYesNoCancel = 0x40,
    MessageButtonsRetryCancel = 0x50,
    MessageButtonsAbortRetryIgnore = 0x60,
};

enum MessageBoxAnswer : int {
    // Any other answer, Abort among them.
    MessageAnswerNone = 0,
    MessageAnswerOk = 1,
    MessageAnswerCancel = 2,
    MessageAnswerYes = 3,
    MessageAnswerNo = 4,
    MessageAnswerRetry = 5,
    MessageAnswerIgnore = 6,
};

// One question of a caller, under the caller's own caption; an empty
// caption shows the default one.
class MessageBoxDialog {
public:
    MessageBoxDialog() = default;
    explicit MessageBoxDialog(const String& caption) : caption(caption) {}

    int ShowMessageBox(const char* text, uint8_t style, int defaultButton) const;

    String caption;
};

// A box under the default caption.
int ShowMessageBox(const char* text, uint8_t style, int defaultButton);
// The default caption of later boxes (null restores "Orvale").
void SetMessageBoxCaption(const char* caption);
