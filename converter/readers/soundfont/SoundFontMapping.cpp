#include "converter/readers/soundfont/SoundFontMapping.h"

#include "converter/model/DeviceValues.h"
#include "converter/files/FileUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ValueCurves.h"
#include "converter/writer/WriterParts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Products are taken in single precision and truncated toward zero.
int Scaled(int32_t value, float factor) { return static_cast<int>(static_cast<float>(value) * factor); }

// Timecents to seconds.
float Seconds(int32_t timecents) { return ConvertDeviceValue(206, timecents); }

int32_t Offset(const SoundFontValues& g, int fine, int coarse) { return g[fine] + 32768 * g[coarse]; }

int Frame(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Converter source and destination codes.
enum : int {
    SourceModulationWheel = 2,
    SourceLfo1 = 7,
    SourceLfo2 = 8,
    SourceFilterEnvelope = 10,
    DestinationIntensity = 15,
};

constexpr float CentsToAmount = 0.010583334f;

// Players take initialAttenuation at 0.4 of its centibels, and banks are
// voiced for it; the default modulators' attenuation is taken whole.
constexpr double AttenuationWeight = 0.4;

// The writer turns a zone's decibels into a gain as 2 ^ (dB / 6): a level
// is handed to it on that scale.
double WriterDecibels(double decibels) { return decibels * 6.0 / (20.0 * std::log10(2.0)); }

// The writer sets every instrument 6 dB below its own level and gives every
// group half volume (2 ^ (-6 / 6)); the zone's level makes up for both, so
// that a zone sounds at the bank's level. The instrument keeps the writer's
// level: it is what controller 7 at 127 sets through the standard volume
// script (the instrument's default upper end of -6 dB), so a song that sets
// it plays as loud as one that does not.
constexpr double WriterHeadroomMakeUp = 12.0;

// The module's decay and release run a curve x from 1.075 down to 0.075,
// falling by the same factor in every sample, mapped straight onto the
// stage's level range; a SoundFont envelope falls straight in decibels, by
// 100 dB over the generator's time. The share of its stage after which the
// module's curve has covered all but the fraction f of its range:
double CurveStageShare(double f) { return std::log(1.075 / (0.075 + f)) / std::log(1.075 / 0.075); }

// The module's curve after that share of its stage, as a fraction of the
// stage's range: 1 at its start, 0 from its end on.
double CurveStageLevel(double share) { return share < 1.0 ? 1.075 * std::pow(0.075 / 1.075, share) - 0.075 : 0.0; }

// The module's stage time for a SoundFont decay of the seconds given,
// falling from the level 1 towards a sustain (the bank's decibels below the
// peak) that the module holds as the level s: both pass the point 20 dB
// down, or the point halfway in decibels to a sustain level less than 40 dB
// down, at the same time.
float StageSeconds(float seconds, double sustainDecibels, double s)
{
    const double pointDecibels = std::min(20.0, sustainDecibels / 2.0);
    const double level = std::pow(10.0, -pointDecibels / 20.0);
    if (pointDecibels <= 0.0 || level <= s)
        return seconds;
    const double share = CurveStageShare((level - s) / (1.0 - s));
    return static_cast<float>(seconds * pointDecibels / 100.0 / share);
}

// The audible part of a release: the first 40 dB of its fall. Below them
// its tail is masked by what plays on, and a fit that counts the tail as much
// as the start holds the first 20 dB, the length a listener hears, nearly
// half as long again as the bank's.
constexpr double AudibleFallDecibels = 40.0;

// The mean square distance in decibels, over the bank's audible fall,
// between a release falling 100 dB per unit of time and the module's curve
// lasting the share given of that unit; below the audible fall both count as
// its floor, so the module's plunge to silence at its end weighs only where
// it is heard.
double ReleaseFitError(double share)
{
    constexpr int Points = 4096;
    const double fallTime = AudibleFallDecibels / 100.0;
    double sum = 0.0;
    for (int i = 0; i < Points; ++i) {
        const double t = (i + 0.5) / Points * fallTime;
        const double level = CurveStageLevel(t / share);
        const double decibels =
            level > 0.0 ? std::max(20.0 * std::log10(level), -AudibleFallDecibels) : -AudibleFallDecibels;
        const double error = decibels + 100.0 * t;
        sum += error * error;
    }
    return sum / Points;
}

// The module's release time for a SoundFont release of the seconds given.
// The module's curve bends down to silence at its end where the bank's goes
// on falling straight in decibels, so no time makes them meet at every
// level; the one that keeps them closest over the audible fall (a
// golden-section search of the mean square error, found once) passes 20 dB
// down about 1.16 times as late as the bank, 40 dB down about 0.81 times and
// 60 dB down about 0.56 times as late.
float ReleaseSeconds(float seconds)
{
    static const double share = [] {
        const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
        double low = 0.2, high = 1.0;
        for (int i = 0; i < 60; ++i) {
            const double a = high - ratio * (high - low), b = low + ratio * (high - low);
            if (ReleaseFitError(a) < ReleaseFitError(b))
                high = b;
            else
                low = a;
        }
        return (low + high) / 2.0;
    }();
    return static_cast<float>(seconds * share);
}

// A mono zone's pan (-500 left .. 500 right) spreads its power between the
// outputs as cos and sin of 0..90 degrees; the module balances instead (the
// far side falls, the near side stays). The balance and the gain that give
// the same two levels.
void EqualPowerPan(int32_t pan, int& balance, double& decibels)
{
    const double angle = (std::clamp(pan, -500, 500) + 500) / 1000.0 * (std::acos(-1.0) / 2.0);
    const double left = std::cos(angle), right = std::sin(angle);
    const double louder = std::max(left, right);
    balance = static_cast<int>(std::lround((right >= left ? 1.0 - left / louder : right / louder - 1.0) * 127.0));
    decibels = 20.0 * std::log10(louder);
}

// The default velocity modulation of a SoundFont: 96 dB of attenuation on a
// concave curve, an amplitude of (velocity / 127) squared. The module's
// velocity table t with intensity -1 scales the volume by (1 - t) cubed.
void SetVelocityCurve(CVantrelStruct& zone)
{
    zone.velocityToVolume = -127;
    zone.velocityToVolumeUseCurve = 1;
    for (int v = 0; v < 128; ++v)
        zone.velocityVolumeCurve[static_cast<std::size_t>(v)] = 1.0 - std::pow(v / 127.0, 2.0 / 3.0);
}

// The default velocity modulation of a SoundFont's filter: the cutoff falls
// by 2400 cents times (1 - velocity / 128), so that a note at full velocity
// plays at the bank's cutoff and softer notes darker. The module moves the
// written normalised cutoff c by a velocity modulation of negative
// intensity k with a table t (the behaviour the writer asks for) to
// c * (1 + k * (1 - t[v])): the table holds, for each velocity, how much of
// the fall is left out, along the cutoff's curve, and the intensity is the
// share of c that the largest fall takes.
void SetVelocityToCutoff(CVantrelStruct& zone)
{
    constexpr double FullFallCents = 2400.0;
    const double written = WrittenCutoff(zone);
    std::array<double, 128> fall{};
    for (int v = 0; v < 128; ++v) {
        const double cents = FullFallCents * (1.0 - v / 128.0);
        const double position = CutoffPosition(zone, zone.filterCutoff * std::pow(2.0, -cents / 1200.0));
        fall[static_cast<std::size_t>(v)] = std::max(written - position, 0.0);
    }
    // A cutoff written at the bottom of the curve can fall no further.
    const int depth = written > 0.0 ? std::min(127, static_cast<int>(std::ceil(fall[0] / written * 127.0))) : 0;
    zone.velocityToCutoff = -depth;
    zone.velocityToCutoffUseCurve = 1;
    for (int v = 0; v < 128; ++v)
        zone.velocityCutoffCurve[static_cast<std::size_t>(v)] =
            depth > 0 ? std::clamp(1.0 - fall[static_cast<std::size_t>(v)] / written * 127.0 / depth, 0.0, 1.0)
                      : 1.0;
}

double CentsToHertz(double cents) { return 440.0 * std::pow(2.0, (cents - 6900.0) / 1200.0); }
double HertzToCents(double hertz) { return 6900.0 + 1200.0 * std::log2(hertz / 440.0); }

// Where the bank's cutoff (absolute cents) lies on the curve of the filter
// written for the zone, whose own cutoff is the bank's base. Beyond the
// curve's top or bottom, where the module holds the cutoff, the position
// runs on in a straight line in cents from the base through that end: an
// envelope then reaches the end at the level of its own at which the
// bank's cutoff passes the same frequency.
double CurvePosition(const CVantrelStruct& zone, double baseCents, double cents)
{
    const double written = WrittenCutoff(zone);
    const double hertz = CentsToHertz(cents);
    for (const double end : {1.0, 0.0}) {
        const double endCents = HertzToCents(CutoffFrequency(zone, end));
        const bool beyond = end > 0.0 ? cents > endCents : cents < endCents;
        if (!beyond)
            continue;
        if ((end > 0.0) == (endCents <= baseCents))
            return end;
        return written + (end - written) * (cents - baseCents) / (endCents - baseCents);
    }
    return CutoffPosition(zone, hertz);
}

// The module's filter envelope adds its level times its intensity to the
// written normalised cutoff, while the bank adds its envelope's level times
// modEnvToFilterFc in cents; the curve between the two is not exponential.
// So the intensity is the distance along the curve to the bank's cutoff at
// the envelope's peak, and the sustain level the share of it at which the
// bank's sustain (thousandths below the peak) holds the cutoff.
void SetFilterEnvelopeDepth(CVantrelStruct& zone, int32_t baseCents, int32_t peakCents, int32_t sustain)
{
    const double written = WrittenCutoff(zone);
    const double level = 1.0 - std::clamp(sustain, 0, 1000) / 1000.0;
    const double peak = CurvePosition(zone, baseCents, baseCents + peakCents) - written;
    zone.filterEnvIntensity = std::clamp(static_cast<int>(std::lround(peak * 127.0)), -127, 127);
    if (zone.filterEnvIntensity == 0) {
        zone.filterSustain = static_cast<int>(std::lround(level * 127.0));
        return;
    }
    const double held = CurvePosition(zone, baseCents, baseCents + peakCents * level) - written;
    zone.filterSustain = std::clamp(static_cast<int>(std::lround(held * 127.0 * 127.0 / zone.filterEnvIntensity)), 0, 127);
}

} // namespace

void AddSoundFontModulations(CVantrelStruct& zone, const SoundFontValues& g)
{
    AddPlainModulation(SourceLfo2, ModDestinationPitch, Scaled(g[GenModLfoToPitch], CentsToAmount), zone);
    AddPlainModulation(SourceLfo1, ModDestinationPitch, Scaled(g[GenVibLfoToPitch], CentsToAmount), zone);
    AddPlainModulation(SourceFilterEnvelope, ModDestinationPitch, Scaled(g[GenModEnvToPitch], CentsToAmount), zone);
    AddPlainModulation(SourceLfo2, ModDestinationCutoff, Scaled(g[GenModLfoToFilterFc], CentsToAmount), zone);
    AddPlainModulation(SourceLfo2, ModDestinationVolume, Scaled(g[GenModLfoToVolume], 0.13229166f), zone);
    AddPlainModulation(SourceModulationWheel, DestinationIntensity, 6, zone);
}

const CWAVFileInfo* WrittenSampleHeaders::Find(const FileTable& table, int row)
{
    if (row < 0 || row >= static_cast<int>(table.size()))
        return nullptr;
    if (states_.size() != table.size()) {
        states_.assign(table.size(), State::Unread);
        headers_.assign(table.size(), CWAVFileInfo{});
    }
    const std::size_t at = static_cast<std::size_t>(row);
    if (states_[at] == State::Unread) {
        const std::u16string& file = table[at][0];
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
    s.lowVelocity = lowVelocity == 1 ? 0 : lowVelocity;
    s.highVelocity = highVelocity;

    const bool looped = g[GenSampleModes] == 1 || g[GenSampleModes] == 3;
    s.loopOn = looped ? 1 : 0;
    s.loopCount = looped ? 1 : 0;
    s.loopMode = looped ? 2 : 0;

    CWAVFileInfo header;
    header.sampleStart = 0;
    ReadSoundFontSampleHeader(header, structure, layout, sampleIndex);
    const int64_t frames = header.sampleEnd;
    s.sampleStart = Frame(std::clamp<int64_t>(
        int64_t(Offset(g, GenStartAddrsOffset, GenStartAddrsCoarseOffset)) + header.sampleStart, 0, frames));
    s.sampleEnd = Frame(
        std::clamp<int64_t>(int64_t(Offset(g, GenEndAddrsOffset, GenEndAddrsCoarseOffset)) + frames, 0, frames));
    s.loopStart = Frame(std::clamp<int64_t>(
        int64_t(Offset(g, GenStartloopAddrsOffset, GenStartloopAddrsCoarseOffset)) + header.loopStart, 0, frames));
    const int64_t loopEnd = int64_t(Offset(g, GenEndloopAddrsOffset, GenEndloopAddrsCoarseOffset)) + header.loopEnd;
    // Held to the zone's own loop start: the sample's may lie after a loop
    // that the zone moved forward.
    s.loopEnd = Frame(loopEnd < s.loopStart ? s.loopStart : std::min(loopEnd, frames));

    // An original pitch above the keys (255: unpitched) plays at middle C,
    // as the extracted file says.
    const int originalPitch = header.rootKey > 127 ? 60 : header.rootKey;
    s.rootKey = g[GenOverridingRootKey] >= 0 ? g[GenOverridingRootKey] : originalPitch;
    s.sampleRate = header.sampleRate;
    s.coarseTune = g[GenCoarseTune];
    s.fineTune = g[GenFineTune] + header.fineTune;
    if (g[GenScaleTuning] == 0)
        zone.keyTracking = 0;

    // A stereo file plays both halves where they were recorded; the file
    // written says whether the pair was joined.
    const bool stereo = fileRead ? s.channels == 2 : header.channels == 2;
    double decibels = -AttenuationWeight * g[GenInitialAttenuation] / 10.0;
    zone.zonePan = 0;
    if (!stereo) {
        double panDecibels = 0.0;
        EqualPowerPan(g[GenPan], zone.zonePan, panDecibels);
        decibels += panDecibels;
    }
    zone.zoneVolume = WriterDecibels(decibels) + WriterHeadroomMakeUp;
    SetVelocityCurve(zone);

    if (g[GenInitialFilterFc] == 13500) {
        zone.filterOn = 0;
    } else {
        zone.filterOn = 1;
        zone.filterCutoff = static_cast<int>(CentsToHertz(g[GenInitialFilterFc]));
        SetVelocityToCutoff(zone);
        zone.filterResonance = Scaled(g[GenInitialFilterQ], 0.13229166f);
        zone.filterAttack = Seconds(g[GenAttackModEnv]);
        zone.filterDecay = Seconds(g[GenDecayModEnv]);
        zone.filterSustain = 127 - Scaled(g[GenSustainModEnv], 0.127f);
        zone.filterRelease = Seconds(g[GenReleaseModEnv]);
        if (g[GenModEnvToFilterFc] != 0) {
            zone.filterEnvOn = 1;
            SetFilterEnvelopeDepth(zone, g[GenInitialFilterFc], g[GenModEnvToFilterFc], g[GenSustainModEnv]);
        }
    }

    // sustainVolEnv is centibels below the peak; the module's sustain a
    // linear level in 127ths.
    zone.ampAttack = Seconds(g[GenAttackVolEnv]);
    zone.ampHold = Seconds(g[GenHoldVolEnv]);
    const int sustainCentibels = std::max(g[GenSustainVolEnv], 0);
    zone.ampSustain = static_cast<int>(std::lround(127.0 * std::pow(10.0, -sustainCentibels / 200.0)));
    zone.ampDecay = StageSeconds(Seconds(g[GenDecayVolEnv]), sustainCentibels / 10.0, zone.ampSustain / 127.0);
    zone.ampRelease = ReleaseSeconds(Seconds(g[GenReleaseVolEnv]));

    AddSoundFontModulations(zone, g);
    zone.Normalize();
    return 2;
}
