#include "converter/files/DiskSectors.h"

#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"

#include "platform/os/NativeFile.h"
#include "platform/os/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <vector>

namespace {

constexpr int32_t SectorSize = 512;
constexpr int32_t CdSectorSize = 2048;
// The drive is read in chunks of 60 CD sectors.
constexpr int32_t CdChunk = 60 * CdSectorSize;
// Room is left for the rounding up to whole CD sectors.
constexpr int32_t MaximumSectors = INT32_MAX / SectorSize - 8;
// The last sector whose request of any size still has a 64-bit byte position.
constexpr int64_t MaximumStartSector = (INT64_MAX - INT32_MAX) / SectorSize;

// The 512-byte sectors to read from the CD sector that holds startSector
// so that the whole request is covered.
int32_t CoveringSectors(int64_t startSector, int32_t count)
{
    const int32_t m = static_cast<int32_t>(startSector % 4);
    if (m == 0)
        return (count + 3) / 4 * 4;
    int32_t n = count + m - 4;
    if (n <= 0)
        return 4;
    return n % 4 != 0 ? n + 8 - n % 4 : n + 4;
}

std::string CdDevicePath(std::u16string_view device)
{
    const double number = TextUtil::ToFloat(device.substr(0, device.find(u'\\')));
    const long drive = static_cast<long>(std::fmod(std::trunc(number), 8.0));
    return "/dev/sr" + std::to_string(drive < 0 ? drive + 8 : drive);
}

} // namespace

int ReadCdSectors(const std::string& osDevice, int64_t startSector, int32_t count, ByteBuffer& buffer)
{
    if (startSector < 0 || startSector > MaximumStartSector || count > MaximumSectors) {
        buffer.Free();
        return 1;
    }
    const int32_t m = static_cast<int32_t>(startSector % 4);
    const int32_t n = CoveringSectors(startSector, count);
    buffer.Allocate(n * SectorSize);
    int result = 2;
    os::NativeFile drive;
    if (drive.OpenMedium(osDevice.c_str()) != 0) {
        WriteLogLine(u"Error opening " + os::Utf8ToUtf16(osDevice));
        result = 1;
    } else {
        const int64_t position = startSector / 4 * CdSectorSize;
        for (int32_t at = 0; at < buffer.Size(); at += CdChunk) {
            drive.SetPosition(position + at);
            // The end of the medium leaves zeros; a failing read is an error.
            if (drive.Read(buffer.Data() + at, static_cast<std::size_t>(std::min(CdChunk, buffer.Size() - at))) < 0) {
                std::memset(buffer.Data(), 0, static_cast<std::size_t>(buffer.Size()));
                result = 1;
                break;
            }
        }
    }
    if (m > 0 && count > 0)
        std::memmove(buffer.Data(), buffer.Data() + m * SectorSize, static_cast<std::size_t>(buffer.Size() - m * SectorSize));
    buffer.Resize(count * SectorSize);
    WriteLogLine(u"OUT RB2");
    WriteLogLine(u"");
    return result;
}

int ReadDiskSectors(std::u16string_view device, int64_t startSector, int32_t count, ByteBuffer& buffer)
{
    buffer.Free();
    if (count <= 0)
        return 2;
    if (startSector < 0 || startSector > MaximumStartSector || count > MaximumSectors)
        return 1;
    if (StartsWithDigit(device))
        return ReadCdSectors(CdDevicePath(device), startSector, count, buffer);
    const std::u16string image = TextUtil::BraceContent(device);
    return FileUtil::ReadFileRange(image, buffer, startSector * SectorSize, int64_t(count) * SectorSize) ? 2 : 1;
}

int ReadDiskSectorsInto(std::u16string_view device, int64_t startSector, int32_t count, ByteBuffer& target,
                        int32_t targetOffset)
{
    if (count <= 0)
        return 2;
    if (startSector < 0 || startSector > MaximumStartSector || count > MaximumSectors || targetOffset < 0 ||
        int64_t(count) * SectorSize > int64_t(target.Size()) - targetOffset)
        return 1;
    if (StartsWithDigit(device)) {
        // A drive is read in whole CD sectors, which need a buffer of their own.
        ByteBuffer sectors;
        const int result = ReadCdSectors(CdDevicePath(device), startSector, count, sectors);
        ByteBuffer::CopyBytes(sectors, 0, sectors.Size(), target, targetOffset);
        return result;
    }
    const std::u16string image = TextUtil::BraceContent(device);
    return FileUtil::ReadFileRangeInto(image, target, targetOffset, startSector * SectorSize,
                                       int64_t(count) * SectorSize)
               ? 2
               : 1;
}

void ListCdDrivesIn(const std::string& blockFolder, TextList& list)
{
    // The entries are links into the device tree, so only their names count.
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(blockFolder.c_str())) {
        while (const dirent* entry = ::readdir(folder))
            names.emplace_back(entry->d_name);
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // The sector reader reaches drives 0 to 7.
        if (name.size() != 3 || !name.starts_with("sr") || name[2] < '0' || name[2] > '7')
            continue;
        const std::u16string device = FromOsPath("/dev/" + name);
        WriteLogLine(os::Utf8ToUtf16(name) + u": |" + device + u"|");
        list.push_back(device);
    }
}

void ListCdDrives(TextList& list) { ListCdDrivesIn("/sys/block", list); }
