/*
 * Turns a SoundFont 2 bank into zones, generator values, modulators and sample headers.
 * ReadSoundFontParts joins the bytes around the sample data into one structure buffer, and
 * LocateSoundFontChunks finds the record lists in it. From then on zones and records are plain
 * byte offsets into that buffer, so they mean nothing with another one. ListZones resolves the
 * index records to zones, whose generators AccumulateSoundFontZone sums and whose modulators pass
 * through ZoneModulators, the instrument and preset merges and WithPresetModulators. ZoneLayerGrid
 * keeps zones by layer, key and velocity, and ReadSoundFont computes the values of one of its
 * cells on demand.
 */
#include "converter/readers/soundfont/SoundFontReader.h"

#include "converter/files/ChunkFinder.h"
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t NoLimit = -1;

struct GeneratorLimits {
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
};

// Defaults and limits per generator number; -1 as a limit means none. The
// minimum of velocity and exclusiveClass is 1.
constexpr std::array<GeneratorLimits, GeneratorCount> Limits = {{
    {0, 0, NoLimit},           {0, NoLimit, 0},           {0, NoLimit, NoLimit},     {0, NoLimit, NoLimit},
    {0, 0, NoLimit},           {0, -12000, 12000},        {0, -12000, 12000},        {0, -12000, 12000},
    {13500, 1500, 13500},      {0, 0, 960},               {0, -12000, 12000},        {0, -12000, 12000},
    {0, NoLimit, 0},           {0, -960, 960},            {0, 0, 0},                 {0, 0, 1000},
    {0, 0, 1000},              {0, -500, 500},            {0, 0, 0},                 {0, 0, 0},
    {0, 0, 0},                 {-12000, -12000, 5000},    {0, -16000, 4500},         {-12000, -12000, 5000},
    {0, -16000, 4500},         {-12000, -12000, 5000},    {-12000, -12000, 8000},    {-12000, -12000, 5000},
    {-12000, -12000, 8000},    {0, 0, 1000},              {-12000, -12000, 8000},    {0, -1200, 1200},
    {0, -1200, 1200},          {-12000, -12000, 5000},    {-12000, -12000, 8000},    {-12000, -12000, 5000},
    {-12000, -12000, 8000},    {0, 0, 1440},              {-12000, -12000, 8000},    {0, -1200, 1200},
    {0, -1200, 1200},          {0, NoLimit, NoLimit},     {0, NoLimit, NoLimit},     {32512, 0, 127},
    {32512, 0, 127},           {0, NoLimit, NoLimit},     {-1, 0, 127},              {-1, 1, 127},
    {0, 0, 1440},              {0, NoLimit, NoLimit},     {0, NoLimit, NoLimit},     {0, -120, 120},
    {0, -99, 99},              {0, NoLimit, NoLimit},     {0, NoLimit, NoLimit},     {0, NoLimit, NoLimit},
    {100, 0, 1200},            {0, 1, 127},               {-1, 0, 127},              {0, NoLimit, NoLimit},
}};

// Generators a preset zone may not set: sample offsets, fixed key and
// velocity, loop mode, exclusive class, root key, the sample itself and
// the ranges (those clip the grid instead).
bool IgnoredAtPresetLevel(int number)
{
    switch (number) {
    case GenStartAddrsOffset:
    case GenEndAddrsOffset:
    case GenStartloopAddrsOffset:
    case GenEndloopAddrsOffset:
    case GenStartAddrsCoarseOffset:
    case GenEndAddrsCoarseOffset:
    case GenStartloopAddrsCoarseOffset:
    case GenEndloopAddrsCoarseOffset:
    case GenKeynum:
    case GenVelocity:
    case GenSampleModes:
    case GenExclusiveClass:
    case GenOverridingRootKey:
    case GenSampleID:
    case GenKeyRange:
    case GenVelRange: return true;
    default: return false;
    }
}

// Serves the log lines of ListZones, which handles both levels with the same code.
std::u16string LevelName(SoundFontLevel level) { return level == SoundFontLevel::Preset ? u"preset" : u"instrument"; }

// Walks the buffer from start for the chunk; a missing one holds nothing.
SoundFontChunk LocateChunk(const ByteBuffer& structure, std::u16string_view id, int64_t start, int32_t recordSize,
                           int64_t& found)
{
    // A missing chunk leaves found as it was. Callers that pass one variable as both start and
    // found therefore go on from the last chunk that did turn up.
    const int64_t at = FindChunk(structure, id, start);
    if (at < 0)
        return {};
    found = at;
    const int64_t data = at + 8;
    // The size is read as unsigned, so that a stated size of 2 GB or more stays positive and is
    // caught as cut short below.
    const int64_t stored = static_cast<uint32_t>(structure.GetInt32LE(static_cast<int32_t>(at + 4)));
    const int64_t present = std::max<int64_t>(structure.Size() - data, 0);
    if (stored > present)
        WriteLogLine(u"SoundFont chunk \"" + std::u16string(id) + u"\" is cut short: " + TextUtil::IntToString(stored) +
                     u" bytes stated, " + TextUtil::IntToString(present) + u" present");
    // The division drops a partial record at the end: with 4-byte records, 40 bytes stated and 30
    // present give 7 records. The data offset is held to the buffer's size, so it also fits an
    // int32_t when the chunk header is the last thing in the buffer.
    return {static_cast<int32_t>(std::min(data, int64_t(structure.Size()))),
            static_cast<int32_t>(std::min(stored, present) / recordSize)};
}

// The header, bag, modulator and generator chunks of a level.
struct LevelChunks {
    // The chunks are references into the layout given to ChunksOf, so that layout has to outlive
    // this struct.
    const SoundFontChunk& headers;
    const SoundFontChunk& bags;
    const SoundFontChunk& modulators;
    const SoundFontChunk& generators;
    int32_t headerSize;
    int32_t bagIndexAt;
};

// Lets the zone code run unchanged for presets and instruments, which differ in their chunks,
// their header size and where the header keeps its first bag index: byte 24 for a preset, byte 20
// for an instrument.
LevelChunks ChunksOf(const SoundFontLayout& layout, SoundFontLevel level)
{
    if (level == SoundFontLevel::Preset)
        return {layout.phdr, layout.pbag, layout.pmod, layout.pgen, PresetRecordSize, 24};
    return {layout.inst, layout.ibag, layout.imod, layout.igen, InstrumentRecordSize, 20};
}

// An item's bags run from its own index up to that of the next header, so ListZones also asks for
// item + 1. The caller has to make sure that this record exists.
int32_t BagIndexOf(const ByteBuffer& structure, const LevelChunks& chunks, int32_t item)
{
    return structure.GetUInt16LE(chunks.headers.data + chunks.headerSize * item + chunks.bagIndexAt);
}

// The first word of a bag record is its generator index and the second its modulator index. As
// with the headers, a list ends where that of the next bag begins.
int32_t GeneratorIndexOf(const ByteBuffer& structure, const LevelChunks& chunks, int32_t bag)
{
    return structure.GetUInt16LE(chunks.bags.data + BagRecordSize * bag);
}

int32_t ModulatorIndexOf(const ByteBuffer& structure, const LevelChunks& chunks, int32_t bag)
{
    return structure.GetUInt16LE(chunks.bags.data + BagRecordSize * bag + 2);
}

// Whether the conversion maps the modulator: note-on velocity onto
// initialFilterFc or initialAttenuation (scaled by no amount source or by
// velocity); the modulation wheel, channel pressure or another MIDI
// controller on any of the standard's curves onto vibLfoToPitch or
// modLfoToPitch, or onto initialAttenuation where it never lowers the
// attenuation and either moves nothing or is of a controller that a MIDI
// player starts at 0 (the module starts it there until the song sends
// it), scaled by no amount source. A linked destination is neither.
bool MappedModulator(uint16_t destination, const SoundFontModulator& modulator)
{
    // The test shared by the attenuation and both LFO depths: a controller source with a defined
    // curve and no amount source.
    const bool controlled = IsMappedController(modulator.source) && HasDefinedCurve(modulator.source) &&
                            IsNoSource(modulator.amountSource);
    if (destination == ModulatedAttenuation && controlled) {
        // A transform other than 0 (linear) and 2 (absolute value) counts as amount 0. Such a
        // modulator passes even for a controller that starts above 0, since the start value then
        // makes no difference.
        const bool movesNothing = modulator.amount == 0 || (modulator.transform != 0 && modulator.transform != 2);
        return NeverLowersAttenuation(modulator) && (movesNothing || !StartsAbove0InPlayers(modulator.source));
    }
    // The attenuation gets here only when its source is not a plain controller, which leaves
    // velocity as the one source that can still map it.
    if (destination == ModulatedCutoff || destination == ModulatedAttenuation)
        return IsVelocitySource(modulator.source) &&
               (IsNoSource(modulator.amountSource) || IsVelocitySource(modulator.amountSource));
    if (destination == ModulatedVibratoDepth || destination == ModulatedModLfoPitch)
        return controlled;
    return false;
}

// Why a modulator onto an LFO's pitch depth, the cutoff or the attenuation
// is not mapped: onto the cutoff, a controller's (it follows the velocity
// alone); onto the attenuation, a controller's that lowers it somewhere
// (the module's controllers take level away from a zone, never add it) or
// that a MIDI player starts above 0 (the module would start it at 0);
// onto a depth, a source other than the wheel, pressure or another MIDI
// controller; a curve the standard does not define, or an amount source
// other than the velocity's for a velocity modulator (the module scales no
// controller's move by another source). Null for one that is mapped, one
// of no source, and one that moves another destination.
const char16_t* ControllerModulatorLeftOut(uint16_t destination, const SoundFontModulator& modulator)
{
    // Mapped modulators leave here, so each test below can take it that the mapping failed and
    // only has to find out which condition did it.
    if (IsNoSource(modulator.source) || MappedModulator(destination, modulator))
        return nullptr;
    if (destination == ModulatedCutoff || destination == ModulatedAttenuation) {
        if (IsVelocitySource(modulator.source))
            return u"the module's controllers take no amount source";
        if (!IsMappedController(modulator.source))
            return nullptr;
        if (destination == ModulatedCutoff)
            return u"the conversion moves the cutoff by velocity only";
        // With the curve and the amount source in order, only two causes remain: the modulator
        // lowers the attenuation somewhere, or its controller starts above 0. If it never lowers
        // it, the start value must be the cause. With either out of order, control falls through
        // to the last return, which tells those two apart.
        if (HasDefinedCurve(modulator.source) && IsNoSource(modulator.amountSource))
            return NeverLowersAttenuation(modulator)
                ? u"the module would start the controller at 0, where a MIDI player starts it higher"
                : u"the module's controllers take level away from a zone, never add it";
    } else if (destination != ModulatedVibratoDepth && destination != ModulatedModLfoPitch) {
        return nullptr;
    }
    if (!IsMappedController(modulator.source))
        return u"the conversion moves an LFO's depth by the modulation wheel, channel pressure and MIDI "
               u"controllers only";
    // The source is a controller here and the mapping failed, so a defined curve leaves only the
    // amount source to blame.
    return HasDefinedCurve(modulator.source) ? u"the module's controllers take no amount source"
                                             : u"the standard defines no curve of its source's type";
}

} // namespace

// The zone's modulators that the conversion maps, the last of each
// identity (an earlier one of the same is ignored, as the standard asks).
// The velocity to cutoff modulator of the standard's default names an
// amount source of a velocity switch in version 2.01 of the standard and
// none in 2.04: either is the default's identity, so that banks written to
// either cancel or change it, and acts as 2.04's. The standard defines the
// linear transform and the absolute value: a modulator of another moves
// nothing, yet still takes its identity's place, cancelling a default or a
// global zone's modulator of that identity. A controller's onto the
// attenuation is kept whatever its amount: whether the module can follow
// it is decided once the preset's amount is added.
SoundFontModulators ZoneModulators(const ByteBuffer& structure, SoundFontZone zone, ModulatorsWithoutRoom& noRoom)
{
    constexpr uint16_t DefaultAmountSource201 = 0x0D02;
    SoundFontModulators found;
    // ListZones sets this offset only for a zone that has modulators, so 0 or less means there are
    // none to read.
    if (zone.modulators <= 0)
        return found;
    const int32_t end = zone.modulators + zone.modulatorsSize;
    // Records are visited in bank order, which is what lets a later modulator replace an earlier
    // one of the same identity.
    for (int32_t at = zone.modulators; at + ModulatorRecordSize <= end; at += ModulatorRecordSize) {
        const auto destination = static_cast<uint16_t>(structure.GetUInt16LE(at + 2));
        // The record holds the amount at byte 4, ahead of the amount source at 6 and the transform
        // at 8, so the reads here do not follow the record's order. The last member keeps the
        // record's own offset in the buffer.
        SoundFontModulator modulator{static_cast<uint16_t>(structure.GetUInt16LE(at)),
                                     destination,
                                     static_cast<uint16_t>(structure.GetUInt16LE(at + 6)),
                                     static_cast<uint16_t>(structure.GetUInt16LE(at + 8)),
                                     structure.GetInt16LE(at + 4),
                                     at};
        // Such a modulator is neither logged nor dropped here, as the preset may still change its
        // amount. WithPresetModulators decides on it later.
        const bool judgedOnItsSum = JudgedOnItsSum(modulator);
        // Named as the bank holds it, before an undefined transform is
        // taken as one that moves nothing.
        if (const char16_t* why = judgedOnItsSum ? nullptr : ControllerModulatorLeftOut(destination, modulator))
            LogModulatorLeftOut(modulator, why);
        // The modulator stays in the list with amount 0 instead of being skipped, because it still
        // has to replace a default or global one of its identity.
        if (modulator.transform != 0 && modulator.transform != 2) {
            modulator.transform = 0;
            modulator.amount = 0;
        }
        if (!judgedOnItsSum && !MappedModulator(destination, modulator))
            continue;
        // The amount source has to be rewritten before Replace, which compares identities.
        // Otherwise a bank's modulator in the 2.01 form would stand beside the default instead of
        // taking its place.
        if (modulator.source == DefaultVelocityToCutoff.source && destination == ModulatedCutoff &&
            modulator.amountSource == DefaultAmountSource201)
            modulator.amountSource = DefaultVelocityToCutoff.amountSource;
        // A modulator that finds no room is handed back to the caller with the reason it was held,
        // so that LogModulatorWithoutRoom can word its message.
        if (!found.Replace(modulator))
            noRoom.push_back({modulator, judgedOnItsSum});
    }
    return found;
}

namespace {

// The modulators of the zone over those given.
SoundFontModulators Overridden(SoundFontModulators modulators, const SoundFontModulators& zone,
                               ModulatorsWithoutRoom& noRoom)
{
    // The first argument is a copy, so the lists of the caller stay as they were. A zone's
    // modulator of a new identity is added and one of a known identity takes the older one's
    // place.
    for (int k = 0; k < zone.count; ++k)
        if (!modulators.Replace(zone.modulators[k]))
            noRoom.push_back({zone.modulators[k], JudgedOnItsSum(zone.modulators[k])});
    return modulators;
}

// Calls apply for the zone's generators in record order, so a repeated generator ends with its
// last value. Numbers from GeneratorCount up are passed over, which lets the callbacks index their
// arrays by number without a check.
template <typename Apply>
void ForEachGenerator(const ByteBuffer& structure, SoundFontZone zone, Apply apply)
{
    // An offset of 0 or less stands for an absent zone, such as a missing global one, and
    // contributes nothing.
    if (zone.offset <= 0)
        return;
    for (int32_t at = zone.offset; at + GeneratorRecordSize <= zone.offset + zone.size; at += GeneratorRecordSize) {
        const SoundFontGeneratorRecord generator = ReadGenerator(structure, at);
        if (generator.number < GeneratorCount)
            apply(generator);
    }
}

// A frame count or rate of a record as the zone model holds it.
int ToFrame(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

} // namespace

// Looks at the zone's last generator alone. The standard puts the instrument or sample generator
// last in a zone, and a zone without it is a global one. The size test comes first, as an empty
// zone would otherwise have the record before it read.
bool EndsWith(const ByteBuffer& structure, SoundFontZone zone, int number)
{
    return zone.size >= GeneratorRecordSize &&
           ReadGenerator(structure, zone.offset + zone.size - GeneratorRecordSize).number == number;
}

// Translates a position in the file to one in the joined buffer, for the part from pdta on. With
// pdta at 100000 in the file and at 200 in the buffer, file offset 100050 becomes 250. Positions
// before pdta or past the end of the buffer give -1.
int32_t SoundFontFile::StructureOffsetOf(int64_t fileOffset) const
{
    const int64_t offset = fileOffset - pdtaOffset + pdtaInStructure;
    return offset >= pdtaInStructure && offset < structure.Size() ? static_cast<int32_t>(offset) : -1;
}

// Finds which item's header record starts at the file offset. An offset inside a record, before
// the list or past its last item gives -1, so a stale or foreign position is not rounded to a
// neighbouring item.
int SoundFontItemAt(const SoundFontFile& file, const SoundFontChunk& headers, int32_t recordSize, int64_t fileOffset)
{
    const int32_t at = file.StructureOffsetOf(fileOffset);
    const int32_t offset = at - headers.data;
    if (at < 0 || offset < 0 || offset % recordSize != 0 || offset / recordSize >= ItemCount(headers))
        return -1;
    return offset / recordSize;
}

// Reads everything but the sample data into memory and only notes where the samples lie, so that a
// large bank costs little to open. The file argument is reset first, so after a failure it holds
// nothing of an earlier bank.
bool ReadSoundFontParts(std::u16string_view path, SoundFontFile& file)
{
    file = SoundFontFile{};
    const int64_t length = FileUtil::GetFileSize64(path);
    // The search starts at 12, past the RIFF tag, the size and the form type.
    const int64_t sdta = FindChunkInFile(path, u"sdta", 12);
    const int64_t pdta = FindChunkInFile(path, u"pdta", 12);
    // The order matters as well as the presence: the code below takes the bytes between the two
    // lists as the room for samples.
    if (sdta <= 0 || pdta <= sdta) {
        WriteLogLine(std::u16string(path) + (sdta <= 0   ? u": no SoundFont sample data"
                                             : pdta <= 0 ? u": no SoundFont preset data"
                                                         : u": SoundFont preset data before the sample data"));
        return false;
    }
    ByteBuffer before, after;
    // A short read of the first part would shift the offsets behind it, so its size has to match
    // exactly. The sum is limited because offsets into the joined buffer are int32_t.
    if (!FileUtil::ReadFileRange(path, before, 0, sdta) || !FileUtil::ReadFileRange(path, after, pdta, -1) ||
        before.Size() != sdta || int64_t(before.Size()) + after.Size() > INT32_MAX)
        return false;
    // These 20 bytes are the LIST tag, its size, the sdta type and the tag and size of the sample
    // chunk within. That size is therefore at byte 16 and the samples start at byte 20.
    ByteBuffer listHeader;
    FileUtil::ReadFileRange(path, listHeader, sdta, 20);
    file.sampleData = sdta + 20;
    const int64_t stated = static_cast<uint32_t>(listHeader.GetInt32LE(16));
    // The stated size is held to the room before pdta, so a cut or misstated chunk does not reach
    // into the preset data. A list shorter than its 20 header bytes makes that room negative,
    // which the clamp turns into 0.
    file.sampleBytes = std::clamp<int64_t>(std::min(stated, pdta - file.sampleData), 0, length);
    file.pdtaOffset = pdta;
    // The second part is copied directly behind the first, so pdta lands where the sample list
    // stood. StructureOffsetOf relies on this pair of offsets.
    file.pdtaInStructure = before.Size();
    file.structure.Allocate(before.Size() + after.Size());
    std::memcpy(file.structure.Data(), before.Data(), before.Size());
    if (after.Size() > 0)
        std::memcpy(file.structure.Data() + before.Size(), after.Data(), after.Size());
    return true;
}

// Walks forward through the chunks in the order the standard gives them. Missing preset or sample
// headers fail the call, while another missing chunk just leaves an empty list.
bool LocateSoundFontChunks(const ByteBuffer& structure, SoundFontLayout& layout)
{
    layout = SoundFontLayout{};
    int64_t at = 12;
    // These two have their own variables, as they must show afterwards whether the chunk was
    // found. The shared position cannot tell, since it keeps its value when a chunk is missing.
    int64_t phdrAt = -1, shdrAt = -1;
    layout.phdr = LocateChunk(structure, u"phdr", at, PresetRecordSize, phdrAt);
    // phdrAt is still -1 if the chunk is missing, and the maximum then keeps the search at 12.
    at = std::max(at, phdrAt);
    layout.pbag = LocateChunk(structure, u"pbag", at, BagRecordSize, at);
    layout.pmod = LocateChunk(structure, u"pmod", at, ModulatorRecordSize, at);
    layout.pgen = LocateChunk(structure, u"pgen", at, GeneratorRecordSize, at);
    layout.inst = LocateChunk(structure, u"inst", at, InstrumentRecordSize, at);
    layout.ibag = LocateChunk(structure, u"ibag", at, BagRecordSize, at);
    layout.imod = LocateChunk(structure, u"imod", at, ModulatorRecordSize, at);
    layout.igen = LocateChunk(structure, u"igen", at, GeneratorRecordSize, at);
    layout.shdr = LocateChunk(structure, u"shdr", at, SampleRecordSize, shdrAt);
    if (phdrAt < 0 || shdrAt < 0) {
        WriteLogLine(phdrAt < 0 ? u"SoundFont without preset headers" : u"SoundFont without sample headers");
        return false;
    }
    return true;
}

// Replaces the contents of zones with those of one item, in bank order. An unknown item leaves the
// list empty. A zone with a bad generator range is dropped whole, while one with a bad modulator
// range loses just its modulators.
void ListZones(const ByteBuffer& structure, const SoundFontLayout& layout, SoundFontLevel level, int32_t item,
               std::vector<SoundFontZone>& zones)
{
    zones.clear();
    const LevelChunks chunks = ChunksOf(layout, level);
    if (item < 0 || item >= ItemCount(chunks.headers))
        return;
    const int32_t first = BagIndexOf(structure, chunks, item);
    const int32_t last = BagIndexOf(structure, chunks, item + 1);
    // The bag after the last one names where the last generator list ends.
    if (last >= chunks.bags.records) {
        WriteLogLine(u"SoundFont " + LevelName(level) + u" " + TextUtil::IntToString(item) +
                     u": bags past the bag list, skipped");
        return;
    }
    // Reading bag + 1 is within the list because last was checked against the record count. Should
    // first be above last, the loop does not run and the item has no zones.
    for (int32_t bag = first; bag < last; ++bag) {
        const int32_t begin = GeneratorIndexOf(structure, chunks, bag);
        const int32_t end = GeneratorIndexOf(structure, chunks, bag + 1);
        // Only the end needs checking against the list: begin is not negative, being read as
        // unsigned, and is not above end.
        if (end < begin || end > chunks.generators.records) {
            WriteLogLine(u"SoundFont " + LevelName(level) + u" " + TextUtil::IntToString(item) + u": zone " +
                         TextUtil::IntToString(bag - first) + u" with generators past the list skipped");
            continue;
        }
        // Record indices become byte offsets here. With the list at 1000 and 4-byte records,
        // generators 3 up to 5 give offset 1012 and size 8.
        SoundFontZone zone{chunks.generators.data + GeneratorRecordSize * begin, GeneratorRecordSize * (end - begin)};
        const int32_t firstModulator = ModulatorIndexOf(structure, chunks, bag);
        const int32_t endModulator = ModulatorIndexOf(structure, chunks, bag + 1);
        if (endModulator < firstModulator || endModulator > chunks.modulators.records)
            WriteLogLine(u"SoundFont " + LevelName(level) + u" " + TextUtil::IntToString(item) + u": zone " +
                         TextUtil::IntToString(bag - first) + u" with modulators past the list: modulators skipped");
        else if (endModulator > firstModulator) {
            // Set only for a range that is not empty, since ZoneModulators takes an offset above 0
            // as the sign that there is something to read.
            zone.modulators = chunks.modulators.data + ModulatorRecordSize * firstModulator;
            zone.modulatorsSize = ModulatorRecordSize * (endModulator - firstModulator);
        }
        zones.push_back(zone);
    }
}

// The amount is read as signed, as most generators need it. Those that hold an index go through
// Index() instead, as AccumulateSoundFontZone does.
SoundFontGeneratorRecord ReadGenerator(const ByteBuffer& structure, int32_t offset)
{
    return {structure.GetUInt16LE(offset), structure.GetInt16LE(offset + 2)};
}

// The number has to be below GeneratorCount, as it indexes the table unchecked. A value of -1 is
// let through, which keeps the default of generators 46, 47 and 58 from being raised to their
// minimum.
int32_t HeldToSoundFontLimits(int number, int32_t value)
{
    const GeneratorLimits& limits = Limits[static_cast<std::size_t>(number)];
    if (limits.minimum != NoLimit && limits.maximum != NoLimit && value != -1)
        return std::clamp(value, limits.minimum, limits.maximum);
    return value;
}

// Instrument generators replace the default, while preset generators are added to the result. For
// generator 48 with 100 in the instrument's global zone, 200 in its own zone, 50 in the preset's
// global zone and 30 in the preset zone, the value is 200 + 30 = 230: a zone's own setting
// replaces the global one at either level.
SoundFontValues AccumulateSoundFontZone(const ByteBuffer& structure, SoundFontZone instrumentGlobal,
                                        SoundFontZone instrumentZone, SoundFontZone presetGlobal,
                                        SoundFontZone presetZone)
{
    SoundFontValues values{};
    for (int number = 0; number < GeneratorCount; ++number)
        values[number] = Limits[number].defaultValue;
    const auto setValue = [&](SoundFontGeneratorRecord generator) {
        values[generator.number] = IsIndexGenerator(generator.number) ? generator.Index() : generator.amount;
    };
    // The global zone has to go first, so that the zone's own generators overwrite it.
    ForEachGenerator(structure, instrumentGlobal, setValue);
    ForEachGenerator(structure, instrumentZone, setValue);

    // Preset amounts are gathered apart from the values and start at 0. Adding them directly would
    // count the global zone's amount together with the preset zone's, instead of letting the
    // latter replace it.
    SoundFontValues amounts{};
    const auto setAmount = [&](SoundFontGeneratorRecord generator) {
        if (!IgnoredAtPresetLevel(generator.number))
            amounts[generator.number] = generator.amount;
    };
    ForEachGenerator(structure, presetGlobal, setAmount);
    ForEachGenerator(structure, presetZone, setAmount);

    // The limits apply to the sum and not to its parts. Generator 8 at its default of 13500 with a
    // preset amount of 1000 comes to 14500 and is held to 13500.
    for (int number = 0; number < GeneratorCount; ++number)
        values[number] = HeldToSoundFontLimits(number, values[number] + amounts[number]);
    return values;
}

// Builds the list from the weakest to the strongest: the standard's defaults, then the global
// zone, then the zone itself. Each step may replace modulators of the one before, so the order
// must stay.
SoundFontModulators InstrumentModulators(const SoundFontModulators& global, const SoundFontModulators& zone,
                                         ModulatorsWithoutRoom& noRoom)
{
    SoundFontModulators defaults;
    for (const SoundFontModulator& modulator : DefaultModulators)
        defaults.Replace(modulator);
    return Overridden(Overridden(defaults, global, noRoom), zone, noRoom);
}

// The defaults are left out here on purpose of the sum: this list is added to the instrument's,
// which already contains them, and they would count twice.
SoundFontModulators PresetModulators(const SoundFontModulators& global, const SoundFontModulators& zone,
                                     ModulatorsWithoutRoom& noRoom)
{
    return Overridden(global, zone, noRoom);
}

void LogModulatorLeftOut(const SoundFontModulator& modulator, std::u16string_view why)
{
    const auto word = [](uint16_t value) {
        std::u16string hex = u"0x";
        // Takes four bits at a time from the top, so the result has four digits with leading
        // zeros: 1282 becomes 0x0502.
        for (int shift = 12; shift >= 0; shift -= 4)
            hex += u"0123456789ABCDEF"[value >> shift & 0xF];
        return hex;
    };
    WriteLogLine(u"SoundFont modulator from source " + word(modulator.source) + u" onto generator " +
                 TextUtil::IntToString(modulator.destination) + u" (amount " +
                 TextUtil::IntToString(modulator.amount) + u", amount source " + word(modulator.amountSource) +
                 u", transform " + TextUtil::IntToString(modulator.transform) + u") left out: " +
                 std::u16string(why));
}

// Adds the preset's modulators to the instrument's and then keeps those the module can follow. The
// instrument list is a copy and serves as the working sum. Modulators go to leftOut when their sum
// cannot be mapped and to noRoom when the result is full.
SoundFontModulators WithPresetModulators(SoundFontModulators instrument, const SoundFontModulators& preset,
                                         ModulatorsWithoutRoom& noRoom, ModulatorsLeftOut& leftOut)
{
    // The whole preset list is added before anything is judged, as a later amount can change
    // whether a sum lowers the attenuation.
    for (int k = 0; k < preset.count; ++k)
        if (!instrument.Add(preset.modulators[k]))
            noRoom.push_back({preset.modulators[k], JudgedOnItsSum(preset.modulators[k])});
    // The sums the module cannot follow have done their part, replacing
    // modulators of their identity, and take no place; those it follows
    // take theirs in the order the zone names them.
    SoundFontModulators followed;
    for (int k = 0; k < instrument.count; ++k) {
        const SoundFontModulator& modulator = instrument.modulators[k];
        // Other modulators passed the mapping test in ZoneModulators or are defaults, so only
        // those held for their sum are tested again.
        if (JudgedOnItsSum(modulator) && !MappedModulator(modulator.destination, modulator))
            leftOut.push_back(modulator);
        else if (followed.count == SoundFontModulators::Capacity)
            noRoom.push_back({modulator, false});
        else
            followed.modulators[followed.count++] = modulator;
    }
    return followed;
}

// Meant for the modulators collected in leftOut: the reason is worked out again from the summed
// amount, and nothing is logged when there is none to give.
void LogSummedModulatorLeftOut(const SoundFontModulator& modulator)
{
    if (const char16_t* why = ControllerModulatorLeftOut(modulator.destination, modulator))
        LogModulatorLeftOut(modulator, why);
}

// The flag tells which of two limits was hit, as modulators held for their sum are counted apart
// in the message from the mapped ones.
void LogModulatorWithoutRoom(const ModulatorWithoutRoom& modulator)
{
    LogModulatorLeftOut(modulator.modulator,
                        u"the zone has more than " + TextUtil::IntToString(SoundFontModulators::Capacity) +
                            (modulator.heldForItsSum ? u" modulators of controllers onto the attenuation"
                                                     : u" mapped modulators"));
}

// Sets the bits first to last, both included, by taking the bits below first from those below last
// + 1. Range(60, 70) leaves bits 60 to 63 in the low word and bits 0 to 6 of the high word, which
// stand for 64 to 70.
ZoneLayerGrid::Bits128 ZoneLayerGrid::Bits128::Range(int first, int last)
{
    // The bits below n, for n from 0 to 128.
    const auto below = [](int n) {
        // The cases for 64 and 128 are needed because shifting a 64-bit value by 64 is undefined
        // in C++.
        return Bits128{n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1,
                       n <= 64 ? 0 : n >= 128 ? ~uint64_t{0} : (uint64_t{1} << (n - 64)) - 1};
    };
    const Bits128 upTo = below(last + 1);
    const Bits128 before = below(first);
    return {upTo.low & ~before.low, upTo.high & ~before.high};
}

// The index of the first cell of a layer past the last is also the number of corners in all
// layers, hence the size. A corner of -1 means that no rectangle starts there.
ZoneLayerGrid::ZoneLayerGrid() : layers_(Layers), corners_(CornerIndex(Layers, 0, 0), -1) {}

// Empties the grid by undoing only what Fill touched, which is far less work than resetting each
// corner and key of a sparsely filled grid.
void ZoneLayerGrid::Clear()
{
    for (int layer = 0; layer < Layers; ++layer) {
        Layer& taken = layers_[static_cast<std::size_t>(layer)];
        // The corners are found through the rectangles, so this has to happen before the rectangle
        // list is cleared.
        for (const Rectangle& r : taken.rectangles)
            corners_[CornerIndex(layer, r.lowKey, r.lowVelocity)] = -1;
        for (int group = 0; group < 128 / GroupKeys; ++group) {
            if ((taken.groupsTaken >> group & 1) == 0)
                continue;
            for (int key = group * GroupKeys; key < (group + 1) * GroupKeys; ++key) {
                const auto at = static_cast<std::size_t>(key);
                taken.velocitiesOfKey[at] = taken.upToKey[at] = taken.fromKey[at] = {};
            }
            taken.velocitiesOfGroup[static_cast<std::size_t>(group)] = {};
        }
        taken.groupsTaken = 0;
        taken.rectangles.clear();
    }
}

// Gives the cell that covers the key and velocity, or the empty cell for a free spot or arguments
// out of range. The result refers into the layer's rectangle list, which Fill and Clear change, so
// it should not be kept across either.
const ZoneLayerCell& ZoneLayerGrid::At(int layer, int key, int velocity) const
{
    if (layer < 0 || layer >= Layers || key < 0 || key > 127 || velocity < 0 || velocity > 127)
        return EmptyCell;
    const Layer& taken = layers_[static_cast<std::size_t>(layer)];
    // The key's velocity set answers for free spots without a look at the rectangles.
    if (!taken.velocitiesOfKey[static_cast<std::size_t>(key)].Has(velocity))
        return EmptyCell;
    // A query at a rectangle's lowest key and velocity is answered directly; others search the
    // list. The first match is the only one as long as the rectangles of a layer do not overlap,
    // which callers ensure by filling a layer that FirstFreeLayer gave.
    const int32_t corner = corners_[CornerIndex(layer, key, velocity)];
    if (corner >= 0)
        return taken.rectangles[static_cast<std::size_t>(corner)].cell;
    for (const Rectangle& r : taken.rectangles)
        if (key >= r.lowKey && key <= r.highKey && velocity >= r.lowVelocity && velocity <= r.highVelocity)
            return r.cell;
    return EmptyCell;
}

// Enters a rectangle into a layer and updates the sets that FirstFreeLayer reads. Nothing is
// checked: the layer must exist, the bounds must lie in 0 to 127 with low not above high, and the
// area should be free.
void ZoneLayerGrid::Fill(int layer, int lowKey, int highKey, int lowVelocity, int highVelocity,
                         const ZoneLayerCell& cell)
{
    Layer& taken = layers_[static_cast<std::size_t>(layer)];
    const Bits128 velocities = Bits128::Range(lowVelocity, highVelocity);
    for (int key = lowKey; key <= highKey; ++key)
        taken.velocitiesOfKey[static_cast<std::size_t>(key)].Add(velocities);
    // Each group touched is gathered anew from all its keys, as the running unions also depend on
    // keys outside the rectangle. upToKey holds the union from the group's first key to this one,
    // and fromKey the union from this key to the group's last.
    for (int group = lowKey / GroupKeys; group <= highKey / GroupKeys; ++group) {
        const int first = group * GroupKeys, last = first + GroupKeys - 1;
        Bits128 gathered;
        for (int key = first; key <= last; ++key) {
            gathered.Add(taken.velocitiesOfKey[static_cast<std::size_t>(key)]);
            taken.upToKey[static_cast<std::size_t>(key)] = gathered;
        }
        taken.velocitiesOfGroup[static_cast<std::size_t>(group)] = gathered;
        gathered = {};
        for (int key = last; key >= first; --key) {
            gathered.Add(taken.velocitiesOfKey[static_cast<std::size_t>(key)]);
            taken.fromKey[static_cast<std::size_t>(key)] = gathered;
        }
        // Clear resets only groups marked here, so a group whose sets were written must have its
        // bit.
        taken.groupsTaken |= 1u << group;
    }
    // The list's size before push_back is the index the new rectangle is about to get.
    corners_[CornerIndex(layer, lowKey, lowVelocity)] = static_cast<int32_t>(taken.rectangles.size());
    taken.rectangles.push_back({lowKey, highKey, lowVelocity, highVelocity, cell});
}

// Finds the lowest layer where no key of the range has a velocity of the range taken. The result
// is Layers when none is free, which the caller has to test before it calls Fill. The stored
// unions give an exact answer with a few set reads instead of one per key.
int ZoneLayerGrid::FirstFreeLayer(int lowKey, int highKey, int lowVelocity, int highVelocity) const
{
    const Bits128 velocities = Bits128::Range(lowVelocity, highVelocity);
    const int firstGroup = lowKey / GroupKeys, lastGroup = highKey / GroupKeys;
    const auto low = static_cast<std::size_t>(lowKey), high = static_cast<std::size_t>(highKey);
    const auto meets = [&](Bits128 set) {
        // Counts the sets read, which measures the cost of the search and has no part in the
        // result.
        ++setsRead_;
        return set.Meets(velocities);
    };
    const auto taken = [&](const Layer& layer) {
        if (firstGroup == lastGroup) {
            // Within one group a stored union fits only if the range begins at the group's first
            // key or ends at its last. A range strictly inside has to be read key by key, as
            // either union would include keys outside it.
            if (lowKey % GroupKeys == 0)
                return meets(layer.upToKey[high]);
            if (highKey % GroupKeys == GroupKeys - 1)
                return meets(layer.fromKey[low]);
            for (std::size_t key = low; key <= high; ++key)
                if (meets(layer.velocitiesOfKey[key]))
                    return true;
            return false;
        }
        // A range over several groups splits into the end of the first, the start of the last and
        // whole groups between. If groups had 16 keys, 20 to 70 would read fromKey[20] for 20 to
        // 31, upToKey[70] for 64 to 70 and groups 2 and 3 for the rest.
        if (meets(layer.fromKey[low]) || meets(layer.upToKey[high]))
            return true;
        for (int group = firstGroup + 1; group < lastGroup; ++group)
            if (meets(layer.velocitiesOfGroup[static_cast<std::size_t>(group)]))
                return true;
        return false;
    };
    int layer = 0;
    // A layer without rectangles ends the search at once, with no set read. The bound is tested
    // first, so that layers_ is not indexed past its end.
    while (layer < Layers && !layers_[static_cast<std::size_t>(layer)].rectangles.empty() &&
           taken(layers_[static_cast<std::size_t>(layer)]))
        ++layer;
    return layer;
}

// The cell holds just the offsets and sizes of its four zones, so the values are computed anew on
// each call and the structure must be the buffer the grid was filled from.
SoundFontValues ReadSoundFont(const ByteBuffer& structure, const ZoneLayerGrid& grid, int layer, int key,
                              int velocity)
{
    const ZoneLayerCell& cell = grid.At(layer, key, velocity);
    return AccumulateSoundFontZone(structure, {cell.instrumentGlobalOffset, cell.instrumentGlobalSize},
                                   {cell.instrumentZoneOffset, cell.instrumentZoneSize},
                                   {cell.presetGlobalOffset, cell.presetGlobalSize},
                                   {cell.presetZoneOffset, cell.presetZoneSize});
}

// Gives -1 for an index that is no sample of the bank, which callers must test before reading a
// record there.
int32_t SampleRecordOffset(const SoundFontLayout& layout, int index)
{
    if (index < 0 || index >= ItemCount(layout.shdr))
        return -1;
    return layout.shdr.data + SampleRecordSize * index;
}

// Expects an offset from SampleRecordOffset. Positions are in frames from the start of the sample
// data and are read as unsigned, since they use all 32 bits.
SoundFontSampleRecord ReadSampleRecord(const ByteBuffer& structure, int32_t recordOffset)
{
    SoundFontSampleRecord record;
    record.name = structure.GetText(1, recordOffset, 20);
    record.start = static_cast<uint32_t>(structure.GetInt32LE(recordOffset + 20));
    record.end = static_cast<uint32_t>(structure.GetInt32LE(recordOffset + 24));
    record.startLoop = static_cast<uint32_t>(structure.GetInt32LE(recordOffset + 28));
    record.endLoop = static_cast<uint32_t>(structure.GetInt32LE(recordOffset + 32));
    record.statedRate = static_cast<uint32_t>(structure.GetInt32LE(recordOffset + 36));
    // A rate of 0 stays 0 instead of being raised to the minimum, so that a missing rate can still
    // be told from a low one. statedRate keeps what the bank says.
    record.sampleRate =
        record.statedRate == 0 ? 0 : std::clamp(record.statedRate, MinSoundFontRate, MaxSoundFontRate);
    record.originalPitch = structure.GetIntLE(recordOffset + 40, 1);
    // The correction is a signed byte: a stored 246 means -10.
    record.pitchCorrection = static_cast<int8_t>(structure.GetIntLE(recordOffset + 41, 1));
    record.link = structure.GetUInt16LE(recordOffset + 42);
    record.type = structure.GetInt16LE(recordOffset + 44);
    return record;
}

// Returns null for a usable sample, otherwise the reason as text. The ROM test comes first, as the
// positions of such a sample do not refer to this file's data.
const char16_t* UnusableSampleReason(const SoundFontSampleRecord& sample, int64_t sampleBytes)
{
    if (sample.type & 0x8000)
        return u"a ROM sample";
    if (sample.end <= sample.start)
        return u"an empty sample";
    // Samples have 16 bits, so an end at frame 1000 needs 2000 bytes. The product is taken in 64
    // bits because twice a 32-bit position can overflow.
    if (int64_t(sample.end) * 2 > sampleBytes)
        return u"a sample outside the sample data";
    return nullptr;
}

// Makes the positions relative to the sample's start. Frames 1000 to 5000 with a loop from 2000 to
// 4000 give sampleEnd 4000, loopStart 1000 and loopEnd 2999: the sample end is exclusive, the loop
// end the last frame played. An unknown index leaves info as it was.
void ReadSoundFontSampleHeader(CWAVFileInfo& info, const ByteBuffer& structure, const SoundFontLayout& layout,
                               int sampleIndex)
{
    const int32_t record = SampleRecordOffset(layout, sampleIndex);
    if (record < 0)
        return;
    const SoundFontSampleRecord sample = ReadSampleRecord(structure, record);
    const SoundFontLoopPoints points = ReadSoundFontLoopPoints(sample);
    info.name = TextUtil::Trim(sample.name);
    info.sampleStart = 0;
    info.sampleEnd = ToFrame(points.end - points.start);
    info.loopStart = ToFrame(points.loopStart - points.start);
    info.loopEnd = ToFrame(points.loopEnd - points.start);
    info.sampleRate = ToFrame(sample.sampleRate);
    info.rootKey = sample.originalPitch;
    info.fineTune = sample.pitchCorrection;
    // Type 1 is a mono sample in the standard; the values above it are the halves of a pair or
    // linked samples.
    info.channels = sample.type > 1 ? 2 : 1;
}

// Converts the bank's loop end, the first frame after the loop, to the last frame in it, and holds
// both loop points inside the sample. The 64-bit arithmetic lets an end of 0 become -1, which is
// then raised to the start, instead of wrapping to a huge position.
SoundFontLoopPoints ReadSoundFontLoopPoints(const SoundFontSampleRecord& sample)
{
    // For an empty sample end - 1 falls below the start. Taking the larger keeps the upper bound
    // from going under the lower one, which std::clamp does not allow.
    const int64_t last = std::max<int64_t>(int64_t(sample.end) - 1, sample.start);
    return {sample.start, sample.end, std::clamp<int64_t>(sample.startLoop, sample.start, last),
            std::clamp<int64_t>(int64_t(sample.endLoop) - 1, sample.start, last)};
}
