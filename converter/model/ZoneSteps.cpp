#include "converter/model/ZoneSteps.h"

#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>

namespace {

constexpr int32_t EXSChunkHeader = 84;
constexpr int32_t EXSWalkMask = 0x7FFF;

bool KeepsGigaZone(const CVantrelStruct& zone)
{
    return zone.zoneVolume > -96 && zone.sample.highVelocity > 5 && !zone.samplePath.empty();
}

int32_t ReadWord(const ByteBuffer& file, int32_t offset, bool littleEndian)
{
    return littleEndian ? file.GetInt32LE(offset) : static_cast<int32_t>(file.GetUInt32BE(offset));
}

// The offset of the first chunk whose type is the wanted one or above; 0
// when the walk leaves the file first.
int32_t FindChunk(const ByteBuffer& file, int wantedType, bool littleEndian)
{
    int64_t offset = 0;
    while (offset + EXSChunkHeader <= file.Size()) {
        const int type = file.Data()[offset + 3] & 7;
        if (type >= wantedType)
            return static_cast<int32_t>(offset);
        offset += (ReadWord(file, static_cast<int32_t>(offset) + 4, littleEndian) & EXSWalkMask) + EXSChunkHeader;
    }
    return 0;
}

// A zero-terminated text at offset, cut to at most limit bytes; end is the
// offset of its own terminator (or of the buffer's end), so that what
// follows an overlong text is read where it lies.
std::u16string ZeroTerminatedText(const ByteBuffer& file, int32_t offset, int32_t limit, int32_t& end)
{
    end = offset;
    std::string bytes;
    while (end < file.Size() && file.Data()[end] != 0) {
        if (end - offset < limit)
            bytes.push_back(static_cast<char>(file.Data()[end]));
        ++end;
    }
    return NarrowToWide(bytes);
}

} // namespace

int HandZoneToTarget(CSampler& target, CVantrelStruct& zone, ZoneStepRule rule, int targetKind)
{
    switch (rule) {
    case ZoneStepRule::EmuE4:
        if (targetKind == 215 || targetKind == 227 || targetKind == 256)
            return 1;
        break;
    case ZoneStepRule::Roland:
        target.AddSample(zone);
        return 2;
    case ZoneStepRule::Giga: {
        if (!KeepsGigaZone(zone))
            return 1;
        // A crossfade that ends below where it starts leaves no velocity
        // the zone could play at.
        if (zone.sample.lowVelocity > zone.sample.highVelocity) {
            WriteLogLine(u"GigaStudio zone of " + zone.sample.name + u" has the velocity range " +
                         TextUtil::IntToString(zone.sample.lowVelocity) + u".." +
                         TextUtil::IntToString(zone.sample.highVelocity) + u"; dropped");
            return 1;
        }
        if (zone.sample.lowVelocity < 5)
            zone.sample.lowVelocity = 0;
        WriteLogLine(u"RR: " + TextUtil::IntToString(zone.cycleMode));
        const int result = target.AddSample(zone);
        WriteLogLine(u"BACK");
        return result;
    }
    case ZoneStepRule::Common:
        break;
    }
    return target.AddSample(zone);
}

int LogEXSLayout(const ByteBuffer& file, EXSLayout& layout)
{
    const bool littleEndian = file.Size() > 0 && file.Data()[0] != 0;
    const int32_t magicLetter = littleEndian ? 16 : 19;
    const int32_t sizeMask = file.Size() > magicLetter && file.Data()[magicLetter] == 'J' ? 0x7FFF : 0xFFFFFF;
    layout.zoneCount = ReadWord(file, 88, littleEndian);
    layout.groupCount = ReadWord(file, 92, littleEndian);
    layout.sampleCount = ReadWord(file, 96, littleEndian);
    layout.zoneOffset = layout.zoneCount ? FindChunk(file, 1, littleEndian) : 0;
    layout.groupOffset = layout.groupCount ? FindChunk(file, 2, littleEndian) : 0;
    layout.sampleOffset = layout.sampleCount ? FindChunk(file, 3, littleEndian) : 0;
    layout.paramOffset = FindChunk(file, 4, littleEndian);
    const auto chunkSize = [&](int32_t offset) { return (ReadWord(file, offset + 4, littleEndian) & sizeMask) + EXSChunkHeader; };
    layout.zoneChunkSize = chunkSize(layout.zoneOffset);
    layout.groupChunkSize = chunkSize(layout.groupOffset);
    layout.sampleChunkSize = chunkSize(layout.sampleOffset);
    const std::pair<const char16_t*, int32_t> lines[] = {
        {u"EXS ZoneLoc: ", layout.zoneOffset},      {u"EXS GroupLoc: ", layout.groupOffset},
        {u"EXS SampleLoc: ", layout.sampleOffset},  {u"EXS ParamLoc: ", layout.paramOffset},
        {u"EXS ZoneAmt: ", layout.zoneCount},       {u"EXS GroupAmt: ", layout.groupCount},
        {u"EXS ZoneLen: ", layout.zoneChunkSize},   {u"EXS GroupLen: ", layout.groupChunkSize},
        {u"EXS SampleLen: ", layout.sampleChunkSize}};
    for (const auto& [label, value] : lines)
        WriteLogLine(label + TextUtil::IntToString(value));
    return 2;
}

std::u16string GetEXSSamplePath(const ByteBuffer& file, int32_t chunkOffset)
{
    // Read as the listing and the zone name read them, so that all three
    // name one file.
    return file.GetText(1, chunkOffset + 164, 256) + file.GetText(1, chunkOffset + 20, 64);
}

int32_t ReadHALionSampleNames(const ByteBuffer& file, int32_t position, std::u16string& path, std::u16string& name)
{
    if (position + 16 < file.Size() && file.Data()[position + 16] == 0xFF)
        position += 70;
    int32_t end = 0;
    path = ZeroTerminatedText(file, position + 16, 512, end);
    name = ZeroTerminatedText(file, end + 1, 512, end);
    const int32_t next = std::min(end + 1, file.Size());
    if (name.empty())
        name = PathUtil::GetFileName(path);
    // Blanks and control characters go from the ends only: a folder or file
    // name with a space inside is still the sample's.
    path = TextUtil::Trim(path);
    name = TextUtil::TrimRight(name);
    return next;
}
