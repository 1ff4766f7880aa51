/*
 * Names are cut to the limit, folded and looked up in one map. Take tries numbers until the lookup
 * misses, while Hold records a name as it stands. Nothing leaves the map, so its size serves as
 * the next place.
 */
#include "converter/text/UniqueFileNames.h"

#include "converter/text/FileNameCase.h"
#include "converter/text/FileNameLimit.h"
#include "converter/text/TextUtil.h"

UniqueFileNames::UniqueFileNames(std::size_t reserved)
    : reserved_(reserved), limit_(reserved < FileNameLimit ? FileNameLimit - reserved : 0)
{
}

std::u16string UniqueFileNames::Take(std::u16string_view stem, std::u16string_view extension)
{
    std::u16string name = FitFileName(stem, extension, limit_);
    for (int n = 1; TookBefore(FoldedFileName(name), taken_.size()); ++n)
        name = FitFileName(stem, u" " + TextUtil::IntToString(n) + std::u16string(extension), limit_);
    taken_.emplace(FoldedFileName(name), taken_.size());
    return name;
}

void UniqueFileNames::Hold(std::u16string_view stem, std::u16string_view extension)
{
    const std::u16string folded = FoldedFileName(FitFileName(stem, extension, limit_));
    // The check keeps names known only to the earlier record out of the map, so Count does not
    // grow for them.
    if (!TookBefore(folded, taken_.size()))
        taken_.emplace(folded, taken_.size());
}

void UniqueFileNames::CountAsTaken(std::function<bool(const std::u16string&)> taken) { earlier_ = std::move(taken); }

bool UniqueFileNames::TookBefore(const std::u16string& folded, std::size_t count) const
{
    const auto found = taken_.find(folded);
    // Places start at 0, so a count of 2 admits places 0 and 1.
    return (found != taken_.end() && found->second < count) || (earlier_ && earlier_(folded));
}
