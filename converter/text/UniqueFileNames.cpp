#include "converter/text/UniqueFileNames.h"

#include "converter/text/TextUtil.h"

std::u16string UniqueFileNames::Take(std::u16string_view stem, std::u16string_view extension)
{
    std::u16string name = std::u16string(stem) + std::u16string(extension);
    for (int n = 1; taken_.contains(TextUtil::ToLower(name)); ++n)
        name = std::u16string(stem) + u" " + TextUtil::IntToString(n) + std::u16string(extension);
    taken_.insert(TextUtil::ToLower(name));
    return name;
}
