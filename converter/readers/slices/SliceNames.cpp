#include "converter/readers/slices/SliceNames.h"

#include "converter/files/PathUtil.h"

#include <algorithm>

namespace {

constexpr std::u16string_view NumberLead = u" Slice ";
constexpr std::u16string_view RexTailLead = u"Slice_";
constexpr std::u16string_view WaveExtension = u".wav";

std::u16string NumberText(int64_t number) { return std::u16string(NumberLead) + TextUtil::IntToString(number); }

std::u16string RexTail(int64_t number)
{
    std::u16string digits = TextUtil::IntToString(number);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), u'0');
    return std::u16string(RexTailLead) + digits + std::u16string(WaveExtension);
}

// Whether the name ends in " Slice " (beginning at at) and decimal digits.
bool EndsInNumber(std::u16string_view name, std::size_t at)
{
    if (at == std::u16string_view::npos)
        return false;
    const std::u16string_view digits = name.substr(at + NumberLead.size());
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The number of a name that ends in " Slice " and decimal digits (where
// " Slice " begins at), 0 for any other name.
int64_t NumberOf(std::u16string_view name, std::size_t at)
{
    // Ten digits hold every slice number a loop has.
    if (!EndsInNumber(name, at) || name.size() - at - NumberLead.size() > 10)
        return 0;
    const std::u16string_view digits = name.substr(at + NumberLead.size());
    int64_t number = 0;
    for (const char16_t c : digits)
        number = number * 10 + (c - u'0');
    return number;
}

} // namespace

std::u16string SliceItemName(std::u16string_view loopName, int64_t number)
{
    return std::u16string(loopName) + NumberText(number);
}

std::u16string SliceFilePath(std::u16string_view folder, std::u16string_view baseName, int64_t number,
                             std::u16string_view extension)
{
    return PathUtil::AddTrailingSeparator(folder) + PathUtil::MakeFileName(baseName, extension, NumberText(number));
}

std::u16string RexSlicePrefix(std::u16string_view folder, std::u16string_view baseName)
{
    const std::u16string threeDigits = RexTail(1);
    std::u16string stem = PathUtil::MakeFileName(baseName, threeDigits, u" ");
    stem.resize(stem.size() - threeDigits.size());
    return PathUtil::AddTrailingSeparator(folder) + stem;
}

std::u16string RexSliceFilePath(std::u16string_view prefix, int64_t number)
{
    const std::u16string tail = RexTail(number);
    if (prefix.ends_with(u' '))
        return FitFileName(prefix.substr(0, prefix.size() - 1), u" " + tail);
    return FitFileName(prefix, tail);
}

TextList SliceItemFiles(std::u16string_view folder, std::u16string_view itemName, bool rexLoop,
                        const TextList& extensions)
{
    const std::u16string place = PathUtil::AddTrailingSeparator(folder);
    const std::size_t at = itemName.rfind(NumberLead);
    // The name as listed, which a caller may have made the file under; a
    // long name is cut before its slice number. Only digits are kept whole
    // past the cut: any other text is made valid with the rest of the name,
    // so that no separator or ".." in it leads out of the folder.
    const std::u16string listed =
        place + (EndsInNumber(itemName, at)
                     ? PathUtil::MakeFileName(itemName.substr(0, at), WaveExtension, itemName.substr(at))
                     : PathUtil::MakeFileName(itemName, WaveExtension));
    const int64_t number = NumberOf(itemName, at);
    if (number <= 0)
        return {listed};
    const std::u16string_view loopName = itemName.substr(0, at);
    TextList files;
    const auto add = [&files](std::u16string file) {
        if (std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(std::move(file));
    };
    if (rexLoop)
        add(RexSliceFilePath(RexSlicePrefix(folder, loopName), number));
    else
        for (const std::u16string& extension : extensions)
            add(SliceFilePath(folder, loopName, number, extension));
    add(listed);
    return files;
}
