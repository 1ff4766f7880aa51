/*
 * Turns a sample's name and kind into the name, extension and path it is written under.
 * MakeOutputSampleName settles the name first, stops early for kinds that get no file of their
 * own, and otherwise picks one of three path forms: numbered, numbered with "SL", or named after
 * the sample. The caller's counter holds the last number taken, so a numbered path uses counter +
 * 1. MakeNumberedSamplePath finds that last number for a folder which already holds such files.
 */
#include "converter/samples/SampleNaming.h"

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"

namespace {

constexpr int PlainNumbering = 6;
constexpr int PrefixedNumbering = 11;
// Targets 2 and 8 take unique names of at most eight characters whose
// stereo suffix stays.
constexpr int32_t ShortUniqueNames = OutputNameUnique | OutputNameKeepStereoSuffix | OutputNameMax8;

// Pads with zeros but never cuts: 7 at three digits gives 007, while 12345 at four digits keeps
// all five.
std::u16string Digits(int value, int count)
{
    std::u16string text = TextUtil::IntToString(value);
    return text.size() < static_cast<std::size_t>(count) ? std::u16string(count - text.size(), u'0') + text : text;
}

std::u16string NumberedName(int code, int number)
{
    return (code == PrefixedNumbering ? u"smpl" : u"") + Digits(number, 4);
}

} // namespace

int GetMaxSampleNameLength(FileType code, int targetCode, bool limit27)
{
    const int target = targetCode & 0xFF;
    if (code == 303)
        return 32;
    // The first match wins, so the order of these tests matters: code 201 with target 6 gives 12,
    // not 16.
    if (code == 206 || target == 4)
        return 20;
    if (code == 201 || code == 207 || code == 208)
        return 12;
    if (target == 6 || target == 8 || code == 217 || code == 209 || code == 210)
        return 16;
    return limit27 ? 27 : 0;
}

void MakeOutputSampleName(std::u16string& name, std::u16string& path, const SampleNameRequest& request,
                          CWAVFileInfo& info, int& counter, std::u16string& extension, int& status)
{
    const int limit = GetMaxSampleNameLength(request.code, request.targetCode, request.limit27);
    if (info.channels == 2 && request.stereoPair) {
        // Pads to ten characters so that the mark fills places 11 and 12: KICK becomes KICK, six
        // spaces and -L.
        if (limit == 12 && static_cast<int>(name.size()) <= limit - 2)
            name = (name + std::u16string(10, u' ')).substr(0, 10) + u"-L";
        else
            name += u"-L";
    }
    info.name = name;
    extension = GetFileTypeExtension(request.code);
    for (FileType embedded : {206, 212, 213, 214, 258})
        if (request.code == embedded)
            return;
    const int target = request.targetCode & 0xFF;
    const std::u16string folder = PathUtil::AddTrailingSeparator(request.folder);
    if (target == PlainNumbering || target == PrefixedNumbering) {
        path = folder + NumberedName(target, counter + 1) + extension;
        // A stereo file takes two numbers here: after smpl0001 the counter is 2 and the next file
        // is smpl0003.
        counter += target == PrefixedNumbering ? info.channels : 1;
    } else if (request.code == 303) {
        path = folder + PathUtil::MakeValidFileName(request.emuBaseName) + u"SL" + Digits(counter + 1, 3) + u".ebl";
        counter += 1;
    } else {
        path = request.folder + PathUtil::MakeValidFileName(name) + extension;
        if (status == 8)
            FileUtil::DeleteFile(path);
        else
            status = IsStereoPairName(path, extension, target == 2 || target == 8 ? ShortUniqueNames : request.flags);
    }
}

int MakeNumberedSamplePath(std::u16string_view folder, int code)
{
    if (code != PlainNumbering && code != PrefixedNumbering)
        return 0;
    const std::u16string base = PathUtil::AddTrailingSeparator(folder);
    const auto candidate = [&](int n) { return base + NumberedName(code, n) + u".wav"; };
    int counter = 0;
    for (int n = 1; n <= 9999; n = counter + 1) {
        if (FileUtil::FileExists(candidate(n))) {
            counter = n;
            continue;
        }
        // Number n is free. If the last file found is stereo, n belongs to its right channel and
        // is stepped over; a second free number in a row ends the run, because the file at counter
        // is then missing too. With a stereo file 1 and a mono file 3, the counter goes 1, 2, 3
        // and the answer is 3.
        if (counter == 0 || !FileUtil::FileExists(candidate(counter)))
            break;
        CWAVFileInfo info;
        GetWAVInfoFromFile(candidate(counter), info, -1);
        if (info.channels != 2)
            break;
        counter = n;
    }
    return counter;
}
