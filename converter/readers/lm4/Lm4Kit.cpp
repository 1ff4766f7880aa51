/*
 * Reads the LM-4 kit text and translates a pad's fields into a zone. ReadLm4Kit keeps just the
 * lines with the full number of fields, and MapLM4Zone relies on that when it indexes them
 * unchecked. The mapping looks the sample up in the file table, reads the sample's header, then
 * lays the pad's own start, keys, velocities, level and voice group over it, and normalizes the
 * zone last.
 */
#include "converter/readers/lm4/Lm4Kit.h"

#include "converter/model/Numbers.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The index must lie below Lm4PadFieldCount; a fraction is cut off, not rounded.
int FieldInt(const TextList& fields, int index)
{
    return TruncateToInt(TextUtil::ToFloat(fields[static_cast<std::size_t>(index)]));
}

// A linear level factor as a decibel step of the kit's coarse scale.
int LevelStep(double value)
{
    // The factors 0 and 1 both stay at step 0, which also keeps 0 out of the division. A factor of
    // 0.5 gives -3 / 0.5 = -6 and 2.0 gives 6; 0.02 would give -150 and is held at -96.
    int step = 0;
    if (value != 0.0 && value != 1.0)
        step = TruncateToInt(value < 1.0 ? -3.0 / value : value * 3.0);
    return std::clamp(step, -96, 12);
}

} // namespace

bool ReadLm4Kit(std::u16string_view kitPath, std::u16string_view text, Lm4Kit& kit)
{
    TextList lines;
    TextUtil::SplitAndTrim(text, u"\r\n", lines);
    if (lines.size() < 3)
        return false;
    std::u16string folder = PathUtil::GetFolder(kitPath) + lines[2];
    // The last character goes whatever it is, so the third line is expected to end in a separator;
    // the users of the folder add one again.
    if (!folder.empty())
        folder.pop_back();
    kit.sampleFolder = folder;
    kit.pads.clear();
    for (const std::u16string& line : lines) {
        TextList fields;
        // The leading lines pass through the same test, and a line with one field more or less is
        // skipped without notice.
        if (TextUtil::SplitAndTrim(line, u",", fields) == Lm4PadFieldCount)
            kit.pads.push_back(std::move(fields));
    }
    return true;
}

Lm4Level MapLm4Levels(double left, double right)
{
    Lm4Level level;
    if ((left == 1.0 && right == 1.0) || (left == 0.0 && right == 0.0))
        return level;
    const int stepLeft = LevelStep(left);
    const int stepRight = LevelStep(right);
    const float diff = static_cast<float>(stepLeft - stepRight);
    level.volume = stepLeft - static_cast<int>(std::trunc(diff / -2.0f));
    if (stepLeft > 0 && stepRight > 0)
        level.pan = static_cast<int>(std::trunc(diff / 12.0f * 127.0f));
    else if (stepLeft <= 0 && stepRight <= 0)
        level.pan = static_cast<int>(std::trunc(diff / 96.0f * 127.0f));
    return level;
}

int MapLM4Zone(CVantrelStruct& zone, const TextList& fields, const FileTable& table)
{
    CWAVFileInfo& s = zone.sample;
    const std::u16string& sampleFile = fields[Lm4FieldSampleFile];
    zone.samplePath = sampleFile;
    const std::size_t rows = std::min<std::size_t>(table.size(), FileTableRows);
    // The first row with the pad's file name wins; without one, the path stays the bare name from
    // the field.
    for (std::size_t row = 0; row < rows; ++row) {
        if (PathUtil::GetFileName(table[row][0]) == sampleFile) {
            s.sampleIndex = static_cast<int>(row);
            zone.samplePath = table[row][0];
            s.name = PathUtil::RemoveExtension(table[row][0]);
            break;
        }
    }
    FileType code = -1;
    // This call comes before the pad's fields are stored, so that their values stand over whatever
    // it puts into the sample info.
    GetWAVInfo(0, zone.samplePath, ByteBuffer(), s, code);

    s.sampleStart = FieldInt(fields, 1);
    s.rootKey = FieldInt(fields, 3);
    s.lowKey = FieldInt(fields, 8);
    s.highKey = FieldInt(fields, 9);
    // The fields are any numbers: summed wide, two large ones neither
    // overflow nor wrap to a zero that would collapse the range.
    if (int64_t(s.lowKey) + s.highKey == 0)
        s.lowKey = s.highKey = s.rootKey;
    const int lowVelocity = FieldInt(fields, 6);
    const int highVelocity = FieldInt(fields, 7);
    if (int64_t(lowVelocity) + highVelocity == 0) {
        s.lowVelocity = 0;
        s.highVelocity = 127;
    } else {
        // A low velocity of 1 to 3 is opened down to 0: a pad of 3 to 90 plays from 0 to 90.
        s.lowVelocity = lowVelocity < 4 ? 0 : lowVelocity;
        s.highVelocity = highVelocity;
    }

    const Lm4Level level = MapLm4Levels(TextUtil::ToFloat(fields[10]), TextUtil::ToFloat(fields[11]));
    zone.zoneVolume = level.volume;
    zone.zonePan = level.pan;

    const int group = FieldInt(fields, 12);
    if (group > 0) {
        zone.voiceGroup = group;
        zone.maxVoices = FieldInt(fields, 13);
        if (zone.maxVoices == 1)
            zone.voiceMode = 1;
    }
    zone.ampEnvIntensity = 127;
    zone.ampRelease = 10.0f;
    zone.Normalize();
    return 2;
}
