/*
 * Fills one zone of the target model from one sample chunk of a HALion program. MapHALionZone
 * builds a ZoneMapper, which reads the chunk's record once, and calls its methods in a fixed
 * order; they share that record and write straight into the zone. The sample file's header comes
 * first, so that the values of the chunk can replace what it gave. The modulations are added from
 * the same record afterwards, and the zone is normalized at the end.
 */
#include "converter/readers/halion/HalionMapping.h"

#include "converter/files/FileUtil.h"
#include "converter/model/ModulationCodes.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ValueCurves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Decibels by 100 times the linear volume, as the format's table has them:
// three x values (2.5, 3.5 and 2008) stand out of order and are kept.
constexpr double VolumeX[] = {0,    0.005, 0.01, 0.03, 0.06, 0.08, 0.1,  0.14, 0.16, 0.3,  0.5,  2,    4,
                              8.89, 9.6,   10.4, 11.2, 12.2, 13.3, 14.4, 15.5, 16.6, 17.7, 19.9, 22.2, 25,
                              28,   31.7,  35.3, 39.8, 44.6, 50.2, 56.2, 63.4, 70,   79,   89,   100,  107,
                              112,  117,   125,  2.5,  141.7, 3.5, 159,  169,  178.4, 190, 200,  200,  200,
                              200,  2008,  200,  200,  200,  200,  200,  200,  200,  200};
constexpr double VolumeY[] = {-96, -90, -85, -80, -75, -70, -65, -60, -55.8, -50, -45, -40, -35, -33, -30, -25,
                              -21, -20, -19, -18, -17, -16, -15, -14, -13,   -12, -11, -10, -9,  -8,  -7,  -6,
                              -5,  -4,  -3,  -2,  -1,  0,   0.5, 1,   1.5,   2,   2.5, 3,   3.5, 4,   4.5, 5,
                              5.5, 6,   6.5, 7,   7.5, 8,   8.5, 9,   9.5,   10,  10.5, 11, 11.5, 12};
// TuneLevels passes the length 62 as a plain number, so a change of length has to reach both
// tables and that call.
static_assert(std::size(VolumeX) == 62 && std::size(VolumeY) == 62);

// File offset of a row of 32-bit voice counts, indexed by voice group: group 2 has its count at
// 364 + 8 = 372.
constexpr int32_t VoiceCounts = 364;
// In a start criterion this number marks a key-switch range instead of a controller.
constexpr int KeySwitchController = 122;
constexpr int SustainController = 64;

// Codes 2 and 17 share a destination. An unlisted code gives 0, and its modulation is still added.
int Destination(int code)
{
    switch (code) {
    case 1: return 24;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 17: return 2;
    case 18: return 5;
    case 19: return 7;
    default: return 0;
    }
}

// An envelope of points (time, level) summed by its peak into attack,
// decay and release, each point's time added in single precision to the
// stage's value in turn: the attack up to the peak, the decay up to the
// sustain point, the release after it. The first level counts as
// firstLevel(l0) when the peak is looked for. Answers the sustain level.
struct EnvelopeStages {
    float& attack;
    float& decay;
    float& release;
};

// Points are 24 bytes apart, with the time at 0 and the level at 8. The stages are added to and
// not cleared, so they have to hold 0 before the call, and a second run on the same zone would add
// the times again. The time of point 0 counts nowhere unless the sustain point is negative; then
// the times of all points go to the release and the level is that of point 0.
template <class FirstLevel>
int SumEnvelope(const ByteBuffer& file, int64_t points, int32_t count, int32_t sustainPoint, EnvelopeStages stages,
                FirstLevel firstLevel)
{
    const auto time = [&](int k) { return static_cast<float>(HalionDouble(file, points + 24 * int64_t(k))); };
    const auto level = [&](int k) { return HalionDouble(file, points + 24 * int64_t(k) + 8); };
    // A sustain point past the points is the last point.
    const int32_t s = std::min(sustainPoint, count - 1);
    int peak = 0;
    double highest = firstLevel(level(0));
    // The level kept for the comparison is cut to a whole number first: 1.0 keeps 127, 0.9 keeps
    // 0. If no point falls below the kept level, peak stays 0 and the times up to the sustain
    // point go to the decay.
    for (int k = 1; k <= s; ++k) {
        if (level(k) * 127 < highest) {
            peak = k;
            break;
        }
        highest = std::trunc(level(k)) * 127;
    }
    for (int k = 1; k <= peak; ++k)
        stages.attack += time(k);
    for (int k = peak + 1; k <= s; ++k)
        stages.decay += time(k);
    for (int k = std::max(s + 1, 0); k < count; ++k)
        stages.release += time(k);
    return HalionTrunc(level(std::max(s, 0)) * 127);
}

// Copies the settings of one chunk into one zone. It holds references to the zone and the file, so
// both must outlive it. In the record, layout 0 has its fields at other offsets than the later
// layouts, and a negative position means that the part is absent.
class ZoneMapper {
public:
    ZoneMapper(CVantrelStruct& zone, const ByteBuffer& file, int32_t chunk) : zone_(zone), file_(file), chunk_(chunk)
    {
        // Done in the body and not in the initializer list: record_ is declared before stored_ and
        // name_, so there the two strings would be filled before they were constructed.
        record_ = ReadHALionRecord(file, chunk, stored_, name_);
    }

    void SampleFile(const FileTable& table)
    {
        zone_.samplePath = stored_;
        // -1, not the old table's size: the table grows past 3000 rows,
        // and any row number may then be a real one.
        zone_.sample.sampleIndex = -1;
        // The exact stored path decides first. Failing that, the bare file name is compared,
        // without regard to case, with the files that were located; rows without a located file
        // are passed over.
        int row = -1;
        for (std::size_t r = 0; r < table.size() && row < 0; ++r)
            if (table[r][3] == stored_)
                row = static_cast<int>(r);
        const std::u16string wanted = TextUtil::ToLower(PathUtil::GetFileName(stored_));
        for (std::size_t r = 0; r < table.size() && row < 0; ++r)
            if (!table[r][0].empty() && TextUtil::ToLower(PathUtil::GetFileName(table[r][0])) == wanted)
                row = static_cast<int>(r);
        if (row >= 0) {
            zone_.samplePath = table[static_cast<std::size_t>(row)][0];
            zone_.sample.sampleIndex = row;
        }
        // Read before the values of the chunk are set, so that the name below and the ranges, loop
        // and tuning of the later methods win over the file's header.
        if (FileUtil::FileExists(zone_.samplePath))
            GetWAVInfoFromFile(zone_.samplePath, zone_.sample, DetectFileType(zone_.samplePath));
        zone_.sample.name = name_;
    }

    void RangesLoopAndVoices()
    {
        CWAVFileInfo& s = zone_.sample;
        const bool old = record_.layout == 0;
        const int64_t keys = old ? record_.names + 686 : record_.zone + 256;
        const int64_t play = old ? record_.names + 648 : record_.zone + 218;
        const int64_t voiceGroup = old ? record_.names + 664 : record_.zone + 238;
        // Without a zone part the ranges, loop and voice settings stay as they were after
        // SampleFile.
        if (!old && record_.zone < 0)
            return;
        s.lowKey = HalionInt16(file_, keys);
        s.highKey = HalionInt16(file_, keys + 4);
        s.lowVelocity = HalionInt16(file_, keys + 8);
        s.highVelocity = HalionInt16(file_, keys + 12);
        const double loopEnd = HalionDouble(file_, record_.loop + 8);
        s.sampleStart = HalionTrunc(HalionDouble(file_, play));
        s.sampleEnd = HalionTrunc(HalionDouble(file_, play + 8));
        s.loopStart = HalionTrunc(HalionDouble(file_, record_.loop));
        s.loopEnd = HalionTrunc(loopEnd);
        // The stored count is held to one loop: 5 gives 1, and a negative count gives 0. The test
        // uses the loop end as stored, before it is converted below.
        const int loops = s.loopEnd > 0 || s.loopEnd > s.loopStart
                              ? std::clamp(HalionInt32(file_, record_.loop + 44), 0, 1)
                              : 0;
        s.loopOn = s.loopCount = loops;
        // The program names the loop's last frame.
        s.loopEnd = zone_.LoopEndFromLastFrame(s.loopEnd);
        s.loopMode = loops == 0 ? 0 : HalionInt32(file_, record_.loop + 92) > 0 ? 3 : 2;
        const int32_t group = HalionInt32(file_, voiceGroup);
        // Formed in 64 bits so that a huge group number cannot wrap. Group -1 gives 360, in front
        // of the first count, and is turned down by the test.
        const int64_t count = VoiceCounts + 4 * int64_t(group);
        // A voice group whose count lies outside the file sets no limit.
        if (count >= VoiceCounts && count + 4 <= file_.Size())
            zone_.maxVoices = HalionInt32(file_, count);
        else
            WriteLogLine(u"HALion zone at " + TextUtil::IntToString(chunk_) + u": voice group " +
                         TextUtil::IntToString(group) + u" has no voice count in the file");
        zone_.voiceGroup = group;
        // A sample end of 0 is replaced from the loop's last frame, 999 giving 1000. The stored
        // loopEnd is used because s.loopEnd has been converted by now. The largest 32-bit value is
        // kept as it is, since adding 1 would overflow.
        if (s.sampleEnd == 0)
            s.sampleEnd = HalionTrunc(loopEnd) == INT32_MAX ? INT32_MAX : HalionTrunc(loopEnd) + 1;
        zone_.fadeLowVelo = zone_.fadeHighVelo = zone_.fadeLowKey = zone_.fadeHighKey = 0;
    }

    void TuneLevels()
    {
        CWAVFileInfo& s = zone_.sample;
        const bool old = record_.layout == 0;
        const int64_t n = record_.names;
        const int32_t tracking = HalionInt32(file_, old ? n + 764 : n + 52);
        // A stored 1 gives 0, and a stored 0 gives 1, which becomes a keyTrackingAmount of 100
        // below. The subtraction is done in 64 bits because the lowest 32-bit value has no room
        // for it.
        zone_.keyTracking = static_cast<int>(std::min<int64_t>(std::llabs(int64_t(tracking) - 1), INT32_MAX));
        // Two stored zeros give key 60; a first value of 2 with a second of 1 gives 2 - 12 + 60 =
        // 50.
        const int64_t root = int64_t(HalionInt32(file_, old ? n + 712 : n + 36)) -
                             12 * int64_t(HalionInt32(file_, old ? n + 700 : n + 40)) + 60;
        s.rootKey = static_cast<int>(std::clamp<int64_t>(root, INT32_MIN, INT32_MAX));
        s.coarseTune = HalionInt32(file_, old ? n + 772 : n + 44);
        // Held to 32 bits: a fine tune at the bottom of its range has no room
        // for the offset.
        const int64_t fine = int64_t(HalionTrunc(200.0f * HalionFloat(file_, old ? n + 616 : n + 48))) - 100;
        // A stored 0.5 means no detuning: 200 * 0.5 - 100 = 0, while 0 and 1 give -100 and 100.
        s.fineTune = static_cast<int>(std::max<int64_t>(fine, INT32_MIN));
        const double pan = HalionDouble(file_, old ? n + 592 : n + 8);
        // The centre 0.5 gives 0, and the ends 0 and 1 give -127 and 127.
        zone_.zonePan = HalionTrunc((pan - 0.5) * 254);
        zone_.keyTrackingAmount = zone_.keyTracking > INT32_MAX / 100 ? INT32_MAX : 100 * zone_.keyTracking;
        zone_.reverse = 0;
        const double volume = HalionDouble(file_, old ? n + 584 : n);
        zone_.zoneVolume = HalionTrunc(InterpolateBreakpoints(62, 100 * volume, VolumeX, VolumeY));
    }

    // Turns the selection entries into a release trigger, a key-switch range or a start
    // controller. The zone has room for one start controller, so a later entry replaces what an
    // earlier one set.
    void StartCriteria()
    {
        if (record_.version <= 4106 || record_.selection < 0)
            return;
        const int entries = record_.layout == 0 ? 3 : 4;
        for (int i = 0; i < entries; ++i) {
            const int kind = HalionInt32(file_, record_.selection + 36 + 4 * i);
            // Three triples of 12 bytes fill the 36 bytes in front of the kinds. In layout 0 entry
            // i uses triple i; the later layouts choose by kind, so kind 6 uses the triple 12
            // bytes in. For kinds other than 5, 6 and 7 the values read here are not used.
            const int64_t triple = record_.selection + 12 * (record_.layout == 0 ? i : int64_t(kind) - 5);
            const int lo = HalionTrunc(HalionFloat(file_, triple) * 127.0f);
            const int hi = HalionTrunc(HalionFloat(file_, triple + 4) * 127.0f);
            const int controller = HalionInt32(file_, triple + 8);
            switch (kind) {
            case 2: zone_.releaseTrigger = 1; break;
            // Kind 3 asks for the sustain pedal up and kind 4 for it down, split at 64 as MIDI
            // does for switch controllers.
            case 3: Controller(SustainController, 0, 63); break;
            case 4: Controller(SustainController, 64, 127); break;
            case 5:
            case 6:
            case 7:
                if (controller == KeySwitchController) {
                    zone_.keySwitchLow = lo;
                    zone_.keySwitchHigh = hi;
                } else if (controller == SustainController) {
                    // Sets the number alone, so a range that an earlier entry of kind 3 or 4 has
                    // set stays in place.
                    zone_.startController = SustainController;
                } else if (lo != 0 || hi != 127) {
                    // Reached for a narrowed range; 0 to 127 would admit any controller value and
                    // so makes no condition.
                    Controller(controller, lo, hi);
                }
                break;
            default: break;
            }
        }
    }

    void Envelopes()
    {
        zone_.pitchBendDown = zone_.pitchBendUp = 2.0f;
        zone_.ampEnvIntensity = 127;
        const bool old = record_.layout == 0;
        if (!old && record_.ampEnvelope >= 0) {
            const int64_t points = record_.filterEnvelope + 44;
            // The first level is truncated before scaling here, but after it for the filter
            // envelope below: 0.5 counts as 0 here and as 63 there, so the same points can give
            // different peaks.
            zone_.ampSustain = SumEnvelope(file_, points, record_.ampPoints, HalionInt32(file_, record_.ampEnvelope),
                                           {zone_.ampAttack, zone_.ampDecay, zone_.ampRelease},
                                           [](double l0) { return std::trunc(l0) * 127; });
        }
        const int64_t cutoffAt = old ? record_.names + 624 : record_.zone;
        if (old || record_.zone >= 0) {
            zone_.filterCutoff = ScaleByNonlinearCurve(HalionTrunc(HalionFloat(file_, cutoffAt) * 127.0f), 127);
            // A cutoff of 20000 or more switches the filter off, and its resonance, type and poles
            // are then left alone.
            if (zone_.filterCutoff >= 20000) {
                zone_.filterOn = 0;
            } else {
                zone_.filterOn = 1;
                zone_.filterResonance = 0;
                zone_.filterType = HalionInt32(file_, old ? record_.names + 704 : record_.zone + 12);
                if (!old) {
                    const int32_t slope = HalionInt32(file_, record_.zone + 8);
                    // A slope of 1 gives 4 poles and 2 gives 6. Zero, negative slopes and those
                    // too large to double give 2.
                    zone_.filterPoles = slope > 0 && slope < INT32_MAX / 2 ? 2 * slope + 2 : 2;
                }
            }
        }
        // Layout 0 yields an intensity but no envelope points, so the filter envelope is switched
        // off and its times are left alone.
        if (old) {
            zone_.filterEnvIntensity = HalionTrunc(HalionFloat(file_, record_.names + 632) * 127.0f);
            zone_.filterEnvOn = 0;
        } else if (record_.filterEnvelope >= 0) {
            const int64_t f1 = record_.filterEnvelope;
            zone_.filterEnvIntensity = HalionTrunc(HalionFloat(file_, f1 + 16) * 127.0f);
            zone_.filterEnvOn = HalionInt32(file_, f1 + 20);
            zone_.filterSustain = SumEnvelope(file_, record_.names + 72, record_.filterPoints, HalionInt32(file_, f1),
                                              {zone_.filterAttack, zone_.filterDecay, zone_.filterRelease},
                                              [](double l0) { return std::trunc(l0 * 127); });
        }
    }

    // Nothing here is read from the chunk: glide, LFOs, voice mode and pitch envelope get the same
    // neutral start in every zone that is mapped.
    void FixedValues()
    {
        zone_.glideOn = 0;
        zone_.glideTime = 0.0f;
        for (int l = 0; l < 2; ++l) {
            zone_.lfos[l].waveform = 0;
            zone_.lfos[l].delay = 0.0f;
            zone_.lfos[l].frequency = 3.0f;
        }
        zone_.voiceMode = 0;
        zone_.pitchEnvOn = zone_.pitchEnvIntensity = 0;
        zone_.pitchAttack = zone_.pitchDecay = zone_.pitchRelease = 0.0f;
        zone_.pitchSustain = 127;
    }

    const HalionRecord& Record() const { return record_; }

private:
    void Controller(int number, int low, int high)
    {
        zone_.startController = number;
        zone_.startControllerLow = low;
        zone_.startControllerHigh = high;
    }

    CVantrelStruct& zone_;
    const ByteBuffer& file_;
    const int32_t chunk_;
    HalionRecord record_;
    std::u16string stored_, name_;
};

} // namespace

// The index chooses where MapHALionModulations reads the depth of a source and is compared with
// byte 5 of a curve record. With -1 no depth is read, so it stays 0 and no curve is looked for.
int MapHALionModDepthIndex(int source)
{
    switch (source) {
    case 3: return 6;
    case 4: return 8;
    case 5: return 10;
    case 7: return 0;
    case 8: return 1;
    case 9: return 2;
    case 10: return 3;
    case 14: return 4;
    case 18: return 5;
    case 19: return 7;
    case 20: return 9;
    case 21: return 11;
    default: return -1;
    }
}

// Adds a modulation for each usable slot, twelve at most, and stops at the first slot the record
// does not have. A slot is three 32-bit values: the source, the selector of the amount and the
// destination.
int MapHALionModulations(CVantrelStruct& zone, const HalionRecord& record, const ByteBuffer& file)
{
    const int64_t a = record.ampEnvelope;
    for (int k = 0; k < 12; ++k) {
        const int64_t slot = record.Slot(k);
        if (slot < 0)
            break;
        const int s = HalionInt32(file, slot), j = HalionInt32(file, slot + 4), d = HalionInt32(file, slot + 8);
        long long amount = 0;
        // Outside 22 to 33 the selector names no amount; it stays 0 and the slot is dropped below.
        // The product is formed in 64 bits and clamped when it is stored in the modulation.
        if (j >= 22 && j <= 33) {
            const float f = HalionFloat(file, record.Amount(j));
            amount = static_cast<long long>(HalionTrunc(1000.0f * f)) * (HalionTrunc(100.0f * f) / 100);
        }
        if (s <= 0 || d <= 0 || amount == 0)
            continue;
        const int o = MapHALionModDepthIndex(s);
        int depth = 0;
        if (record.layout > 0 && o >= 0) {
            // Layout 2 has four entries of 16 bytes followed without a gap by entries of 12:
            // counted from a, index 3 lies at 528 and index 4 at 544.
            if (record.layout == 2)
                depth = HalionTrunc(100.0f * HalionFloat(file, o < 4 ? a + 480 + 16 * o : a + 496 + 12 * o));
            else if (o >= 4)
                depth = HalionTrunc(100.0f * HalionFloat(file, a + 448 + 12 * o));
        }
        CMod mod;
        mod.source = MapModSourceCode(s, HalionFileType);
        mod.destination = Destination(d);
        mod.amountMin = -1000;
        // A minimum of -1000 with 2001 steps spans -1000 to 1000.
        mod.amountRange = 2001;
        mod.amount = static_cast<int>(std::clamp<long long>(amount, INT32_MIN, INT32_MAX));
        const int32_t curves = HalionInt32(file, record.curves);
        // The depth serves here by its sign alone, in whole hundredths: -0.005 has been truncated
        // to 0 and leads to no curve.
        if (depth < 0 && record.curves >= 0 && curves > 0) {
            // Curves counted past the end of the file are not there.
            for (int64_t m = 0; m < curves && record.curves + 28 * m + 28 <= file.Size(); ++m) {
                const int64_t c = record.curves + 28 * m;
                const uint8_t* e = file.Data() + c;
                // A record applies when its byte 7 is 1 and its byte 5 equals the index of the
                // source; sources 14 and 18 take no curve.
                if (e[7] != 1 || e[5] != o || s == 14 || s == 18)
                    continue;
                const auto y = [&](int at) { return HalionTrunc(-HalionInt16(file, c + at) * 127.0); };
                // Four points of three bytes, an x and a 16-bit y, start at byte 12 of the record.
                // The first and last y are repeated at 0 and 127, so the curve covers the whole
                // range.
                mod.SetPoints({0, e[12], e[15], e[18], e[21], 127}, {y(13), y(13), y(16), y(19), y(22), y(22)}, {});
            }
        }
        zone.AddModulation(mod);
    }
    return 2;
}

// SampleFile has to run before the methods that overwrite parts of zone.sample; run later, the
// file's header could replace the ranges, loop and tuning of the chunk.
int MapHALionZone(CVantrelStruct& zone, const ByteBuffer& file, const FileTable& table, int32_t chunk)
{
    ZoneMapper mapper(zone, file, chunk);
    mapper.SampleFile(table);
    mapper.RangesLoopAndVoices();
    mapper.TuneLevels();
    mapper.StartCriteria();
    mapper.Envelopes();
    mapper.FixedValues();
    MapHALionModulations(zone, mapper.Record(), file);
    // Comes last so that it works on the finished zone, modulations included.
    zone.Normalize();
    return 2;
}
