/*
 * Turns one cell of the keymap into a zone by following offsets from the layer's segments to the
 * sample object and its first header. MapKurzweilZone drives the work: it finds the segments and
 * the sample, settles stereo against the written-files table, then fills in loop, pitch, pan and
 * envelopes through the helpers. The table must already hold the extraction's rows, because names
 * and paths are matched against it. Loop points are counted from the start that
 * FindSampleDataStart gives, which the extraction also uses, so both must keep sharing it.
 */
#include "converter/hardware/kurzweil/KurzweilMapping.h"

#include "converter/model/DeviceEnvelopes.h"
#include "converter/model/DeviceValues.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Headers sit back to back from byte 12 of the object's data, so header h starts at data + 12 + 32
// * h.
constexpr int32_t HeaderOffset = 12;
constexpr int32_t HeaderSize = 32;
constexpr int32_t DeviceCode = 212;
constexpr int PanSegmentTag = 83;

int8_t Signed(const ByteBuffer& file, int64_t at)
{
    return at >= 0 && at < file.Size() ? static_cast<int8_t>(file.Data()[at]) : 0;
}

int Byte(const ByteBuffer& file, int64_t at) { return at >= 0 && at < file.Size() ? file.Data()[at] : 0; }

// A signed byte of a segment the layer may lack (-1): 0 then.
int SegmentByte(const ByteBuffer& file, int32_t segment, int index)
{
    return segment < 0 ? 0 : Signed(file, int64_t(segment) + index);
}

// The index is a byte offset within the header, not a word number. The unsigned value is widened
// to 64 bits so that differences between words can go negative instead of wrapping.
int64_t Word(const ByteBuffer& file, int64_t header, int index)
{
    return file.GetUInt32BE(static_cast<int32_t>(header + index));
}

// The envelope's shape from a 16-byte segment: seven stages from silence.
// The four timed stages reach the levels at bytes 2, 4, 6, 8 in the times
// at 3, 5, 7, 9, and one without time after the first stays at the level
// before it; the fourth level is held until the release. The release
// stages reach the levels at 10 and 12, then silence, in the times at 11,
// 13 and 15 that are not 0.
void FillEnvelope(CEnv& envelope, const ByteBuffer& file, int32_t segment)
{
    std::vector<int> levels(8, 0);
    std::vector<float> times(8, 0.0f);
    // Only levels 1 to 6 are filled, so the shape starts and ends at 0. The product is truncated:
    // a byte of 50 comes to just under 63.5 and is stored as 63.
    for (int i = 0; i < 6; ++i)
        levels[static_cast<std::size_t>(i) + 1] =
            static_cast<int>(Byte(file, int64_t(segment) + 2 + 2 * i) * static_cast<double>(1.27f));
    for (int i = 0; i < 4; ++i)
        times[static_cast<std::size_t>(i)] = ConvertDeviceValue(DeviceCode, Byte(file, int64_t(segment) + 3 + 2 * i));
    // times[i] leads to levels[i + 1]. Going upwards lets a level carry through several empty
    // stages: with times 5, 0, 0, 3 the second and third stages both keep the first level.
    for (std::size_t i = 1; i < 4; ++i)
        if (times[i] == 0.0f)
            levels[i + 1] = levels[i];
    // Release times are packed from slot 4 without gaps: if byte 11 gives 0 and the other two do
    // not, they take slots 4 and 5 and slot 6 stays 0.
    std::size_t release = 4;
    for (int at : {11, 13, 15}) {
        const float time = ConvertDeviceValue(DeviceCode, Byte(file, int64_t(segment) + at));
        if (time != 0.0f)
            times[release++] = time;
    }
    envelope.SetPoints(levels, times, 8);
    envelope.lastPoint = 4;
}

} // namespace

int64_t FindSampleDataStart(const ByteBuffer& file, int64_t word, int32_t limit)
{
    std::vector<int64_t> ends;
    ForEachKurzweilBlock(file, [&](int32_t block) {
        const int32_t data = KurzweilDataStart(file, block);
        if (KurzweilObjectType(file, block) != KurzweilSampleType || data < 0)
            return true;
        // Every header of the object that lies inside the file.
        const int64_t room = (int64_t(file.Size()) - data - HeaderOffset) / HeaderSize;
        // The field holds the number of headers after the first, so 1 means two headers; a
        // negative value counts as 0. Capping by room keeps a damaged count from reading past the
        // file.
        const int64_t headers = std::min<int64_t>(std::max<int>(file.GetInt16BE(data + 2), 0) + 1, room);
        for (int64_t h = 0; h < headers; ++h) {
            const int64_t header = int64_t(data) + HeaderOffset + HeaderSize * h;
            ends.push_back(std::max(Word(file, header, 12), Word(file, header, 20)));
        }
        return true;
    });
    if (ends.size() < 2 || limit >= 0)
        return 0;
    int64_t below = -1;
    // The comparison is strict, so an end equal to word does not count. With ends 999 and 2499, a
    // word of 1003 gives 1000 and a word of 999 gives 999.
    for (const int64_t end : ends)
        if (end < word)
            below = std::max(below, end);
    return below < 0 ? std::max<int64_t>(word, 0) : below + 1;
}

int32_t GetKurzweilSampleRate(const ByteBuffer& file, int32_t data)
{
    const uint32_t period = file.GetUInt32BE(data + HeaderOffset + 28);
    if (period == 0)
        return 44100;
    // A period past a second would give no rate; the slowest rate stands in,
    // so that the tune's octave term stays defined.
    const auto rate = static_cast<int32_t>(std::max(1000000000u / period, 1u));
    // Whole nanoseconds cannot express these rates exactly: a period of 22675 divides to 44101 and
    // is brought back to 44100.
    if (rate >= 43991 && rate <= 44108)
        return 44100;
    if (rate >= 47991 && rate <= 48008)
        return 48000;
    return rate;
}

int32_t GetKurzweilZoneTune(const ByteBuffer& file, int32_t calibration, int32_t entry, int32_t method,
                            int32_t data, int& rootKey, int32_t& rate, bool& fixedPitch, int32_t extraCents)
{
    const int64_t header = int64_t(data) + HeaderOffset;
    rootKey = Byte(file, header);
    rate = GetKurzweilSampleRate(file, data);
    // Bytes 2 and 18 are semitones and byte 19 is cents: 2, -1 and 30 give 130. Without a
    // calibration segment only extraCents remains.
    int32_t tune = (SegmentByte(file, calibration, 2) + SegmentByte(file, calibration, 18)) * 100 +
                   SegmentByte(file, calibration, 19) + extraCents;
    // The method tells whether the keymap entry begins with a tuning of one signed byte or of two
    // bytes; with other methods the entry adds nothing.
    if (method == 9 || method == 11 || method == 13 || method == 15)
        tune += Signed(file, entry);
    else if (method == 17 || method == 19 || method == 21 || method == 23 || method == 25)
        tune += file.GetInt16BE(entry);
    const int tracking = SegmentByte(file, calibration, 4) + SegmentByte(file, calibration, 20);
    fixedPitch = tracking >= -10 && tracking <= 10;
    // Together with the rootKey * 100 added below, this makes 6000 for any root key, so the root
    // has no influence on the tune of a zone that ignores the key.
    if (fixedPitch)
        tune += (60 - rootKey) * 100;
    tune += rootKey * 100 - file.GetInt16BE(static_cast<int32_t>(header + 4));
    // Makes up for playback at 48 kHz: a rate of 24000 adds 1200 cents, 44100 adds 147. The rate
    // is at least 1 here, so the logarithm is finite.
    tune += static_cast<int32_t>(std::lround(1200.0 * std::log2(48000.0 / rate)));
    return tune;
}

int GetKurzweilPan(const ByteBuffer& file, int32_t slot, int32_t pan, int32_t calibration)
{
    // The step is the upper four bits in two's complement, except that 8 stays 8: 9 becomes -7 and
    // 15 becomes -1.
    const auto nibble = [&](int64_t at) {
        const int value = Byte(file, at) >> 4;
        return value >= 9 ? value - 16 : value;
    };
    int step = nibble(int64_t(pan) + 3 + 12 * slot);
    const int layout = calibration < 0 ? 0 : Byte(file, int64_t(calibration) + 30);
    // In these layouts the byte 16 before the slot's own adds a second step. Only this sum is
    // clamped, so 5 and 6 give 7.
    if (layout == 2 || layout == 13 || layout == 24 || layout == 26)
        step = std::clamp(step + nibble(int64_t(pan) - 13 + 12 * slot), -7, 7);
    return step;
}

// A result of 0 may come after the zone has been partly written, so the caller must then discard
// it.
int MapKurzweilZone(CVantrelStruct& zone, const ByteBuffer& file, const KurzweilCell& cell, const FileTable& table,
                    int lowKey, int highKey, int lowVelocity, int highVelocity)
{
    const int32_t calibration = FindKurzweilSegment(file, cell.layer, KurzweilCalibrationTag);
    const int32_t pan = FindKurzweilSegment(file, cell.layer, PanSegmentTag);
    const int32_t block = FindKurzweilSample(file, cell.sample);
    const int32_t data = block > 0 ? KurzweilDataStart(file, block) : -1;
    if (data < 0)
        return 0;
    const std::u16string name = KurzweilObjectName(file, block);
    const int64_t header = int64_t(data) + HeaderOffset;
    CWAVFileInfo& sample = zone.sample;
    sample.channels = 1;
    const bool inTable = cell.sample >= 0 && cell.sample < static_cast<int32_t>(table.size());
    const std::u16string combined = inTable ? table[static_cast<std::size_t>(cell.sample)][1] : u"";
    // A table name equal to the object's name without its last two characters and the spaces
    // before them shows that the extraction dropped the side mark, as "Piano -L" becomes "Piano".
    // The left half then stands for both channels.
    if (combined != name && TextUtil::TrimRight(TextUtil::Left(static_cast<int>(name.size()) - 2, name)) == combined) {
        const std::u16string mark = TextUtil::Right(2, name);
        if (mark == u"-R")
            return 0;
        if (mark == u"-L")
            sample.channels = 2;
    }
    // Stereo as the extraction writes it: by the sample's second header.
    if (file.GetInt16BE(data + 2) == 1)
        sample.channels = 2;

    // Only rows with a path count, since a pair's right half has a row but no file. If rows 3 and
    // 7 are the first with paths, sample 7 gets index 1.
    int serial = 0;
    for (std::size_t row = 0; row < table.size(); ++row) {
        if (!table[row][0].empty())
            ++serial;
        if (static_cast<int32_t>(row) == cell.sample) {
            zone.samplePath = table[row][0];
            sample.name = table[row][1];
            sample.sampleIndex = serial - 1;
            break;
        }
    }
    sample.lowKey = lowKey;
    sample.highKey = highKey;
    sample.lowVelocity = lowVelocity;
    sample.highVelocity = highVelocity;

    const int flags = Byte(file, header + 1);
    if (flags & 0x80) {
        sample.loopCount = sample.loopOn = 0;
        sample.loopMode = (flags & 1) ? 7 : 0;
    } else {
        sample.loopCount = sample.loopOn = 1;
        // Kind 3 has no meaning of its own: it keeps its loop and plays it
        // forward, as the extracted file does.
        static constexpr int Modes[] = {2, 8, 6, 2};
        sample.loopMode = Modes[flags & 3];
    }
    const int64_t end = Word(file, header, 20);
    // The lowest of the three words is the anchor, then moved back to just after the nearest data
    // below it. With first 1000 and end 1500, mono gives 1000 bytes and stereo 2000, but both give
    // 500 frames.
    const int64_t w = std::min({Word(file, header, 8), Word(file, header, 12), end});
    const int64_t first = FindSampleDataStart(file, w, -1);
    const int64_t length = std::clamp<int64_t>(sample.channels * (end - first) * 2, 0, INT32_MAX);
    sample.dataLength = static_cast<int32_t>(length);
    sample.sampleStart = 0;
    sample.sampleEnd = static_cast<int>(length / 2 / sample.channels);
    // Kept at 0 or more because std::clamp needs an upper bound no lower than its lower one, even
    // for a sample without frames.
    const int64_t last = std::max(sample.sampleEnd - 1, 0);
    sample.loopStart = static_cast<int>(std::clamp<int64_t>(Word(file, header, 16) - first - 1, 0, last));
    sample.loopEnd = zone.LoopEndFromLastFrame(std::clamp<int64_t>(end - first - 1, 0, last));

    int rootKey = 60;
    int32_t rate = 44100;
    bool fixedPitch = false;
    const int32_t tune =
        GetKurzweilZoneTune(file, calibration, cell.entry, cell.method, data, rootKey, rate, fixedPitch, 0);
    // Division and remainder both round toward zero, so the two parts share a sign: -130 becomes
    // -1 and -30.
    sample.coarseTune = tune / 100;
    sample.fineTune = tune % 100;
    sample.rootKey = rootKey;
    if (fixedPitch)
        zone.keyTracking = 0;

    // A two-channel sample is centred, as its sides are already in the file. For mono, the step is
    // scaled and truncated, so 3 gives 54; when bit 3 of the byte at 15 is set, the zone keeps the
    // pan it came with.
    if (sample.channels == 2)
        zone.zonePan = 0;
    else if (pan >= 0 && (Byte(file, int64_t(pan) + 15) & 0x0C) <= 4)
        zone.zonePan = static_cast<int>(GetKurzweilPan(file, cell.slot, pan, calibration) * 18.142857);

    const int programFlags = Byte(file, int64_t(cell.program) + 3);
    // Without bit 0 the zone's voice mode is left as it was.
    if (programFlags & 1)
        zone.voiceMode = (programFlags & 0x10) ? 1 : 2;

    // A non-zero byte 2 here overrides the layer's own amplitude envelope: fixed values are set
    // and segment 33 is not looked up.
    const int32_t control = FindKurzweilSegment(file, cell.layer, 32);
    if (control >= 0 && Byte(file, int64_t(control) + 2) != 0) {
        zone.ampAttack = 0.0f;
        zone.ampDecay = 5.0f;
        zone.ampSustain = 127;
        zone.ampRelease = 0.4f;
    } else if (const int32_t amp = FindKurzweilSegment(file, cell.layer, 33); amp >= 0) {
        EnvelopeTimes times;
        ConvertKurzweilEnvelope(file, amp, times);
        zone.ampAttack = times.attack;
        zone.ampDecay = times.decay;
        zone.ampSustain = times.sustain;
        zone.ampRelease = times.release;
        zone.ampEnvUseShape = 1;
        FillEnvelope(zone.envelopes[CVantrelStruct::AmpEnvelope], file, amp);
    }
    zone.velocityToVolume = 70;
    // A layer without this segment leaves the zone's pitch envelope untouched.
    if (const int32_t aux = FindKurzweilSegment(file, cell.layer, 35); aux >= 0) {
        EnvelopeTimes times;
        ConvertKurzweilEnvelope(file, aux, times);
        zone.pitchAttack = times.attack;
        zone.pitchDecay = times.decay;
        zone.pitchSustain = times.sustain;
        zone.pitchRelease = times.release;
        zone.pitchEnvUseShape = 1;
        FillEnvelope(zone.envelopes[CVantrelStruct::PitchEnvelope], file, aux);
    }
    return 2;
}
