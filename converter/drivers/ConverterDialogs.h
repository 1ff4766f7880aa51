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
    // An existing file chosen by the user after a warning beep, in the
    // converter's path form; empty when cancelled (always, without a GUI:
    // the title goes to stderr). The box starts at fileName; filters are
    // pairs of a description and a pattern, each text ended by a zero
    // character, the first pair selected.
    virtual std::u16string ChooseFile(void* owner, std::u16string_view title, std::u16string_view fileName,
                                      std::u16string_view filters);
};

ConverterDialogs& GetConverterDialogs();
// Installs the dialogs to use; null restores the defaults. The caller keeps
// the object alive while it is installed.
void SetConverterDialogs(ConverterDialogs* dialogs);
