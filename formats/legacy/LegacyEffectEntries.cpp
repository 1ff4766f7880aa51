/*
 * Turns first-generation name and value texts into effect parameter blocks and a group's send
 * levels. Each effect reader walks its list through ForEachLegacyPair, tries a table of real keys
 * or compares names directly, and hands the text to a store helper or a name table. Blocks are
 * changed in place, so a key the list lacks normally leaves the caller's value standing; the tempo
 * sync and the send levels start from fixed values instead. Conversions out of old units follow
 * the walk, because they must act on the final value whatever the order of the keys.
 */
#include "formats/legacy/LegacyEffectEntries.h"

#include "engine/modules/LegacyEffectTags.h"
#include "engine/model/ValueRanges.h"
#include "formats/xml/XmlTempoSync.h"
#include "formats/xml/XmlValues.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

bool Is(const char* name, const char* key) { return std::strcmp(name, key) == 0; }

// Ties a key to a pointer to member, so one search loop serves blocks of different types.
template <typename Block>
struct LegacyRealKey {
    const char* name;
    float Block::*field;
};

// Stores the value when the name is one of the block's real keys.
template <typename Block, std::size_t N>
bool ReadRealKey(Block& block, const LegacyRealKey<Block> (&keys)[N], const char* name, const char* value)
{
    // Names within a table are distinct, so the first match settles the entry.
    for (const LegacyRealKey<Block>& key : keys)
        if (Is(name, key.name)) {
            StoreXmlReal(block.*key.field, value);
            // True tells that the name was a real key, not that the text was a number; callers
            // then skip their remaining comparisons.
            return true;
        }
    return false;
}

// Sets the field to the code of the name when the value is one of them.
template <std::size_t N>
void SetFromNames(int32_t& field, const std::pair<const char*, int32_t> (&names)[N], const char* value)
{
    // A value that matches no name leaves the field alone, so an earlier valid entry or the
    // caller's value stands.
    for (const auto& [name, code] : names)
        if (Is(value, name)) {
            field = code;
            return;
        }
}

// A time effect's real keys and the key of its time or speed's note value.
template <typename Block, std::size_t N>
void ReadTimeEffect(Block& block, const LegacyEntry* list, const LegacyRealKey<Block> (&keys)[N],
                    TempoSync Block::*sync, const char* noteValueKey)
{
    (block.*sync).SetDefaults(true);
    // The sync reset has to come before this walk, or it would wipe the note value that the walk
    // stores.
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        // The note-value key is compared only when the table did not claim the name.
        if (!ReadRealKey(block, keys, name, value) && Is(name, noteValueKey))
            StoreXmlNoteValue(block.*sync, value);
    });
}

// Searched by name, so the codes may repeat and have gaps: "lp2pole" and "sampleAndHold" both give
// 6, while 5, 16 to 18, 20 and 21 have no name here.
constexpr std::pair<const char*, int32_t> FilterTypes[] = {
    {"lp1pole", 2},   {"hp1pole", 3},  {"bp2pole", 4},   {"lp2pole", 6},   {"sampleAndHold", 6}, {"hp2pole", 7},
    {"lp4pole", 8},   {"hp4pole", 9},  {"bp4pole", 10},  {"br4pole", 11},  {"lp6pole", 12},      {"phaser", 13},
    {"vowelA", 14},   {"vowelB", 15},  {"versatile", 19}, {"eq1band", 22}, {"eq2band", 23},      {"eq3band", 24},
};
constexpr std::pair<const char*, int32_t> CompressorModels[] = {{"classic", 0}, {"enhanced", 1}};
constexpr std::pair<const char*, int32_t> DistortionTypes[] = {{"tube", 0}, {"transistor", 1}};

// Spreads became bipolar with this version.
constexpr uint16_t BipolarSpreadVersion = 0x70;
// Lo-fi bits were counts up to 16, its rates up to 16 kHz; nothing at all
// (or less) meant the full value.
constexpr float LoFiBitsScale = 0.0625f;
// Anything smaller counts as nothing, negative values included.
constexpr double LoFiZero = 1e-12;

float LoFiFraction(float value, float scale)
{
    // With the bits scale, 8 gives 0.5 and 16 gives 1, while 24 would give 1.5 and is cut to 1. A
    // value of 0 gives 1, and so does a NaN, since it fails the comparison.
    return double(value) >= LoFiZero ? std::min(value * scale, 1.0f) : 1.0f;
}

// The order of a group's first five send levels in the dialect.
constexpr const char* SendLevelKeys[] = {"delay", "chorus", "flanger", "phaser", "reverb"};
// Must match the number of send keys, as one index walks the keys, the read values and the levels.
constexpr int LegacySendLevelCount = 5;

} // namespace

void ReadLegacy(DelayParams& block, const LegacyEntry* list, uint16_t)
{
    using B = DelayParams;
    static constexpr LegacyRealKey<B> keys[] = {
        {"time", &B::time}, {"feedback", &B::feedback}, {"panning", &B::panning}, {"damping", &B::damping}};
    ReadTimeEffect(block, list, keys, &B::noteValue_time, "noteValue_time");
}

void ReadLegacy(ChorusParams& block, const LegacyEntry* list, uint16_t)
{
    using B = ChorusParams;
    static constexpr LegacyRealKey<B> keys[] = {{"depth", &B::depth}, {"speed", &B::speed}, {"phase", &B::phase}};
    // The speed is what follows the tempo here, whereas the delay syncs its time.
    ReadTimeEffect(block, list, keys, &B::noteValue_speed, "noteValue_speed");
}

void ReadLegacy(FlangerParams& block, const LegacyEntry* list, uint16_t)
{
    using B = FlangerParams;
    static constexpr LegacyRealKey<B> keys[] = {{"depth", &B::depth}, {"feedback", &B::feedback},
                                                {"speed", &B::speed}, {"phase", &B::phase}, {"color", &B::color}};
    ReadTimeEffect(block, list, keys, &B::noteValue_speed, "noteValue_speed");
}

void ReadLegacy(PhaserParams& block, const LegacyEntry* list, uint16_t)
{
    using B = PhaserParams;
    static constexpr LegacyRealKey<B> keys[] = {
        {"depth", &B::depth}, {"feedback", &B::feedback}, {"speed", &B::speed}, {"phase", &B::phase}};
    ReadTimeEffect(block, list, keys, &B::noteValue_speed, "noteValue_speed");
}

void ReadLegacy(ReverbParams& block, const LegacyEntry* list, uint16_t)
{
    using B = ReverbParams;
    static constexpr LegacyRealKey<B> keys[] = {{"preDelay", &B::preDelay}, {"roomsize", &B::roomsize},
                                                {"stereo", &B::stereo}, {"color", &B::color}, {"filter", &B::filter}};
    // No tempo sync and no named values here, so the result of ReadRealKey is not needed.
    ForEachLegacyPair(list, [&](const char* name, const char* value) { ReadRealKey(block, keys, name, value); });
}

void ReadLegacy(FilterParams& block, const LegacyEntry* list, uint16_t version)
{
    using B = FilterParams;
    // Fields of every filter type are read whatever the type is, because "type" may stand anywhere
    // in the list.
    static constexpr LegacyRealKey<B> keys[] = {
        {"cutoff", &B::cutoff},           {"resonance", &B::resonance}, {"freq_1", &B::freq_1},
        {"bandWidth_1", &B::bandWidth_1}, {"gain_1", &B::gain_1},       {"freq_2", &B::freq_2},
        {"bandWidth_2", &B::bandWidth_2}, {"gain_2", &B::gain_2},       {"freq_3", &B::freq_3},
        {"bandWidth_3", &B::bandWidth_3}, {"gain_3", &B::gain_3},       {"shiftB", &B::shiftB},
        {"shiftC", &B::shiftC},           {"resB", &B::resB},           {"resC", &B::resC},
        {"typeA", &B::typeA},             {"typeB", &B::typeB},         {"typeC", &B::typeC},
        {"bypA", &B::bypA},               {"bypB", &B::bypB},           {"bypC", &B::bypC},
        {"gain", &B::gain},
    };
    block.version = version;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        // Names compare whole, so "typeA" to "typeC" are caught by the table as reals and only a
        // plain "type" reaches the name search.
        if (!ReadRealKey(block, keys, name, value) && Is(name, "type"))
            SetFromNames(block.type, FilterTypes, value);
    });
}

void ReadLegacy(CompressorParams& block, const LegacyEntry* list, uint16_t version)
{
    using B = CompressorParams;
    static constexpr LegacyRealKey<B> keys[] = {
        {"threshold", &B::threshold}, {"ratio", &B::ratio}, {"attack", &B::attack}, {"release", &B::release}};
    block.version = version;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        // A real key is finished here; the comparisons below are for the switch and the named
        // model.
        if (ReadRealKey(block, keys, name, value))
            return;
        if (Is(name, "stereoLink"))
            StoreXmlBool(block.stereoLink, value);
        else if (Is(name, "model"))
            SetFromNames(block.model, CompressorModels, value);
    });
}

void ReadLegacy(InverterParams& block, const LegacyEntry* list, uint16_t version)
{
    block.version = version;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "phase"))
            StoreXmlBool(block.phase, value);
        else if (Is(name, "panorama"))
            StoreXmlBool(block.panorama, value);
    });
}

void ReadLegacy(ShaperParams& block, const LegacyEntry* list, uint16_t version)
{
    block.version = version;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "shape"))
            StoreXmlReal(block.shape, value);
    });
}

void ReadLegacy(DistortionParams& block, const LegacyEntry* list, uint16_t version)
{
    block.version = version;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "drive"))
            StoreXmlReal(block.drive, value);
        else if (Is(name, "damping"))
            StoreXmlReal(block.damping, value);
        else if (Is(name, "type"))
            SetFromNames(block.type, DistortionTypes, value);
    });
}

void ReadLegacy(StereoParams& block, const LegacyEntry* list, uint16_t version)
{
    block.version = version;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "spread"))
            StoreXmlReal(block.spread, value);
    });
    // Done once after the walk, so a repeated key is not converted twice: 0 becomes -1, 0.5
    // becomes 0 and 1 stays 1. Without a "spread" key the value the block came with is converted.
    if (version < BipolarSpreadVersion)
        block.spread = block.spread * 2.0f - 1.0f;
}

void ReadLegacy(LoFiParams& block, const LegacyEntry* list, uint16_t version)
{
    using B = LoFiParams;
    static constexpr LegacyRealKey<B> keys[] = {{"bits", &B::bits}, {"downSample", &B::downSample},
                                                {"noiseLevel", &B::noiseLevel}, {"noiseColor", &B::noiseColor}};
    block.version = version;
    ForEachLegacyPair(list, [&](const char* name, const char* value) { ReadRealKey(block, keys, name, value); });
    // The walk leaves bits and rate in their old units; both are rescaled exactly once, here.
    block.bits = LoFiFraction(block.bits, LoFiBitsScale);
    // The rate is divided by the full legacy rate, so half of that rate gives 0.5 and anything
    // above it is held at 1.
    block.downSample = LoFiFraction(block.downSample, 1.0f / LegacyLoFiRate);
    // Set for every version, since the list has no key for it.
    block.shIsInteger = true;
}

void ReadLegacySendLevels(SendLevelsParams& levels, const LegacyEntry* list)
{
    // Read into a local array, so a missing key gives 1 and not the level the group held before.
    float read[LegacySendLevelCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        for (int i = 0; i < LegacySendLevelCount; ++i)
            if (Is(name, SendLevelKeys[i]))
                StoreXmlReal(read[i], value);
    });
    // The range is applied last, after repeated keys have settled, so no unheld number reaches the
    // group.
    for (int i = 0; i < LegacySendLevelCount; ++i)
        levels.level[i] = VolumeRange.Hold(read[i]);
}
