/*
 * Maps one 48-byte Emulator III voice to a zone record. The driver first asks GetE3VelocityRange
 * whether the voice slot has any velocity, stores the answer in an E3ZonePlace and then calls
 * MapEmuE3Zone. That finds the sample's file and header through the voice's sample number, fills
 * tuning, loop, envelopes and filter, and ends with MapEmuE3Modulations. Nothing is kept between
 * calls: values are read from the image and written into the caller's zone.
 */
#include "converter/hardware/emu/EmuE3Mapping.h"

#include "converter/model/DeviceValues.h"
#include "converter/model/ValueCurves.h"
#include "converter/samples/EmuSamplePoints.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int16_t, 213> CutoffTable = {
    26, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 39, 40, 41,
    42, 44, 45, 47, 48, 50, 51, 53, 55, 56, 58, 60, 62, 64, 66, 68,
    70, 72, 75, 77, 80, 82, 85, 87, 90, 93, 96, 99, 102, 106, 109, 112,
    116, 120, 124, 128, 132, 136, 140, 145, 149, 154, 159, 164, 168, 175, 180, 186,
    192, 196, 204, 211, 217, 224, 231, 239, 246, 254, 262, 271, 279, 288, 297, 307,
    316, 327, 337, 348, 359, 370, 382, 394, 407, 419, 433, 447, 461, 475, 491, 506,
    522, 539, 556, 574, 592, 611, 630, 650, 671, 692, 714, 737, 760, 784, 809, 835,
    861, 889, 917, 946, 976, 1007, 1039, 1072, 1106, 1141, 1178, 1215, 1254, 1294, 1335, 1377,
    1421, 1466, 1512, 1560, 1610, 1661, 1714, 1768, 1825, 1882, 1942, 2004, 2068, 2133, 2201, 2271,
    2343, 2417, 2494, 2573, 2655, 2739, 2826, 2916, 3009, 3104, 3203, 3304, 3409, 3518, 3629, 3744,
    3863, 3986, 4112, 4243, 4378, 4517, 4660, 4808, 4960, 5118, 5280, 5448, 5621, 5799, 5983, 6173,
    6368, 6570, 6779, 6994, 7216, 7444, 7680, 7924, 8175, 8434, 8702, 8976, 9262, 9556, 9859, 10171,
    10493, 10826, 11169, 11522, 11887, 12264, 12652, 13053, 13466, 13892, 14332, 14785, 15253, 15736, 16233, 16747,
    17276, 17823, 18386, 18967, 19566};

constexpr int32_t EmulatorThreeTimes = 209;

int32_t U8(const ByteBuffer& image, int32_t at) { return image.GetIntLE(at, 1); }
// The cast gives the byte its sign: 0xF0 reads as -16.
int32_t S8(const ByteBuffer& image, int32_t at) { return static_cast<int8_t>(image.GetIntLE(at, 1)); }

} // namespace

int32_t E3FilterCutoff(int32_t index)
{
    if (index < 0)
        return CutoffTable[0];
    // Indexes 0 to 212 come from the table, so 64 gives 192; from 213 on the answer is 20000.
    return index < static_cast<int32_t>(CutoffTable.size()) ? CutoffTable[static_cast<std::size_t>(index)] : 20000;
}

bool GetE3VelocityRange(int32_t presetAt, const ByteBuffer& image, int32_t c, int32_t j, int32_t& low, int32_t& high)
{
    const int kind = GetEmuBankKind(image);
    // Byte 0 of zone entry c: the low three bits choose how the two voices share velocity, and bit
    // 3 tells which slot takes the lower part.
    const int32_t m = U8(image, presetAt + 142 + 4 * c);
    // The split byte reaches -64..191 and the range bytes 0..255: the range
    // kept is the part of them inside 0..127.
    const int32_t split = S8(image, presetAt + 50) + 64;
    // Kinds and modes not handled below leave both slots the full range.
    int32_t from = 0, to = 127;
    if ((kind == 2 || kind == 3) && ((m & 7) == 1 || (m & 7) == 2)) {
        const int32_t lowSlot = (m & 8) ? 1 : 0;
        if (j == lowSlot) {
            // A split byte of 0 gives split 64: this slot plays 0 to 64 and the other 65 to 127.
            to = split;
        } else {
            from = split + 1;
        }
    } else if (kind == 3 && (m & 7) == 6) {
        // Slot 0 has its low and high velocity in bytes 45 and 46, slot 1 in 47 and 48.
        from = U8(image, presetAt + 45 + 2 * j);
        to = U8(image, presetAt + 46 + 2 * j);
    }
    low = std::clamp(from, 0, 127);
    high = std::clamp(to, 0, 127);
    // Tests the values before clamping. With split 191 the upper slot starts at 192, which
    // clamping alone would turn into a playable 127..127. Low and high are set even when the
    // answer is false, so callers must look at the answer first.
    return from <= to && to >= 0 && from <= 127;
}

int MapEmuE3Zone(CVantrelStruct& zone, const ByteBuffer& image, const FileTable& table, const E3BankLayout& layout,
                 const E3ZonePlace& place)
{
    const int32_t v = place.voiceArea + 48 * place.voice;
    const int32_t n = GetE3VoiceSampleNumber(image, v, layout.kind);
    const int32_t rows = static_cast<int32_t>(std::min<std::size_t>(table.size(), 1000));
    if (n >= rows || table[static_cast<std::size_t>(n)][0].empty())
        return 1;
    // Counts the written samples ahead of slot n, which matches the running number given at
    // extraction: with rows 0, 2 and 5 filled, n = 5 gets serial 2.
    int32_t serial = 0;
    for (int32_t row = 0; row < n; ++row)
        if (!table[static_cast<std::size_t>(row)][0].empty())
            ++serial;
    // The same sum by which ExtractEmuE3Samples finds the header, made in 64 bits. A result
    // outside the image is replaced by the image's end.
    const int64_t header = int64_t(layout.sampleData) + image.GetInt32LE(layout.sampleTable + 4 * n) - EmuSampleMark;
    const int32_t h = header < 0 || header > image.Size() ? image.Size() : static_cast<int32_t>(header);

    CWAVFileInfo& sample = zone.sample;
    zone.samplePath = table[static_cast<std::size_t>(n)][0];
    sample.name = table[static_cast<std::size_t>(n)][1];
    sample.sampleIndex = serial;
    sample.lowKey = place.lowKeyIndex + 21;
    sample.highKey = place.highKeyIndex + 21;
    sample.lowVelocity = place.lowVelocity;
    sample.highVelocity = place.highVelocity;
    const int32_t flags = U8(image, v + 47);
    if (flags & 4)
        zone.keyTracking = 0;
    sample.rootKey = U8(image, v) + 21;
    // 1.5625 is 100 / 64, so 64 steps make 100 and -32 make -50; fractions are cut towards zero.
    sample.fineTune = static_cast<int>(S8(image, v + 41) * 1.5625);
    // The sample header must have a loop and the voice must not switch it off with 0x20, so two
    // voices can play the same sample differently.
    const bool loops = (U8(image, h + 59) & 1) && !(flags & 0x20);
    sample.loopCount = loops ? 1 : 0;
    sample.loopMode = loops ? 2 : 0;
    sample.loopOn = loops ? 1 : 0;
    // 64 is the centre: 0 gives -127, and 127 gives 125 after truncation.
    zone.zonePan = static_cast<int>((U8(image, v + 44) - 64) * 1.984375);
    const EmuSamplePoints points = GetE3SamplePoints(image, h);
    sample.sampleStart = points.sampleStart;
    sample.sampleEnd = points.sampleEnd;
    sample.loopStart = points.loopStart;
    // The points name the frame after the loop while the zone's method wants the last frame inside
    // it. Widening before the subtraction keeps the smallest 32-bit value from overflowing.
    sample.loopEnd = zone.LoopEndFromLastFrame(int64_t(points.loopEnd) - 1);
    if (flags & 2)
        zone.voiceMode = 1;
    zone.pitchBendDown = zone.pitchBendUp = static_cast<float>(U8(image, place.presetAt + 43));
    // Times go through the device's curve, while sustain levels are taken over as stored.
    zone.ampAttack = ConvertDeviceValue(EmulatorThreeTimes, U8(image, v + 4));
    zone.ampDecay = ConvertDeviceValue(EmulatorThreeTimes, U8(image, v + 6));
    zone.ampSustain = U8(image, v + 7);
    zone.ampRelease = ConvertDeviceValue(EmulatorThreeTimes, U8(image, v + 8));
    // 255 means no filter; the remaining filter fields then keep what the zone came with.
    const int32_t cutoff = U8(image, v + 12);
    if (cutoff == 255) {
        zone.filterOn = 0;
    } else {
        zone.filterOn = 1;
        zone.filterPoles = 2;
        if (layout.kind == 3) {
            static constexpr int poles[8] = {2, 4, 6, 2, 4, 2, 4, 4};
            static constexpr int kinds[8] = {0, 0, 0, 1, 1, 2, 2, 2};
            // Bits 3 to 5 of byte 45 pick the filter: 0x18 gives t = 3, hence 2 poles and kind 1.
            // Other bank kinds keep 2 poles and the zone's existing type.
            const int32_t t = (U8(image, v + 45) >> 3) & 7;
            zone.filterPoles = poles[t];
            zone.filterType = kinds[t];
        }
        zone.filterCutoff = E3FilterCutoff(cutoff);
        zone.filterResonance = static_cast<int>((U8(image, v + 13) & 7) * 1.27);
        zone.filterAttack = ConvertDeviceValue(EmulatorThreeTimes, U8(image, v + 15));
        zone.filterDecay = ConvertDeviceValue(EmulatorThreeTimes, U8(image, v + 17));
        zone.filterSustain = U8(image, v + 18);
        zone.filterRelease = ConvertDeviceValue(EmulatorThreeTimes, U8(image, v + 19));
        zone.filterEnvIntensity = U8(image, v + 14);
    }
    MapEmuE3Modulations(place.presetAt, image, v, zone);
    return 2;
}

void MapEmuE3Modulations(int32_t presetAt, const ByteBuffer& image, int32_t voiceAt, CVantrelStruct& zone)
{
    struct Row {
        int32_t offset;
        int destination, source;
    };
    static constexpr Row rows[] = {{27, 22, 1}, {29, 5, 1}, {30, 4, 1}, {31, 3, 1}, {33, 24, 1}, {34, 8, 1},
                                   {35, 23, 1}, {36, 4, 7}, {37, 1, 7}, {38, 2, 7}, {39, 3, 7}};
    // This amount belongs to the whole preset and is added for each of its voices, ahead of the
    // voice's own amounts. Zero amounts add no modulation.
    if (const int32_t amount = S8(image, presetAt + 27))
        AddPlainModulation(1, 22, amount, zone);
    for (const Row& row : rows)
        if (const int32_t amount = S8(image, voiceAt + row.offset))
            AddPlainModulation(row.source, row.destination, amount, zone);
    // Offsets 28 and 32 are absent from the rows because velocity to volume and to cutoff have
    // zone fields of their own.
    if (const int32_t amount = S8(image, voiceAt + 28))
        zone.velocityToVolume = amount;
    if (const int32_t amount = S8(image, voiceAt + 32))
        zone.velocityToCutoff = amount;
}
