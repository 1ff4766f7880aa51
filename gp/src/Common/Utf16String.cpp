/*
 * Converts between UTF-16 strings and Windows-1252 text by handing over to the shared conversion
 * functions.
 */
#include "gp/src/Common/Utf16String.h"

#include "gp/src/Common/Windows1252.h"

namespace Utf16String {

void AssignFromAnsi(std::u16string& target, const char* text)
{
    target = OV::GP::Windows1252ToUtf16(text);
}

String ToAnsi(std::u16string_view text)
{
    return OV::GP::Utf16ToWindows1252(text);
}

} // namespace Utf16String
