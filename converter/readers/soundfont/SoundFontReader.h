#pragma once
// SoundFont 2 banks: the file split around its sample data, the chunks of
// the preset data, the generators of one output zone accumulated from the
// instrument and preset levels, and the sample headers.
//
// Every record index read from the file is checked against the records
// present before it is followed; whatever lies outside is skipped with a
// log line, never read.

#include "converter/files/ByteBuffer.h"
#include "converter/model/ZoneModel.h"
#include "converter/readers/soundfont/SoundFontModulators.h"

#include <array>
#include <vector>
#include <cstdint>
#include <string_view>

// A SoundFont without its sample data. The structure is the file's bytes
// before the "sdta" list followed by its bytes from the "pdta" list to the
// end, so preset data lie at a fixed distance from their file offsets.
struct SoundFontFile {
    ByteBuffer structure;
    // File offset of the first sample byte (the "smpl" data) and the count
    // of sample bytes present there (cut to the bytes the file holds).
    int64_t sampleData = 0;
    int64_t sampleBytes = 0;
    // File offset of the "pdta" list, and where it begins in the structure.
    int64_t pdtaOffset = 0;
    int32_t pdtaInStructure = 0;

    int64_t FileOffsetOf(int32_t structureOffset) const { return structureOffset + pdtaOffset - pdtaInStructure; }
    // -1 when the file offset does not lie in the preset data.
    int32_t StructureOffsetOf(int64_t fileOffset) const;
};

struct SoundFontChunk;
// The item (preset or instrument, not the terminal record) whose header
// record lies at the file offset; -1 when none does.
int SoundFontItemAt(const SoundFontFile& file, const SoundFontChunk& headers, int32_t recordSize, int64_t fileOffset);

// Splits the file around its sample data. False, with a log line, when the
// file cannot be read or lacks its "sdta" or "pdta" list.
bool ReadSoundFontParts(std::u16string_view path, SoundFontFile& file);

// One chunk of the preset data: where its records begin in the structure
// and how many whole records of its kind it holds (terminal one included),
// its size cut to the bytes present.
struct SoundFontChunk {
    int32_t data = 0;
    int32_t records = 0;
};

// Record sizes of the chunks.
enum : int32_t {
    PresetRecordSize = 38,
    InstrumentRecordSize = 22,
    BagRecordSize = 4,
    GeneratorRecordSize = 4,
    ModulatorRecordSize = 10,
    SampleRecordSize = 46,
};

// A zone: the structure offset of its first generator and the byte size of
// its generator list, and the same of its modulator list.
struct SoundFontZone {
    int32_t offset = 0;
    int32_t size = 0;
    int32_t modulators = 0;
    int32_t modulatorsSize = 0;
};

// Generator numbers the reader itself interprets.
enum SoundFontGenerator : int {
    GenStartAddrsOffset = 0,
    GenEndAddrsOffset = 1,
    GenStartloopAddrsOffset = 2,
    GenEndloopAddrsOffset = 3,
    GenStartAddrsCoarseOffset = 4,
    GenModLfoToPitch = 5,
    GenVibLfoToPitch = 6,
    GenModEnvToPitch = 7,
    GenInitialFilterFc = 8,
    GenInitialFilterQ = 9,
    GenModLfoToFilterFc = 10,
    GenModEnvToFilterFc = 11,
    GenEndAddrsCoarseOffset = 12,
    GenModLfoToVolume = 13,
    GenPan = 17,
    GenDelayModLfo = 21,
    GenFreqModLfo = 22,
    GenDelayVibLfo = 23,
    GenFreqVibLfo = 24,
    GenDelayModEnv = 25,
    GenAttackModEnv = 26,
    GenHoldModEnv = 27,
    GenDecayModEnv = 28,
    GenSustainModEnv = 29,
    GenReleaseModEnv = 30,
    GenKeynumToModEnvHold = 31,
    GenKeynumToModEnvDecay = 32,
    GenDelayVolEnv = 33,
    GenAttackVolEnv = 34,
    GenHoldVolEnv = 35,
    GenDecayVolEnv = 36,
    GenSustainVolEnv = 37,
    GenReleaseVolEnv = 38,
    GenKeynumToVolEnvHold = 39,
    GenKeynumToVolEnvDecay = 40,
    GenInstrument = 41,
    GenKeyRange = 43,
    GenVelRange = 44,
    GenStartloopAddrsCoarseOffset = 45,
    GenKeynum = 46,
    GenVelocity = 47,
    GenInitialAttenuation = 48,
    GenEndloopAddrsCoarseOffset = 50,
    GenCoarseTune = 51,
    GenFineTune = 52,
    GenSampleID = 53,
    GenSampleModes = 54,
    GenScaleTuning = 56,
    GenExclusiveClass = 57,
    GenOverridingRootKey = 58,
    GeneratorCount = 60,
};

// The chunks of the preset data, each searched from the one before. False,
// with a log line, when "phdr" or "shdr" is missing; a missing other chunk
// holds no records.
struct SoundFontLayout {
    SoundFontChunk phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
};
bool LocateSoundFontChunks(const ByteBuffer& structure, SoundFontLayout& layout);

// Whether the zone's last generator is the given one.
bool EndsWith(const ByteBuffer& structure, SoundFontZone zone, int number);

// The items of a header chunk (presets or instruments): every record but
// the terminal one.
inline int32_t ItemCount(const SoundFontChunk& headers) { return headers.records > 0 ? headers.records - 1 : 0; }

// The zones of preset or instrument `item`: the bags from its bag index to
// the next item's, each with its generator list. An item whose bags reach
// past the bag list has none; a generator list that reaches past its chunk
// is left out, and so is a modulator list that reaches past its chunk
// (the zone stays, without modulators); each with a log line.
enum class SoundFontLevel { Preset, Instrument };
void ListZones(const ByteBuffer& structure, const SoundFontLayout& layout, SoundFontLevel level, int32_t item,
               std::vector<SoundFontZone>& zones);

// A generator of a zone: its number (the full 16-bit operator) and amount.
struct SoundFontGeneratorRecord {
    int number = 0;
    int16_t amount = 0;
    int Low() const { return amount & 0xFF; }
    int High() const { return (amount >> 8) & 0xFF; }
    // The amount of a generator that names a record (sampleID, instrument):
    // unsigned, so that banks of more than 32,767 samples reach them all.
    int Index() const { return static_cast<uint16_t>(amount); }
};
// Whether the generator's amount is a record index rather than a value.
inline bool IsIndexGenerator(int number) { return number == GenSampleID || number == GenInstrument; }
SoundFontGeneratorRecord ReadGenerator(const ByteBuffer& structure, int32_t offset);

// The generator values of one output zone, by generator number.
using SoundFontValues = std::array<int32_t, GeneratorCount>;

// Instrument levels give absolute values (the local zone over the global
// one, over the defaults); preset levels give amounts (the local zone over
// the global one) that are added, except for the generators a preset may
// not set, which are ignored there. Then every value is held to its limits.
// The value held to the generator's limits, as a zone's values are.
int32_t HeldToSoundFontLimits(int number, int32_t value);

SoundFontValues AccumulateSoundFontZone(const ByteBuffer& structure, SoundFontZone instrumentGlobal,
                                        SoundFontZone instrumentZone, SoundFontZone presetGlobal,
                                        SoundFontZone presetZone);

// A modulator that found no place among a zone's, and whether it was one
// held until its sum is known (SoundFontModulators.h) that found those
// places taken, rather than one the conversion follows.
struct ModulatorWithoutRoom {
    SoundFontModulator modulator;
    bool heldForItsSum = false;
};
// The bank's mapped modulators that found no room among those acting on a
// zone, gathered as the zone's modulators are combined so that a conversion
// names each record once, however many zones it would act on.
using ModulatorsWithoutRoom = std::vector<ModulatorWithoutRoom>;

// The modulators of the zone's own list that the conversion maps, and
// those judged on their sum (SoundFontModulators.h); each other one is
// named in a log line as it is read.
SoundFontModulators ZoneModulators(const ByteBuffer& structure, SoundFontZone zone, ModulatorsWithoutRoom& noRoom);
// The mapped modulators of an instrument zone: those of the zone over those
// of the instrument's global zone, over the standard's defaults.
SoundFontModulators InstrumentModulators(const SoundFontModulators& global, const SoundFontModulators& zone,
                                         ModulatorsWithoutRoom& noRoom);
// Those of a preset zone: its own over those of the preset's global zone.
SoundFontModulators PresetModulators(const SoundFontModulators& global, const SoundFontModulators& zone,
                                     ModulatorsWithoutRoom& noRoom);
// The sums of an instrument's and a preset's modulators of one identity
// that the conversion leaves out, gathered as the zone's modulators are
// combined so that a conversion names each once.
using ModulatorsLeftOut = std::vector<SoundFontModulator>;
// The instrument zone's with the preset zone's added: those judged on
// their sum that the conversion does not follow join leftOut, and the
// others the zone's places.
SoundFontModulators WithPresetModulators(SoundFontModulators instrument, const SoundFontModulators& preset,
                                         ModulatorsWithoutRoom& noRoom, ModulatorsLeftOut& leftOut);
// A log line naming a modulator of the bank that the conversion leaves
// out, and why.
void LogModulatorLeftOut(const SoundFontModulator& modulator, std::u16string_view why);
// The same for a sum WithPresetModulators left out, with its amount.
void LogSummedModulatorLeftOut(const SoundFontModulator& modulator);
// The same for a modulator that found no room.
void LogModulatorWithoutRoom(const ModulatorWithoutRoom& modulator);

// The zone layering grid: 16 layers of 128 keys by 128 velocities, each
// cell naming the preset and instrument zone that sound there and the
// global zones of their preset and instrument (offset 0 when none), and
// the modulators the conversion maps that act on them.
struct ZoneLayerCell {
    int32_t presetZoneOffset;
    // -1 marks an empty cell.
    int32_t instrumentZoneOffset;
    int32_t instrumentGlobalOffset;
    int32_t instrumentGlobalSize;
    int32_t instrumentZoneSize;
    int32_t presetZoneSize;
    int32_t presetGlobalOffset;
    int32_t presetGlobalSize;
    SoundFontModulators modulators;
};

// The grid keeps, per layer, the rectangles written into it and which
// cells they take as one bit per cell, gathered also over groups of 16
// keys and over each key's group up to it and from it: a test for a free
// rectangle looks at no more than 8 of these (or 14 keys of one group) in
// each layer, and clearing undoes only what was written.
class ZoneLayerGrid {
public:
    static constexpr int Layers = 16;

    ZoneLayerGrid();
    // Every cell empty (every offset and size -1, no modulator).
    void Clear();
    const ZoneLayerCell& At(int layer, int key, int velocity) const;
    // Writes the cell into every key and velocity of the ranges (inclusive,
    // within 0..127), which must be empty.
    void Fill(int layer, int lowKey, int highKey, int lowVelocity, int highVelocity, const ZoneLayerCell& cell);
    // The first layer where no cell of the ranges holds a zone; Layers when
    // there is none.
    int FirstFreeLayer(int lowKey, int highKey, int lowVelocity, int highVelocity) const;
    // The sets of bits that the tests for a free layer have read since the
    // grid was made: the measure of their work, at most 8 (or 14 keys of
    // one group) in each layer a test looks at.
    int64_t SetsRead() const { return setsRead_; }

    static constexpr ZoneLayerCell EmptyCell{-1, -1, -1, -1, -1, -1, -1, -1, {}};

private:
    // One bit for each of 128 keys or velocities.
    struct Bits128 {
        uint64_t low = 0, high = 0;
        // Bits first to last, inclusive.
        static Bits128 Range(int first, int last);
        bool Has(int bit) const { return ((bit < 64 ? low >> bit : high >> (bit - 64)) & 1) != 0; }
        bool Meets(Bits128 other) const { return (low & other.low) != 0 || (high & other.high) != 0; }
        void Add(Bits128 other)
        {
            low |= other.low;
            high |= other.high;
        }
    };
    struct Rectangle {
        int lowKey, highKey, lowVelocity, highVelocity;
        ZoneLayerCell cell;
    };
    static constexpr int GroupKeys = 16;
    struct Layer {
        std::array<Bits128, 128> velocitiesOfKey;
        // From the first key of the key's group up to the key, and from the
        // key to the last of its group.
        std::array<Bits128, 128> upToKey, fromKey;
        std::array<Bits128, 128 / GroupKeys> velocitiesOfGroup;
        // The groups written, one bit each.
        uint32_t groupsTaken = 0;
        std::vector<Rectangle> rectangles;
    };
    static std::size_t CornerIndex(int layer, int key, int velocity)
    {
        return (static_cast<std::size_t>(layer) * 128 + key) * 128 + velocity;
    }

    std::vector<Layer> layers_;
    // The rectangle whose lowest key and velocity are the cell's, by index
    // into its layer's list; -1 for none.
    std::vector<int32_t> corners_;
    mutable int64_t setsRead_ = 0;
};

// The generator values of the output zone at the grid cell.
SoundFontValues ReadSoundFont(const ByteBuffer& structure, const ZoneLayerGrid& grid, int layer, int key,
                              int velocity);

// Sample rates the module plays a sample at: from the lowest its sample
// loader takes to 384 kHz, the highest rate recording gear works at. A
// stated rate outside is held to the nearer end; 0 stays, unset (the
// written file takes 44100 Hz).
constexpr uint32_t MinSoundFontRate = 1000;
constexpr uint32_t MaxSoundFontRate = 384000;

// A sample record's fields, the rate held to what the module plays.
struct SoundFontSampleRecord {
    std::u16string name;
    uint32_t start = 0, end = 0, startLoop = 0, endLoop = 0, sampleRate = 0;
    // The rate as the record states it.
    uint32_t statedRate = 0;
    int originalPitch = 0;
    int pitchCorrection = 0;
    int link = 0;
    int type = 0;
};
// -1 when the index names no sample (the terminal record included).
int32_t SampleRecordOffset(const SoundFontLayout& layout, int index);
SoundFontSampleRecord ReadSampleRecord(const ByteBuffer& structure, int32_t recordOffset);

// Why a sample cannot be played: empty, ROM or outside the sample data
// (null when it can).
const char16_t* UnusableSampleReason(const SoundFontSampleRecord& sample, int64_t sampleBytes);

// The sample header as a zone's sample record: frames from 0, loop points
// made relative to the start, rate, original pitch and correction, and two
// channels for right, left and linked samples.
void ReadSoundFontSampleHeader(CWAVFileInfo& info, const ByteBuffer& structure, const SoundFontLayout& layout,
                               int sampleIndex);
// Absolute start, end and loop points of a record: the loop start held to
// [start, end - 1], the loop end (the frame before the stored end loop)
// too.
struct SoundFontLoopPoints {
    int64_t start, end, loopStart, loopEnd;
};
SoundFontLoopPoints ReadSoundFontLoopPoints(const SoundFontSampleRecord& sample);
