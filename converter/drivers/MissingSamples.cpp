/*
 * Resolves a sample reference in stages, from cheap file checks up to a question to the user, and
 * converts the file found when its kind is not the expected one. LocateMissingSample drives it:
 * the path as given, then SearchLikelyPlaces, then SearchOtherDrives, then AskUser, each tried
 * only while nothing is found. Sources whose references may stay as they are leave this path
 * early, without a drive search, a question or a conversion. The folder of a file found by
 * searching joins the caller's searchFolders, so the next sample from the same place is found
 * without asking again.
 */
#include "converter/drivers/MissingSamples.h"

#include "converter/drivers/ConverterDialogs.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/files/OsPath.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/text/SmallArrays.h"
#include "converter/sources/SourceDetection.h"
#include "converter/model/ZoneModel.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <thread>

namespace {

constexpr FileType OwnTarget = 271;
constexpr FileType E5SampleKind = 303;

// Sources whose programs reference ordinary sample files that the target
// can use where they lie.
bool IsPassThroughSource(FileType code, bool ownTargetIncluded)
{
    for (const FileType kind : {221, 225, 251, 263, 278, 281, 292, 345, 348, 382})
        if (code == kind)
            return true;
    // The target's own kind counts only on request: LocateMissingSample includes it for a sample
    // that exists at its path, but leaves it out for a missing one, which then goes through the
    // full search.
    return ownTargetIncluded && code == OwnTarget;
}

// The file system has one root, the drive "C:"; every other letter names
// no drive.
bool IsKnownDrive(char16_t letter) { return letter == u'C'; }

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// A mount point as the mount table writes it: space, tab, newline and
// backslash as three octal digits after a backslash.
std::string UnescapeMountPoint(std::string_view text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound makes sure that three characters follow the backslash; anything else is copied
        // as it stands. For "My\040Disc" the digits give 0 * 64 + 4 * 8 + 0 = 32, a space, and the
        // result is "My Disc".
        if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) && IsOctal(text[i + 2]) &&
            IsOctal(text[i + 3])) {
            result += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            result += text[i];
        }
    }
    return result;
}

bool LiesBelow(std::string_view path, std::string_view mountPoint)
{
    // The root ends in the slash that the test below expects after the mount point, so "/home"
    // would fail it.
    if (mountPoint == "/")
        return true;
    // The match must end at a component border: "/mnt/cd" holds "/mnt/cd/a.wav" but not
    // "/mnt/cdrom/a.wav".
    return path.starts_with(mountPoint) && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

std::string ReadMountTable()
{
    // A table that cannot be opened reads as empty text, for which FindDiscRoot names no disc.
    std::ifstream stream("/proc/self/mounts");
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// An existing file under the name the file system gives it: a source may
// name its samples in another case than their files have, which only a
// file system that ignores case forgives, while a written patch is read
// with its names as they stand. A path into an image stays as it is.
std::u16string SpelledAsOnDisk(const std::u16string& path)
{
    if (path.starts_with(u"{") || !FileUtil::FileExists(path))
        return path;
    const std::string osPath = ToOsPath(path);
    return osPath.empty() ? path : FromOsPath(osPath);
}

// The first place that exists among the likely places of a missing sample.
std::u16string SearchLikelyPlaces(const MissingSampleRequest& request, std::u16string_view name,
                                  const TextList& searchFolders)
{
    const std::u16string folder = PathUtil::AddTrailingSeparator(request.sourceFolder);
    const std::u16string separator = PathUtil::DetectSeparator(folder);
    if (FileUtil::FileExists(folder + std::u16string(name)))
        return folder + std::u16string(name);
    for (const std::u16string& known : searchFolders) {
        const std::u16string candidate = PathUtil::AddTrailingSeparator(known) + std::u16string(name);
        if (FileUtil::FileExists(candidate))
            return candidate;
    }
    // On a disc the whole tree is searched, which takes in a "Samples" folder beside the program;
    // elsewhere only that one folder is tried, so that no hard disk is walked from its root. A
    // disc search without a result still goes on to the folders named after the program.
    const std::string discRoot = FindDiscRoot(ReadMountTable(), ToOsPath(request.sourceFolder));
    if (!discRoot.empty()) {
        const std::u16string found = FileUtil::FindFileInTree(FromOsPath(discRoot), name);
        if (!found.empty())
            return found;
    } else if (FileUtil::FileExists(folder + u"Samples" + separator + std::u16string(name))) {
        return folder + u"Samples" + separator + std::u16string(name);
    }
    const std::u16string program = PathUtil::RemoveExtension(PathUtil::GetFileName(request.programPath));
    // For a program "Grand.pgm" these are the folders "Grand" and "Grand Samples" beside it.
    for (const std::u16string& subfolder : {program, program + u" Samples"}) {
        const std::u16string candidate = folder + subfolder + separator + std::u16string(name);
        if (FileUtil::FileExists(candidate))
            return candidate;
    }
    return {};
}

std::u16string SearchOtherDrives(std::u16string_view samplePath)
{
    // Only a path with a drive letter can be moved to another drive: "D:\Kits\a.wav" is tried as
    // "C:\Kits\a.wav".
    if (samplePath.size() < 2 || samplePath[1] != u':')
        return {};
    for (char16_t letter = u'C'; letter <= u'Z'; ++letter) {
        if (!IsKnownDrive(letter))
            continue;
        const std::u16string candidate = std::u16string(1, letter) + std::u16string(samplePath.substr(1));
        if (FileUtil::FileExists(candidate))
            return candidate;
    }
    return {};
}

std::u16string AskUser(void* owner, std::u16string_view name)
{
    const std::u16string extension = PathUtil::GetExtensionLower(name);
    // The list is put together with bars because a zero inside a literal would end it when
    // appended. Turned into zeros afterwards, they separate pairs of label and pattern, such as
    // ".WAV Files" and "*.wav", and the last bar closes the list.
    std::u16string filters = u"This Sample|" + std::u16string(name) + u"|" + TextUtil::ToUpper(extension) +
                             u" Files|*" + extension + u"|All Files (*.*)|*.*|";
    for (char16_t& c : filters)
        if (c == u'|')
            c = 0;
    return GetConverterDialogs().ChooseFile(owner, u"Locate " + std::u16string(name), name, filters);
}

// The found file as the expected kind, written into the output folder.
int ConvertFoundSample(const MissingSampleRequest& request, std::u16string_view foundPath, FileType kind,
                       std::u16string& resultPath)
{
    ByteBuffer image;
    if (!FileUtil::ReadFileToBuffer(image, foundPath) || image.IsEmpty())
        return 1;
    CWAVFileInfo info;
    FileType detected = kind;
    GetWAVInfo(0, u"", image, info, detected);
    const FileType target = request.expectedSampleType;
    ByteBuffer data, right;
    ExtractSampleData(info, target, kind, image, data, right, false);
    // The length must be that of the extracted data before BuildOutputSample gets info, since
    // extraction for another kind can change the size.
    info.dataLength = data.Size();
    const std::u16string folder = PathUtil::AddTrailingSeparator(request.outputFolder);
    if (target == E5SampleKind) {
        // This kind stores a stereo sample as two halves, so the frames are taken apart before the
        // file is written.
        if (info.channels == 2)
            DeinterleaveStereo(data, info.bitsPerSample, SplitSwapNone);
        // The last three digits of the padded number are kept: 7 becomes "0007" and then
        // "SL007.ebl", while 1234 gives "SL234.ebl".
        const std::u16string number = u"000" + NarrowToWide(std::to_string(request.sampleNumber));
        resultPath = folder + FitFileName(PathUtil::MakeFileNameComponent(request.displayName),
                                          u"SL" + number.substr(number.size() - 3) + u".ebl");
    } else {
        resultPath = folder + PathUtil::MakeFileName(request.displayName, GetFileTypeExtension(target));
    }
    ByteBuffer header, trailer;
    // Empty data is caught first, so no header is built and no file is written for it.
    if (data.IsEmpty() || BuildOutputSample(header, trailer, 2, info, target, PlainFlavour) <= 0) {
        WriteLogLine(std::u16string(foundPath) + u" could not be converted");
        return 1;
    }
    return WriteSampleFile(resultPath, header, data, trailer, target);
}

} // namespace

std::string FindDiscRoot(std::string_view mountTable, std::string_view osPath)
{
    std::string best;
    bool bestIsDisc = false;
    std::istringstream lines{std::string(mountTable)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type))
            continue;
        // Undone only after the line is split: the escapes keep a mount point with blanks in one
        // field.
        mountPoint = UnescapeMountPoint(mountPoint);
        // The deepest mount holding the path decides; a later one of the
        // same point covers an earlier.
        if (LiesBelow(osPath, mountPoint) && mountPoint.size() >= best.size()) {
            // The kind is kept along with the mount, so a deeper mount of another kind hides a
            // disc above it. With "/" as ext4 and "/media/cd" as iso9660, "/media/cd/Kit/a.wav"
            // gives "/media/cd" and "/home/a.wav" gives an empty result.
            best = mountPoint;
            bestIsDisc = type == "iso9660" || type == "udf";
        }
    }
    return bestIsDisc ? best : std::string();
}

int LocateMissingSample(const MissingSampleRequest& request, std::u16string& samplePath, std::u16string& resultPath,
                        TextList& searchFolders)
{
    const std::u16string name = PathUtil::GetFileName(samplePath);
    std::u16string found;
    if (FileUtil::FileExists(samplePath)) {
        found = samplePath;
        if (IsPassThroughSource(request.sourceType, true) &&
            (request.targetType == OwnTarget || request.targetType == 380)) {
            resultPath = SpelledAsOnDisk(samplePath);
            return 2;
        }
    }
    if (found.empty())
        found = SearchLikelyPlaces(request, name, searchFolders);
    // Here the answer is 2 even when nothing was found: the reference stays as given, and the
    // folder it names joins searchFolders all the same.
    if (IsPassThroughSource(request.sourceType, false) && request.targetType == OwnTarget) {
        if (!found.empty())
            samplePath = found;
        resultPath = SpelledAsOnDisk(found.empty() ? samplePath : found);
        FindOrAddString(true, PathUtil::GetFolder(resultPath), searchFolders);
        return 2;
    }
    if (found.empty())
        found = SearchOtherDrives(samplePath);
    if (found.empty()) {
        found = AskUser(request.owner, name);
        if (found.empty()) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            WriteLogLine(samplePath + u" not found!");
            return 3;
        }
    }
    // Logged before samplePath is overwritten, since the line needs the stale path too.
    WriteLogLine(samplePath + u" found in " + found);
    // Updated ahead of the conversion, so the caller has the found place even when converting
    // fails.
    samplePath = found;
    FindOrAddString(true, PathUtil::GetFolder(found), searchFolders);

    const FileType kind = DetectFileType(found);
    // A file that already has the expected kind is used where it lies; nothing is written to the
    // output folder.
    if (kind == request.expectedSampleType) {
        resultPath = SpelledAsOnDisk(found);
        return 2;
    }
    return ConvertFoundSample(request, found, kind, resultPath);
}

void DeinterleaveStereo(ByteBuffer& data, int bitsPerSample, int swap)
{
    const int n = bitsPerSample / 8;
    // Depths below 8 bits and data shorter than one stereo frame stay unchanged; at 16 bits a
    // frame is 2 * 2 = 4 bytes.
    if (n <= 0 || data.Size() < 2 * n)
        return;
    ByteBuffer right;
    SplitStereoBuffer(data, right, bitsPerSample, swap);
    // Taken after the split, when data holds the left samples alone, and before Resize changes the
    // size. At 16 bits, L0 R0 L1 R1 is 8 bytes; half is 4, and the right samples go in from byte 4
    // to make L0 L1 R0 R1.
    const int32_t half = data.Size();
    data.Resize(half + right.Size());
    std::memcpy(data.Data() + half, right.Data(), static_cast<std::size_t>(right.Size()));
}
