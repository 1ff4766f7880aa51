#include "converter/readers/giga/GigaMapping.h"

#include "converter/files/ChunkFinder.h"
#include "converter/model/ModulationCodes.h"
#include "converter/model/Numbers.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ValueCurves.h"
#include "converter/writer/CutoffCurve.h"
#include "converter/writer/WriterParts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int GigaSourceKind = 202;
// 127 / 1200: depths in cents become amounts of 127 steps.
constexpr double CentsToAmount = 0.10583334;

int Byte(const ByteBuffer& list, int64_t at) { return at > INT32_MAX ? 0 : list.GetIntLE(int32_t(at), 1); }
int Word(const ByteBuffer& list, int64_t at) { return at > INT32_MAX ? 0 : list.GetInt16LE(int32_t(at)); }
int32_t Long(const ByteBuffer& list, int64_t at) { return at > INT32_MAX ? 0 : list.GetInt32LE(int32_t(at)); }
// A time field: 1/65536 time cents, 0 past the buffer.
float Time(const ByteBuffer& list, int64_t at) { return TimeCentsToSeconds(Long(list, at)); }

int Source(int code) { return MapModSourceCode(code, GigaSourceKind); }

CMod Modulation(int destination, int source, int amount)
{
    CMod mod;
    mod.amountMin = -127;
    mod.amountRange = 255;
    mod.destination = destination;
    mod.source = source;
    mod.amount = amount;
    return mod;
}

void Add(CVantrelStruct& zone, const CMod& mod)
{
    if (mod.source != 0 && mod.amount != 0)
        zone.AddModulation(mod);
}

// The attenuation controller with the crossfade it draws over its range.
void AddAttenuationController(CVantrelStruct& zone, const ByteBuffer& list, int32_t m, int32_t p)
{
    const int controller = Byte(list, m + 177);
    if (controller == 0)
        return;
    CMod mod = Modulation(ModDestinationVolume, Source(controller), 0);
    int inStart = Byte(list, p + 32), inEnd = Byte(list, p + 33);
    int outStart = Byte(list, p + 34), outEnd = Byte(list, p + 35);
    const bool inverted = (Byte(list, m + 176) & 0x80) != 0;
    if (inStart == 0 && inEnd == 0 && outStart == 0 && outEnd == 0) {
        inEnd = outStart = outEnd = 127;
        mod.invertAmount = inverted ? 1 : 0;
    }
    const int level = inverted ? 127 : 0;
    mod.SetPoints({0, inStart, inEnd, outStart, outEnd, 127},
                  {level, level, 127 - level, 127 - level, level, level}, {});
    if (mod.source == ModSourceVelocity) {
        zone.fadeLowVelo = outEnd - outStart;
        zone.sample.lowVelocity = std::max(zone.sample.lowVelocity, inStart);
        zone.sample.highVelocity = std::min(zone.sample.highVelocity, outEnd);
        Add(zone, mod);
        return;
    }
    for (int i = 0; i < CMod::TableSize; ++i) {
        int value = 0;
        if (i >= inEnd && i <= outStart)
            value = 127;
        else if (i < inStart || i > outEnd)
            value = 0;
        else if (i < inEnd)
            value = TruncateToInt(double(i - inStart) / (inEnd - inStart) * 127);
        else
            value = TruncateToInt(127 - double(i - outStart) / (outEnd - outStart) * 127);
        mod.table[std::size_t(i)] = value;
    }
    mod.amount = 127;
    Add(zone, mod);
}

// Controller-scaled envelope times: a falling or rising table per 2-bit
// option field (attack, decay, release).
void AddEnvelopeControllers(CVantrelStruct& zone, const ByteBuffer& list, int32_t m)
{
    struct Envelope {
        int32_t controller, options, firstDestination;
    };
    for (const Envelope e : {Envelope{108, 109, 5}, Envelope{110, 111, 8}}) {
        const int controller = Byte(list, m + e.controller);
        const int options = Byte(list, m + e.options);
        if (controller == 0)
            continue;
        for (int field = 0; field < 3; ++field) {
            const int v = (options >> (1 + 2 * field)) & 3;
            if (v == 0)
                continue;
            CMod mod = Modulation(e.firstDestination + field, Source(controller), TruncateToInt(v * 42.333332));
            for (int j = 0; j < CMod::TableSize; ++j)
                mod.table[std::size_t(j)] = (options & 1) ? TruncateToInt(127 - 20.0 * v * j / 127)
                                                          : TruncateToInt(127 - 20.0 * v + 20.0 * v * j / 127);
            Add(zone, mod);
        }
    }
}

// An LFO's frequency field, in the time fields' form: 1/65536 cents above
// 1 Hz. A field past the buffer leaves the LFO's frequency as it is.
void ReadLfoFrequency(LfoSettings& lfo, const ByteBuffer& list, int64_t at)
{
    if (at >= 0 && at + 4 <= list.Size())
        lfo.frequency = TimeCentsToSeconds(Long(list, at));
}

// The LFO waveforms of the extension chunk ("LSDE") that libgig-based
// editors add to a dimension region's list; the format itself knows only
// sines. The first four waveforms of the writer are the same shapes, but
// its sawtooth falls where this one rises.
enum GigaLfoWave : int { GigaSine = 0, GigaSaw = 2, GigaSquare = 3 };

// One LFO's form: its waveform, whether it runs upside down, and whether
// it is synced, one LFO that every voice shares rather than one each note
// restarts.
struct GigaLfoForm {
    int wave = GigaSine;
    bool flipped = false;
    bool synced = false;
};

// The data position of the extension chunk inside the dimension region's
// own list (at p), -1 without one.
int64_t ExtensionChunk(const ByteBuffer& list, int32_t p)
{
    const int64_t end = std::min<int64_t>(int64_t(p) + 8 + uint32_t(Long(list, int64_t(p) + 4)), list.Size());
    for (int64_t at = int64_t(p) + 12; at + 8 <= end;) {
        const uint32_t size = uint32_t(Long(list, at + 4));
        if (list.GetText(1, int32_t(at), 4) == u"LSDE")
            return at + 8 + int64_t(size) <= end ? at + 8 : -1;
        at += 8 + int64_t(size) + size % 2;
    }
    return -1;
}

// The forms of the amplitude, filter and pitch LFOs: the flips and syncs
// are bits of the LFOs' controller bytes (the pitch LFO has no flip there);
// the extension chunk adds the waveforms and the pitch LFO's flip, bit 0 of
// the flags that end it (the others are reserved).
std::array<GigaLfoForm, 3> ReadLfoForms(const ByteBuffer& list, int32_t m, int32_t p)
{
    const int amplitude = Byte(list, m + 179), filter = Byte(list, m + 178), pitch = Byte(list, m + 176);
    std::array<GigaLfoForm, 3> forms{GigaLfoForm{GigaSine, (amplitude & 0x80) != 0, (amplitude & 0x40) != 0},
                                     GigaLfoForm{GigaSine, (filter & 0x80) != 0, (filter & 0x20) != 0},
                                     GigaLfoForm{GigaSine, false, (pitch & 0x20) != 0}};
    const int64_t at = ExtensionChunk(list, p);
    if (at < 0)
        return forms;
    const uint32_t size = uint32_t(Long(list, at - 4));
    for (std::size_t lfo = 0; lfo < forms.size() && size >= 6 + 2 * lfo; ++lfo)
        forms[lfo].wave = Word(list, at + 4 + 2 * int64_t(lfo));
    if (size >= 25)
        forms[2].flipped = (Byte(list, at + 24) & 1) != 0;
    return forms;
}

// Gives the zone's LFO the form; an unknown waveform plays as the format's
// sine.
void ApplyLfoForm(LfoSettings& lfo, const GigaLfoForm& form)
{
    lfo.waveform = form.wave >= GigaSine && form.wave <= GigaSquare ? form.wave : GigaSine;
    lfo.retrigger = form.synced ? 0 : 1;
}

// The sign of an LFO's depths: -1 for one that runs upside down in the
// writer's shapes.
int DepthSign(const GigaLfoForm& form) { return form.flipped != (form.wave == GigaSaw) ? -1 : 1; }

// The depths, in cents, one controller setting of an LFO takes: 0
// (internal) its own depth alone; 1 and 2 a controller's depth alone, the
// wheel's or the LFO's other controller's; 3 and 4 its own depth with that
// controller's added at the controller's top. A setting past 4 takes
// neither.
struct GigaLfoDepths {
    int own = 0;
    int controller = 0;
    int control = 0;
};

GigaLfoDepths ReadLfoDepths(const ByteBuffer& list, int setting, int64_t ownAt, int64_t controlAt, int sign,
                            int otherController)
{
    constexpr int Wheel = 2;
    GigaLfoDepths depths;
    if (setting == 0 || setting == 3 || setting == 4)
        depths.own = Word(list, ownAt) * sign;
    depths.controller = setting == 1 || setting == 3 ? Wheel : setting == 2 || setting == 4 ? otherController : 0;
    if (depths.controller != 0)
        depths.control = Word(list, controlAt) * sign;
    return depths;
}

int LfoAmount(int cents) { return TruncateToInt(cents * CentsToAmount); }

// Whether the LFO moves its destination at all.
bool LfoUsed(const GigaLfoDepths& depths)
{
    return LfoAmount(depths.own) != 0 || (depths.controller != 0 && LfoAmount(depths.control) != 0);
}

// The zone's second LFO on the destination: one LFO at its own depth with
// the controller at its bottom and at both depths added at the top, the
// controller taking its share of that depth. It is the second LFO's one
// modulation, the one the share binds to. The writer writes the LFO's
// amount on the volume as its share of the scale, on the cutoff at a tenth
// of it: the module's full depth lies at the scale's top or at ten times
// it.
constexpr int SecondLfo = 8, ScaleTop = 127;

void AddLfoDepths(CVantrelStruct& zone, int destination, double own, int controller, double control)
{
    const double fullDepth = destination == ModDestinationVolume ? ScaleTop : ScaleTop * WriterLfoDepthDivisor;
    AddControlledLfo(zone,
                     {SecondLfo, destination, fullDepth, ModDestinationSecondLfoDepth,
                      ModDestinationSecondLfoDepthShare},
                     own, controller, control);
}

// The filter LFO swings the cutoff by its depths in cents either way. The
// module adds the LFO times its depth to the normalised cutoff, along a
// curve that is not exponential in cents: each depth is placed on the
// written filter's curve around the zone's cutoff, which the zone's filter
// envelope leaves where it is (the zone writes none that moves it). The
// resonance is written as the file's, so the file's cutoff is the module's.
void AddCutoffLfoDepths(CVantrelStruct& zone, const GigaLfoDepths& depths)
{
    const BankResonance resonance;
    const double centre = HertzToCents(zone.filterCutoff), position = WrittenCutoff(zone);
    const auto amount = [&](int cents) {
        const double depth = cents == 0 ? 0.0 : CutoffLfoDepth(zone, resonance, position, centre, cents);
        return (cents < 0 ? -1.0 : 1.0) * std::round(depth * ScaleTop * WriterLfoDepthDivisor);
    };
    const double own = amount(depths.own);
    const double control = depths.controller == 0 ? 0.0 : amount(depths.own + depths.control) - own;
    AddLfoDepths(zone, ModDestinationCutoff, own, depths.controller, control);
}

// The file's three LFOs: the pitch LFO is the zone's first LFO; the second
// is the filter LFO where it moves the cutoff, else the amplitude LFO. A
// filter that is off has no cutoff to move: its LFO's depths leave the
// second LFO to the amplitude LFO. The filter LFO's other controller is the
// foot controller, the amplitude LFO's the breath controller, the pitch
// LFO's aftertouch.
void AddLfoModulations(CVantrelStruct& zone, const ByteBuffer& list, int32_t m, int32_t p)
{
    constexpr int Foot = 260, Breath = 258;
    const std::array<GigaLfoForm, 3> forms = ReadLfoForms(list, m, p);
    ReadLfoFrequency(zone.lfos[0], list, int64_t(m) + 68);
    const GigaLfoDepths filter =
        ReadLfoDepths(list, Byte(list, m + 178) & 7, int64_t(m) + 142, int64_t(m) + 134, DepthSign(forms[1]), Foot);
    if (zone.filterOn == 1 && LfoUsed(filter)) {
        ReadLfoFrequency(zone.lfos[1], list, int64_t(m) + 136);
        ApplyLfoForm(zone.lfos[1], forms[1]);
        AddCutoffLfoDepths(zone, filter);
    } else {
        ReadLfoFrequency(zone.lfos[1], list, int64_t(m) + 112);
        ApplyLfoForm(zone.lfos[1], forms[0]);
        const GigaLfoDepths amplitude = ReadLfoDepths(list, Byte(list, m + 179) & 7, int64_t(m) + 78,
                                                      int64_t(m) + 86, DepthSign(forms[0]), Breath);
        AddLfoDepths(zone, ModDestinationVolume, LfoAmount(amplitude.own), amplitude.controller,
                     LfoAmount(amplitude.control));
    }
    // The pitch LFO's depths are cents, the controller's added on top of
    // its own. It is the zone's last LFO modulation, the one the
    // controller's binds to.
    ApplyLfoForm(zone.lfos[0], forms[2]);
    const GigaLfoDepths pitch = ReadLfoDepths(list, Byte(list, m + 176) & 7, int64_t(m) + 82, int64_t(m) + 90,
                                              DepthSign(forms[2]), ModSourceChannelAftertouch);
    AddControlledVibrato(zone, 7, pitch.own, pitch.controller, pitch.control);
}

void AddFilterControllers(CVantrelStruct& zone, const ByteBuffer& list, int32_t m)
{
    const int cutoffController = Byte(list, m + 197);
    if (cutoffController & 0x80) {
        const int a = Byte(list, m + 198);
        Add(zone, Modulation(ModDestinationCutoff, Source(cutoffController & 0x7F),
                             (a & 0x80) ? (a & 0x7F) : 127 - (a & 0x7F)));
    }
    // The resonance controller is switched on by bit 6 of the filter LFO's
    // controller byte; which one it is, general purpose controller 3, 4, 5
    // or 6 (MIDI controllers 18, 19, 80 and 81), bits 4 and 5 of the
    // amplitude LFO's.
    if (Byte(list, m + 178) & 0x40) {
        static constexpr int ResonanceControllers[] = {18, 19, 80, 81};
        Add(zone, Modulation(24, 256 + ResonanceControllers[(Byte(list, m + 179) >> 4) & 3], 127));
    }
    const int tracking = Byte(list, m + 201);
    if ((tracking & 0x80) && 127 - (tracking & 0x7F) != 0)
        Add(zone, Modulation(ModDestinationCutoff, 6, 127 - (tracking & 0x7F)));
}

void FillCurve(std::array<double, 128>& target, int selector, int depth)
{
    std::vector<double> curve;
    BuildVelocityCurve(selector, curve, depth);
    std::copy_n(curve.begin(), target.size(), target.begin());
}

// The start criteria and velocity limits one used dimension stands for.
void MapDimension(CVantrelStruct& zone, const GigaZoneSource& source, int i)
{
    const int32_t type = source.dimensions.type[std::size_t(i)];
    const int32_t slots = source.dimensions.slots[std::size_t(i)];
    const int32_t zones = source.dimensions.zones[std::size_t(i)];
    // Version 3 ranges come from file bytes and reach 256; the scale is 0..127.
    const int32_t low = std::clamp(source.low[std::size_t(i)], 0, 127);
    const int32_t high = std::clamp(source.high[std::size_t(i)], 0, 127);
    if (type == GigaDimKeyboard) {
        const int32_t lart = source.keyRangeList;
        if (lart < 0 || zones <= 0)
            return;
        const int start = (Byte(source.list, lart + 30) & ~1) / 2;
        const int end = Byte(source.list, lart + 31);
        const int z = RoundFloatToInt(float(low) / 128.0f * float(zones));
        const float width = float(end - start + 1) / float(zones);
        zone.keySwitchLow = start + RoundFloatToInt(float(z) * width);
        zone.keySwitchHigh = RoundFloatToInt(float(z + 1) * width) + start - 1;
    } else if (type == GigaDimReleaseTrigger) {
        if (high == 127)
            zone.releaseTrigger = 1;
    } else if (type == GigaDimRoundRobin) {
        zone.cycleMode = TruncateToInt(float(low) / 128.0f * float(slots)) + 1;
    } else if (type < 0x80) {
        zone.startController = type;
        zone.startControllerLow = low;
        zone.startControllerHigh = high;
    }
}

} // namespace

int32_t FindGigaKeyRangeList(const ByteBuffer& list, int32_t region)
{
    return int32_t(std::min<int64_t>(FindChunk(list, u"lart", int64_t(region) + 12), INT32_MAX));
}

int MapGigaZone(CVantrelStruct& zone, const GigaZoneSource& source)
{
    const ByteBuffer& list = source.list;
    const int32_t p = source.dimensionRegion;
    const int32_t m = GigaDimensionRegionBase(list, p);
    if (m < 0) {
        WriteLogLine(u"GigaStudio dimension region at " + TextUtil::IntToString(p) + u" has no parameters; skipped");
        return 1;
    }
    const int32_t k = source.poolIndex;
    if (k < 0 || k >= int32_t(source.samples.size()) || source.samples[std::size_t(k)][0].empty())
        return 1;
    const FileTableRow& row = source.samples[std::size_t(k)];
    CWAVFileInfo& s = zone.sample;
    zone.samplePath = row[0];
    s.name = row[1];
    s.sampleIndex = s.containerIndex = s.containerIndexRight = TruncateToInt(TextUtil::ToFloat(row[2]));

    s.lowVelocity = source.lowVelocity;
    s.highVelocity = source.highVelocity;
    for (int i = 0; i < std::min(source.dimensions.count, GigaMaxSlots); ++i)
        MapDimension(zone, source, i);

    // Loop and start. The loop record lies at its usual place only when the
    // sample record holds exactly one.
    const int loops = Byte(list, p + 36);
    s.loopOn = loops;
    s.loopCount = loops == 0 ? 0 : 1;
    if (s.loopCount == 1)
        s.loopMode = 2;
    s.sampleStart = Word(list, m + GigaSampleStartOffsetField);
    if (m == p) {
        // The record gives the loop's start and length; the loop's last frame
        // is start + length - 1, and the sample plays no further than it.
        s.loopStart = Long(list, m + 48);
        const int64_t after = int64_t(s.loopStart) + Long(list, m + 52);
        s.loopEnd = zone.LoopEndFromLastFrame(after - 1);
        if (loops == 1)
            s.sampleEnd = int32_t(after);
    }
    if (k < int32_t(source.releaseStartOffsets.size())) {
        const int r = source.releaseStartOffsets[std::size_t(k)];
        for (int* value : {&s.sampleStart, &s.sampleEnd, &s.loopStart, &s.loopEnd})
            *value = int(std::max<int64_t>(0, int64_t(*value) - r));
    }
    s.lowKey = source.lowKey;
    s.highKey = source.highKey;

    // Pan 0..63 to the right, 64..127 to the left.
    const int pan = Byte(list, m + 173);
    const int q = pan < 64 ? TruncateToInt(pan * 1.0158731) : 63 - pan;
    zone.zonePan = std::clamp(TruncateToInt(q * 1.984375), -127, 127);

    const int32_t g = source.instrumentGain;
    const auto gainWord = [&](int32_t at) { return g < 0 ? 0 : Word(list, int64_t(g) + at); };
    s.rootKey = Byte(list, p + 24);
    s.fineTune = gainWord(14) + Word(list, p + 26);
    if (Byte(list, m + 172) == 1 || s.lowKey > s.rootKey + 36) {
        zone.keyTracking = 0;
        zone.keyTrackingAmount = 0;
    }

    const double factor = gainWord(12) == -1 ? 1.0 : double((96 - gainWord(10)) * 10 / 960);
    const int attenuation = Byte(list, p + 31) == 0xFF ? -60 : Word(list, p + 30);
    zone.zoneVolume = TruncateToInt(std::clamp(-(attenuation * factor / 10.0), -96.0, 12.0));
    zone.pitchBendDown = zone.pitchBendUp = float(gainWord(16));

    const int filter = Byte(list, m + 196);
    if (!(filter & 0x80)) {
        zone.filterOn = 0;
    } else {
        zone.filterOn = 1;
        zone.filterPoles = 2;
        zone.filterCutoff = ScaleByNonlinearCurve(filter & 0x7F, 127);
        zone.filterResonance = Byte(list, m + 200) & 0x7F;
        zone.filterAttack = Time(list, m + 116);
        zone.filterDecay = Time(list, m + 120);
        zone.filterSustain = TruncateToInt(Word(list, m + 126) * 0.127);
        zone.filterRelease = Time(list, m + 128);
        if (Byte(list, m + 110) != 0) {
            const int o = Byte(list, m + 111);
            const int sign = (o & 1) ? -1 : 1;
            float* times[3] = {&zone.filterAttack, &zone.filterDecay, &zone.filterRelease};
            for (int field = 0; field < 3; ++field) {
                const int v = (o >> (1 + 2 * field)) & 3;
                if (v != 0)
                    *times[field] = std::max(0.0f, *times[field] + float(sign * v));
            }
        }
    }

    zone.ampAttack = Time(list, m + 92);
    zone.ampDecay = zone.releaseTrigger ? 350.0f : Time(list, m + 96);
    zone.ampSustain = TruncateToInt(Word(list, m + 102) * 0.127);
    zone.ampRelease = Time(list, m + 104);
    return MapGigaModulations(zone, list, m, p);
}

int MapGigaModulations(CVantrelStruct& zone, const ByteBuffer& list, int32_t base, int32_t start)
{
    const int32_t m = base;
    AddAttenuationController(zone, list, m, start);
    AddEnvelopeControllers(zone, list, m);
    AddLfoModulations(zone, list, m, start);
    AddFilterControllers(zone, list, m);
    if (Byte(list, m + 177) != 0xFF) {
        FillCurve(zone.velocityVolumeCurve, Byte(list, m + 160), Byte(list, m + 162));
        zone.velocityToVolumeUseCurve = 1;
        zone.velocityToVolume = 90;
    }
    // The velocity curve of the cutoff is the share of the velocity
    // modulation's depth a velocity leaves out, all of it at the top
    // velocity. The module lowers the cutoff by the rest where the depth is
    // negative, so that a note at full velocity plays the zone's cutoff and
    // softer notes darker; a positive depth would lift every note's cutoff
    // towards the top of the curve.
    if (zone.filterOn == 1) {
        FillCurve(zone.velocityCutoffCurve, Byte(list, m + 202), 0);
        zone.velocityToCutoffUseCurve = 1;
        zone.velocityToCutoff = -90;
    }
    const int controller = Byte(list, m + 108);
    const int options = Byte(list, m + 109);
    if (controller != 0) {
        for (int field = 0; field < 3; ++field) {
            int v = (options >> (1 + 2 * field)) & 3;
            if (options & 1)
                v = -v;
            Add(zone, Modulation(5 + field, Source(controller), v));
        }
    }
    return 2;
}
