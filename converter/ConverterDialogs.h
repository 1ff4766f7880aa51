#pragma once
// The few questions the converter asks the user itself. Without a GUI the
// default dialogs answer with the default button (Yes; a cancelled folder
// choice) and write the text to stderr; tests install scripted answers.

#include <string>
#include <string_view>

class ConverterDialogs {
public:
    virtual ~ConverterDialogs() = default;
    // A Yes/No question with a question icon; true for Yes.
    virtual bool AskYesNo(void* owner, std::u16string_view text, std::u16string_view caption) = 0;
    // A folder chosen by the user, in the converter's path form; empty when
    // cancelled.
    virtual std::u16string ChooseFolder(void* owner, std::u16string_view title) = 0;
    // A message with an OK button. Without a GUI the text goes to stderr.
    virtual void ShowMessage(void* owner, std::u16string_view text, std::u16string_view caption);
};

ConverterDialogs& GetConverterDialogs();
// Installs the dialogs to use; null restores the defaults. The caller keeps
// the object alive while it is installed.
void SetConverterDialogs(ConverterDialogs* dialogs);
