/*
 * Pairs a typed reader with its stream in one object, so the two share one lifetime. Open the
 * stream first, then use the inherited reads; until then the stream is closed and they answer 0 or
 * empty texts. Failures during reading show in the stream's state, reached through GetStream.
 */
#pragma once
// Typed readers that own the stream they read: over a file, over memory and
// over a module resource.

#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/FileStream.h"
#include "gp/src/Streams/MemoryStream.h"
#include "gp/src/Streams/ResourceStream.h"

namespace OV::GP {

class FileBinaryReader final : public BinaryReader {
public:
    // The member is not constructed yet when the base gets its address; this works because the
    // base constructor only stores the pointer.
    FileBinaryReader() : BinaryReader(&file_) {}
    // A copied base would keep pointing at the source object's stream.
    FileBinaryReader(const FileBinaryReader&) = delete;
    FileBinaryReader& operator=(const FileBinaryReader&) = delete;

    // As FileStream::Open.
    int Open(const Path& path, int mode) { return file_.Open(path, mode); }
    FileStream& File() { return file_; }

private:
    FileStream file_;
};

class MemoryBinaryReader final : public BinaryReader {
public:
    MemoryBinaryReader() : BinaryReader(&memory_) {}
    MemoryBinaryReader(const MemoryBinaryReader&) = delete;
    MemoryBinaryReader& operator=(const MemoryBinaryReader&) = delete;

    int OpenGrowable(int mode, size_t capacity, float growthFactor)
    {
        return memory_.OpenGrowable(mode, capacity, growthFactor);
    }
    // The block is used in place, so it must outlive the reads made from it.
    int OpenOnData(int mode, void* data, size_t size) { return memory_.OpenOnData(mode, data, size); }
    MemoryStream& Memory() { return memory_; }

private:
    MemoryStream memory_;
};

class ResourceBinaryReader final : public BinaryReader {
public:
    ResourceBinaryReader() : BinaryReader(&resource_) {}
    ResourceBinaryReader(const ResourceBinaryReader&) = delete;
    ResourceBinaryReader& operator=(const ResourceBinaryReader&) = delete;

    // As ResourceStream::Open.
    int Open(os::ModuleHandle module, int id, std::string_view type)
    {
        return resource_.Open(module, id, type);
    }

private:
    ResourceStream resource_;
};

} // namespace OV::GP
