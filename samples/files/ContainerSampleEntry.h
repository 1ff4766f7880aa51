#pragma once
// The sample entries of monolith containers, as the sample reader needs
// them: the 31-byte entry header (magic, version, the kind of sample file,
// the sizes of the sample file and of the waveform overview behind it).

#include <cstdint>

class File;
class Path;

enum ContainerSampleKind : uint8_t {
    ContainerSampleOther = 0,
    ContainerSampleWav = 1,
    ContainerSampleAiff = 2,
};

struct ContainerSampleHeader {
    static constexpr uint32_t Size = 31;

    uint8_t kind = ContainerSampleOther;
    uint32_t sampleSize = 0;
    // 0 when the entry carries no overview; it follows the sample file.
    uint32_t overviewSize = 0;
};

// Finds the member through the installed monolith reader, starting at the
// directory offset, and reads its sample entry header in either byte order;
// offset then lies just behind the header, where the sample file begins.
// False for an empty member path, a missing member or reader, another kind
// of entry, a newer version, or a sample that reaches past the container.
bool OpenContainerSampleEntry(File& container, const Path& member, uint32_t& offset, ContainerSampleHeader& header);
