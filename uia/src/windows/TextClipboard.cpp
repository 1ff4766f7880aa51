/*
 * Carries text both ways between the program's narrow strings and the clipboard of the native
 * connection, with UTF-16 as the step between the two encodings. Each function fetches the
 * connection anew, so nothing is kept between calls.
 */
#include "uia/src/windows/TextClipboard.h"

#include "gp/src/Text/String.h"
#include "platform/os/Utf8.h"
#include "platform/os/Windows1252.h"
#include "platform/window/Connection.h"
#include "uia/src/windows/NativeDisplay.h"

#include <algorithm>

namespace OV::UIA {

void CopyTextToClipboard(const char* text)
{
    window::Connection* connection = GetNativeConnection();
    if (connection == nullptr)
        return;
    connection->SetClipboardText(os::Utf16ToUtf8(os::Windows1252ToUtf16(text)));
}

bool PasteTextFromClipboard(String& text)
{
    window::Connection* connection = GetNativeConnection();
    std::string utf8;
    if (connection == nullptr || !connection->GetClipboardText(utf8))
        return false;
    // The conversion ends the text at its first zero.
    std::string narrow = os::Utf16ToWindows1252(os::Utf8ToUtf16(utf8));
    // Only the '\r' is dropped: "a\r\nb" pastes as "a\nb", while a lone one joins its neighbours,
    // "a\rb" becoming "ab".
    narrow.erase(std::remove(narrow.begin(), narrow.end(), '\r'), narrow.end());
    text = String(narrow.c_str());
    return true;
}

bool IsClipboardTextAvailable()
{
    window::Connection* connection = GetNativeConnection();
    return connection != nullptr && connection->HasClipboardText();
}

} // namespace OV::UIA
