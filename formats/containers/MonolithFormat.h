#pragma once
// The bytes of monolith and library containers: a tree of folder blocks
// whose records point at folder blocks and at sample, patch and plain-file
// entries. Every header starts with a magic that tells its byte order.

#include <cstdint>
#include <string_view>

enum MonolithEntryKind : uint16_t {
    MonolithKindFolder = 1,
    MonolithKindSample = 2,
    MonolithKindPatch = 3,
    MonolithKindFile = 4,
};

constexpr uint16_t MonolithVersion = 272;
// Folder blocks of this version hold the older fixed-size records.
constexpr uint16_t MonolithOldVersion = 256;
constexpr uint32_t MonolithAlways255 = 255;

constexpr uint32_t MonolithFolderHeaderSize = 22;
constexpr uint32_t MonolithSampleHeaderSize = 31;
constexpr uint32_t MonolithPatchHeaderSize = 27;
constexpr uint32_t MonolithFileHeaderSize = 22;
constexpr uint32_t MonolithRecordHeadSize = 8;
// The smallest current record: its head and a name of only the zero unit.
constexpr uint32_t MonolithMinimumRecordSize = 10;
constexpr uint32_t MonolithOldRecordSize = 135;
constexpr uint32_t MonolithOldNameSize = 129;
// The folder flag that hides a folder from listings that honour it.
constexpr uint32_t MonolithHiddenFolder = 1;

// A member name becomes a path component: the empty name, "." and "..", and
// names holding a separator, a drive colon, NUL or a control character are
// never listed, matched or appended to a path.
bool IsUsableMemberName(std::u16string_view name);
