#pragma once
// The two bank formats of the E-mu samplers as far as the converter reads
// them: the Emulator III family's fixed tables (little-endian) and the E4
// bank of chunks (big-endian), both held in an image whose first 512 bytes
// are a header and whose bank begins at byte 512.

#include "converter/hardware/emu/EmuDisk.h"

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string_view>

constexpr int32_t EmuImageHeader = 512;
// A sample-table value counts from this mark.
constexpr int32_t EmuSampleMark = 0x400000;
// A table of contents we build never grows beyond this many bytes.
constexpr int32_t EmuMaximumTocBytes = 51200;
// Sample numbers of E4 zones that the readers keep track of.
constexpr int32_t EmuE4SampleSlots = 1000;

// 1 Emulator III, 2 Emulator IIIx, 3 ESI, 4 E4, 0 the older signature, 12
// anything else.
int GetEmuBankKind(const ByteBuffer& image);

// Image offsets of an Emulator III-family bank's tables.
struct E3BankLayout {
    int kind = 0;
    int32_t presetArea = 0;
    int32_t presetTable = 0;   // entry 1 of the preset table
    int32_t presetBase = 0;
    int32_t sampleTable = 0;   // entry 0 of the sample table
    int32_t sampleData = 0;
    int32_t presetSlots = 0;
    int32_t sampleSlots = 0;
};
E3BankLayout MakeE3BankLayout(const ByteBuffer& image);
// The bank-relative positions behind the layout, by kind.
struct E3BankTables {
    int32_t presetTable, presetBase, presetSlots, sampleTable, endOfSamples, sampleSlots, presetArea;
};
E3BankTables E3TablesOfKind(int kind);

// Preset byte b, when not 0, makes the preset play the zones of preset
// slot b - 1 instead of its own.
constexpr int32_t E3PresetLinkByte = 49;

// The 9-bit sample number of the voice record at offset.
int32_t GetE3VoiceSampleNumber(const ByteBuffer& bank, int32_t voice, int kind);
// Bit 8 of a voice's sample number lives in bit 6 of this voice byte.
inline int32_t E3SampleHighBitByte(int kind) { return kind == 2 ? 45 : 2; }
// The byte length of the bare sample at offset (header kind from byte 59).
int64_t GetE3SampleLength(const ByteBuffer& bank, int32_t sample);

// Cents from the rate at p - 4, the fine byte at p and the coarse at p + 1.
int32_t GetE3SampleTuning(const ByteBuffer& bank, int32_t p);
int32_t GetE4VoiceTuning(const ByteBuffer& bank, int32_t voice, int32_t zone);

struct E4Ranges {
    int32_t keyLow, keyHigh, velocityLow, velocityHigh;
};
// The voice's length in bytes: 284 + 22 per zone.
inline int32_t E4VoiceLength(const ByteBuffer& bank, int32_t voice) { return 284 + 22 * bank.GetIntLE(voice + 2, 1); }
// The ranges of one zone of the voice at offset; range mode 256 takes the
// fades in.
E4Ranges GetE4ZoneRanges(int rangeMode, const ByteBuffer& bank, int32_t voice, int32_t zone);

// The offset in the buffer where its E4 bank begins: 0 or 512, 0 for none.
int32_t E4BankStart(const ByteBuffer& buffer);
// The bank start + chunk offset of the first TOC entry of this index and
// id; 0 when there is none.
int32_t FindE4TocEntry(const ByteBuffer& buffer, int32_t index, std::string_view id);

// The 266 bytes of the multimap chunk given to a bank that has none.
void BuildDefaultE4Multimap(ByteBuffer& target);

// The table-of-contents entry of the multimap that follows a table we build
// (its offset to be set by the caller).
void PutDefaultMultimapEntry(ByteBuffer& table, int32_t at);

// Turns the table buffer, holding a bank's first bytes, into a table of
// contents of the bank's preset and sample chunks, read from the source
// image, whose bank begins at bankStart.
void BuildE4Toc(int64_t bankStart, ByteBuffer& table, const ByteBuffer& source);
// The same for a bank on a medium, its chunks read through its block chain
// wherever its blocks lie.
void BuildE4Toc(const EmuBankSectors& bank, ByteBuffer& table);
