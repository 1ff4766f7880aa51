#pragma once
// A Unity bank (".uds"): one big-endian file of programs, then the keymaps
// and the samples they use. Nothing is modelled: every operation walks the
// variable-length records from a fixed point (the file header, a program's
// start or its body) to the offset of one element, or counts.
//
// Every walk stays inside the bytes it was given (the first 1024 bytes for
// the header, 64 KB for a program, the file for the keymaps and samples): a
// length or count that would carry it past them, or a negative one, ends
// the walk there, and what lies beyond is not found.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr FileType UnityFileType = 275;
constexpr FileType UnityProgramFileType = 351;
constexpr FileType UnitySampleFileType = 371;
// The header lies in these first bytes of the file, a program in these
// bytes from its start.
constexpr int32_t UnityHeaderBytes = 1024;
constexpr int32_t UnityProgramBytes = 65536;

// What ReadUnity is asked for; the element number is added to the base.
enum UnityLocator : int32_t {
    UnityLayer0 = 0,
    UnityLayer1 = 1,
    UnityFilterBlock0 = 2,
    UnityFilterBlock1 = 3,
    UnityModulatorCount = 4,
    UnityMatrixCount = 5,
    UnityProgramEnd = 6,     // with a path: the file offset of the keymap list
    UnityKeymapRecord = 16,  // file offsets (need the path)
    UnityMatrixEntry = 128,
    UnityModulatorRecord = 256,
    UnityEffect1Record = 512,
    UnityEffect2Record = 1024,
    UnitySampleRecord = 2048, // file offsets (need the path)
};

// The record sizes of a format kind (1..4); a kind outside that range has
// no program fixed block and the sizes of kinds 2 to 4.
struct UnityRecordSizes {
    int32_t programFixed;
    int32_t layerParameters;
    int32_t keymapGap;    // bytes between a keymap's name and its zone count
    int32_t keymapZone;   // a keymap zone after its name
    int32_t lfo;
    int32_t sampleHeader; // a sample record after its name, before its data
};
UnityRecordSizes GetUnityRecordSizes(int32_t kind);

// Even length of a length-prefixed block's bytes.
inline int64_t UnityPad(int64_t length) { return length + (length & 1); }

// Reads the first 1024 bytes: kind 1 for version 1, else 2 with "EWBR" at
// 12, else 4 for version 3 and 3 otherwise. A file whose id reads "bank"
// holds no programs: 0, fileType unchanged, position 0. Otherwise fileType becomes 275,
// position the first program's offset and the answer the program count (a
// negative count is 0). A header whose program list lies past the 1024
// bytes (or past the file) answers 0 with position -1, fileType unchanged.
int32_t ReadUnityBankHeader(std::u16string_view path, int32_t& position, int32_t& kind, FileType& fileType);

// With startOffset 0, the file offset of program programIndex (0-based),
// walked from the first one; an index of 0 or less, or beyond the count
// plus one, gives the first program. With another startOffset, the offset
// of the program after the one there. -1 when the header is refused or
// reads "bank", or a program on the way does not fit its 64 KB.
int32_t FindUnityProgramOffset(std::u16string_view path, int32_t programIndex, int32_t& kind, int32_t startOffset);
// The name of a program and the file offset of its fixed block (-1 when
// the program is not found).
int32_t ReadUnityProgramName(std::u16string_view path, int32_t programIndex, int32_t& kind, std::u16string& name);
// The file offset of a program's body (-1 when the program is not found).
int32_t FindUnityProgramBody(std::u16string_view path, int32_t programIndex);

// The offset or count a locator names in a program read into buffer (its
// bytes begin with "prog" or with the body); 0 for a fileType other than
// 275. With a path, locators 6 and up look outside the program: the keymap
// list, keymap records and sample records. Offsets not found are -1; the
// counts are those of the records that lie inside the buffer.
int32_t ReadUnity(const ByteBuffer& buffer, int32_t locator, FileType fileType, int32_t kind,
                  std::u16string_view path);

// The length less 4 of the keymap record whose name length is at position
// in the file (-1 when the record does not fit the file); 0 - position for
// a fileType other than 275.
int32_t GetUnityKeymapSize(std::u16string_view path, int32_t position, FileType fileType, int32_t kind);
int32_t GetUnityModulatorSize(std::u16string_view id, int32_t kind);
int32_t GetUnityEffectSize(std::u16string_view id);

// The four-character id at offset, read as names are (cut at a zero byte,
// control bytes as blanks, trailing blanks removed).
std::u16string UnityId(const ByteBuffer& buffer, int64_t offset);

// One sample record as the walk found it.
struct UnitySampleHeader {
    int32_t offset = 0;     // of the record in the file
    std::u16string name;
    int32_t headerSize = 0; // H: 8 + the padded name length
    double sampleRate = 0;
    int32_t rootKey = 0;    // the byte at H + 10
    // The double at H + 10 as cents when it is a tune of at most an octave
    // either way; else 0 and tuneDropped (its first byte is the root key,
    // which from 65 on reads as a double of 2^17 and more).
    double tuneCents = 0;
    bool tuneDropped = false;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
    int32_t frames = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    int64_t dataOffset = 0; // in the file
    int64_t dataLength = 0; // frames x channels x bytes per sample
};

// The bank as one walk over the file: the programs, the keymap list and
// records, and the sample records, each list cut where the walk left the
// bytes (problem says where and why).
struct UnityBankLayout {
    int32_t kind = 0;
    FileType fileType = 0;          // 275 when the header was read
    int32_t programCount = 0;       // as the header states it
    std::vector<int32_t> programs;  // those that fit their 64 KB
    int32_t keymapList = -1;        // Pend + 8
    std::vector<int32_t> keymaps;
    int32_t sampleCountStated = 0;
    std::vector<UnitySampleHeader> samples;
    std::u16string problem;         // empty when every list was whole
};
UnityBankLayout ReadUnityLayout(std::u16string_view path);
// The sample record at a file offset of a bank, without walking the records
// before it: false, with the reason, when the file is no bank of programs or
// the record's header or data does not lie in the file.
bool ReadUnitySampleAt(std::u16string_view path, int32_t offset, UnitySampleHeader& sample, std::u16string& problem);

// Searches a program's matrix for an entry from source to the destination
// baseDestination moved by the layer (8 per layer for 100..199, 5 for
// 200..299). Sources below 9 answer 1 when found; 9 to 12 ("enve", "LFO",
// "rand", "ramp") answer the matched modulator's offset in the buffer. 0
// when nothing matches; amount is then 0, else the entry's amount
// truncated and times 127. The caches start at 0 and keep the matrix and
// modulator list found on the first search.
int32_t FindUnityModulation(const ByteBuffer& buffer, FileType fileType, int32_t kind, int32_t source,
                            int32_t baseDestination, int32_t& amount, int32_t layer, int32_t& matrixOffset,
                            int32_t& matrixCount, int32_t& modulatorOffset, int32_t& modulatorCount);
