#pragma once
// The entry headers of monolith containers, as far as the file functions
// read them: the 14-byte prefix (u32 magic, u16 version, u32, u32) that
// tells the entry's kind and byte order, and the data size of a plain file,
// patch or sample entry.

#include <cstdint>

class File;

enum MonolithEntryMagic : uint32_t {
    MonolithFolderMagic = 0x5e70ac54,
    MonolithSampleMagic = 0x16ccf80a,
    MonolithPatchMagic = 0x4916e63c,
    MonolithFileMagic = 0x2ae905fa,
};

// Reads the header of the entry at `offset`, in whichever byte order its
// magic is found, and leaves the container just behind it with the size of
// the data that follows. False for a folder entry, an unknown magic, a short
// read, or a data size reaching past the end of the container.
bool ReadMonolithEntryHeader(File& container, uint32_t offset, uint32_t& dataSize);
