/*
 * Supplies the texts for a conversion: a title for a file type, and a list of drive labels that
 * carries this title. GetConversionName searches one table, then handles code 29 by the medium in
 * the path, then searches a second table. BuildDriveTypeList replaces device paths with CD labels
 * and returns a structure made of separate array allocations, which FreeStringList must release.
 */
#include "converter/files/DiskSectors.h"
#include "converter/files/PathUtil.h"
#include "converter/drivers/Translation.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// The codes point to a backing array that lives as long as the row. The rows are namespace-scope
// constants, so the lists stay valid for the whole run; a row built as a temporary would not give
// that.
struct NameRow {
    std::initializer_list<FileType> codes;
    const char16_t* name;
};

// First match wins: the Akai sample row comes before the single-sample row.
// Before the rows of code 29.
constexpr NameRow ConversionNames[] = {
    {{33}, u"Akai Volume Conversion"},
    {{34, 35, 207, 208}, u"Akai Program Conversion"},
    {{254}, u"Folder Bulk Conversion"},
    {{200, 259}, u"Creamware Pulsar/STS Conversion"},
    {{223, 224}, u"Akai MESA Conversion"},
    {{30, 192, 193}, u"Ensoniq Instrument Conversion"},
    {{40, 41, 209, 276, 277}, u"Emu E3/ESI Bank Conversion"},
    {{44, 45, 210, 222}, u"Emu EOS Bank Conversion"},
    {{61, 62, 211, 264, 265}, u"Roland Conversion"},
    {{81}, u"Ensoniq Wavesample Conversion"},
    {{212, 213, 214}, u"Kurzweil Conversion"},
    {{206}, u"SoundFont Conversion"},
    {{225}, u"Emagic EXS-24 Conversion"},
    {{227}, u"SampleCell Conversion"},
    {{229}, u"ACID Conversion"},
    {{232}, u"Akai S-5000 Series Conversion"},
    {{239}, u"Akai MPC Conversion"},
    {{241}, u"Kurzweil Program Conversion"},
    {{243}, u"SoundFont Preset Conversion"},
    {{245}, u"Kurzweil Sample Conversion"},
    {{251}, u"Steinberg HALion Conversion"},
    {{275}, u"Bitheadz Unity Conversion"},
    {{292}, u"MOTU MachFive Conversion"},
    {{351}, u"Bitheadz Unity Program Conversion"},
    {{369}, u"Apple Loops Conversion"},
    {{228, 234}, u"Recycle Conversion"},
    {{8, 326}, u"Akai MPC Bulk Conversion"},
    {{10, 32}, u"Akai Bulk Conversion"},
    {{11, 43}, u"Emu Bulk Conversion"},
    {{12, 31}, u"Ensoniq Bulk Conversion"},
    {{13}, u"Kurzweil Bulk Conversion"},
    {{14, 66, 67}, u"Roland Bulk Conversion"},
};

// After the rows of code 29.
constexpr NameRow LastConversionNames[] = {
    {{36, 37, 201}, u"Akai Sample Conversion"},
    {{42, 46}, u"Emu Sample Conversion"},
    {{64}, u"Roland Sample Conversion"},
    {{202, 242}, u"Giga Conversion"},
    {{221}, u"Fluxora Conversion"},
    {{226}, u"Recycle Slice Conversion"},
    {{240}, u"MPC SND Conversion"},
    {{247}, u"SoundFont Sample Conversion"},
    {{263}, u"Percivo Conversion"},
    {{278}, u"Reason NN-XT Conversion"},
    {{281}, u"Steinberg LM-4 Conversion"},
    {{364}, u"Beat Creator Conversion"},
    {{370}, u"GigaStudio Sample Conversion"},
    {{371}, u"Unity Sample Conversion"},
    {{198, 199, 201, 217, 218, 229, 240, 309, 350, 369}, u"Sample Conversion"},
};

// Takes the table by reference so that its length N is deduced and rows can be added without a
// count. Some codes stand in more than one row: 201 is in the Akai sample row and in the general
// sample row, and the earlier one gives "Akai Sample Conversion". A code found in neither row,
// such as 0, gives null.
template <std::size_t N>
const char16_t* FindName(const NameRow (&rows)[N], FileType code)
{
    for (const NameRow& row : rows)
        if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end())
            return row.name;
    return nullptr;
}

// The copy is allocated with new[] and must be released with delete[], as FreeStringList does. The
// length comes from the view, so the source needs no terminator, and an empty text still gives a
// valid one-character array.
char16_t* NewArrayText(std::u16string_view text)
{
    auto* copy = new char16_t[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
}

std::u16string CdLabel(int deviceType)
{
    switch (deviceType) {
    case 8: return u"Akai MPC CD";
    case 10: return u"Akai CD";
    case 11: return u"Emu CD";
    case 12: return u"Ensoniq CD";
    case 13: return u"Kurzweil CD";
    case 14: return u"Roland CD";
    case 15: return u"Mac HFS CD";
    case 26: return u"Roland S-550 CD";
    default: return {};
    }
}

} // namespace

std::u16string GetConversionName(FileType code, std::u16string_view sourcePath)
{
    if (const char16_t* name = FindName(ConversionNames, code))
        return name;
    // Only this code looks at the path. The medium is read from the head of the path: 13 gives the
    // Kurzweil title, 15 the Mac HFS title, and other media the general one.
    if (code == 29) {
        const int device = MediumCodeOfPath(PathUtil::GetHead(sourcePath));
        return device == 13 ? u"Kurzweil Bulk Conversion" : device == 15 ? u"Mac HFS Conversion" : u"Bulk Conversion";
    }
    if (const char16_t* name = FindName(LastConversionNames, code))
        return name;
    // The title is never empty, even for an unknown code.
    return u"Unspecified Conversion";
}

// The caller owns the result and releases it with FreeStringList. With no names, the count is 0
// and the array has length zero, which new[] allows and delete[] accepts.
StringList* BuildDriveTypeList(const TextList& names, FileType code, std::u16string_view sourcePath)
{
    auto* list = new StringList{};
    list->count = static_cast<int32_t>(names.size());
    list->texts = new char16_t*[names.size()];
    // A device whose type has no label repeats the previous label, which the
    // first string of the list cannot do: it stays empty.
    std::u16string previous;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::u16string text = names[i];
        if (StartsWithDigitOrBrace(text)) {
            const std::u16string label = CdLabel(MediumCodeOfPath(PathUtil::GetHead(text)));
            // The previous text can also be an ordinary name, since each entry is remembered
            // below. For a plain name "Samples", then a device without a label, then one of type
            // 10, the list reads "Samples", "Samples", "Akai CD".
            text = label.empty() ? previous : label;
        }
        list->texts[i] = NewArrayText(text);
        previous = text;
    }
    list->title = NewArrayText(GetConversionName(code, sourcePath));
    return list;
}

void FreeStringList(StringList* list)
{
    if (!list)
        return;
    // The texts must go before the array that holds their pointers, and the count must still match
    // the number of texts allocated.
    for (int32_t i = 0; i < list->count; ++i)
        delete[] list->texts[i];
    delete[] list->texts;
    delete[] list->title;
    delete list;
}
