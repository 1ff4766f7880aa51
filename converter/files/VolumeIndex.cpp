#include "converter/files/VolumeIndex.h"

#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include "platform/os/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr int32_t HeaderBytes = 8;
constexpr int32_t RecordHead = 8;

bool StartsWithMagic(const ByteBuffer& image, int32_t offset, const char (&magic)[5])
{
    for (int i = 0; i < 4; ++i)
        if (offset + i >= image.Size() || image.Data()[offset + i] != static_cast<uint8_t>(magic[i]))
            return false;
    return true;
}

// A length-prefixed text at offset inside its record, which ends at end: its
// length; a text reaching past its record or the data counts 0 bytes, so
// that no record's text runs on into the records after it.
int32_t TextLength(const ByteBuffer& image, int64_t offset, int64_t end)
{
    end = std::min<int64_t>(end, image.Size());
    if (offset < 0 || offset + 4 > end)
        return 0;
    const auto length = static_cast<uint32_t>(image.GetInt32LE(static_cast<int32_t>(offset)));
    return offset + 4 + int64_t(length) > end ? 0 : static_cast<int32_t>(length);
}

std::u16string TextAt(const ByteBuffer& image, int64_t offset, int64_t end)
{
    const int32_t length = TextLength(image, offset, end);
    return length == 0 ? std::u16string() : image.GetText(1, static_cast<int32_t>(offset + 4), length);
}

// One record of the walk: where it starts and where the next one does.
struct RecordPlace {
    int32_t start;
    int64_t next;
};

// Calls visit for each record the count announces that starts inside the
// data, until visit answers true; answers the start of the record found, or
// -1. Every step moves on by at least the record head, in 64 bits, so that no
// rest length wraps the walk back onto a record it has passed, and even a
// count of 2^32 - 1 ends at the data's end.
template <class Visit>
int32_t WalkRecords(const ByteBuffer& image, Visit&& visit)
{
    if (image.Size() < HeaderBytes)
        return -1;
    const auto count = static_cast<uint32_t>(image.GetInt32LE(4));
    int64_t record = HeaderBytes;
    for (uint32_t i = 0; i < count && record < image.Size(); ++i) {
        // A head cut short by the data's end has no rest length.
        const uint32_t rest = record + RecordHead <= image.Size()
                                  ? static_cast<uint32_t>(image.GetInt32LE(static_cast<int32_t>(record + 4)))
                                  : 0;
        const int64_t next = record + RecordHead + int64_t(rest);
        if (visit(RecordPlace{static_cast<int32_t>(record), next}))
            return static_cast<int32_t>(record);
        record = next;
    }
    return -1;
}

int32_t FindRecord(const ByteBuffer& image, std::u16string_view key, int64_t& next)
{
    const std::u16string wanted = TextUtil::ToLower(key);
    return WalkRecords(image, [&](const RecordPlace& place) {
        next = place.next;
        return TextUtil::ToLower(TextAt(image, place.start + 8, place.next)) == wanted;
    });
}

ByteBuffer MakeRecord(std::u16string_view key, std::u16string_view value)
{
    const auto keyLength = static_cast<int32_t>(key.size());
    const auto valueLength = static_cast<int32_t>(value.size());
    ByteBuffer record;
    record.Allocate(16 + keyLength + valueLength);
    record.PutTextAtOffset("MACI", 0);
    record.PutInt32LE(4, 8 + keyLength + valueLength);
    record.PutInt32LE(8, keyLength);
    record.PutWideAsAnsi(key, 12, keyLength);
    record.PutInt32LE(12 + keyLength, valueLength);
    record.PutWideAsAnsi(value, 16 + keyLength, valueLength);
    return record;
}

bool IsIndexImage(const ByteBuffer& image)
{
    return image.Size() >= HeaderBytes && StartsWithMagic(image, 0, "MACM");
}

bool WriteWhole(const std::string& path, const ByteBuffer& image)
{
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream)
        return false;
    bool written = std::fwrite(image.Data(), 1, static_cast<std::size_t>(image.Size()), stream) ==
                   static_cast<std::size_t>(image.Size());
    written = std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0 && written;
    return std::fclose(stream) == 0 && written;
}

} // namespace

std::u16string VolumeIndexPath() { return GetModuleFolder() + u"Macintosh Indexes.ini"; }

bool FindVolumeIndexValue(const ByteBuffer& image, std::u16string_view key, std::u16string& value)
{
    int64_t next = 0;
    const int32_t record = FindRecord(image, key, next);
    if (record < 0)
        return false;
    value = TextAt(image, int64_t(record) + 12 + TextLength(image, int64_t(record) + 8, next), next);
    return true;
}

void PutVolumeIndexValue(ByteBuffer& image, std::u16string_view key, std::u16string_view value)
{
    const ByteBuffer record = MakeRecord(key, value);
    if (!IsIndexImage(image)) {
        image.Allocate(HeaderBytes);
        image.PutTextAtOffset("MACM", 0);
    }
    int64_t next = 0;
    const int32_t found = FindRecord(image, key, next);
    if (found >= 0) {
        // A record that runs past the data is replaced with all that follows it.
        const int64_t end = next > image.Size() ? image.Size() : next;
        image.Replace(record, found, static_cast<int32_t>(end - found));
        return;
    }
    // The record appended must be the next one a walk reaches: a last record
    // whose head is cut short is dropped, since its rest length has no room;
    // one reaching past the data is cut to end where the data does; and the
    // count becomes the records kept plus the new one.
    uint32_t walked = 0;
    RecordPlace last{-1, 0};
    WalkRecords(image, [&](const RecordPlace& place) {
        ++walked;
        last = place;
        return false;
    });
    if (last.start >= 0 && int64_t(last.start) + RecordHead > image.Size()) {
        WriteLogLine(u"Volume index record at " + TextUtil::IntToString(last.start) + u" has no whole head; dropped");
        image.Resize(last.start);
        --walked;
    } else if (last.start >= 0 && last.next > image.Size()) {
        WriteLogLine(u"Volume index record at " + TextUtil::IntToString(last.start) + u" cut at the end of the data");
        image.PutInt32LE(last.start + 4, image.Size() - last.start - RecordHead);
    }
    if (last.start >= 0 && last.next < image.Size())
        image.Resize(static_cast<int32_t>(last.next));
    else if (last.start < 0)
        image.Resize(HeaderBytes);
    record.AppendTo(image);
    image.PutInt32LE(4, static_cast<int32_t>(walked + 1));
}

std::u16string LookUpVolumeIndex(std::u16string_view key)
{
    const std::u16string path = VolumeIndexPath();
    ByteBuffer image;
    if (!FileUtil::FileExists(path) || !FileUtil::ReadFileToBuffer(image, path))
        return {};
    std::u16string value;
    FindVolumeIndexValue(image, key, value);
    return value;
}

void StoreVolumeIndex(std::u16string_view key, std::u16string_view value)
{
    const std::u16string path = VolumeIndexPath();
    ByteBuffer image;
    if (FileUtil::FileExists(path) && !FileUtil::ReadFileToBuffer(image, path))
        image.Free();
    if (!image.IsEmpty() && !IsIndexImage(image))
        WriteLogLine(u"Volume index " + path + u" is not an index; it is started anew");
    PutVolumeIndexValue(image, key, value);
    const std::string target = ToOsPath(path);
    // A name of this process's own, so that two converters never share it.
    const std::string temporary = target + "." + std::to_string(::getpid()) + ".part";
    if (target.empty() || !WriteWhole(temporary, image) || os::ReplaceFile(temporary.c_str(), target.c_str()) != 0) {
        if (!target.empty())
            os::DeleteFile(temporary.c_str());
        WriteLogLine(u"Volume index " + path + u" could not be written");
    }
}
