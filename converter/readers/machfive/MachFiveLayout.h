#pragma once
// The program (".m5p") and multi (".m5m") files of bank folders ending in
// ".m5b": the big-endian header fields, the keygroup records and their walk,
// the sample a keygroup names, the programs a multi's part slots name, and
// the bank folder a program lies in.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr FileType MachFiveFileType = 292;

// Program header: the keygroup count, then the first keygroup record.
constexpr int32_t MachFiveKeygroupCountAt = 3660;
constexpr int32_t MachFiveHeaderSize = 3664;
constexpr int32_t MachFiveMultiSlots = 16;

// Keygroup fields, from the record's start.
enum MachFiveKeygroupField : int32_t {
    KeygroupSampleTag = 840,     // "SRf1" when the record names a sample file
    KeygroupNameLength = 860,    // int32 n, the sample name's length
    KeygroupName = 864,          // n bytes: the name, "/" between components
    KeygroupPlainSize = 968,     // a record without a sample file
};

struct MachFiveKeygroup {
    int32_t offset = 0;
    int32_t index = 0;           // counted over every record visited
    bool referencesSample = false; // "SRf1": the record ends with a name
    int32_t nameLength = 0;
    // A name of nothing but "/" and blanks: it would name the bank folder
    // itself.
    bool nameless = false;

    // Whether the record names a sample file: it gives a zone.
    bool NamesSample() const { return referencesSample && !nameless; }
};

struct MachFiveWalk {
    std::vector<MachFiveKeygroup> keygroups;
    int32_t count = 0;           // the header's count
    // Why the walk stopped short of the count, or why the file was refused;
    // empty when the records ran as counted.
    std::u16string fault;
};

// The records of a program: from 3664, while the index is below the count
// and a record starts with "keyg". A record is visited only when all its
// bytes lie in the file: a file shorter than its header, a name length
// that is negative or runs past the end, or a record cut by the end ends
// the walk there with the records found and its fault.
MachFiveWalk WalkMachFiveKeygroups(const ByteBuffer& program);

// The sample name of a record that references one, relative to its bank
// folder, in the separator given: trailing blanks cut, and each "/"
// component made a path component of its own, its characters kept but for
// "\" ("." and ".." become "_", so no name climbs out of the folder it is
// joined to); empty components are left out.
std::u16string MachFiveSampleName(const ByteBuffer& program, const MachFiveKeygroup& keygroup,
                                  std::u16string_view separator = u"\\");

// The nearest folder, from the path's own folder upwards, whose name ends
// in ".m5b" in any case, without a trailing separator; empty when a folder
// path shorter than 5 characters is reached first.
std::u16string FindMachFiveBankFile(std::u16string_view path);

// The folder a program's sample names are relative to: its bank folder,
// else the folder above the program's own folder (where a bank folder
// that lost its extension keeps its samples); with a trailing separator.
std::u16string MachFiveSampleBase(std::u16string_view programPath);

// The program file that part slot k (0..15) of a multi names: the slot's
// bank and program names, trimmed, each made one path component, under the
// folder three levels above the multi, "presets\" and ".m5p"; empty when a
// name is empty or the bank folder or program file does not exist.
std::u16string MachFiveMultiProgram(const ByteBuffer& multi, std::u16string_view multiPath, int slot);

// Every program a source converts: the 16 part slots of a multi (".m5m"),
// empty where a slot names no existing program; the program file itself
// otherwise.
std::vector<std::u16string> MachFiveProgramList(const ByteBuffer& source, std::u16string_view sourcePath);
