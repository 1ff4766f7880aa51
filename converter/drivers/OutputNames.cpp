#include "converter/drivers/OutputNames.h"

#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::u16string_view, 35> StrippedExtensions = {
    u".pgm", u".krz", u".k25", u".k26", u".gig", u".sf2", u".exs", u".fxp", u".sxt", u".akp", u".kit", u".m5m",
    u".m5p", u".p",   u".prg", u".s3p", u".sp",  u".uds", u".uty", u".txt", u".dr8", u".wav", u".aif", u".aiff",
    u".zgr", u".rex", u".rcy", u".rx2", u".out", u".map", u".vqi", u".scg", u".scm", u".sfz", u".xml"};

} // namespace

std::u16string WithoutStrippedExtension(std::u16string_view name)
{
    const std::u16string extension = PathUtil::GetExtensionLower(name);
    if (std::find(StrippedExtensions.begin(), StrippedExtensions.end(), extension) != StrippedExtensions.end())
        return TextUtil::Trim(PathUtil::RemoveExtension(name));
    return std::u16string(name);
}

std::u16string RequestFolderName(std::u16string_view displayName)
{
    // The extension goes before the name is made a folder: stripped after,
    // a name such as "...pgm" would end as "..". A display name may be a
    // medium's own (a partition or volume named ".."): as a folder it stays
    // one component inside the destination.
    return PathUtil::MakeFolderComponent(
        TextUtil::Trim(PathUtil::MakeValidFileName(WithoutStrippedExtension(TextUtil::Trim(displayName)))));
}
