/*
 * Turns one request into result items by choosing a listing function and running it.
 * EnumerateSource tests the request in a fixed order: file type 306, then a path that begins with
 * a digit or brace, then the folder-like requests, and last the file type alone. MediumListing and
 * FileKindListing only return a function pointer, or null where there is no listing, and Run deals
 * with the null and with error numbers thrown by a listing. EnumerateFolder is called directly
 * instead, so it does not have Run's catch around it.
 */
#include "converter/dispatch/SourceEnumeration.h"

#include "converter/files/DiskSectors.h"
#include "converter/sources/FileTypes.h"
#include "converter/sources/FairlightListing.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/files/PathUtil.h"
#include "converter/sources/PluginDataListing.h"
#include "converter/sources/SoundFolderListing.h"
#include "converter/readers/soundfont/SoundFontListing.h"
#include "converter/sources/SourceDetection.h"
#include "converter/hardware/akai/AkaiListing.h"
#include "converter/hardware/emu/EmuListing.h"
#include "converter/hardware/ensoniq/EnsoniqListing.h"
#include "converter/hardware/kurzweil/KurzweilListing.h"
#include "converter/hardware/mpc/MpcListing.h"
#include "converter/hardware/roland/RolandListing.h"
#include "converter/hardware/samplecell/HfsListing.h"
#include "converter/readers/kits/KitListing.h"
#include "converter/readers/lm4/Lm4Kit.h"
#include "converter/readers/exs/ExsListing.h"
#include "converter/readers/giga/GigaListing.h"
#include "converter/readers/halion/HalionListing.h"
#include "converter/readers/machfive/MachFiveListing.h"
#include "converter/readers/nnxt/NnxtListing.h"
#include "converter/readers/slices/SliceListing.h"
#include "converter/readers/unity/UnityListing.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// The listings of media and file kinds that are not built yet name no
// enumerator; their requests give nothing until their listings fill them in.
constexpr SourceEnumerator EmuListing = EnumerateEmuMedium;
constexpr SourceEnumerator EmuBankFileListing = EnumerateEmuBankFile;
constexpr SourceEnumerator EnsoniqMediumListing = EnumerateEnsoniqMedium;
constexpr SourceEnumerator EnsoniqFileListing = EnumerateEnsoniqFile;
constexpr SourceEnumerator FairlightListing = EnumerateFairlight;
constexpr SourceEnumerator FairlightDirectoryListing = EnumerateFairlightDirectory;
constexpr SourceEnumerator MacHfsListing = EnumerateMacHfs;
constexpr SourceEnumerator SoundFolderListing = EnumerateSoundFolder;
constexpr SourceEnumerator KurzweilFileListing = EnumerateKurzweilFile;
constexpr SourceEnumerator KurzweilMediumListing = EnumerateKurzweilMedium;
constexpr SourceEnumerator PluginDataListing = EnumeratePluginData;
constexpr SourceEnumerator RolandDiskListing = EnumerateRoland;
constexpr SourceEnumerator MpcListing = EnumerateMpc;
constexpr SourceEnumerator NnxtListing = EnumerateNNXT;
constexpr SourceEnumerator GigaListing = EnumerateGiga;
constexpr SourceEnumerator UnityListing = EnumerateUnity;
constexpr SourceEnumerator MachFiveListing = EnumerateMachFive;
constexpr SourceEnumerator HalionListing = EnumerateHALion;
constexpr SourceEnumerator Exs24Listing = EnumerateEXS;

// The file kind that names an E-mu medium given as a file.
constexpr FileType EmuMediumFile = 306;

// Maps the code from MediumCodeOfPath to a listing. Null for an unknown code is a normal answer:
// Run then leaves the result untouched.
SourceEnumerator MediumListing(int medium)
{
    switch (medium) {
    case 9: return EnumeratePlaceholder;
    case 25: return FairlightDirectoryListing;
    case 24: return FairlightListing;
    case 10: return AkaiMediumListing;
    case 11: return EmuListing;
    case 12: return EnsoniqMediumListing;
    // The three codes share one listing. Code 239 also appears in FileKindListing, so a request of
    // that type reaches the same listing whether it is chosen by path or by file type.
    case 8:
    case 326:
    case 239: return MpcListing;
    case 13: return KurzweilMediumListing;
    case 14:
    case 26: return RolandDiskListing;
    case 15: return MacHfsListing;
    default: return nullptr;
    }
}

// Maps a file type to a listing. The predicates come first, then the ranges, then the switch, so a
// type accepted by an earlier test never reaches a later one. Before adding a case to the switch,
// check that no predicate or range above already takes the number.
SourceEnumerator FileKindListing(FileType type)
{
    if (IsPulsarFileType(type) || IsMesaFileType(type))
        return AkaiProgramListing;
    if (IsKurzweilFileType(type))
        return KurzweilFileListing;
    if (IsUnityFileType(type))
        return UnityListing;
    if (IsVantrelFileType(type))
        return EnumeratePlaceholder;
    if (IsRecycleFileType(type))
        return EnumerateRexSlices;
    // These two ranges give one bare item, while 318 to 325 below give none. For example, 317
    // yields an item and 318 an empty list, as long as no predicate above has claimed them. 326
    // lies in neither range and has no case, so it would end at the default.
    if ((type >= 310 && type <= 317) || (type >= 327 && type <= 331))
        return EnumeratePlaceholder;
    if (type >= 318 && type <= 325)
        return EnumerateNothing;
    switch (type) {
    case 232:
    case 233:
    case 207:
    case 208: return AkaiFileListing;
    case 34:
    case 35: return AkaiProgramListing;
    case 239: return MpcListing;
    case 209:
    case 276:
    case 277: return EnumeratePlaceholder;
    case 192:
    case 193:
    case 80: return EnsoniqFileListing;
    case 220: return SoundFolderListing;
    case 202:
    case 299:
    case 242: return GigaListing;
    case 206:
    case 243:
    case 244: return EnumerateSoundFont;
    case 225:
    case 248:
    case 249: return Exs24Listing;
    case 251:
    case 302:
    case 260: return HalionListing;
    case 237:
    case 211:
    case 264: return RolandDiskListing;
    case 301:
    case 334:
    case 256:
    case 342:
    case 257:
    case 279:
    case 216: return EnumeratePlaceholder;
    case 278: return NnxtListing;
    case 291:
    case 295:
    case 297: return PluginDataListing;
    case 210:
    case 222: return EmuBankFileListing;
    case 303:
    case 51:
    case 305: return EnumerateNothing;
    case 292: return MachFiveListing;
    case 263: return EnumerateKit;
    case 364: return EnumerateBeatCreatorSlices;
    case 281: return EnumerateLM4;
    case 221: return EnumerateProbeItem;
    default: return nullptr; // 0, 339, 246, 62 and every unknown kind
    }
}

// Null texts count as empty and so match none of the names. The place names must equal the whole
// path, including case: "Desktop" matches, but a path that goes on below it does not. "Fantom
// Card" is compared with the display name, not the path.
bool NamesFolderListing(const SamplerObject& request)
{
    static constexpr std::array<std::u16string_view, 5> PlaceNames = {
        u"Desktop", u"My Computer", u"SCSI-ATAPI Drives", u"Virtual Drives", u"SMDI Devices"};
    const std::u16string_view path = request.SourcePath ? request.SourcePath : u"";
    const std::u16string_view name = request.DisplayName ? request.DisplayName : u"";
    return request.FileType == 304 || request.FileType == FolderFileType || name == u"Fantom Card" ||
           std::find(PlaceNames.begin(), PlaceNames.end(), path) != PlaceNames.end();
}

void Run(SourceEnumerator listing, SamplerObjectList& result, const SamplerObject& request, bool skipSamples,
         bool firstOnly)
{
    // Both tables return null for codes they don't know, and calling a null function pointer would
    // crash.
    if (!listing)
        return;
    // The readers of foreign formats give up on a damaged source by
    // throwing an error number; what was listed until then is kept.
    try {
        // The listing appends straight to the caller's list, so the items added before a throw
        // stay in it. Only int is caught; an exception of another type, such as std::bad_alloc,
        // passes on to the caller.
        listing(result, request, skipSamples, firstOnly);
    } catch (int) {
    }
}

} // namespace

void EnumerateSource(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly)
{
    const std::u16string_view path = request.SourcePath ? request.SourcePath : u"";
    // This test comes before the path test, so type 306 gets the E-mu listing even when its path
    // begins with a digit or brace. In the next branch the path decides alone: the file type is
    // ignored there, even if it is the folder type.
    if (request.FileType == EmuMediumFile)
        Run(EmuListing, result, request, skipSamples, firstOnly);
    else if (StartsWithDigitOrBrace(path))
        Run(MediumListing(MediumCodeOfPath(path)), result, request, skipSamples, firstOnly);
    else if (NamesFolderListing(request))
        EnumerateFolder(result, request, skipSamples, firstOnly);
    else
        Run(FileKindListing(request.FileType), result, request, skipSamples, firstOnly);
}

// The two switches are unnamed because they have no effect here: a caller that sets firstOnly
// still gets the full list and pays for type detection on each entry.
void EnumerateFolder(SamplerObjectList& result, const SamplerObject& request, bool, bool)
{
    const std::u16string folder = request.SourcePath ? request.SourcePath : u"";
    TextList entries;
    FileUtil::SearchFolder(FileUtil::SearchStopAtFirst | FileUtil::SearchConvertibleOnly, folder, {}, entries);
    for (const std::u16string& entry : entries) {
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(PathUtil::GetFileName(entry), entry);
        // The local folder string ends with this call, so the item gets a duplicate and not a
        // pointer into it.
        item->NameCopy = DuplicateString(folder.c_str());
        const bool isFolder = FileUtil::GetAttributes(entry) & FileUtil::AttributeFolder;
        item->FileType = DetectFileType(entry);
        // The detected kind has priority. A folder that DetectFileType recognises keeps that kind,
        // and only one reported as 0 becomes a plain folder. A file reported as 0 keeps the 0.
        if (item->FileType == 0 && isFolder)
            item->FileType = FolderFileType;
        // Keeps the low 32 bits of the size in a signed field. A file of 3,000,000,000 bytes is
        // stored as -1,294,967,296, and casting back to uint32_t gives the size again. From 4 GiB
        // on, the upper bits are dropped.
        item->LocatorS = static_cast<int32_t>(static_cast<uint32_t>(FileUtil::GetFileSize64(entry)));
        result.push_back(std::move(item));
    }
}

void EnumerateNothing(SamplerObjectList&, const SamplerObject&, bool, bool) {}

// The item stays as its constructor leaves it, and the request is not looked at, so this answers
// the same for a missing or unreadable source.
void EnumeratePlaceholder(SamplerObjectList& result, const SamplerObject&, bool, bool)
{
    result.push_back(std::make_unique<CSamplerObject>());
}

void EnumerateProbeItem(SamplerObjectList& result, const SamplerObject&, bool, bool firstOnly)
{
    // A full listing gets nothing from this kind; only the question whether there is content is
    // answered with an item.
    if (!firstOnly)
        return;
    auto item = std::make_unique<CSamplerObject>();
    // EnumeratePlaceholder keeps the constructor's values for these two fields. Here both are
    // cleared, which is what sets the two kinds of bare item apart.
    item->FlagH = 0;
    item->IsFolder = 0;
    result.push_back(std::move(item));
}
