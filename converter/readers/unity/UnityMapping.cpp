/*
 * Turns one keymap zone of a program into the writer's zone record. The first zone of a layer
 * fills a template from the program's fixed block and body; each zone then starts as a copy of it
 * and adds its own keys, velocities, tune, volume and pan. LayerReader stands between the fill
 * functions and the bytes: its accessors answer 0 or a given neutral value for an absent field, so
 * that a short block or body needs no special case. It also keeps the place of the matrix between
 * searches. A template belongs to one layer and must not be carried over to another.
 */
#include "converter/readers/unity/UnityMapping.h"

#include "converter/model/DeviceValues.h"
#include "converter/model/Numbers.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <climits>

namespace {

// The time tables of the three envelope stages.
constexpr int32_t AttackTimes = 275;
constexpr int32_t DecayTimes = 201;
constexpr int32_t ReleaseTimes = 270;

// Unity's modulation numbers.
constexpr int32_t VelocitySource = 1;
constexpr int32_t EnvelopeSource = 9;

// Sums of file values are formed in 64 bits and limited here, so that an extreme value ends at the
// int range instead of wrapping round.
int ToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// The remainder of a by 100 with the sign of a.
int Remainder100(int64_t a) { return static_cast<int>(a % 100); }

// Answers 0 for a byte past the zone's end, which a short record can lead to.
int ZoneByte(const ByteBuffer& z, int64_t offset) { return offset >= 0 && offset < z.Size() ? z.Data()[offset] : 0; }

// The tables take hundredths, so a level of 0.5 looks up 50.
float Seconds(int32_t table, double level) { return ConvertDeviceValue(table, TruncateToInt(level * 100)); }

// The written file of a zone: its own sample's row, or when that sample
// was not written the first written row of the zone's name; none else.
// Names alone would send every zone of a shared name to the first sample.
const FileTableRow* SampleRow(const FileTable& table, std::size_t index, std::u16string_view name)
{
    // Column 0 is the written path and column 1 the sample's name, as ExtractUnitySamples fills
    // them; an empty path marks a sample without a file.
    if (index < table.size() && !table[index][0].empty())
        return &table[index];
    for (const FileTableRow& row : table)
        if (!row[0].empty() && row[1] == name)
            return &row;
    return nullptr;
}

// Reads one layer of one program. Has guards the fixed block and Inside the body, so an offset
// built from file data yields a neutral value when it falls outside.
class LayerReader {
public:
    explicit LayerReader(const UnityZoneSource& s)
        : in(s), fixedSize_(GetUnityRecordSizes(s.kind).programFixed)
    {
    }

    // Fields of the fixed block; one past the kind's block is absent.
    bool Has(int32_t offset, int32_t width) const
    {
        // Both limits count: the kind's block may be shorter than the 600 bytes held, and what
        // follows it there is other data that would pass for a field.
        return offset + width <= fixedSize_ && offset + width <= in.fixed.Size();
    }
    int32_t F16(int32_t offset) const { return Has(offset, 2) ? in.fixed.GetInt16BE(offset) : 0; }
    int32_t F32(int32_t offset) const
    {
        return Has(offset, 4) ? static_cast<int32_t>(in.fixed.GetUInt32BE(offset)) : 0;
    }
    double FDouble(int32_t offset, double absent) const
    {
        return Has(offset, 8) ? in.fixed.GetDoubleBE(offset) : absent;
    }
    int32_t B8(int64_t offset) const { return Inside(offset, 1) ? in.body.Data()[offset] : 0; }
    int32_t B16(int64_t offset) const
    {
        return Inside(offset, 2) ? in.body.GetInt16BE(static_cast<int32_t>(offset)) : 0;
    }
    double BDouble(int64_t offset) const
    {
        return Inside(offset, 8) ? in.body.GetDoubleBE(static_cast<int32_t>(offset)) : 0.0;
    }

    // A matrix search; the caches are shared by the searches of one call.
    int32_t Find(int32_t source, int32_t destination, int32_t& amount)
    {
        return FindUnityModulation(in.body, UnityFileType, in.kind, source, destination, amount, in.layer,
                                   matrixOffset_, matrixCount_, modulatorOffset_, modulatorCount_);
    }
    // The first of the destinations with an entry from source.
    int32_t FindFirst(int32_t source, std::initializer_list<int32_t> destinations, int32_t& amount)
    {
        // The order of the list is the order of preference. For an envelope source the answer is
        // the modulator's offset, which ReadEnvelope takes as its record; for velocity it is just
        // 1.
        for (const int32_t destination : destinations)
            if (const int32_t found = Find(source, destination, amount))
                return found;
        amount = 0;
        return 0;
    }

    // What the layer is read from.
    const UnityZoneSource& in;

private:
    bool Inside(int64_t offset, int64_t width) const { return offset >= 0 && offset + width <= in.body.Size(); }

    int32_t fixedSize_;
    int32_t matrixOffset_ = 0, matrixCount_ = 0, modulatorOffset_ = 0, modulatorCount_ = 0;
};

struct EnvelopeTimes {
    float attack, decay, release;
    double sustain;
};

// The sustain is a level and stays a fraction, which the callers scale to 127; the three times go
// through their tables.
EnvelopeTimes ReadEnvelope(const LayerReader& r, int32_t record)
{
    return {Seconds(AttackTimes, r.BDouble(record + 16)), Seconds(DecayTimes, r.BDouble(record + 24)),
            Seconds(ReleaseTimes, r.BDouble(record + 48)), r.BDouble(record + 32)};
}

// The first block that is on, and on for this layer, decides alone; the second is looked at only
// when the first is not.
void FillFilter(CVantrelStruct& t, LayerReader& r)
{
    t.filterOn = 0;
    for (int32_t b = 0; b < 2; ++b) {
        const int32_t o = ReadUnity(r.in.body, UnityFilterBlock0 + b, UnityFileType, r.in.kind, u"");
        if (o < 0 || r.B8(o) != 1 || r.B8(o + 6 + r.in.layer) != 1)
            continue;
        t.filterCutoff = TruncateToInt(r.BDouble(o + 9));
        // A cutoff this high counts as an open filter: filterOn stays 0 and the other block is not
        // tried.
        if (t.filterCutoff >= 20000)
            return;
        t.filterOn = 1;
        const int32_t type = r.B8(o + 2);
        // Types 0 to 3 give 0, 4 to 6 give 1 and the rest 2. The switch then sets the poles within
        // each group, and only types 3 and 6 carry a resonance.
        t.filterType = type < 4 ? 0 : type < 7 ? 1 : 2;
        switch (type) {
        case 0:
        case 4:
        case 7: t.filterPoles = 1; break;
        case 1:
        case 5:
        case 8: t.filterPoles = 2; break;
        case 2:
        case 9: t.filterPoles = 4; break;
        case 3:
        case 6:
            t.filterPoles = 4;
            t.filterResonance = TruncateToInt(r.BDouble(o + 33));
            break;
        default: break;
        }
        int32_t amount = 0;
        if (const int32_t record = r.Find(EnvelopeSource, 200 + 5 * b, amount)) {
            const EnvelopeTimes e = ReadEnvelope(r, record);
            t.filterEnvOn = 1;
            t.filterEnvIntensity = ToInt(int64_t(amount) * 127);
            t.filterAttack = e.attack;
            t.filterDecay = e.decay;
            t.filterSustain = TruncateToInt(e.sustain * 127);
            t.filterRelease = e.release;
        } else {
            t.filterEnvOn = 0;
            t.filterSustain = 127;
        }
        if (r.Find(VelocitySource, 200 + 5 * b, amount))
            t.velocityToCutoff = amount;
        return;
    }
}

// Walks the modulator list by each record's own size, since other kinds of modulator stand between
// the LFOs. The first two LFOs found fill the slots in order; a list that is not found gives an
// offset of -1 and ends the loop at once.
void FillLfos(CVantrelStruct& t, const LayerReader& r)
{
    const ByteBuffer& body = r.in.body;
    const int32_t count = ReadUnity(body, UnityModulatorCount, UnityFileType, r.in.kind, u"");
    int64_t at = ReadUnity(body, UnityModulatorRecord, UnityFileType, r.in.kind, u"");
    int filled = 0;
    int previous = 0;
    for (int32_t m = 0; m < count && at > 0 && filled < 2; ++m) {
        const std::u16string id = UnityId(body, at);
        if (id == u"LFO") {
            LfoSettings& lfo = t.lfos[static_cast<std::size_t>(filled++)];
            const int32_t w = r.B8(at + 15);
            static constexpr int Waveforms[] = {0, 1, 10, 11, 12, 6};
            // A waveform number above 5 has no entry and repeats the one of the LFO before it, or
            // 0 for the first.
            lfo.waveform = w < 6 ? Waveforms[w] : previous;
            previous = lfo.waveform;
            // Seconds; the zone takes milliseconds.
            lfo.delay = static_cast<float>(r.BDouble(at + 6)) * 1000.0f;
            lfo.frequency = static_cast<float>(r.BDouble(at + 26));
            lfo.on = 1;
        }
        at += GetUnityModulatorSize(id, r.in.kind);
    }
}

void FillTemplate(CVantrelStruct& t, LayerReader& r)
{
    const int32_t u = r.in.layerParameters;
    // Gives 0 or 2; the value 1 is kept for the case below, a program limited to a single voice.
    t.voiceMode = 2 * std::clamp(r.F16(2), 0, 1);
    t.maxVoices = r.F32(528);
    if (t.maxVoices == 1 && t.voiceMode == 0)
        t.voiceMode = 1;
    // Without this field the template keeps the bend range it was created with, rather than a
    // range of 0.
    if (r.Has(532, 4))
        t.pitchBendUp = t.pitchBendDown = static_cast<float>(r.F32(532));

    // The layer's and the program's semitones and cents are joined into one sum of cents, so that
    // cents beyond 100 carry over. A sum of -250 splits into coarse -2 and fine -50, both with the
    // sign of the sum.
    const int64_t tune = (int64_t(r.B16(u + 14)) + r.F32(540)) * 100 + r.B16(u + 16) + r.F32(544);
    t.sample.coarseTune = TruncateToInt(static_cast<float>(tune) / 100.0f);
    t.sample.fineTune = Remainder100(tune);

    // Absent, the program's volume and pan are the neutral 1.0 and 0.5.
    const int v = TruncateToInt(r.FDouble(568, 1.0) * 100);
    // A layer parameter area of 56 bytes (kind 1) holds no layer volume.
    const double layerVolume = GetUnityRecordSizes(r.in.kind).layerParameters >= 64 ? r.BDouble(u + 56) : 1.0;
    t.zoneVolume = TruncateToInt(layerVolume * 100 * (v / 100));
    t.zonePan = TruncateToInt((r.FDouble(560, 0.5) - 0.5) * 254);
    // The layer's pan counts only when its switch byte is 1. A pan of 1.0 gives 0.5 * 254 = 127,
    // so the sum can leave the range here; MapUnityZone limits it after adding the zone's own pan.
    if (r.B8(u + 5) == 1)
        t.zonePan = ToInt(int64_t(t.zonePan) + TruncateToInt((r.BDouble(u + 48) - 0.5) * 254));

    t.glideOn = r.F16(580) != 0 ? 1 : 0;
    t.glideTime = static_cast<float>(r.FDouble(584, 0.0));
    // The second field stands in when the first is absent or 0.
    if (t.glideTime == 0.0f)
        t.glideTime = static_cast<float>(r.FDouble(592, 0.0));

    FillFilter(t, r);

    int32_t amount = 0;
    if (const int32_t record = r.FindFirst(EnvelopeSource, {1, 106, 114}, amount)) {
        const EnvelopeTimes e = ReadEnvelope(r, record);
        t.ampEnvOn = 1;
        t.ampEnvIntensity = amount;
        t.ampAttack = e.attack;
        t.ampDecay = e.decay;
        t.ampSustain = TruncateToInt(e.sustain * 127);
        t.ampRelease = e.release;
    } else {
        t.ampEnvOn = 0;
        t.ampSustain = 127;
    }
    // The answer can be ignored because amount is 0 when nothing matches.
    r.FindFirst(VelocitySource, {1, 106, 114}, amount);
    t.velocityToVolume = amount;

    FillLfos(t, r);

    // Destination 0 is the same for both layers, while 101 is moved by 8 for layer 1 and searched
    // as 109.
    if (const int32_t record = r.FindFirst(EnvelopeSource, {0, 101}, amount)) {
        const EnvelopeTimes e = ReadEnvelope(r, record);
        t.pitchEnvIntensity = amount;
        t.pitchEnvOn = 1;
        t.pitchAttack = e.attack;
        t.pitchDecay = e.decay;
        // The pitch envelope's sustain is turned round: 0.25 gives 127 - 31 = 96, and a full
        // sustain gives 0.
        t.pitchSustain = ToInt(127 - int64_t(TruncateToInt(e.sustain * 127)));
        t.pitchRelease = e.release;
    } else {
        t.pitchEnvOn = 0;
        t.pitchSustain = 127;
    }
}

} // namespace

int MapUnityZone(CVantrelStruct& zone, const UnityZoneSource& source, UnityLayerTemplate& layerTemplate)
{
    LayerReader r(source);
    // Filled on the layer's first zone only, which spares the matrix and modulator walks for the
    // others.
    if (!layerTemplate.filled) {
        layerTemplate.filled = true;
        FillTemplate(layerTemplate.zone, r);
    }
    // The caller uses one record for all its zones, so the layer's values are laid down again
    // before this zone's own are added.
    zone.CopyFrom(layerTemplate.zone);
    CWAVFileInfo& s = zone.sample;
    const ByteBuffer& z = source.keymapZone;
    const int32_t nameLength = std::max(static_cast<int32_t>(z.GetUInt32BE(8)), 0);
    // Limited to the zone's size because a padded length can reach 2147483648, which no longer
    // fits the 32-bit offsets below.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(UnityPad(nameLength), z.Size()));
    s.name = TextUtil::TrimRight(z.GetText(1, 12, nameLength));

    // Counted from 1. 0 is a zone without a sample and goes unlogged; a negative number or one
    // past the list is logged, and both end with the index -1 that the caller tests.
    const int64_t number = static_cast<int32_t>(z.GetUInt32BE(12 + n));
    if (number != 0 && (number < 0 || number > static_cast<int64_t>(source.bank.samples.size())))
        WriteLogLine(u"Unity keymap zone \"" + s.name + u"\" names sample " + TextUtil::IntToString(number) +
                     u", which the bank does not hold");
    if (number <= 0 || number > static_cast<int64_t>(source.bank.samples.size())) {
        s.sampleIndex = -1;
        zone.Normalize();
        return 2;
    }
    if (const FileTableRow* row = SampleRow(source.table, static_cast<std::size_t>(number - 1), s.name)) {
        zone.samplePath = (*row)[0];
        FileType code = -1;
        GetWAVInfo(0, zone.samplePath, ByteBuffer(), s, code);
    } else {
        WriteLogLine(u"Unity keymap zone \"" + s.name + u"\" has no sample file: sample " +
                     TextUtil::IntToString(number) + u" was not written, nor one of its name");
    }
    // Set after GetWAVInfo, which is handed s, so that the index and start given here are the ones
    // that stand.
    s.sampleIndex = ToInt(number - 1);
    s.sampleStart = 0;
    const int64_t keyOffset = r.F32(536);
    // The upper key is stored as one past the range: 60 and 72 with no offset give the keys 60 to
    // 71.
    s.lowKey = ToInt(z.GetInt16BE(16 + n) + keyOffset);
    s.highKey = ToInt(z.GetInt16BE(18 + n) + keyOffset - 1);
    const double low = z.GetDoubleBE(20 + n), high = z.GetDoubleBE(28 + n);
    const int32_t mode = r.B16(source.layerParameters + 8);
    // The same two fractions limit velocity in mode 0 and a controller in the other modes. A mode
    // outside 1 to 4 names no controller and leaves the template's in place, though the limits are
    // still written.
    if (mode == 0) {
        s.lowVelocity = TruncateToInt(low * 127);
        s.highVelocity = TruncateToInt(high * 127);
    } else {
        static constexpr int Controllers[] = {1, 2, 4, 10};
        if (mode >= 1 && mode <= 4)
            zone.startController = Controllers[mode - 1];
        zone.startControllerLow = TruncateToInt(low * 127);
        zone.startControllerHigh = TruncateToInt(high * 127);
    }
    zone.fadeLowKey = zone.fadeHighKey = zone.fadeLowVelo = zone.fadeHighVelo = 0;
    s.rootKey = ZoneByte(z, 45 + n);

    // The layer's tune (the sample file's own header has none to add),
    // the zone's and the sample record's.
    const UnitySampleHeader& record = source.bank.samples[static_cast<std::size_t>(s.sampleIndex)];
    // Multiplying the template's coarse tune by 100 and adding its fine tune restores the layer's
    // cents. All parts are summed before the split, so that +60 and +60 give coarse 1 and fine 20.
    const int64_t tune = int64_t(layerTemplate.zone.sample.coarseTune) * 100 + layerTemplate.zone.sample.fineTune +
                         TruncateToInt(z.GetDoubleBE(46 + n)) + TruncateToInt(record.tuneCents);
    s.coarseTune = TruncateToInt(static_cast<float>(tune) / 100.0f);
    s.fineTune = Remainder100(tune);

    zone.oneShot = ZoneByte(z, 62 + n);
    // Groups count from 1 in the zone, so 0, no group, becomes -1.
    zone.voiceGroup = ZoneByte(z, 63 + n) - 1;

    // A zone record of 72 bytes (kind 1) holds no zone volume.
    const double volume = 80 + n <= z.Size() ? z.GetDoubleBE(72 + n) : 1.0;
    // A layer volume of 100 and a zone volume of 1.0 give x = 96; 96 * -0.96 is -92.16, cut to
    // -92, and the level becomes -96 + 92 = -4.
    const int x = TruncateToInt(static_cast<float>(zone.zoneVolume) / 100 * (volume * 96));
    // The steps of 0.96 dB are multiplied in single precision, which keeps
    // whole steps such as 25 or 100 at whole decibels.
    zone.zoneVolume = -96 - TruncateToInt(static_cast<float>(x) * -0.96f);
    // A program that gives a voice count plays its instrument at 0 dB, one
    // without at the writer's instrument level. The difference plays in
    // the zone: the instrument's level is the one controller 7 sets.
    if (zone.maxVoices != 0)
        zone.zoneVolume -= WriterInstrumentLevel;
    // A zone pan of 0.5 adds nothing. 1.0 gives 50 times a factor just under 2.54, which is cut to
    // 126 and not 127.
    zone.zonePan = std::clamp<int64_t>(
        int64_t(zone.zonePan) + TruncateToInt((z.GetDoubleBE(64 + n) * 100 - 50) * 2.5399999618530273), -127, 127);
    zone.keyTracking = 1;
    zone.keyTrackingAmount = 100;
    zone.reverse = 0;
    zone.Normalize();
    return 2;
}
