#include "converter/text/UniqueFileNames.h"

#include "converter/text/FileNameCase.h"
#include "converter/text/FileNameLimit.h"
#include "converter/text/TextUtil.h"

UniqueFileNames::UniqueFileNames(std::size_t reserved)
    : limit_(reserved < FileNameLimit ? FileNameLimit - reserved : 0)
{
}

std::u16string UniqueFileNames::Take(std::u16string_view stem, std::u16string_view extension)
{
    std::u16string name = FitFileName(stem, extension, limit_);
    for (int n = 1; taken_.contains(FoldedFileName(name)); ++n)
        name = FitFileName(stem, u" " + TextUtil::IntToString(n) + std::u16string(extension), limit_);
    taken_.insert(FoldedFileName(name));
    return name;
}
