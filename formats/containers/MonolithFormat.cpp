/*
 * Compares dots exactly and tests each unit, so "..." and "a.b" pass while "a:b" fails.
 */
#include "formats/containers/MonolithFormat.h"

bool IsUsableMemberName(std::u16string_view name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':')
            return false;
    return true;
}
