#pragma once
// The zone step: where one source zone becomes a zone record of the
// converter's model and reaches the conversion target. Every format driver
// calls it once per zone with its own mapper.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <string>

// The few formats whose step differs from the common one.
enum class ZoneStepRule {
    Common,
    EmuE4,  // not added for the target kinds 215, 227 and 256
    Roland, // 2 whenever the mapper succeeded, whatever the target answered
    Giga,   // acceptance rules, velocity repair and two log lines
};

// After a successful mapping: applies the rule and hands the zone to the
// target. 2 when the zone was added (Roland: mapped), 1 otherwise.
int HandZoneToTarget(CSampler& target, CVantrelStruct& zone, ZoneStepRule rule, int targetKind);

// A fresh zone record filled by the mapper (2 when it mapped a zone), then
// handed to the target; the record is gone when the step returns.
template <class Mapper>
int AddZone(CSampler& target, Mapper&& mapper, ZoneStepRule rule = ZoneStepRule::Common, int targetKind = 271)
{
    auto zone = MakeZoneRecord();
    if (mapper(*zone) != 2)
        return 1;
    return HandZoneToTarget(target, *zone, rule, targetKind);
}

// The chunk layout of a whole EXS24 file.
struct EXSLayout {
    int32_t zoneOffset = 0;
    int32_t groupOffset = 0;
    int32_t sampleOffset = 0;
    int32_t paramOffset = 0;
    int32_t zoneCount = 0;
    int32_t groupCount = 0;
    int32_t sampleCount = 0;
    int32_t zoneChunkSize = 0;
    int32_t groupChunkSize = 0;
    int32_t sampleChunkSize = 0;
};

// Fills the layout and logs it; always 2. Chunks that are missing or lie
// past the end give offset 0.
int LogEXSLayout(const ByteBuffer& file, EXSLayout& layout);
// The sample reference of a sample chunk: its folder text followed
// directly by its name, both with trailing blanks cut and control
// characters shown as blanks.
std::u16string GetEXSSamplePath(const ByteBuffer& file, int32_t chunkOffset);
// Reads the sample path and name of a HALion sample entry at position;
// answers the position after them.
int32_t ReadHALionSampleNames(const ByteBuffer& file, int32_t position, std::u16string& path, std::u16string& name);
