#include "gp/src/Text/Utf16String.h"

#include "platform/os/Windows1252.h"

namespace Utf16String {

void AssignFromAnsi(std::u16string& target, const char* text)
{
    target = os::Windows1252ToUtf16(text);
}

String ToAnsi(std::u16string_view text)
{
    std::string converted = os::Utf16ToWindows1252(text);
    // The empty text is the null string.
    return converted.empty() ? String() : String(converted.c_str());
}

} // namespace Utf16String
