#pragma once
// A read-only base-library stream over one resource of a module.

#include "gp/src/Streams/GPStream.h"
#include "gp/src/Streams/MemoryStream.h"
#include "platform/os/Resources.h"

#include <memory>
#include <string_view>

namespace OV::GP {

class ResourceStream final : public Stream {
public:
    ResourceStream() = default;
    ~ResourceStream() override { Close(); }

    // Answers 0 when the module has no resource of that id and type name.
    int Open(os::ModuleHandle module, int id, std::string_view type);
    void Close();

    size_t Read(void* buffer, size_t count) override;
    // Resources are read only: refused, answers 0 and changes nothing.
    size_t Write(const void* buffer, size_t count) override;
    int64_t Tell() override;
    void Seek(int64_t offset, int origin) override;

private:
    std::unique_ptr<MemoryStream> inner_;
};

} // namespace OV::GP
