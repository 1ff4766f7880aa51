#include "gp/src/Streams/ResourceStream.h"

namespace OV::GP {

int ResourceStream::Open(os::ModuleHandle module, int id, std::string_view type)
{
    Close();
    const os::Resource* resource = os::FindResource(module, id, type);
    if (!resource)
        return 0;
    inner_ = std::make_unique<MemoryStream>();
    // The inner stream is never written (Write is refused above it), so the
    // resource bytes stay as the module holds them.
    inner_->OpenOnData(StreamModeRead, const_cast<unsigned char*>(resource->data), resource->size);
    mode_ = StreamModeRead;
    state_ = inner_->State();
    return 1;
}

void ResourceStream::Close()
{
    inner_.reset();
    mode_ = StreamModeClosed;
    state_ = StreamClosed;
}

size_t ResourceStream::Read(void* buffer, size_t count)
{
    if (!inner_ || !CanTransfer())
        return 0;
    size_t got = inner_->Read(buffer, count);
    state_ = inner_->State();
    return got;
}

size_t ResourceStream::Write(const void*, size_t) { return 0; }

int64_t ResourceStream::Tell() { return inner_ ? inner_->Tell() : -1; }

void ResourceStream::Seek(int64_t offset, int origin)
{
    if (!inner_ || (origin == SeekFromCurrent && !CanTransfer()))
        return;
    inner_->Seek(offset, origin);
    state_ = inner_->State();
}

} // namespace OV::GP
