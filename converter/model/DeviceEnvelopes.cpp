/*
 * Reduces multi-segment hardware envelopes to four values by finding the first highest of four
 * levels: the times up to it add up to the attack, the times after it to the decay. Both
 * converters look their time bytes up in a table from BuildDeviceValueTable, and MarkPeakStages
 * splits a shaped envelope by the same peak rule. The two remaining functions stand alone: one
 * patches a cutoff curve, the other interpolates modulation amounts.
 */
#include "converter/model/DeviceEnvelopes.h"

#include "converter/model/DeviceValues.h"
#include "converter/model/Numbers.h"
#include "converter/model/ValueCurves.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int32_t EnsoniqCode = 1;
constexpr int32_t KurzweilCode = 212;

// Callers add in 64 bits, so a large offset plus a field position cannot wrap; a sum outside
// 0..INT32_MAX reads as 0.
int Byte(const ByteBuffer& bytes, int64_t offset)
{
    return offset >= 0 && offset <= INT32_MAX ? bytes.GetIntLE(static_cast<int32_t>(offset), 1) : 0;
}

float Entry(const std::vector<float>& table, int index)
{
    // The table must not be empty: size() - 1 would wrap and the read would leave it.
    return table[std::min(static_cast<std::size_t>(index), table.size() - 1)];
}

// The index of the first greatest of count levels, level(0) to
// level(count - 1).
template <class Level>
int FirstHighest(int count, Level level)
{
    // The strict comparison keeps the earlier of equal levels: 5, 9, 9, 3 gives 1.
    int peak = 0;
    for (int i = 1; i < count; ++i)
        if (level(i) > level(peak))
            peak = i;
    return peak;
}

// The position of the first greatest of the levels at first, first + step,
// ... last.
int PeakLevel(const ByteBuffer& bytes, int64_t base, int first, int last, int step)
{
    return first + step * FirstHighest((last - first) / step + 1,
                                       [&](int i) { return Byte(bytes, base + first + step * i); });
}

// The stages before the release: the fourth level is held.
constexpr int HeldStages = 4;

// Modulation amount to cents, one breakpoint every 20 units.
constexpr std::array<int32_t, 52> ModAmountCents = {
    0,   2,   4,   6,   8,   11,  13,  16,  18,  21,  24,  27,  30,  34,  37,  41,  45,  49,
    53,  58,  63,  65,  70,  76,  82,  88,  95,  102, 110, 118, 128, 137, 148, 160, 172, 187,
    200, 219, 238, 260, 285, 313, 345, 382, 427, 480, 545, 625, 729, 867, 1058, 1200};

} // namespace

void ConvertEnsoniqEnvelope(const ByteBuffer& source, int32_t offset, EnvelopeTimes& result)
{
    std::vector<float> times;
    BuildDeviceValueTable(EnsoniqCode, times);
    const auto time = [&](int at) { return Entry(times, Byte(source, int64_t{offset} + at)); };
    const int peak = PeakLevel(source, offset, 10, 28, 6);
    float attack = 0.0f, decay = 0.0f;
    // With the peak at 16, attack takes the times at 6 and 12 and decay those at 18 and 24; with
    // the peak at 28 the decay loop does not run and decay stays 0.
    for (int i = 10; i <= peak; i += 6)
        attack += time(i - 4);
    for (int i = peak; i <= 22; i += 6)
        decay += time(i + 2);
    result.attack = attack;
    result.decay = decay;
    result.sustain = Byte(source, int64_t{offset} + 28);
    result.release = time(30);
}

void MarkPeakStages(CEnv& envelope, int releaseSegments)
{
    // levels[0] is the start, hence the + 1. Levels 60, 127, 90, 90 after it put the peak at k =
    // 1: stages 0 and 1 are attack, 2 and 3 decay.
    const int peak = FirstHighest(HeldStages, [&](int k) { return envelope.levels[static_cast<std::size_t>(k) + 1]; });
    for (int k = 0; k < envelope.pointCount; ++k)
        envelope.stages[static_cast<std::size_t>(k)] = k <= peak ? CEnv::AttackStage
            : k < HeldStages                                     ? CEnv::DecayStage
            : k < HeldStages + releaseSegments                   ? CEnv::ReleaseStage
                                                                 : CEnv::NoStage;
}

ByteBuffer ReadKurzweilEnvelopeBytes(const ByteBuffer& data, int32_t offset, int& missing)
{
    ByteBuffer bytes;
    bytes.Allocate(16);
    for (int i = 0; i < 16; ++i)
        bytes.Data()[i] = static_cast<uint8_t>(Byte(data, int64_t{offset} + i));
    missing = 0;
    // Byte 5 goes first because its level feeds the next: when both times are 0, bytes 4 and 6
    // both end up with the level of byte 2.
    for (const int timeByte : {5, 7}) {
        if (bytes.Data()[timeByte] == 0) {
            bytes.Data()[timeByte - 1] = bytes.Data()[timeByte - 3];
            --missing;
        }
    }
    return bytes;
}

void ConvertKurzweilEnvelope(const ByteBuffer& source, int32_t offset, EnvelopeTimes& result)
{
    int missing = 0;
    const ByteBuffer b = ReadKurzweilEnvelopeBytes(source, offset, missing);
    std::vector<float> times;
    BuildDeviceValueTable(KurzweilCode, times);
    const auto time = [&](int at) { return Entry(times, b.Data()[at]); };
    const int peak = PeakLevel(b, 0, 2, 8, 2);
    float attack = 0.0f, decay = 0.0f;
    for (int k = 3; k <= peak + 1; k += 2)
        attack += time(k);
    for (int k = peak + 3; k <= 9; k += 2)
        decay += time(k);
    if (decay > 4.0f)
        decay *= 1.25f;
    else if (decay > 2.0f)
        decay *= 1.15f;
    decay = static_cast<float>(ClampFloat(decay, 0.0, 60.0));
    // The product in double precision of the single-precision 1.27, so that
    // a level of 100 gives 126.
    const int sustain = static_cast<int>(b.Data()[8] * static_cast<double>(1.27f));
    // Integer division makes the divisor 1 for a sustain of 0 and 2 for 1 to 126, so decay is
    // halved except on a full fall to 0.
    if (sustain < 127)
        decay /= static_cast<float>(2 - (127 - sustain) / 127);
    float release = time(11) / 2.0f;
    // A later release segment counts only while the level before it is not 0; once 0 is reached,
    // the release is over.
    if (b.Data()[10] != 0) {
        release += time(13) / 2.0f;
        if (b.Data()[12] != 0)
            release += time(15) / 2.0f;
    }
    result.attack = attack;
    result.decay = decay;
    result.sustain = sustain;
    result.release = release;
}

// The filter's scale is the cutoff curve of the stepped controllers but for
// three entries of its own.
void BuildEmuE4CutoffTable(IntArray& table)
{
    if (!table.empty())
        return;
    std::vector<int> curve;
    BuildCutoffCurve(curve);
    table.assign(curve.begin(), curve.end());
    table[81] = 430;
    table[89] = 521;
    table[167] = 2970;
}

int32_t ConvertModAmountToCents(int32_t amount)
{
    // INT32_MIN has no positive counterpart, so it is answered before the negation.
    if (amount < 0)
        return amount == INT32_MIN ? -1200 : -ConvertModAmountToCents(-amount);
    // The cap also keeps k + 1 inside the table: 999 gives k = 49.
    if (amount >= 1000)
        return 1200;
    const auto k = static_cast<std::size_t>(static_cast<float>(amount) * 0.05f);
    // An amount of 130 gives k = 6 and a fraction of 0.5: 13 plus 1.5 cut to 1, so 14.
    const double fraction = (amount - 20.0 * static_cast<double>(k)) / 20.0;
    return ModAmountCents[k] + static_cast<int32_t>((ModAmountCents[k + 1] - ModAmountCents[k]) * fraction);
}
