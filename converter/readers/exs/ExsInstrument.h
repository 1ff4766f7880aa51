#pragma once
// An EXS24 instrument file as the converter reads it: a run of chunks (an
// 84-byte header, then data) for the instrument header, the zones, the
// groups, the samples and one parameter chunk, all numbers in the byte
// order that byte 0 of the file gives (0: big-endian). Nothing is ever
// written in this format.

#include "converter/files/ByteBuffer.h"
#include "converter/model/ZoneSteps.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t ExsFileType = 225;
constexpr int32_t ExsChunkHeaderSize = 84;
constexpr int32_t ExsParamChunkSize = 388;

// Bounded, byte-order aware reads of an instrument file: anything outside
// the bytes reads as 0 (texts as empty).
class ExsBytes {
public:
    explicit ExsBytes(const ByteBuffer& file) : file_(file), littleEndian_(file.Size() > 0 && file.Data()[0] != 0) {}

    const ByteBuffer& File() const { return file_; }
    bool LittleEndian() const { return littleEndian_; }
    int32_t Int32(int64_t offset) const;
    int U8(int64_t offset) const;
    int S8(int64_t offset) const;
    // A zero-terminated text of at most length bytes.
    std::u16string Text(int64_t offset, int32_t length) const;

private:
    const ByteBuffer& file_;
    bool littleEndian_;
};

// The layout of an instrument with its counts checked: a kind whose chunks
// are missing counts none, and a count is cut to the chunks that begin
// inside the file. Each cut is logged.
struct ExsChunks {
    EXSLayout layout;
    int32_t zones = 0;
    int32_t groups = 0;
    int32_t samples = 0;

    int64_t Zone(int32_t n) const { return int64_t(layout.zoneOffset) + int64_t(n) * layout.zoneChunkSize; }
    int64_t Group(int32_t n) const { return int64_t(layout.groupOffset) + int64_t(n) * layout.groupChunkSize; }
    int64_t Sample(int32_t n) const { return int64_t(layout.sampleOffset) + int64_t(n) * layout.sampleChunkSize; }
    // The group chunk of a zone's group index; 0 (no group) for a negative
    // index or one past the groups.
    int64_t GroupOf(int32_t index) const { return index >= 0 && index < groups ? Group(index) : 0; }
};

// Fills the layout (logged by LogEXSLayout) and the checked counts.
void ReadExsChunks(const ByteBuffer& file, ExsChunks& chunks);

// Zone chunk fields, from the chunk's start.
namespace ExsZone {
constexpr int32_t Options = 84, RootKey = 85, FineTune = 86, Pan = 87, Volume = 88, LowKey = 90, HighKey = 91,
                  LowVelocity = 93, HighVelocity = 94, SampleStart = 96, SampleEnd = 100, LoopStart = 104,
                  LoopEnd = 108, LoopOn = 117, CoarseTune = 164, GroupIndex = 172, SampleIndex = 176;
}

// Group chunk fields, from the chunk's start.
namespace ExsGroup {
constexpr int32_t Volume = 84, Pan = 85, VoiceLimit = 86, LowVelocity = 89, HighVelocity = 90, CutoffOffset = 125,
                  ResonanceOffset = 127, AttackOffset = 140, DecayOffset = 144, SustainOffset = 148,
                  ReleaseOffset = 152, Exclude = 155, ReleaseTrigger = 157, SwitchKey = 159, ControllerNumber = 169,
                  ControllerLow = 170, ControllerHigh = 171, PlainLow = 178, PlainHigh = 179;
// The three selection slots, in the order they are examined.
constexpr int32_t Selections[3] = {168, 176, 177};
enum Selection { KeySwitch = 1, NoSelection = 2, Controller = 3, PlainController = 4 };
} // namespace ExsGroup

// The parameter block of an instrument: up to 100 one-byte identifiers with
// signed 16-bit values, and the defaults of the identifiers a chunk leaves
// out.
class CEXSParams {
public:
    // An empty little-endian parameter chunk: no identifier set.
    CEXSParams();
    virtual ~CEXSParams() = default;

    // A copy of the chunk (cut or zero-filled to 388 bytes). The extended
    // flag is set when an identifier is 96 or more, and never cleared.
    void Load(const uint8_t* bytes, int32_t size);
    // The first entry's value for the identifier, else its default, else 0.
    int GetParam(int id) const;
    bool Extended() const { return extended_; }
    // Entry n (0..99) of the chunk: its identifier and its value; 0 past
    // the last entry.
    int IdentifierAt(int n) const;
    int ValueAt(int n) const;

private:
    bool extended_ = false;
    ByteBuffer chunk_;
    bool bigEndian_ = false;
};

// The modulation slot of the wanted (converter) destination: the source in
// converter codes and the amount, both -1 when no slot names it; extra is
// the invert value of a slot that ended the search.
struct ExsModSlot {
    int source = -1;
    int amount = -1;
    int extra = 0;
};
ExsModSlot FindEXSModSlot(int wantedDestination, const CEXSParams& params);

// The 388 parameter bytes of an instrument: at the parameter chunk, else
// at the start of the file; bytes past the end read as zeros.
void LoadExsParams(const ByteBuffer& file, const EXSLayout& layout, CEXSParams& params);

// A zone outside every program when the instrument is split.
constexpr int32_t ExsExcludedZone = 65536;

// The program number of every zone (numbers gets one per zone) and the
// number of programs; always 2. Without the split flag the target kinds of
// whole instruments give one program. A split instrument gets one program
// per distinct key-switch key, and one for the zones without key switch.
int NumberEXSPrograms(const ByteBuffer& file, const ExsChunks& chunks, int32_t targetKind, bool split,
                      std::vector<int32_t>& numbers, int32_t& programCount);

// The stored path of a sample chunk (folder text, then name text) and its
// name text.
std::u16string ReadEXSSamplePath(const ByteBuffer& file, int32_t chunk, std::u16string& name);
