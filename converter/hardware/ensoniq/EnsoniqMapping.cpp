#include "converter/hardware/ensoniq/EnsoniqMapping.h"

#include "converter/hardware/ensoniq/EnsoniqInstrument.h"
#include "converter/hardware/ensoniq/EnsoniqSamples.h"

#include "converter/model/DeviceEnvelopes.h"
#include "converter/model/DeviceValues.h"
#include "converter/model/ModulationCodes.h"
#include "converter/model/ValueCurves.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t EnsoniqDeviceCode = 1;
constexpr int32_t EnsoniqLfoCode = 192;
constexpr int32_t TransposeByte = 578;
constexpr int32_t RemapByte = 550;
constexpr int PatchSelectController = 70;
constexpr double VelocityScale = 1.2828283;

int Byte(const ByteBuffer& buffer, int64_t at) { return at >= 0 && at < buffer.Size() ? buffer.Data()[at] : 0; }
int Signed(const ByteBuffer& buffer, int64_t at) { return static_cast<int8_t>(Byte(buffer, at)); }
int Level(const ByteBuffer& buffer, int64_t at) { return std::min(Byte(buffer, at), 127); }
int Source(const ByteBuffer& buffer, int32_t w, int at) { return MapModSourceCode(Byte(buffer, int64_t(w) + at), 1); }

// Six stages from the envelope record at e, starting at the level at 4:
// end levels at 10, 16, 22, 28, the sustain-release level and 0, each
// reached in its stage's time from the device's table; the fourth level is
// held until the release.
void BuildEnvelope(CEnv& envelope, const ByteBuffer& buffer, int64_t e)
{
    envelope = CEnv{};
    envelope.pointCount = 6;
    envelope.lastPoint = 4;
    envelope.levels[0] = Byte(buffer, e + 4);
    const int levels[6] = {Byte(buffer, e + 10), Byte(buffer, e + 16), Byte(buffer, e + 22), Byte(buffer, e + 28),
                           std::clamp(Byte(buffer, e + 34) + Byte(buffer, e + 28), 0, 127), 0};
    for (int s = 0; s < 6; ++s) {
        envelope.levels[static_cast<std::size_t>(s) + 1] = levels[s];
        envelope.times[static_cast<std::size_t>(s)] = ConvertDeviceValue(EnsoniqDeviceCode, Byte(buffer, e + 6 + 6 * s));
    }
    // The release is the segment after the held level only, as the
    // simple release is its time alone.
    MarkPeakStages(envelope, 1);
}

// The velocity amount of an envelope by its velocity mode (byte 32).
int VelocityAmount(const ByteBuffer& buffer, int64_t e)
{
    const int x = Byte(buffer, e + 10) - Byte(buffer, e + 8);
    switch (Byte(buffer, e + 32)) {
    case 0: return 0;
    case 2: return std::clamp(static_cast<int>(x * 1.2), 0, 127);
    case 3: return static_cast<int>(x * 0.8);
    default: return x;
    }
}

EnvelopeTimes Times(const ByteBuffer& buffer, int64_t e)
{
    EnvelopeTimes times;
    ConvertEnsoniqEnvelope(buffer, static_cast<int32_t>(e), times);
    return times;
}

int LfoWaveform(int code, int current)
{
    switch (code) {
    case 0:
    case 1: return 1;
    case 2: return 0;
    case 3: return 4;
    case 4: return 5;
    case 5: return 2;
    case 6: return 3;
    default: return current;
    }
}

// The first LFO's depth: half the size of the signed byte 174 (bit 6 of
// the halved value marks a negative one), plus byte 228 times about 0.65.
int LfoDepth(const ByteBuffer& buffer, int64_t w)
{
    int half = Signed(buffer, w + 174) / 2;
    if (half & 0x40)
        half = Signed(buffer, w + 174) / -2;
    return half - static_cast<int>(Byte(buffer, w + 228) * -0.64646465);
}

// The instrument's aftertouch choice: 1 takes the polyphonic pressure for
// the channel's, 0 leaves both out (no source), others keep the source.
int RemappedSource(int source, int remap)
{
    const bool aftertouch = source == ModSourceChannelAftertouch || source == ModSourcePolyAftertouch;
    if (remap == 1 && source == ModSourceChannelAftertouch)
        return ModSourcePolyAftertouch;
    return remap == 0 && aftertouch ? 0 : source;
}

} // namespace

EnsoniqFilter MapEnsoniqFilter(int32_t w, const ByteBuffer& buffer)
{
    EnsoniqFilter filter;
    if (Byte(buffer, int64_t(w) + 186) < 2) {
        filter.kind = 1;
        filter.cutoff = Level(buffer, int64_t(w) + 190);
        filter.envelopeAmount = Signed(buffer, int64_t(w) + 198);
        return filter;
    }
    const int a = Level(buffer, int64_t(w) + 188), b = Level(buffer, int64_t(w) + 190);
    filter.cutoff = b >= a ? a : static_cast<int>(a / 127.0 * b);
    int amount = Signed(buffer, int64_t(w) + 196);
    if (a + amount > 127)
        amount = 127 - a;
    filter.envelopeAmount = std::clamp(amount + Signed(buffer, int64_t(w) + 198), -127, 127);
    return filter;
}

int MapEnsoniqModulations(int32_t l, CVantrelStruct& zone, const ByteBuffer& buffer, int32_t w)
{
    const auto at = [&](int offset) { return int64_t(w) + offset; };
    AddPlainModulation(1, 33, Signed(buffer, int64_t(l) + 35), zone);
    AddPlainModulation(11, 4, Signed(buffer, at(172)), zone);
    AddPlainModulation(20, 4, Signed(buffer, at(176)), zone);
    // The LFO's pitch swing follows the LFO's depth, which a player's source
    // deepens by its share of the depth's scale at its top: one vibrato,
    // from the pitch amount at the source's bottom to that amount grown by
    // the share at its top. The amount counts in cents, as the other pitch
    // amounts do; the writer takes an LFO's in tenths of a cent. Added to
    // the written LFO's depth instead, the share would be taken as a share
    // of an octave.
    const int pitchSource = Source(buffer, w, 180), pitchAmount = Signed(buffer, at(184));
    const int depthSource = Source(buffer, w, 232);
    const int depthAmount = static_cast<int>(Signed(buffer, at(174)) / 127.0 * Signed(buffer, at(231)));
    const bool vibrato = pitchSource == 7 && pitchAmount != 0 && depthAmount != 0 && IsPerformanceSource(depthSource);
    if (pitchAmount != 0 && !vibrato)
        AddPlainModulation(pitchSource, 4, pitchSource == 7 ? pitchAmount * WriterLfoPitchAmountPerCent : pitchAmount,
                           zone);
    AddPlainModulation(6, 1, Signed(buffer, at(192)), zone);
    AddPlainModulation(6, 1, Signed(buffer, at(194)), zone);
    for (const auto& [source, amount] : {std::pair{200, 204}, std::pair{202, 206}}) {
        const int s = Source(buffer, w, source);
        if (s == 1)
            zone.velocityToCutoff = std::clamp(zone.velocityToCutoff + Signed(buffer, at(amount)), -127, 127);
        else
            AddPlainModulation(s, 1, Signed(buffer, at(amount)), zone);
    }
    if (const int s = Source(buffer, w, 210); s == 1)
        zone.velocityToVolume = std::clamp(zone.velocityToVolume + Byte(buffer, at(222)), -127, 127);
    else
        AddPlainModulation(s, 2, Byte(buffer, at(222)), zone);
    AddPlainModulation(Source(buffer, w, 211), 3, Signed(buffer, at(223)), zone);
    // A source byte of 0 names the LFO itself, which moves no LFO setting.
    if (const int s = Source(buffer, w, 233); !IsLfoOntoAnLfo(s, 14))
        AddPlainModulation(s, 14, Signed(buffer, at(229)), zone);
    if (!vibrato && !IsLfoOntoAnLfo(depthSource, ModDestinationLfoDepth))
        AddPlainModulation(depthSource, ModDestinationLfoDepth, depthAmount, zone);
    // Each envelope's velocity row once.
    AddPlainModulation(1, 5, static_cast<int>(Byte(buffer, at(164)) * -VelocityScale), zone);
    AddPlainModulation(1, 8, static_cast<int>(Byte(buffer, at(120)) * -VelocityScale), zone);
    AddPlainModulation(1, 11, static_cast<int>(Byte(buffer, at(76)) * -VelocityScale), zone);

    if (Byte(buffer, at(280)) != 0 && Byte(buffer, at(284)) != 0) {
        const int s = Source(buffer, w, 278);
        // A depth exponent past 7 would only leave the amount's scale.
        const double depth = std::ldexp(1.0, std::min(Byte(buffer, at(282)), 8)) * Signed(buffer, at(206)) / 127.0;
        const int amount = static_cast<int>(std::clamp(depth, -127.0, 127.0));
        switch (Byte(buffer, at(284))) {
        case 1: AddPlainModulation(s, 29, amount, zone); break;
        case 2: AddPlainModulation(s, 23, amount, zone); break;
        case 3:
            AddPlainModulation(s, 29, amount, zone);
            AddPlainModulation(s, 23, amount, zone);
            break;
        case 4: AddPlainModulation(s, 30, amount, zone); break;
        case 5: AddPlainModulation(s, 31, amount, zone); break;
        default: break;
        }
    }
    const int remap = Byte(buffer, RemapByte);
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        CMod& slot = zone.modulations[static_cast<std::size_t>(i)];
        slot.source = RemappedSource(slot.source, remap);
        if (slot.source == 0)
            slot.destination = 0;
    }
    // The depth routing deepens the zone's last LFO routing. A zone that
    // routes its LFO nowhere has none to deepen, and the writer would give
    // the routing a pitch LFO of its own: a vibrato the wavesample never had.
    if (LastLfoRoutingSource(zone) == 0)
        for (int i = 0; i < zone.UsedModulations(); ++i) {
            CMod& slot = zone.modulations[static_cast<std::size_t>(i)];
            if (slot.destination == ModDestinationLfoDepth)
                slot.source = slot.destination = 0;
        }
    // Last of the LFO slots, as the source's share drives the zone's last.
    if (vibrato) {
        const int controller = RemappedSource(depthSource, remap);
        AddControlledVibrato(zone, 7, pitchAmount, controller, controller != 0 ? pitchAmount * depthAmount / 127.0 : 0.0);
    }
    return 2;
}

int MapEnsoniqZone(CVantrelStruct& zone, const ByteBuffer& buffer, const FileTable& table, const EnsoniqZonePlace& place)
{
    if (place.row < 0 || place.row >= std::min<int>(FileTableRows, static_cast<int>(table.size())) ||
        table[static_cast<std::size_t>(place.row)][0].empty())
        return 1;
    const int transpose = Signed(buffer, TransposeByte);
    const int low = place.lowKey + transpose, high = place.highKey + transpose;
    if (high < 0 || low > 127) {
        WriteLogLine(u"Ensoniq: keys " + TextUtil::IntToString(place.lowKey) + u"-" + TextUtil::IntToString(place.highKey) +
                     u" transposed by " + TextUtil::IntToString(transpose) + u" leave the MIDI range; zone dropped");
        return 1;
    }
    const FileTableRow& row = table[static_cast<std::size_t>(place.row)];
    CWAVFileInfo& s = zone.sample;
    zone.samplePath = row[0];
    s.name = row[1];
    int serial = 0;
    for (int r = 0; r < place.row; ++r)
        serial += table[static_cast<std::size_t>(r)][0].empty() ? 0 : 1;
    s.sampleIndex = serial;

    const int64_t l = place.layer, w = place.wavesample;
    s.lowKey = std::clamp(low, 0, 127);
    s.highKey = std::clamp(high, 0, 127);
    s.lowVelocity = Level(buffer, l + 40);
    s.highVelocity = Level(buffer, l + 42);

    int f = place.fineTune;
    if (Byte(buffer, l + 44) == 1) {
        zone.keyTracking = 0;
        f = place.fineTune - 100 * place.rootKey + 6000;
    }
    f += 100 * transpose;
    s.rootKey = std::clamp(place.rootKey, 0, 127);
    s.coarseTune = f / 100;
    s.fineTune = f % 100;

    switch (Byte(buffer, w + 238)) {
    case 2: s.loopMode = 2; s.loopOn = 1; break;
    case 3: s.loopMode = 6; s.loopOn = 1; break;
    case 1: s.loopMode = 7; s.loopOn = 0; break;
    default: s.loopMode = 0; s.loopOn = 0; break;
    }
    s.loopCount = s.loopOn;
    zone.zonePan = Signed(buffer, w + 221);
    s.sampleStart = GetEnsoniqAddress(buffer, static_cast<int32_t>(w + 240));
    s.sampleEnd = GetEnsoniqAddress(buffer, static_cast<int32_t>(w + 248));
    s.loopStart = GetEnsoniqAddress(buffer, static_cast<int32_t>(w + 256));
    s.loopEnd = GetEnsoniqAddress(buffer, static_cast<int32_t>(w + 264));
    // The zone plays the row's file, which carries no loop outside its
    // frames; neither does the zone.
    if (!row[3].empty() &&
        !KeepEnsoniqLoopInData(s, static_cast<int32_t>(TextUtil::ToFloat(row[3])), u"a zone playing " + row[1])) {
        s.loopMode = 0;
        s.loopOn = 0;
    }
    // The record names the loop's last frame.
    if (s.loopCount > 0)
        s.loopEnd = zone.LoopEndFromLastFrame(s.loopEnd);
    if (Byte(buffer, w + 168) == 1) {
        zone.oneShot = 1;
        s.loopMode = 1;
    }
    if (const int mode = Byte(buffer, l + 34); mode != 0)
        zone.voiceMode = mode == 1 ? 2 : 1;
    const int bend = Byte(buffer, w + 178);
    zone.pitchBendUp = zone.pitchBendDown = static_cast<float>(bend == 13 ? 2 : bend);

    const int64_t e1 = w + 126, e2 = w + 82, e3 = w + 38;
    BuildEnvelope(zone.envelopes[CVantrelStruct::AmpEnvelope], buffer, e1);
    zone.ampEnvUseShape = 1;
    const EnvelopeTimes amp = Times(buffer, e1);
    zone.ampAttack = amp.attack;
    zone.ampDecay = amp.decay;
    zone.ampSustain = amp.sustain;
    zone.ampRelease = amp.release;
    zone.velocityToVolume = VelocityAmount(buffer, e1);

    const EnsoniqFilter filter = MapEnsoniqFilter(place.wavesample, buffer);
    zone.filterType = filter.kind;
    zone.filterOn = filter.cutoff > 98 ? 0 : 1;
    if (zone.filterOn) {
        zone.filterCutoff = static_cast<int>(filter.cutoff * 202.0202);
        zone.filterResonance = 0;
    }
    zone.filterEnvOn = filter.envelopeAmount >= 1 ? 1 : 0;
    if (zone.filterEnvOn) {
        zone.filterEnvIntensity = static_cast<int>(std::clamp(filter.envelopeAmount, 0, 127) * VelocityScale);
        const EnvelopeTimes times = Times(buffer, e2);
        zone.filterAttack = times.attack;
        zone.filterDecay = times.decay;
        zone.filterSustain = times.sustain;
        zone.filterRelease = times.release;
        BuildEnvelope(zone.envelopes[CVantrelStruct::FilterEnvelope], buffer, e2);
        zone.filterEnvUseShape = 1;
    }
    zone.velocityToCutoff = VelocityAmount(buffer, e2);

    const EnvelopeTimes aux = Times(buffer, e3);
    zone.pitchAttack = aux.attack;
    zone.pitchDecay = aux.decay;
    zone.pitchSustain = aux.sustain;
    zone.pitchRelease = aux.release;
    BuildEnvelope(zone.envelopes[CVantrelStruct::PitchEnvelope], buffer, e3);
    zone.pitchEnvUseShape = 1;

    LfoSettings& lfo = zone.lfos[0];
    lfo.waveform = LfoWaveform(Byte(buffer, w + 224), lfo.waveform);
    lfo.frequency = ConvertDeviceLfoRate(Byte(buffer, w + 226), EnsoniqLfoCode);
    lfo.on = 1;
    lfo.delay = static_cast<float>(Byte(buffer, w + 230));
    lfo.retrigger = Byte(buffer, w + 234);
    lfo.depth = LfoDepth(buffer, w);
    if (Byte(buffer, w + 176) != 0) {
        LfoSettings& second = zone.lfos[1];
        second.on = 1;
        second.frequency = ConvertDeviceLfoRate(Byte(buffer, w + 236), EnsoniqLfoCode);
        second.delay = 0.0f;
        second.retrigger = 0;
        second.depth = Signed(buffer, w + 176);
    }
    if (place.patchSelect >= 0) {
        zone.startController = PatchSelectController;
        zone.startControllerLow = 32 * place.patchSelect;
        zone.startControllerHigh = 32 * place.patchSelect + 31;
    }
    return MapEnsoniqModulations(place.layer, zone, buffer, place.wavesample);
}
