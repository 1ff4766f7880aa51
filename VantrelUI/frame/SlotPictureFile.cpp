#include "VantrelUI/frame/SlotPictureFile.h"

#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/GPStream.h"
#include "uia/src/graphics/Image.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// A byte range of an open file as a read-only stream of its own: positions
// count from the range's start, and its end is the range's end, so a reader
// that asks how much is left is told what the range holds.
class FileRangeStream final : public OV::GP::Stream {
public:
    FileRangeStream(File& file, int64_t start, int64_t length) : file_(file), start_(start), length_(length)
    {
        mode_ = OV::GP::StreamModeRead;
        state_ = OV::GP::StreamOpen;
    }

    // As a file stream: a read that falls short leaves the error state, one
    // that ends exactly at the range's end the end state.
    size_t Read(void* buffer, size_t count) override
    {
        if (!CanTransfer())
            return 0;
        const int64_t left = std::max<int64_t>(length_ - position_, 0);
        const size_t take = size_t(std::min<int64_t>({int64_t(count), left, std::numeric_limits<uint32_t>::max()}));
        uint32_t got = 0;
        if (take > 0) {
            if (file_.Seek64(start_ + position_) != ResultOk) {
                state_ = OV::GP::StreamError;
                return 0;
            }
            got = file_.Read(buffer, uint32_t(take));
        }
        position_ += got;
        if (got < count)
            state_ = OV::GP::StreamError;
        else if (position_ == length_)
            state_ = OV::GP::StreamAtEnd;
        return got;
    }
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Tell() override { return position_; }
    void Seek(int64_t offset, int origin) override
    {
        int64_t base;
        switch (origin) {
        case OV::GP::SeekFromStart:
            base = 0;
            break;
        case OV::GP::SeekFromCurrent:
            if (!CanTransfer())
                return;
            base = position_;
            break;
        case OV::GP::SeekFromEnd:
            base = length_;
            break;
        default:
            return;
        }
        if (offset < -base) {
            state_ = OV::GP::StreamError;
            return;
        }
        position_ = base + offset;
        state_ = OV::GP::StreamOpen;
    }

private:
    File& file_;
    int64_t start_;
    int64_t length_;
    int64_t position_ = 0;
};

// Where the picture's bytes lie: the whole file, or a plain-file member of
// the container the path leads through (its directory behind the patch
// header when the container has one).
bool LocatePicture(const Path& path, File& file, int64_t& start, int64_t& length)
{
    if (path.GetKind() != PathKind::ThroughContainer) {
        if (file.Open(path, false, false, false, NoFileType) != ResultOk)
            return false;
        start = 0;
        length = file.GetSize64();
        return length >= 0;
    }
    Path container, member;
    MonolithReader* reader = GetMonolithReader();
    if (reader == nullptr || !path.SplitContainerPath(container, member) ||
        file.Open(container, false, false, false, NoFileType) != ResultOk)
        return false;
    const uint32_t directory = HasPatchHeader(file) ? ContainerFileHeader::Size : 0;
    // The entry's header gives the member's size (checked against the
    // container); the plain-file lookup the offset of its bytes.
    uint32_t entry = directory;
    uint32_t size = 0;
    if (!reader->HasEntry(file, member, entry) || !ReadMonolithEntryHeader(file, entry, size))
        return false;
    uint32_t data = directory;
    if (!reader->OpenFileEntry(file, member, data))
        return false;
    start = data;
    length = size;
    return true;
}

} // namespace

bool ReadSlotPicture(const Path& path, OV::UIA::Image& picture)
{
    if (path.IsEmpty())
        return false;
    File file;
    int64_t start = 0;
    int64_t length = 0;
    if (!LocatePicture(path, file, start, length))
        return false;
    FileRangeStream bytes(file, start, length);
    OV::GP::BinaryReader reader(&bytes);
    reader.SetByteOrder(OV::GP::LeastSignificantFirst);
    return picture.ReadTGA(reader, true);
}
