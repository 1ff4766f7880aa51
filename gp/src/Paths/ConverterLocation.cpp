/*
 * Gives the converter's plain record ownership of its six texts. Each way of filling a location
 * goes through CopyFrom or SetText, which store fresh heap copies, and FreeTexts gives them back
 * on reset, refill and destruction. The texts must therefore come from new[], and FreeTexts and
 * CopyFrom must name the same six fields.
 */
#include "gp/src/Paths/ConverterLocation.h"

#include <algorithm>
#include <string>

namespace {

char16_t* Duplicate(const char16_t* text)
{
    if (!text)
        return nullptr;
    std::size_t length = std::char_traits<char16_t>::length(text);
    char16_t* copy = new char16_t[length + 1];
    std::copy(text, text + length + 1, copy);
    return copy;
}

bool SameText(const char16_t* a, const char16_t* b)
{
    // With at least one null, the pointer comparison is true only when both are null. An empty
    // text therefore differs from a null one.
    if (!a || !b)
        return a == b;
    return std::u16string_view(a) == std::u16string_view(b);
}

// File kinds the converter opens from one ordinary file.
bool IsBankFileType(int32_t type)
{
    // Both ranges include their ends: 206 and 212 are bank files, 205 and 213 are not.
    return type == 192 || type == 193 || type == 202 || (type >= 206 && type <= 212) || type == 222 ||
           type == 270 || (type >= 275 && type <= 277);
}

} // namespace

ConverterLocation::ConverterLocation() : SamplerObject{} {}

ConverterLocation::ConverterLocation(const SamplerObject& record) : SamplerObject{} { CopyFrom(record); }

ConverterLocation::ConverterLocation(const ConverterLocation& other) : SamplerObject{} { CopyFrom(other); }

ConverterLocation& ConverterLocation::operator=(const ConverterLocation& other)
{
    if (&other != this)
        CopyFrom(other);
    return *this;
}

ConverterLocation::~ConverterLocation() { FreeTexts(); }

void ConverterLocation::CopyFrom(const SamplerObject& record)
{
    // Copying a record onto itself would free the texts before they could be duplicated.
    if (&record == this)
        return;
    FreeTexts();
    // This copies the other record's text pointers as they are. The loop below must replace all
    // six, or both records would hold the same text and this one would free memory it does not
    // own.
    static_cast<SamplerObject&>(*this) = record;
    for (char16_t** text : {&SourcePath, &DisplayName, &ExtraText, &DestProgramPath, &DestSamplePath, &NameCopy})
        *text = Duplicate(*text);
}

void ConverterLocation::Reset()
{
    FreeTexts();
    static_cast<SamplerObject&>(*this) = SamplerObject{};
}

void ConverterLocation::SetText(char16_t*& field, std::u16string_view text)
{
    // The copy is complete before the old text is freed, so the new text may be a view into the
    // field being replaced.
    char16_t* copy = new char16_t[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    delete[] field;
    field = copy;
}

bool ConverterLocation::Equals(const ConverterLocation& other) const
{
    return LocatorP == other.LocatorP && LocatorV == other.LocatorV && LocatorL == other.LocatorL &&
           LocatorS == other.LocatorS && FileType == other.FileType && LocatorF == other.LocatorF &&
           Translate == other.Translate && FlagH == other.FlagH && IsFolder == other.IsFolder &&
           FlagR == other.FlagR && SameText(SourcePath, other.SourcePath) &&
           SameText(DisplayName, other.DisplayName) && SameText(ExtraText, other.ExtraText) &&
           SameText(DestProgramPath, other.DestProgramPath) && SameText(DestSamplePath, other.DestSamplePath) &&
           SameText(NameCopy, other.NameCopy);
}

bool ConverterLocation::HasFileSource() const { return SourcePath && IsBankFileType(FileType); }

void ConverterLocation::FreeTexts()
{
    for (char16_t** text : {&SourcePath, &DisplayName, &ExtraText, &DestProgramPath, &DestSamplePath, &NameCopy}) {
        delete[] *text;
        *text = nullptr;
    }
}
