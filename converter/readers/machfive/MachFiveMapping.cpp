/*
 * Builds one converter zone from one keygroup record, the program header and an optional
 * performance block. The sample file's own header is read first, then the program's ranges,
 * tuning, levels, envelopes and filter are written over the zone, then the modulations, and the
 * zone is normalized last. The modulation slots of a zone share one LFO assignment, which gives an
 * LFO record a number at its first use, so the order of the slots decides which records get the
 * two LFOs the writer has. Damaged times and levels are replaced and logged, so the zone is still
 * made.
 */
#include "converter/readers/machfive/MachFiveMapping.h"

#include "converter/model/ModulationCodes.h"
#include "converter/model/Numbers.h"
#include "converter/model/ValueCurves.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Program header fields.
constexpr int32_t OctaveOffset = 60;
constexpr int32_t ProgramTune = 68;
constexpr int32_t BendRange = 72;
// Program LFO offsets count from the start of the file, while the keygroup ones below count from
// the keygroup record.
constexpr int32_t ProgramLfoA = 116;
constexpr int32_t ProgramLfoB = 184;
// Performance block, from its base.
constexpr int32_t KeyFadeSwitch = 816;
constexpr int32_t KeyFadeIn = 822;
constexpr int32_t KeyFadeOut = 824;
constexpr int32_t KeySwitchSwitch = 840;
constexpr int32_t KeySwitchKey = 842;
// Keygroup fields.
constexpr int32_t LowKey = 4, HighKey = 8, LowVelocity = 12, HighVelocity = 16, RootKey = 20;
constexpr int32_t KeyTracking = 48;
constexpr int32_t Gain = 72, Pan = 88;
constexpr int32_t FilterKind = 100, Cutoff = 104, Resonance = 108, FilterEnvAmount = 120;
constexpr int32_t KeygroupLfoA = 452, KeygroupLfoB = 520;
constexpr int32_t AmplitudeLevelByVelocity = 300;
constexpr int32_t ReleaseTrigger = 594;

constexpr int FileTypeAiff = 199;
// LFO number 1 becomes modulation source 7 and number 2 source 8.
constexpr int LfoSourceBase = 6;
// The writer has two LFOs per zone: a third record has none to become.
constexpr int WrittenLfos = 2;

int32_t Int32(const ByteBuffer& file, int64_t at)
{
    return static_cast<int32_t>(file.GetUInt32BE(static_cast<int32_t>(at)));
}
int16_t Int16(const ByteBuffer& file, int64_t at) { return file.GetInt16BE(static_cast<int32_t>(at)); }
float Float(const ByteBuffer& file, int64_t at) { return file.GetFloatBE(static_cast<int32_t>(at)); }
// Holds a 64-bit result at the ends of the int range instead of letting it wrap.
int Clamped(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// A time or rate as stored, or, when a damaged field holds no finite
// number (which no patch can carry), the value given, with a log line
// naming what was held and where.
float Finite(const ByteBuffer& file, int64_t at, float held, std::u16string_view where, std::u16string_view field)
{
    const float value = Float(file, at);
    if (std::isfinite(value))
        return value;
    WriteLogLine(u"MachFive " + std::u16string(where) + u": " + std::u16string(field) +
                 u" is no finite number; held to " + TextUtil::FloatToString(held));
    return held;
}

// A level (a sustain, resonance, amount or pan) scaled to 0..127 or
// -127..127; one that is no finite number is held to 0 with its log line,
// as the times are, rather than carried to the largest or smallest integer.
int Level(const ByteBuffer& file, int64_t at, std::u16string_view where, std::u16string_view field)
{
    // The product is cut, not rounded: 0.5 gives 63.5 and so 63.
    return TruncateToInt(Finite(file, at, 0.0f, where, field) * 127.0f);
}

std::u16string KeygroupAt(int32_t k) { return u"keygroup at " + TextUtil::IntToString(k); }

void Ranges(CVantrelStruct& zone, const ByteBuffer& program, int32_t k)
{
    CWAVFileInfo& s = zone.sample;
    // Computed in 64 bits because twelve times a damaged octave value can exceed 32 bits. An
    // offset of 1 moves a stored key 60 to 48; the root key below is taken without this shift.
    const int64_t shift = 12 * int64_t(Int32(program, OctaveOffset));
    s.lowKey = Clamped(Int32(program, k + LowKey) - shift);
    s.highKey = Clamped(Int32(program, k + HighKey) - shift);
    s.lowVelocity = Int32(program, k + LowVelocity);
    s.highVelocity = Int32(program, k + HighVelocity);
    // Runs after the shift, so it also lifts keys the shift made negative: 15 under an offset of 1
    // becomes 3 and then 0.
    if (s.lowKey < 4)
        s.lowKey = 0;
    if (s.lowVelocity == 1)
        s.lowVelocity = 0;
    s.rootKey = Int32(program, k + RootKey);
    const int32_t cents = Int32(program, ProgramTune);
    // Division and remainder both follow the sign of the tune: 250 gives 2 and 50, -250 gives -2
    // and -50.
    s.coarseTune = cents / 100;
    s.fineTune = cents % 100;
}

void Filter(CVantrelStruct& zone, const ByteBuffer& program, int32_t k)
{
    const int32_t kind = Int32(program, k + FilterKind);
    // Set before the switch so that a kind the switch does not list keeps its stored number with
    // the filter on.
    zone.filterType = kind;
    zone.filterOn = 1;
    switch (kind) {
    case 0: zone.filterType = 0; zone.filterOn = 0; break;
    case 1: case 2: case 3: case 7: case 8: zone.filterType = 0; break;
    case 4: zone.filterType = 1; break;
    case 5: zone.filterType = 3; break;
    case 6: zone.filterType = 2; break;
    default: break;
    }
    zone.filterCutoff = TruncateToInt(Float(program, k + Cutoff));
    // Compared after the cut to a whole number, so 20000.4 also turns the filter off. This has to
    // come before filterEnvOn is worked out, which depends on filterOn.
    if (zone.filterCutoff == 20000)
        zone.filterOn = 0;
    const std::u16string where = KeygroupAt(k);
    zone.filterResonance = Level(program, k + Resonance, where, u"filterResonance");
    zone.filterEnvIntensity = Level(program, k + FilterEnvAmount, where, u"filterEnvIntensity");
    // The scaled amount is what counts: a stored 0.005 becomes 0 and leaves the envelope off.
    zone.filterEnvOn = zone.filterEnvIntensity != 0 && zone.filterOn == 1 ? 1 : 0;
}

// The three envelopes share one layout from their attack field: decay at +8, sustain at +12,
// release at +16 and hold at +36. Pitch starts at 180, amplitude at 272 and the filter at 364.
// Times are copied as stored; only the sustain is scaled.
void Envelopes(CVantrelStruct& zone, const ByteBuffer& program, int32_t k)
{
    const std::u16string where = KeygroupAt(k);
    zone.pitchAttack = Finite(program, k + 180, 0.0f, where, u"pitchAttack");
    zone.pitchHold = Finite(program, k + 216, 0.0f, where, u"pitchHold");
    zone.pitchDecay = Finite(program, k + 188, 0.0f, where, u"pitchDecay");
    zone.pitchSustain = Level(program, k + 192, where, u"pitchSustain");
    zone.pitchRelease = Finite(program, k + 196, 0.0f, where, u"pitchRelease");
    zone.ampAttack = Finite(program, k + 272, 0.0f, where, u"ampAttack");
    zone.ampHold = Finite(program, k + 308, 0.0f, where, u"ampHold");
    zone.ampDecay = Finite(program, k + 280, 0.0f, where, u"ampDecay");
    zone.ampSustain = Level(program, k + 284, where, u"ampSustain");
    zone.ampRelease = Finite(program, k + 288, 0.0f, where, u"ampRelease");
}

void FilterEnvelope(CVantrelStruct& zone, const ByteBuffer& program, int32_t k)
{
    const std::u16string where = KeygroupAt(k);
    zone.filterAttack = Finite(program, k + 364, 0.0f, where, u"filterAttack");
    zone.filterHold = Finite(program, k + 400, 0.0f, where, u"filterHold");
    zone.filterDecay = Finite(program, k + 372, 0.0f, where, u"filterDecay");
    zone.filterSustain = Level(program, k + 376, where, u"filterSustain");
    zone.filterRelease = Finite(program, k + 380, 0.0f, where, u"filterRelease");
}

void Performance(CVantrelStruct& zone, const ByteBuffer& performance, int32_t base)
{
    // The tag is looked for at the start of the buffer, not at base. Without it the zone keeps the
    // fades and key switch it came with.
    if (performance.Size() < 4 || std::memcmp(performance.Data(), "perf", 4) != 0)
        return;
    const int64_t p = base;
    if (Int16(performance, p + KeyFadeSwitch) > 0) {
        zone.fadeLowKey = Int16(performance, p + KeyFadeIn);
        zone.fadeHighKey = Int16(performance, p + KeyFadeOut);
    }
    // The format holds a single switch key, so the zone's switch range is that one key.
    if (Int16(performance, p + KeySwitchSwitch) > 0)
        zone.keySwitchLow = zone.keySwitchHigh = Int16(performance, p + KeySwitchKey);
}

// One slot through its LFO to a destination, on the scale given; the
// pitch slot takes whole units of its amount as hundreds of cents.
void AddSlot(CVantrelStruct& zone, const ByteBuffer& program, int32_t k, MachFiveLfoAssignment& lfos, int32_t slot,
             int destination)
{
    CMod mod;
    // Unused slots leave here before the LFO step, so they take no LFO number from a later slot.
    if (!ReadMachFiveModSlot(k + slot, program, mod))
        return;
    // The code is read again from the file because mod.source already holds the mapped source, not
    // the stored code.
    if (!AssignMachFiveLfo(zone, program, mod, lfos, k, Int32(program, k + slot)))
        return;
    const bool pitch = destination == ModDestinationPitch;
    // A stored amount of 2 arrives as 254, and 254 / 127 * 100 gives 200 cents.
    if (pitch)
        mod.amount = mod.amount / 127 * 100;
    // The range is the count of whole steps from the minimum: -4800 to 4800 makes 9601 and -127 to
    // 127 makes 255.
    mod.amountMin = pitch ? -4800 : -127;
    mod.amountRange = pitch ? 9601 : 255;
    // With a controller the amount is also given to the controller and stays in cents; only a
    // pitch slot without one is scaled to the writer's LFO unit.
    if (mod.controlSource != 0) {
        mod.controlAmountMin = mod.amountMin;
        mod.controlAmountRange = mod.amountRange;
        mod.controlAmount = mod.amount;
    } else if (pitch) {
        // The slot's LFO swings the pitch by the slot's cents.
        mod.amount *= WriterLfoPitchAmountPerCent;
    }
    mod.destination = destination;
    zone.AddModulation(mod);
}

} // namespace

bool ReadMachFiveModSlot(int32_t slot, const ByteBuffer& program, CMod& mod)
{
    const int32_t code = Int32(program, slot);
    // The amount lies four bytes after the code. It is tested before it is cut to a whole number,
    // so a tiny amount still counts as a used slot.
    const float amount = Float(program, int64_t(slot) + 4) * 127.0f;
    if (code == 0 || amount == 0.0f)
        return false;
    mod.source = MapModSourceCode(code, MachFiveFileType);
    // The controller goes by pairs of codes, the even and odd code of a pair differing only in the
    // LFO record they stand for. Codes 4, 5, 10 and 11 use an LFO without a controller.
    mod.controlSource = code == 6 || code == 7 || code == 12 || code == 13   ? 2
                        : code == 8 || code == 9 || code == 14 || code == 15 ? 3
                                                                             : 0;
    mod.amount = TruncateToInt(amount);
    return true;
}

// Even codes take record A and odd ones B; codes below 10 take the program's records, the others
// the keygroup's. Code 13 in a keygroup at 3664 gives index 3 and the record at 4184. Callers must
// pass only codes 4 to 15.
void LocateMachFiveLfo(int code, int32_t keygroup, int& index, int32_t& record)
{
    const bool even = code % 2 == 0;
    if (code < 10) {
        index = even ? 0 : 1;
        record = even ? ProgramLfoA : ProgramLfoB;
    } else {
        index = even ? 2 : 3;
        record = keygroup + (even ? KeygroupLfoA : KeygroupLfoB);
    }
}

void FillMachFiveLfo(CVantrelStruct& zone, const ByteBuffer& program, int32_t record, int number)
{
    if (number < 1 || number > WrittenLfos)
        return;
    LfoSettings& lfo = zone.lfos[static_cast<std::size_t>(number - 1)];
    // An unlisted shape leaves the waveform the zone already had, as an unlisted retrigger value
    // does below.
    switch (Int32(program, int64_t(record) + 4)) {
    case 0: lfo.waveform = 0; break;
    case 1: lfo.waveform = 1; break;
    case 2:
    case 3: lfo.waveform = 3; break;
    // The two ramp shapes of the format: the writer's sawtooth.
    case 4:
    case 5: lfo.waveform = 2; break;
    case 6: lfo.waveform = 6; break;
    default: break;
    }
    const std::u16string where = u"LFO record at " + TextUtil::IntToString(record);
    // A damaged rate falls back to the zone's present one, while a damaged delay falls back to 0.
    lfo.frequency = Finite(program, int64_t(record) + 8, lfo.frequency, where, u"rate");
    // Seconds; the zone takes milliseconds.
    lfo.delay = Finite(program, int64_t(record) + 12, 0.0f, where, u"delay") * 1000.0f;
    switch (Int32(program, int64_t(record) + 20)) {
    case 0:
    case 1: lfo.retrigger = 0; break;
    case 2:
    case 3: lfo.retrigger = 1; break;
    default: break;
    }
}

bool AssignMachFiveLfo(CVantrelStruct& zone, const ByteBuffer& program, CMod& mod, MachFiveLfoAssignment& lfos,
                       int32_t keygroup, int code)
{
    // Once a fourth record has been met this refuses each later slot, even one whose source is no
    // LFO or whose record already has a number.
    if (lfos.count >= 4)
        return false;
    // Other codes are no LFO: the modulation keeps the source it was mapped to and is added.
    if (code < 4 || code > 15)
        return true;
    int index = 0;
    int32_t record = 0;
    LocateMachFiveLfo(code, keygroup, index, record);
    int& number = lfos.numbers[static_cast<std::size_t>(index)];
    if (number == 0) {
        // The count goes up before the test, so the fourth record is counted but gets no number.
        // The first three get 1, 2 and 3.
        if (++lfos.count == 4)
            return false;
        number = lfos.count;
        FillMachFiveLfo(zone, program, record, number);
    }
    mod.source = number + LfoSourceBase;
    // The third record keeps number 3, so later slots that use it are turned away here as well
    // without being counted again.
    return number <= WrittenLfos;
}

void MapMachFiveModulations(CVantrelStruct& zone, const ByteBuffer& program, int32_t k)
{
    MachFiveLfoAssignment lfos;
    // The pitch slot goes first, so an LFO it uses becomes number 1 and cannot be crowded out by
    // the slots below.
    AddSlot(zone, program, k, lfos, 64, ModDestinationPitch);
    const std::pair<int32_t, int> slots[] = {{80, 2}, {92, 3}, {124, 1}, {132, 24}};
    for (const auto& [slot, destination] : slots)
        AddSlot(zone, program, k, lfos, slot, destination);
    // Pairs of field offset and destination. The fields lie 20, 24 and 28 bytes after the attack
    // of each envelope; the amplitude one at +28, which is 300, is left out and handled after the
    // loop.
    const std::pair<int32_t, int> velocity[] = {{200, 11}, {204, 12}, {208, 22}, {292, 5},
                                                {296, 6},  {384, 8},  {388, 9},  {392, 21}};
    for (const auto& [at, destination] : velocity) {
        const float x = Float(program, k + at) * 127.0f;
        if (x != 0.0f)
            AddPlainModulation(ModSourceVelocity, destination, TruncateToInt(x), zone);
    }
    // The amplitude envelope's level by velocity is the zone's velocity depth,
    // in place of the default one: written as a velocity modulation of the
    // envelope's intensity it leaves the level as it is, and the keygroup
    // would lose its velocity sensitivity.
    if (const float x = Float(program, k + AmplitudeLevelByVelocity) * 127.0f; x != 0.0f)
        zone.velocityToVolume = std::clamp(TruncateToInt(x), -127, 127);
    // Source 6 does not collide with the LFOs, whose sources start at 7.
    constexpr int KeyPosition = 6;
    const std::pair<int32_t, int> key[] = {{212, 13}, {304, 7}, {396, 10}};
    for (const auto& [at, destination] : key) {
        // The factor just under 64 keeps a full amount of 1.0 at 63 once it is cut to a whole
        // number.
        const float x = Float(program, k + at) * 63.999f;
        if (x != 0.0f)
            AddPlainModulation(KeyPosition, destination, TruncateToInt(x), zone);
    }
}

int MapMachFiveZone(CVantrelStruct& zone, const ByteBuffer& program, const ByteBuffer& performance,
                    std::u16string_view samplePath, const MachFiveKeygroup& keygroup, int32_t base)
{
    const int32_t k = keygroup.offset;
    const std::u16string path(samplePath);
    FileType kind = -1;
    // Reads the sample file's header into zone.sample before anything else, so the key range, root
    // key and tuning that Ranges writes later are the ones that stay.
    GetWAVInfo(0, path, ByteBuffer(), zone.sample, kind);
    if (kind == FileTypeAiff)
        zone.sample.sampleStart = 0;
    zone.samplePath = path;
    zone.sample.name = PathUtil::GetFileName(PathUtil::RemoveExtension(path));
    Performance(zone, performance, base);
    Ranges(zone, program, k);
    // Stored 0 and 2 both give 1, which sets full tracking, and stored 1 gives 0. The 64-bit step
    // keeps the subtraction and abs from overflowing on the smallest integer.
    zone.keyTracking = Clamped(std::abs(int64_t(Int32(program, k + KeyTracking)) - 1));
    if (zone.keyTracking == 1)
        zone.keyTrackingAmount = 100;
    zone.releaseTrigger = Int16(program, k + ReleaseTrigger) == 1 ? 1 : 0;
    const float gain = Float(program, k + Gain);
    // Two straight lines that meet at a gain of 1.0, which gives 0: 1.5 gives 6, 0.5 gives -48 and
    // 0 gives -96.
    zone.zoneVolume = TruncateToInt((gain - 1.0f) * (gain >= 1.0f ? 12.0f : 96.0f));
    zone.zonePan = Level(program, k + Pan, KeygroupAt(k), u"zonePan");
    // One header field serves both directions, so up and down are equal.
    zone.pitchBendDown = zone.pitchBendUp = static_cast<float>(Int32(program, BendRange));
    Envelopes(zone, program, k);
    Filter(zone, program, k);
    FilterEnvelope(zone, program, k);
    MapMachFiveModulations(zone, program, k);
    // Comes last so that it works on the zone with its ranges, filter and modulations already in
    // place.
    zone.Normalize();
    return 2;
}
