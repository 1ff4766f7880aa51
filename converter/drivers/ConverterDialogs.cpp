/*
 * Answers the converter's questions when no GUI has installed its own dialogs, by writing the text
 * to stderr and returning a fixed answer. A single pointer selects between the built-in object and
 * the installed one.
 */
#include "converter/drivers/ConverterDialogs.h"

#include "platform/os/Utf8.h"

#include <cstdio>

namespace {

class DefaultDialogs final : public ConverterDialogs {
public:
    bool AskYesNo(void*, std::u16string_view text, std::u16string_view caption) override
    {
        std::fprintf(stderr, "%s: %s\n", os::Utf16ToUtf8(caption).c_str(), os::Utf16ToUtf8(text).c_str());
        // Nothing waits for input, so a run without a GUI goes on as if Yes had been pressed.
        return true;
    }
    std::u16string ChooseFolder(void*, std::u16string_view title) override
    {
        std::fprintf(stderr, "%s\n", os::Utf16ToUtf8(title).c_str());
        return {};
    }
};

DefaultDialogs defaultDialogs;
ConverterDialogs* installed = nullptr;

} // namespace

void ConverterDialogs::ShowMessage(void*, std::u16string_view text, std::u16string_view caption)
{
    std::fprintf(stderr, "%s: %s\n", os::Utf16ToUtf8(caption).c_str(), os::Utf16ToUtf8(text).c_str());
}

std::u16string ConverterDialogs::ChooseFile(void*, std::u16string_view title, std::u16string_view,
                                            std::u16string_view)
{
    std::fprintf(stderr, "%s\n", os::Utf16ToUtf8(title).c_str());
    return {};
}

// The choice is made at each call, so a reference kept from earlier still names the old dialogs
// after SetConverterDialogs.
ConverterDialogs& GetConverterDialogs() { return installed ? *installed : defaultDialogs; }

void SetConverterDialogs(ConverterDialogs* dialogs) { installed = dialogs; }
