/*
 * Turns one cell of the zone layering grid into a filled output zone. The generator values of the
 * cell are read first; the sample's details then come from the extracted file, when there is one,
 * and are partly overwritten from the SoundFont's sample header and the generators. Filter,
 * envelopes and modulations follow, and Normalize runs last over the finished zone.
 * WrittenSampleHeaders keeps the headers of extracted files between zones, so a caller that maps
 * many zones can share one object among them.
 */
#include "converter/SoundFontMapping.h"

#include "converter/DeviceValues.h"
#include "converter/FileUtil.h"
#include "converter/SampleHeaders.h"
#include "converter/SourceDetection.h"
#include "converter/TextUtil.h"
#include "converter/ValueCurves.h"

#include <algorithm>
#include <cmath>

namespace {

// Products are taken in single precision and truncated toward zero.
int Scaled(int32_t value, float factor) { return static_cast<int>(static_cast<float>(value) * factor); }

// Timecents to seconds.
float Seconds(int32_t timecents) { return ConvertDeviceValue(206, timecents); }

// The coarse part counts in steps of 32768 frames: fine 100 with coarse 2 gives 65636.
int32_t Offset(const SoundFontValues& g, int fine, int coarse) { return g[fine] + 32768 * g[coarse]; }

// Sums are made in 64 bits and held to the int range here, so narrowing cannot wrap a large
// position around to a negative one.
int Frame(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Converter source and destination codes.
enum : int {
    SourceModulationWheel = 2,
    SourceLfo1 = 7,
    SourceLfo2 = 8,
    SourceFilterEnvelope = 10,
    DestinationIntensity = 15,
};

// 1200 cents give 12.7, which Scaled cuts to 12.
constexpr float CentsToAmount = 0.010583334f;

} // namespace

// The modulation LFO is source 8 and drives pitch, cutoff and volume; the vibrato LFO is source 7
// and drives pitch alone.
void AddSoundFontModulations(CVantrelStruct& zone, const SoundFontValues& g)
{
    AddPlainModulation(SourceLfo2, ModDestinationPitch, Scaled(g[GenModLfoToPitch], CentsToAmount), zone);
    AddPlainModulation(SourceLfo1, ModDestinationPitch, Scaled(g[GenVibLfoToPitch], CentsToAmount), zone);
    AddPlainModulation(SourceFilterEnvelope, ModDestinationPitch, Scaled(g[GenModEnvToPitch], CentsToAmount), zone);
    AddPlainModulation(SourceLfo2, ModDestinationCutoff, Scaled(g[GenModLfoToFilterFc], CentsToAmount), zone);
    AddPlainModulation(SourceLfo2, ModDestinationVolume, Scaled(g[GenModLfoToVolume], 0.13229166f), zone);
    // This route has a fixed amount and does not depend on the generators.
    AddPlainModulation(SourceModulationWheel, DestinationIntensity, 6, zone);
}

// Reads a row's header at the first request and answers from memory afterwards. Null means that
// the row is outside the table or had no existing file at that first request. The pointer leads
// into this object and holds until a call with a table of another size.
const CWAVFileInfo* WrittenSampleHeaders::Find(const FileTable& table, int row)
{
    if (row < 0 || row >= static_cast<int>(table.size()))
        return nullptr;
    // The size alone tells a new table from the known one, so one object belongs to one table.
    if (states_.size() != table.size()) {
        states_.assign(table.size(), State::Unread);
        headers_.assign(table.size(), CWAVFileInfo{});
    }
    const std::size_t at = static_cast<std::size_t>(row);
    if (states_[at] == State::Unread) {
        const std::u16string& file = table[at][0];
        // A missing file is remembered too, so the files must be written before their rows are
        // first asked for.
        states_[at] = !file.empty() && FileUtil::FileExists(file) ? State::Read : State::Missing;
        if (states_[at] == State::Read)
            GetWAVInfoFromFile(file, headers_[at], DetectFileType(file));
    }
    return states_[at] == State::Read ? &headers_[at] : nullptr;
}

int MapSoundFontZone(CVantrelStruct& zone, const ByteBuffer& structure, const SoundFontLayout& layout,
                     const ZoneLayerGrid& grid, const FileTable& table, int layer, int lowKey, int highKey,
                     int lowVelocity, int highVelocity)
{
    // These headers live for this call alone, so nothing read here is reused for the next zone.
    WrittenSampleHeaders headers;
    return MapSoundFontZone(zone, structure, layout, grid, table, headers, layer, lowKey, highKey, lowVelocity,
                            highVelocity);
}

int MapSoundFontZone(CVantrelStruct& zone, const ByteBuffer& structure, const SoundFontLayout& layout,
                     const ZoneLayerGrid& grid, const FileTable& table, WrittenSampleHeaders& headers, int layer,
                     int lowKey, int highKey, int lowVelocity, int highVelocity)
{
    const SoundFontValues g = ReadSoundFont(structure, grid, layer, lowKey, lowVelocity);
    CWAVFileInfo& s = zone.sample;

    const int sampleIndex = g[GenSampleID];
    bool fileRead = false;
    if (sampleIndex >= 0 && sampleIndex < static_cast<int>(table.size())) {
        const FileTableRow& row = table[sampleIndex];
        if (const CWAVFileInfo* written = headers.Find(table, sampleIndex)) {
            // This replaces the whole sample record, so the name, index, ranges and loop must be
            // set after it.
            s = *written;
            fileRead = true;
        }
        zone.samplePath = row[0];
        s.name = row[1];
        s.sampleIndex = static_cast<int>(static_cast<float>(TextUtil::ToFloat(row[2])));
    }
    s.containerIndex = s.sampleIndex;
    s.containerIndexRight = -1;

    s.lowKey = lowKey;
    s.highKey = highKey;
    // A range from 1 is widened to start at 0: 1 to 127 becomes 0 to 127, while 2 to 127 stays.
    s.lowVelocity = lowVelocity == 1 ? 0 : lowVelocity;
    s.highVelocity = highVelocity;

    const bool looped = g[GenSampleModes] == 1 || g[GenSampleModes] == 3;
    s.loopOn = looped ? 1 : 0;
    s.loopCount = looped ? 1 : 0;
    s.loopMode = looped ? 2 : 0;

    CWAVFileInfo header;
    header.sampleStart = 0;
    ReadSoundFontSampleHeader(header, structure, layout, sampleIndex);
    // The upper limit for the start, end and loop points below. With 1000 frames, an end offset of
    // -100 gives 900, and one of 100 is held at 1000.
    const int64_t frames = header.sampleEnd;
    s.sampleStart = Frame(std::clamp<int64_t>(
        int64_t(Offset(g, GenStartAddrsOffset, GenStartAddrsCoarseOffset)) + header.sampleStart, 0, frames));
    s.sampleEnd = Frame(
        std::clamp<int64_t>(int64_t(Offset(g, GenEndAddrsOffset, GenEndAddrsCoarseOffset)) + frames, 0, frames));
    s.loopStart = Frame(std::clamp<int64_t>(
        int64_t(Offset(g, GenStartloopAddrsOffset, GenStartloopAddrsCoarseOffset)) + header.loopStart, 0, frames));
    // With 1000 frames and a loop start of 800, a loop end of 700 becomes 800 and one of 1200
    // becomes 1000.
    const int64_t loopEnd = int64_t(Offset(g, GenEndloopAddrsOffset, GenEndloopAddrsCoarseOffset)) + header.loopEnd;
    // Held to the zone's own loop start: the sample's may lie after a loop
    // that the zone moved forward.
    s.loopEnd = Frame(loopEnd < s.loopStart ? s.loopStart : std::min(loopEnd, frames));

    // An original pitch above the keys (255: unpitched) plays at middle C,
    // as the extracted file says.
    const int originalPitch = header.rootKey > 127 ? 60 : header.rootKey;
    // A negative override means that the zone sets none.
    s.rootKey = g[GenOverridingRootKey] >= 0 ? g[GenOverridingRootKey] : originalPitch;
    s.sampleRate = header.sampleRate;
    s.coarseTune = g[GenCoarseTune];
    s.fineTune = g[GenFineTune] + header.fineTune;
    if (g[GenScaleTuning] == 0)
        zone.keyTracking = 0;

    // A stereo file plays both halves where they were recorded; the file
    // written says whether the pair was joined.
    const bool stereo = fileRead ? s.channels == 2 : header.channels == 2;
    // For a mono sample, pan 250 gives 63.5, cut to 63.
    zone.zonePan = stereo ? 0 : Scaled(g[GenPan], 0.254f);
    // Attenuation lowers the volume, hence the negative factor: 100 gives -6.
    zone.zoneVolume = Scaled(g[GenInitialAttenuation], -0.06666667f);
    zone.velocityToVolume = 64;

    // At 13500 cents, the format's default, the filter is off and its other fields keep the values
    // the zone came with.
    if (g[GenInitialFilterFc] == 13500) {
        zone.filterOn = 0;
    } else {
        zone.filterOn = 1;
        if (g[GenModEnvToFilterFc] != 0) {
            zone.filterEnvOn = 1;
            zone.filterEnvIntensity = Scaled(g[GenModEnvToFilterFc], CentsToAmount);
        }
        zone.velocityToCutoff = 30;
        // Absolute cents to hertz, with 6900 at 440 Hz: 8100 lies an octave higher and gives 880.
        zone.filterCutoff = static_cast<int>(440.0 * std::pow(2.0, (g[GenInitialFilterFc] - 6900) / 1200.0));
        zone.filterResonance = Scaled(g[GenInitialFilterQ], 0.13229166f);
        zone.filterAttack = Seconds(g[GenAttackModEnv]);
        zone.filterDecay = Seconds(g[GenDecayModEnv]);
        zone.filterSustain = 127 - Scaled(g[GenSustainModEnv], 0.127f);
        zone.filterRelease = Seconds(g[GenReleaseModEnv]);
    }

    zone.ampAttack = Seconds(g[GenAttackVolEnv]);
    zone.ampDecay = Seconds(g[GenDecayVolEnv]);
    // The generator tells how far the level falls, so it is taken from 127: 0 gives 127, 500 gives
    // 64. The clamp keeps the result within 0 to 127.
    zone.ampSustain = 127 - Scaled(std::clamp(g[GenSustainVolEnv], 0, 1000), 0.127f);
    zone.ampRelease = Seconds(g[GenReleaseVolEnv]);

    AddSoundFontModulations(zone, g);
    zone.Normalize();
    return 2;
}
