/*
 * Holds the behaviour of a zone record: its sample and loop data, envelopes, modulation slots and
 * velocity curves. AddModulation folds three common routings into plain zone fields and merges or
 * appends the rest, so that the slots in use are the first UsedModulations() entries. Normalize
 * repairs loop and envelope flags once the fields are filled in, relying on LoopFrames, which in
 * turn depends on how the sample names its loop end. Copying is selective: some members of the
 * target survive it.
 */
#include "converter/model/ZoneModel.h"

#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// low .. high, where a scale without steps (high below low) gives low.
int ClampToScale(long long value, int low, int high)
{
    // The outer max lets low win when high is below it, a case in which std::clamp would be
    // undefined.
    return static_cast<int>(std::max<long long>(low, std::min<long long>(value, high)));
}

// The integer part of a static depth change, within -127 .. 127; a scale of
// zero steps changes nothing.
int ScaledDepth(int amount, double scale)
{
    // With the scale 128 of a range from -127 to 127, an amount of 64 gives 63.5 and so a depth of
    // 63.
    double change = amount * 127.0 / scale;
    // Zero over zero is NaN, which must not reach the integer cast. A nonzero amount over zero is
    // infinite and is held by the clamp.
    if (std::isnan(change))
        return 0;
    // 254 is the widest step a depth can take, from -127 to 127, so the limit loses nothing the
    // caller's own clamp would keep.
    return static_cast<int>(std::clamp(std::trunc(change), -254.0, 254.0));
}

} // namespace

// The two container indices belong to the target and survive the copy. Saving and restoring them
// around a whole assignment means that a newly added field is copied without a change here.
void CWAVFileInfo::Assign(const CWAVFileInfo& source)
{
    int left = containerIndex;
    int right = containerIndexRight;
    *this = source;
    containerIndex = left;
    containerIndexRight = right;
}

// The stored pointCount is one less than count. A count of 5 stores 4 and copies four pairs, while
// a count of 8 stores 7 and copies eight. Entries that the vectors are too short to supply keep
// their old values, as do all levels and times when count is 1 or less.
void CEnv::SetPoints(const std::vector<int>& newLevels, const std::vector<float>& newTimes, int count)
{
    pointCount = count - 1;
    if (count <= 1)
        return;
    int pairs = pointCount <= 6 ? pointCount : 8;
    for (int i = 0; i < pairs; ++i) {
        if (static_cast<std::size_t>(i) < newLevels.size())
            levels[i] = newLevels[i];
        if (static_cast<std::size_t>(i) < newTimes.size())
            times[i] = newTimes[i];
    }
}

void CEnv::GetPoints(std::vector<float>& outTimes, std::vector<int>& outLevels) const
{
    outTimes.assign(128, 0.0f);
    outLevels.assign(128, 0);
    int points = pointCount <= 6 ? std::max(pointCount, 0) : 8;
    for (int i = 0; i < points; ++i) {
        outTimes[i] = times[i];
        outLevels[i] = levels[i];
    }
    // Up to a pointCount of 6 the result has one more entry than was copied, left at zero as a
    // closing point: 4 gives five entries. Above that, exactly the eight stored pairs are
    // returned.
    std::size_t length = pointCount <= 6 ? static_cast<std::size_t>(points + 1) : 8;
    outTimes.resize(length);
    outLevels.resize(length);
}

// Copies everything except the control amount and its scale, which stay those of the target.
void CMod::AssignWithTable(const CMod& source)
{
    int keptMin = controlAmountMin;
    int keptRange = controlAmountRange;
    int keptAmount = controlAmount;
    *this = source;
    controlAmountMin = keptMin;
    controlAmountRange = keptRange;
    controlAmount = keptAmount;
    // SetPoints recomputes the table from the points and switches it on. The source's table and
    // flag must therefore be copied afterwards, or a table made by SetResponse would be lost.
    SetPoints(source.pointX, source.pointY, source.segmentShape);
    table = source.table;
    useTable = source.useTable;
}

void CMod::GetPoints(std::array<int, PointCount>& x, std::array<int, PointCount>& y,
                     std::array<int, 2 * PointCount>& shapes) const
{
    x = pointX;
    y = pointY;
    shapes = segmentShape;
}

void CMod::SetPoints(const std::array<int, PointCount>& x, const std::array<int, PointCount>& y,
                     const std::array<int, 2 * PointCount>& shapes)
{
    pointX = x;
    pointY = y;
    segmentShape = shapes;
    int segment = 0;
    for (int input = 0; input < TableSize; ++input) {
        // The segment only moves forward, which expects pointX in ascending order. Stopping at
        // PointCount - 2 keeps segment + 1 a valid index.
        while (segment < PointCount - 2 && input >= pointX[segment + 1])
            ++segment;
        long long run = static_cast<long long>(pointX[segment + 1]) - pointX[segment];
        long long rise = static_cast<long long>(pointY[segment + 1]) - pointY[segment];
        long long offset = input - pointX[segment];
        long long value = pointY[segment];
        // Inputs before the first point keep its value, and capping the offset at run holds the
        // last value beyond the final point. Between points (0, 0) and (100, 50), input 30 gives
        // 50 * 30 / 100 = 15. The test of run avoids a division by zero where two points share an
        // x.
        if (run != 0 && offset > 0)
            value += rise * std::min(offset, run) / run;
        table[input] = static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    }
    useTable = 1;
}

void CMod::SetResponse(const std::array<double, TableSize>& response)
{
    curve.assign(response.begin(), response.end());
    ownCurve = true;
    for (int input = 0; input < TableSize; ++input)
        table[input] = static_cast<int>(std::lround(std::clamp(response[input], 0.0, 1.0) * 127.0));
    useTable = 1;
}

// The stored count is clamped here so that loops and indexing stay within the slot array; use this
// instead of modulationCount when reading slots.
int CVantrelStruct::UsedModulations() const { return std::clamp(modulationCount, 0, ModulationCapacity); }

void CVantrelStruct::CopyFrom(const CVantrelStruct& source)
{
    if (&source == this)
        return;
    static_cast<ZoneSettings&>(*this) = source;
    sample.Assign(source.sample);
    modulationCount = source.UsedModulations();
    // Slots past the copied count keep their old contents, which the smaller count hides.
    for (int i = 0; i < modulationCount; ++i)
        modulations[i].AssignWithTable(source.modulations[i]);
}

void CVantrelStruct::AddModulation(const CMod& modulation)
{
    if (modulation.source == 0 || modulation.destination == 0)
        return;
    if (modulation.amount == 0 && modulation.controlAmount == 0)
        return;
    // The highest amount of a scale is amountMin + amountRange - 1, so this is one step above it:
    // -127 and 255 give 128.
    double scale = static_cast<float>(modulation.amountMin + modulation.amountRange);
    if (modulation.source == ModSourceVelocity && modulation.destination == ModDestinationVolume) {
        velocityToVolume = std::clamp(velocityToVolume + ScaledDepth(modulation.amount, scale), -127, 127);
        return;
    }
    if (modulation.source == ModSourceVelocity && modulation.destination == ModDestinationCutoff) {
        velocityToCutoff = std::clamp(velocityToCutoff + ScaledDepth(modulation.amount, scale), -127, 127);
        return;
    }
    if (modulation.source == ModSourcePitchBend && modulation.destination == ModDestinationPitch) {
        // An amount of 64 on a scale of 128 adds 12 to the range. The sum starts from pitchBendUp
        // and is written to both directions, so a differing pitchBendDown is replaced.
        double range = pitchBendUp + modulation.amount * 24.0 / scale;
        if (std::isnan(range))
            return;
        pitchBendUp = pitchBendDown = static_cast<float>(std::clamp(range, -24.0, 24.0));
        return;
    }
    int used = UsedModulations();
    for (int i = 0; i < used; ++i) {
        CMod& slot = modulations[i];
        // Source, destination and control source together identify a routing. The sum is held to
        // the scale of the slot already present: 100 plus 50 on -127 to 127 stays at 127.
        if (slot.source != modulation.source || slot.destination != modulation.destination ||
            slot.controlSource != modulation.controlSource)
            continue;
        slot.amount = ClampToScale(static_cast<long long>(slot.amount) + modulation.amount, slot.amountMin,
                                   slot.amountMin + slot.amountRange - 1);
        slot.controlAmount =
            ClampToScale(static_cast<long long>(slot.controlAmount) + modulation.controlAmount,
                         slot.controlAmountMin, slot.controlAmountMin + slot.controlAmountRange - 1);
        return;
    }
    // Checked only after the search for a match, so a full zone still accepts amounts for routings
    // it already has.
    if (used == ModulationCapacity) {
        WriteLogLine(u"Modulation dropped: all 100 slots of the zone are in use");
        return;
    }
    modulations[used].Assign(modulation);
    modulationCount = used + 1;
}

void CVantrelStruct::Normalize()
{
    CWAVFileInfo& s = sample;
    if (s.loopCount > 0) {
        // A loop of one frame or none, in whichever form the sample names
        // its end, is no loop.
        if (LoopFrames() <= 1) {
            s.loopMode = 0;
            s.loopOn = 0;
            s.loopStart = 0;
            if (s.sampleEnd > 0) {
                s.loopEnd = s.sampleEnd - 1;
            } else {
                // A mapper's zero width or channel count must not divide.
                int bytes = std::max(s.bitsPerSample / 8, 1);
                int channelCount = std::max(s.channels, 1);
                // The sample end is derived from the byte length if that is known: 4000 bytes of
                // 16-bit stereo give 4000 / 2 / 2 - 1 = 999. Otherwise a length of 3000 frames is
                // assumed and dataLength is set to match.
                if (s.dataLength > 0) {
                    s.sampleEnd = s.dataLength / bytes / channelCount - 1;
                } else {
                    s.sampleEnd = 3000;
                    // A file's channel count may be any 32-bit number.
                    s.dataLength = int(std::min<int64_t>(int64_t(bytes) * channelCount * 3000, INT32_MAX));
                }
                // Data shorter than one frame makes sampleEnd -1, so the loop end is held at 0.
                s.loopEnd = std::max(s.sampleEnd - 1, 0);
            }
        } else {
            if (s.loopMode == 0)
                s.loopMode = 2;
            s.loopOn = 1;
        }
    }
    if (voiceMode == 2)
        filterEnvRetrigger = 0;
    // The order must match the envelope indices passed to IsEnvelopeEmpty: 0 pitch, 1 filter, 2
    // amplitude.
    int* shapeFlags[] = {&pitchEnvUseShape, &filterEnvUseShape, &ampEnvUseShape};
    for (int index = 0; index < 3; ++index)
        if (*shapeFlags[index] == 1 && IsEnvelopeEmpty(index))
            *shapeFlags[index] = 0;
}

// Decides whether loopEnd names the last looped frame or the one after it. Code that writes or
// measures a loop has to go through this rule, or loops come out one frame off.
bool CVantrelStruct::LoopEndIsLastFrame() const
{
    return samplePath.empty() || isSlice || PathUtil::GetExtensionLower(samplePath) == u".wav";
}

int32_t CVantrelStruct::LoopEndFromLastFrame(int64_t lastFrame) const
{
    const int64_t end = LoopEndIsLastFrame() ? lastFrame : lastFrame + 1;
    return static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
}

// Start 100 and end 199 make 100 frames when the end is inclusive and 99 when it is not. The
// subtraction is done in 64 bits so that extreme values cannot overflow.
int64_t CVantrelStruct::LoopFrames() const
{
    return int64_t(sample.loopEnd) - sample.loopStart + (LoopEndIsLastFrame() ? 1 : 0);
}

bool CVantrelStruct::IsEnvelopeEmpty(int index) const
{
    const CEnv& envelope = envelopes[index];
    // An envelope whose two counts disagree is reported as not empty, whatever its points hold.
    if (envelope.pointCount != envelope.lastPoint + 1)
        return false;
    int points = std::clamp(envelope.lastPoint, 0, CEnv::PointCapacity);
    for (int i = 0; i < points; ++i)
        if (envelope.levels[i] > 0 || envelope.times[i] > 0.0f)
            return false;
    return true;
}

void CVantrelStruct::DropAftertouchModulations()
{
    for (int i = 0; i < UsedModulations(); ++i) {
        CMod& slot = modulations[i];
        if (slot.source == ModSourcePolyAftertouch || slot.source == ModSourceChannelAftertouch) {
            // Slots are blanked in place and the count stays, so the others keep their positions.
            // Blank slots are still counted and copied out by CopyModulationsTo, so readers must
            // skip source 0.
            slot.source = 0;
            slot.destination = 0;
        }
    }
}

void CVantrelStruct::CopyModulationsTo(int& count, std::vector<CMod>& slots) const
{
    count = UsedModulations();
    slots.assign(modulations.begin(), modulations.begin() + count);
}

// Hands out a copy, so changes to buffer do not reach the zone.
void CVantrelStruct::GetVelocityVolumeCurve(std::vector<double>& buffer, int& count) const
{
    buffer.assign(velocityVolumeCurve.begin(), velocityVolumeCurve.end());
    count = 128;
}

void CVantrelStruct::GetVelocityCutoffCurve(std::vector<double>& buffer, int& count) const
{
    buffer.assign(velocityCutoffCurve.begin(), velocityCutoffCurve.end());
    count = 128;
}
