/*
 * Turns one zone of an Akai program, read as raw bytes, into the converter's zone settings.
 * MapAkaiZone is the entry: it looks up the zone's sample in the file table, then takes one of two
 * paths by device. S5000 programs are read chunk by chunk, while the S1000/S3000 path reads fixed
 * offsets from the program, keygroup, zone record and sample header. On both paths the loop switch
 * is settled before the sample's points are taken, and the modulations are mapped last. Tunings
 * are summed in cents and split into semitones and cents only at the end.
 */
#include "converter/hardware/akai/AkaiMapping.h"

#include "converter/samples/AkaiNames.h"
#include "converter/model/DeviceValues.h"
#include "converter/model/Numbers.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/akai/AkaiChunks.h"

#include <algorithm>
#include <array>

namespace akai {

namespace {

// Every family fades its LFOs in over one second, in the milliseconds the
// zone takes.
constexpr float OneSecondLfoDelay = 1000.0f;

// Decibels by loudness byte. AkaiLoudness clamps its index to 0..99, so the table must keep 100
// entries. Entry 0 is -96, entries 85 and 86 are 0, and entry 99 is 8.
constexpr std::array<int, 100> LoudnessTable = {
    -96, -96, -95, -95, -94, -94, -93, -93, -92, -91, -90, -88, -86, -85, -83, -81, -79, -77, -76, -75,
    -73, -70, -68, -66, -63, -61, -60, -58, -57, -56, -55, -54, -53, -51, -50, -48, -46, -44, -42, -41,
    -40, -38, -36, -35, -34, -32, -30, -28, -27, -26, -25, -22, -23, -22, -21, -20, -19, -18, -17, -16,
    -15, -15, -14, -14, -14, -13, -13, -12, -11, -11, -10, -10, -9,  -9,  -8,  -8,  -7,  -6,  -6,  -5,
    -4,  -3,  -3,  -2,  -1,  0,   0,   1,   1,   1,   2,   2,   3,   3,   4,   5,   5,   5,   6,   8,
};

// An offset outside the buffer reads as 0, so a truncated program gives zero settings instead of a
// read past the end. The struct only refers to the buffer, which must outlive it.
struct Bytes {
    const ByteBuffer& buffer;
    int U8(int64_t offset) const
    {
        return offset >= 0 && offset < buffer.Size() ? buffer.Data()[offset] : 0;
    }
    int S8(int64_t offset) const { return static_cast<int8_t>(U8(offset)); }
};

// Null for an index outside the table, negative ones included; MapAkaiZone then works with an
// empty row.
const FileTableRow* RowOf(const FileTable& table, int index)
{
    return index >= 0 && index < static_cast<int>(table.size()) ? &table[static_cast<std::size_t>(index)] : nullptr;
}

// The ordinals among the directory's sample entries of the zone's sample,
// or of the two halves of its stereo pair.
void FindSourceOrdinals(CWAVFileInfo& s, const ByteBuffer& buffer)
{
    // -1 remains for a sample, or a half of a pair, that the directory doesn't list.
    s.containerIndex = -1;
    s.containerIndexRight = -1;
    const int32_t size = std::min(AkaiDirectorySize(buffer), buffer.Size());
    const std::u16string& wanted = s.name;
    int ordinal = 0;
    // Each entry takes 24 bytes, with the name at its start and the type at byte 16. An incomplete
    // entry at the end is not read.
    for (int32_t at = 0; at + 24 <= size; at += 24) {
        const int type = buffer.Data()[at + 16];
        if (type != 0x73 && type != 0xF3)
            continue;
        const std::u16string name = TextUtil::RemoveWhitespace(AkaiNameToString(buffer, at));
        // The ordinal advances for each sample entry, before its name is compared, so it counts
        // samples and not matches. In a directory of a program, sample A and sample B, B gets 1.
        const int k = ordinal++;
        if (s.channels != 2) {
            if (name == wanted) {
                s.containerIndex = k;
                return;
            }
            continue;
        }
        const std::size_t n = wanted.size();
        // For a stereo "PIANO", "PIANO-L" and "PIANO-R" pass, while "PIANO2-L" is dropped because
        // "2" is left between name and suffix. The length test has to come first: it keeps the
        // substr arguments below from going negative.
        if (name.size() < n + 2 || name.compare(0, n, wanted) != 0)
            continue;
        if (!TextUtil::RemoveWhitespace(name.substr(n, name.size() - n - 2)).empty())
            continue;
        const std::u16string side = name.substr(name.size() - 2);
        if (side == u"-L")
            s.containerIndex = k;
        else if (side == u"-R")
            s.containerIndexRight = k;
        else
            continue;
        // The search ends once both halves are known; until then a repeated half replaces the
        // earlier one.
        if (s.containerIndex >= 0 && s.containerIndexRight >= 0)
            return;
    }
}

// The zone takes the sample's start and end as read, and its loop points
// where it loops. The writer renders a zone's loop only when the zone
// counts one: a zone that loops counts the one loop it plays.
void TakeSamplePoints(CWAVFileInfo& s, const CWAVFileInfo& info)
{
    // loopOn must have its final value before this call, since both the count and the copying of
    // the loop points depend on it.
    s.loopCount = s.loopOn >= 1 ? 1 : 0;
    s.sampleStart = info.sampleStart;
    s.sampleEnd = info.sampleEnd;
    if (s.loopOn >= 1) {
        s.loopStart = info.loopStart;
        s.loopEnd = info.loopEnd;
    }
}

void SetTune(CWAVFileInfo& s, int total)
{
    // Both parts are cut toward zero and keep the sign of the total, so they add up to it again:
    // -150 becomes -1 semitone and -50 cents.
    s.coarseTune = static_cast<int>(static_cast<float>(total) / 100.0f);
    s.fineTune = total % 100;
}

// S1000/S3000: ranges, loop, pan, tune, volume, bend, filter, envelopes
// and LFOs from the program header, keygroup, zone record and sample header.
void MapClassicZone(CVantrelStruct& zone, const Bytes& b, const AkaiZonePlace& place, CWAVFileInfo& info)
{
    CWAVFileInfo& s = zone.sample;
    const int32_t p = place.program, g = place.keygroup, h = place.sampleHeader;
    // Zone records are 24 bytes long and start at byte 34 of the keygroup, so zone 2 begins at g +
    // 82.
    const int64_t z = int64_t(g) + 34 + 24 * place.zone;
    s.lowVelocity = b.U8(z + 12);
    s.highVelocity = b.U8(z + 13);
    GetWAVInfoFromFile(zone.samplePath, info, -1);
    info.name = s.name;
    s.loopMode = info.loopMode;
    s.channels = info.channels;
    // This needs the channel count set just above, because mono and stereo names are matched
    // differently.
    FindSourceOrdinals(s, b.buffer);

    const int octave = b.S8(p + 21), transpose = b.S8(p + 75);
    // The key range moves with the program's octave and against its transpose: key 36 with octave
    // 1 and transpose 2 becomes 36 + 12 - 2 = 46. Clamping keeps shifted keys within the MIDI
    // range.
    s.lowKey = std::clamp(b.U8(g + 3) + 12 * octave - transpose, 0, 127);
    s.highKey = std::clamp(b.U8(g + 4) + 12 * octave - transpose, 0, 127);

    const int playback = b.U8(z + 19), loops = b.U8(h + 16), sampleMode = b.U8(h + 19);
    // The order of the cases matters. Two zero bytes here rule out a loop whatever the zone asks
    // for. After that a nonzero playback byte overrides the sample, so playback 1 loops even where
    // the sample mode is 3. Only playback 0 leaves the choice to the sample's loop count and mode.
    if (b.U8(h + 48) == 0 && b.U8(h + 49) == 0) {
        s.loopOn = 0;
        s.loopMode = 0;
    } else if (playback == 4) {
        s.loopOn = 0;
        s.loopMode = 1;
        zone.oneShot = 1;
    } else if (playback == 3) {
        s.loopOn = 0;
        s.loopMode = 0;
    } else if (playback != 0) {
        s.loopOn = 1;
        s.loopMode = 2;
    } else if (loops == 0) {
        s.loopOn = 0;
        s.loopMode = sampleMode == 3 ? 1 : 0;
        if (sampleMode == 3)
            zone.oneShot = 1;
    } else if (sampleMode == 3) {
        s.loopOn = 0;
        s.loopMode = 1;
    } else if (sampleMode == 2) {
        s.loopOn = 0;
        s.loopMode = 0;
    } else {
        s.loopOn = 1;
        s.loopMode = 2;
    }
}

void MapClassicSettings(CVantrelStruct& zone, const Bytes& b, const AkaiZonePlace& place, const CWAVFileInfo& info)
{
    CWAVFileInfo& s = zone.sample;
    const int32_t p = place.program, g = place.keygroup;
    const int64_t z = int64_t(g) + 34 + 24 * place.zone;
    const bool s3000 = place.device == S3000Device;
    // A stereo sample leaves the zone's pan as it was.
    if (info.channels != 2)
        zone.zonePan = TruncatedProduct(b.S8(z + 18), 1.98f);

    // All terms are in cents: three tune fields (program, keygroup, zone), then the octave at 1200
    // each. The sample's own tuning is added below.
    int total = AkaiTuneToCents(b.buffer, p + 65) + AkaiTuneToCents(b.buffer, g + 5) +
                AkaiTuneToCents(b.buffer, static_cast<int32_t>(z + 14)) + 1200 * b.S8(p + 21);
    if (s3000)
        total += 100 * b.S8(p + 75);
    total += info.fineTune + 100 * info.coarseTune;
    const int constantPitch = b.U8(g + 132 + place.zone);
    zone.keyTracking = constantPitch == 0 ? 1 : 0;
    zone.maxVoices = b.U8(p + 17);
    s.rootKey = b.U8(place.sampleHeader + 2);
    // Without key tracking the root key no longer sets the pitch, so the distance from key 60 goes
    // into the tuning. A root of 72 adds 6000 - 7200 = -1200 cents, one octave down.
    if (constantPitch == 1)
        total = total - 100 * s.rootKey + 6000;
    SetTune(s, total);

    const int v = b.S8(z + 16);
    // Cuts and boosts have different scales. A zone level of 50 gives 10 dB; with a program
    // loudness of 99, which adds 8, the sum of 18 is held at 12.
    zone.zoneVolume = std::clamp(TruncatedProduct(v, v <= 0 ? 0.96f : 0.2f) + AkaiLoudness(b.U8(p + 25)), -96, 12);

    zone.pitchBendUp = static_cast<float>(b.U8(p + 39));
    if (s3000) {
        zone.pitchBendDown = static_cast<float>(b.U8(p + 73));
        if (b.U8(p + 72) == 1)
            zone.voiceMode = 2;
        zone.glideOn = b.U8(p + 112) != 0 ? 1 : 0;
        zone.glideTime = static_cast<float>(double(b.U8(p + 110)) * double(0.1f));
        zone.glideMode = b.U8(p + 111);
    } else {
        // There is one bend range on this side of the branch, and it serves both directions.
        zone.pitchBendDown = zone.pitchBendUp;
        if (b.U8(g + 18) == 1)
            zone.voiceMode = 1;
    }

    const int cutoff = b.U8(g + 7);
    // The filter is judged by the keygroup's byte alone, so at 99 it stays off even if the zone's
    // offset is negative. Below that the offset is added first: 60 with -10 gives 50, or about
    // 10101 after scaling.
    if (cutoff == 99) {
        zone.filterOn = 0;
    } else {
        zone.filterOn = 1;
        zone.filterType = 0;
        zone.filterCutoff = TruncatedProduct(std::clamp(cutoff + b.S8(z + 17), 0, 99), 202.0202f);
        zone.filterAttack = ConvertDeviceValue(2, b.U8(g + 20));
        zone.filterDecay = ConvertDeviceValue(2, b.U8(g + 21));
        zone.filterSustain = TruncatedProduct(b.U8(g + 22), 1.2828283f);
        zone.filterRelease = ConvertDeviceValue(2, b.U8(g + 23));
        if (s3000) {
            zone.filterPoles = 2;
            zone.filterResonance = TruncatedProduct(b.U8(g + 149), 8.466666f);
            zone.filterEnvUseShape = 1;
            // Four stages from silence: each stage's time leads to its end
            // level, so the third (the sustain byte's level) is held until
            // the release.
            CEnv& shape = zone.envelopes[CVantrelStruct::FilterEnvelope];
            // The reset clears any earlier shape and leaves levels[0] at its default, as the loop
            // below fills only levels 1 to 4.
            shape = CEnv{};
            shape.lastPoint = 3;
            shape.pointCount = 4;
            // The two arrays pair up by index: the level at g + 158 is reached in the time at g +
            // 157. The bytes at g + 20 to g + 23 also feed the plain filter envelope above.
            const int levels[4] = {b.U8(g + 156), b.U8(g + 158), b.U8(g + 22), b.U8(g + 159)};
            const int times[4] = {b.U8(g + 20), b.U8(g + 157), b.U8(g + 21), b.U8(g + 23)};
            for (std::size_t k = 0; k < 4; ++k) {
                shape.levels[k + 1] = TruncatedProduct(levels[k], 1.2828283f);
                shape.times[k] = ConvertDeviceValue(207, times[k]);
            }
            // The attack, decay and release bytes are the first, third and
            // fourth stages' times; the second stage is none of them.
            shape.stages = {CEnv::AttackStage, CEnv::NoStage, CEnv::DecayStage, CEnv::ReleaseStage};
        } else {
            zone.filterPoles = 1;
            zone.filterEnvIntensity = TruncatedProduct(b.S8(g + 11), 1.27f);
        }
        zone.filterEnvOn = zone.filterEnvIntensity != 0 ? 1 : 0;
    }

    zone.ampAttack = ConvertDeviceValue(2, b.U8(g + 12));
    zone.ampDecay = ConvertDeviceValue(2, b.U8(g + 13));
    zone.ampSustain = TruncatedProduct(b.U8(g + 14), 1.2828283f);
    zone.ampRelease = ConvertDeviceValue(2, b.U8(g + 15));

    LfoSettings& lfo1 = zone.lfos[0];
    LfoSettings& lfo2 = zone.lfos[1];
    lfo1.delay = lfo2.delay = OneSecondLfoDelay;
    const int rates = s3000 ? 207 : 208;
    // The order is crossed: the first LFO takes the bytes at p + 33 and p + 34, the second the
    // lower ones at p + 29 and p + 30.
    lfo1.frequency = ConvertDeviceLfoRate(b.U8(p + 33), rates);
    lfo2.frequency = ConvertDeviceLfoRate(b.U8(p + 29), rates);
    lfo1.depth = TruncatedProduct(b.U8(p + 34), 1.27f);
    lfo2.depth = TruncatedProduct(b.U8(p + 30), 1.27f);
    lfo1.syncFlag = b.U8(p + 59);
    lfo2.retrigger = b.U8(p + 102);
    if (s3000) {
        lfo1.waveform = MapAkaiLfoWaveform(b.U8(p + 97), 207);
        lfo2.waveform = MapAkaiLfoWaveform(b.U8(p + 98), 207);
        zone.voiceGroup = b.S8(g + 160);
        // A negative byte means no group. A grouped zone gets a single voice, which replaces the
        // polyphony read from the program above, so this has to come after it.
        if (zone.voiceGroup >= 0)
            zone.maxVoices = 1;
    }
}

// S5000: the keygroup's "kloc", "env" and "filt" chunks, the zone's chunk
// and the program's "out", "tune" and "lfo" chunks. A missing chunk skips
// what would be read from it.
void MapS5000Zone(CVantrelStruct& zone, const ByteBuffer& buffer, const AkaiZonePlace& place, int64_t prg,
                  int64_t zoneAt, const FileTableRow& row)
{
    CWAVFileInfo& s = zone.sample;
    const int64_t g = place.keygroup;
    const AkpChunk z{buffer, zoneAt};
    // The chunk counts only if it stands directly at g + 8; one found further on is treated as
    // missing, so its key range is not taken for this keygroup's.
    const AkpChunk kloc{buffer, FindAkpChunk(buffer, u"kloc", g + 8) == g + 8 ? g + 8 : -1};
    const AkpChunk tune{buffer, FindAkpChunk(buffer, u"tune", prg)};
    const AkpChunk out{buffer, FindAkpChunk(buffer, u"out", prg)};
    CWAVFileInfo info;
    // The sample's data comes from the row's fourth column, while zone.samplePath was filled from
    // the first.
    GetWAVInfoFromFile(row[3], info, -1);
    s.channels = info.channels;
    if (z.Found()) {
        s.lowVelocity = z.U8(34);
        s.highVelocity = z.U8(35);
    }
    s.loopMode = info.loopMode;
    const int m = info.loopMode;
    if (kloc.Found()) {
        s.lowKey = kloc.U8(4);
        s.highKey = kloc.U8(5);
    }
    // The value that hands the loop over to the sample depends on the chunk's version: 4 below
    // version 3, 6 in version 3. Playback 4 in a version 3 chunk therefore falls through to the
    // later test and loops.
    const int playback = z.U8(40), version = z.U8(0);
    if (!z.Found()) {
        // Without its zone chunk the zone keeps the sample's own loop.
        s.loopOn = info.loopCount > 0 ? 1 : 0;
    } else if ((playback == 4 && version < 3) || (playback == 6 && version == 3)) {
        if (info.loopCount == 0) {
            s.loopOn = 0;
        } else if (m >= 2) {
            s.loopOn = 1;
        } else {
            s.loopMode = m;
            s.loopOn = 0;
            zone.oneShot = 1;
        }
    } else if (playback >= 2) {
        s.loopOn = 1;
    } else {
        s.loopOn = 0;
        s.loopMode = 0;
    }
    // This also covers the branches that keep the sample's loop mode without setting the flag
    // themselves.
    if (s.loopMode == 1)
        zone.oneShot = 1;
    TakeSamplePoints(s, info);
    if (info.channels != 2 && z.Found())
        zone.zonePan = TruncatedProduct(z.S8(39), 2.0f);

    if (z.Found())
        zone.keyTracking = z.U8(43);
    s.rootKey = info.rootKey;
    // Fine values count as cents, and the semitone values in the brackets are multiplied by 100.
    // The sum needs s.rootKey only when tracking is off: a root of 48 then adds 1200.
    int total = z.S8(36) + kloc.S8(7) + tune.S8(2) + 100 * (tune.S8(1) + kloc.S8(6) + z.S8(37)) + info.fineTune +
                100 * info.coarseTune;
    if (zone.keyTracking == 0)
        total = total + 6000 - 100 * s.rootKey;
    SetTune(s, total);

    // The level lives in the zone chunk: without it the zone keeps 0 dB.
    if (z.Found()) {
        // Level 85 is 0 dB, with a steeper scale below it than above: 0 gives about -96 and 100
        // gives 12. A zone level of 70 with a program offset of 20 makes 90, which is 5 * 0.8 = 4
        // dB.
        int v = z.S8(42);
        if (out.at >= 1)
            v = std::clamp(v + out.S8(1), 0, 100);
        zone.zoneVolume = v < 86 ? TruncatedProduct(v - 85, 1.1294118f) : TruncatedProduct(v - 85, 0.8f);
    }

    if (tune.Found()) {
        zone.pitchBendUp = static_cast<float>(tune.U8(15));
        zone.pitchBendDown = static_cast<float>(tune.U8(16));
        // Below version 2 these bytes are not read, and voice mode and glide keep the zone's
        // values.
        if (tune.U8(0) >= 2) {
            if (tune.U8(22) != 0)
                zone.voiceMode = 2;
            zone.glideOn = tune.U8(19) != 0 ? 1 : 0;
            zone.glideTime = static_cast<float>(double(tune.U8(21)) * double(0.1f));
            zone.glideMode = tune.U8(20);
        }
    }

    const AkpChunk ampEnv{buffer, FindAkpChunk(buffer, u"env", g + 8)};
    // Position alone tells the envelopes apart: the first is for the amplifier, the one after it
    // for the filter.
    const AkpChunk filterEnv{buffer, NextAkpChunk(buffer, ampEnv.at)};
    const AkpChunk filt{buffer, FindAkpChunk(buffer, u"filt", g + 8)};
    if (!filt.Found() || filt.U8(2) >= 99) {
        zone.filterOn = 0;
    } else {
        zone.filterOn = 1;
        const int type = filt.U8(1);
        // Types 3 to 5 become 2, types 6 to 8 become 1, and the rest, unknown values included,
        // become 0. The pole count is chosen separately, so type 4 gives filter type 2 with 4
        // poles.
        zone.filterType = type >= 6 && type <= 8 ? 1 : (type >= 3 && type <= 5 ? 2 : 0);
        zone.filterCutoff = TruncatedProduct(std::clamp(filt.U8(2) + z.S8(38), 0, 100), 200.0f);
        zone.filterPoles = type == 1 || type == 4 ? 4 : (type == 6 || type == 8 ? 1 : 2);
        zone.filterResonance = TruncatedProduct(filt.U8(3), 50.0f);
        if (filterEnv.Found()) {
            zone.filterAttack = ConvertDeviceValue(S5000Device, filterEnv.U8(1));
            zone.filterDecay = ConvertDeviceValue(S5000Device, filterEnv.U8(3));
            zone.filterSustain = TruncatedProduct(filterEnv.U8(7), 1.27f);
            zone.filterRelease = ConvertDeviceValue(S5000Device, filterEnv.U8(4));
            zone.filterEnvIntensity = TruncatedProduct(filterEnv.S8(9), 1.27f);
        }
        zone.filterEnvOn = zone.filterEnvIntensity != 0 ? 1 : 0;
    }
    if (ampEnv.Found()) {
        zone.ampAttack = ConvertDeviceValue(S5000Device, ampEnv.U8(1));
        zone.ampDecay = ConvertDeviceValue(S5000Device, ampEnv.U8(3));
        zone.ampSustain = TruncatedProduct(ampEnv.U8(7), 1.27f);
        zone.ampRelease = ConvertDeviceValue(S5000Device, ampEnv.U8(4));
    }

    LfoSettings& lfo1 = zone.lfos[0];
    LfoSettings& lfo2 = zone.lfos[1];
    lfo1.delay = lfo2.delay = OneSecondLfoDelay;
    const AkpChunk first{buffer, FindAkpChunk(buffer, u"lfo", prg)};
    const AkpChunk second{buffer, NextAkpChunk(buffer, first.at)};
    if (first.Found()) {
        lfo1.waveform = MapAkaiLfoWaveform(first.U8(1), S5000Device);
        lfo1.frequency = ConvertDeviceLfoRate(first.U8(2), S5000Device);
        lfo1.depth = TruncatedProduct(first.U8(4), 1.27f);
    }
    if (second.Found()) {
        lfo2.waveform = MapAkaiLfoWaveform(second.U8(1), S5000Device);
        lfo2.frequency = ConvertDeviceLfoRate(second.U8(2), S5000Device);
        lfo2.depth = TruncatedProduct(second.U8(4), 1.27f);
        lfo2.retrigger = second.U8(6);
    }
    if (kloc.Found()) {
        // The stored group counts from 1 and the zone's from 0: a stored 0 becomes -1, no group,
        // and 1 becomes group 0 with a single voice.
        zone.voiceGroup = kloc.S8(14) - 1;
        if (zone.voiceGroup >= 0)
            zone.maxVoices = 1;
    }
}

} // namespace

int AkaiLoudness(int value) { return LoudnessTable[static_cast<std::size_t>(std::clamp(value, 0, 99))]; }

int MapAkaiLfoWaveform(int value, int device)
{
    static constexpr int S1000Forms[] = {0, 1, 3, 6, 7, 2, 8, 9, 10};
    static constexpr int S3000Forms[] = {1, 2, 3, 10};
    static constexpr int Code278Forms[] = {1, 8, 9, 3, 11, 10};
    // A value past the end of its list gives form 1. The same value differs by device: 3 gives 10
    // for code 207 but 6 for code 208. Devices without a list get their value back unchanged.
    const auto pick = [value](const auto& forms) {
        return value >= 0 && value < static_cast<int>(std::size(forms)) ? forms[value] : 1;
    };
    switch (device) {
    case 112:
    case 208:
    case 232: return pick(S1000Forms);
    case 207:
    case 240: return pick(S3000Forms);
    case 278: return pick(Code278Forms);
    default: return value;
    }
}

int MapAkaiZone(CVantrelStruct& zone, const ByteBuffer& buffer, const AkaiZonePlace& place, const FileTable& table)
{
    CWAVFileInfo& s = zone.sample;
    const FileTableRow empty{};
    const FileTableRow* found = RowOf(table, place.sampleIndex);
    // The reference may point at the local empty row, which therefore has to live as long as the
    // row is used.
    const FileTableRow& row = found ? *found : empty;
    s.sampleIndex = place.sampleIndex;
    zone.samplePath = row[0];
    s.name = row[1];
    WriteLogLine(u"Akai SampleFile: " + zone.samplePath);
    WriteLogLine(u"Akai SampleName: " + s.name);
    const Bytes b{buffer};

    if (place.device == S5000Device) {
        const int64_t prg = FindAkpChunk(buffer, u"prg", 12);
        const int64_t firstZone = FindAkpChunk(buffer, u"zone", int64_t(place.keygroup) + 8);
        int64_t zoneAt = -1;
        if (firstZone >= 0) {
            const int64_t size = static_cast<uint32_t>(buffer.GetInt32LE(static_cast<int32_t>(firstZone + 4)));
            // Zones are found by stepping from the first one, taking its size plus the 8-byte
            // chunk header for each: with size 46, zone 2 lies 108 bytes on. The size is widened
            // as unsigned so that a large value cannot step backwards, and a header that would
            // cross the buffer's end counts as no zone.
            zoneAt = firstZone + int64_t(place.zone) * (size + 8);
            if (zoneAt + 8 > buffer.Size())
                zoneAt = -1;
        }
        MapS5000Zone(zone, buffer, place, prg, zoneAt, row);
        // Modulations are read from both the program and zone chunks, so they are left out if
        // either is missing.
        if (prg >= 0 && zoneAt >= 0)
            MapAkaiModulations(buffer, zone, place.device, static_cast<int32_t>(prg), place.keygroup,
                               static_cast<int32_t>(zoneAt), place.zone);
        return 2;
    }

    CWAVFileInfo info;
    // This call fills info and decides loopOn; the point copy needs both, and the settings after
    // it use info's channels and tuning.
    MapClassicZone(zone, b, place, info);
    TakeSamplePoints(s, info);
    MapClassicSettings(zone, b, place, info);
    MapAkaiModulations(buffer, zone, place.device, place.program, place.keygroup, place.keygroup + 34 + 24 * place.zone,
                       place.zone);
    return 2;
}

} // namespace akai
