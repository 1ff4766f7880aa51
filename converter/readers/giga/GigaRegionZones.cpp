#include "converter/readers/giga/GigaRegionZones.h"

#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>

namespace {

int Byte(const ByteBuffer& list, int64_t at) { return list.GetIntLE(int32_t(std::min<int64_t>(at, INT32_MAX)), 1); }

// Dimension regions beyond a dimension's zone count (version 3) are unused.
std::vector<uint8_t> UseFlags(const GigaDimensionSet& dims, int32_t count)
{
    std::vector<uint8_t> used(std::size_t(count), 1);
    int64_t below = 1;
    for (int j = 0; j < dims.count && below < count; ++j) {
        const int64_t block = below * dims.slots[std::size_t(j)];
        const int64_t first = below * std::clamp(dims.zones[std::size_t(j)], 0, dims.slots[std::size_t(j)]);
        for (int64_t start = 0; start < count; start += block)
            for (int64_t d = start + first; d < start + block && d < count; ++d)
                used[std::size_t(d)] = 0;
        below = block;
    }
    return used;
}

} // namespace

int32_t GigaKeyboardSlots(const ByteBuffer& list, int32_t region, int32_t slotCount)
{
    const GigaDimensionSet dims = ReadGigaDimensions(list, region, slotCount, slotCount == 8);
    int32_t slots = 1;
    for (int j = 0; j < dims.count; ++j)
        if (dims.type[std::size_t(j)] == GigaDimKeyboard)
            slots = dims.slots[std::size_t(j)];
    // No keyboard slot lies beyond the region's dimension regions; a bit
    // count from the file would otherwise ask for up to 2^30 passes.
    const int32_t count = std::max(ReadGigaRegionLinks(list, region, slotCount).count, 1);
    if (slots > count) {
        WriteLogLine(u"GigaStudio region at " + TextUtil::IntToString(region) + u" has " +
                     TextUtil::IntToString(slots) + u" keyboard slots but " + TextUtil::IntToString(count) +
                     u" dimension regions; passes cut to " + TextUtil::IntToString(count));
        slots = count;
    }
    return slots;
}

GigaRegionZones ReadGigaRegionZones(const ByteBuffer& list, int32_t region, int32_t slotCount, bool keyboardPasses,
                                    int32_t pass, int32_t passes)
{
    GigaRegionZones result;
    result.lowKey = Byte(list, region + 20);
    result.highKey = Byte(list, region + 22);
    if (result.highKey < result.lowKey)
        std::swap(result.lowKey, result.highKey);
    const bool version3 = slotCount == 8;
    const GigaRegionLinks links = ReadGigaRegionLinks(list, region, slotCount);
    if (links.position < 0)
        return result;
    const int32_t n = links.count;

    int32_t layerCount = 1, velocityCount = 1, velocitySlot = 8;
    for (int32_t s = 0; s < slotCount; ++s) {
        const int32_t record = links.position + 12 + 8 * s;
        const int type = Byte(list, record);
        const int32_t count = int32_t(1) << std::min(Byte(list, record + 1), 30);
        if (type == GigaDimModWheel || type == GigaDimLayer || type == GigaDimKeyboard)
            layerCount = count;
        if (type == GigaDimVelocity) {
            velocityCount = count;
            if (velocitySlot == 8)
                velocitySlot = s;
        }
    }
    WriteLogLine(u"Before SetDimensions");
    result.dimensions = ReadGigaDimensions(list, region, slotCount, version3);
    WriteLogLine(u"After SetDimensions");
    const GigaDimensionSet& dims = result.dimensions;

    const std::vector<int32_t> lists = GigaDimensionRegionPositions(list, links.position, n);
    if (int32_t(lists.size()) < n) {
        WriteLogLine(u"GigaStudio region at " + TextUtil::IntToString(region) +
                     u" lists more dimension regions than the instrument list holds; skipped");
        return result;
    }
    for (std::size_t d = 1; d < lists.size(); ++d)
        if (lists[d] - lists[d - 1] != lists[1] - lists[0]) {
            WriteLogLine(u"GigaStudio region at " + TextUtil::IntToString(region) +
                         u" has dimension regions of unequal size; skipped");
            return result;
        }
    // Fields are addressed from each list's parameter base.
    std::vector<int32_t> bases(lists.size());
    for (std::size_t d = 0; d < lists.size(); ++d) {
        bases[d] = GigaDimensionRegionBase(list, lists[d]);
        if (bases[d] < 0) {
            WriteLogLine(u"GigaStudio region at " + TextUtil::IntToString(region) +
                         u" has a dimension region without parameters; skipped");
            return result;
        }
    }

    int64_t keyboardSlots = 1, keyboardStride = 1, stride = 1;
    std::array<int64_t, GigaMaxSlots> strides{};
    for (int j = 0; j < dims.count; ++j) {
        strides[std::size_t(j)] = stride;
        if (keyboardPasses && dims.type[std::size_t(j)] == GigaDimKeyboard) {
            keyboardSlots = dims.slots[std::size_t(j)];
            keyboardStride = stride;
        }
        // A stride past n splits no dimension region from dimension region 0,
        // so it stops growing there; file bit counts would otherwise carry it
        // past 64 bits.
        stride = std::min<int64_t>(stride * dims.slots[std::size_t(j)], int64_t(n) + 1);
    }
    const std::vector<uint8_t> used = version3 ? UseFlags(dims, n) : std::vector<uint8_t>(std::size_t(n), 1);
    const bool channels = dims.count > 0 && dims.type[0] == GigaDimSampleChannel;

    // A velocity zone's range is read from its first dimension region (the
    // one whose dimensions below velocity are all at zone 0) and starts
    // after the previous zone's upper limit. The velocity dimension's
    // stride finds both wherever it lies among the dimensions; velocity
    // below another dimension would otherwise take its neighbours' limits
    // and lose zones.
    int64_t velocityStride = std::max(n / velocityCount, 1);
    for (int j = 0; j < dims.count; ++j)
        if (dims.type[std::size_t(j)] == GigaDimVelocity)
            velocityStride = strides[std::size_t(j)];
    const auto velocityHigh = [&](int64_t first, int64_t zone) {
        const int64_t m = bases[std::size_t(first)];
        if (version3)
            return Byte(list, m + 204 + velocitySlot);
        const int stored = Byte(list, m + 188);
        return stored != 0 ? stored : int((zone + 1) * (128 / velocityCount) - 1);
    };
    const auto velocityLow = [&](int64_t first, int64_t zone) {
        if (zone == 0)
            return 0;
        const int64_t previous = first - velocityStride;
        const int u = version3 ? 0 : Byte(list, int64_t(bases[std::size_t(previous)]) + 188);
        return u != 0 ? std::min(u + 1, 127) : velocityHigh(previous, zone - 1) + 1;
    };

    GigaDimensionZone current;
    int vl = 0, vh = 127;
    current.high.fill(-1);
    WriteLogLine(u"Before SubRegions: " + TextUtil::IntToString(n));
    WriteLogLine(u"numLayers: " + TextUtil::IntToString(layerCount));
    WriteLogLine(u"numVels: " + TextUtil::IntToString(velocityCount));
    for (int32_t d = 0; d < n; ++d) {
        if (channels && d % 2 != 0)
            continue;
        const int32_t m = bases[std::size_t(d)];
        if (velocityCount > 1) {
            const int64_t first = d - d % velocityStride;
            const int64_t zone = d / velocityStride % velocityCount;
            vl = velocityLow(first, zone);
            vh = velocityHigh(first, zone);
        }
        if (vh < vl)
            continue;
        WriteLogLine(u"DimTypestheSize: " + TextUtil::IntToString(dims.count));
        for (int j = 0; j < dims.count; ++j) {
            const int64_t t = strides[std::size_t(j)];
            const int32_t s = dims.slots[std::size_t(j)];
            if (d % t != 0)
                continue;
            const int64_t e = (d % (t * s)) / t;
            if (e == 0)
                current.high[std::size_t(j)] = -1;
            current.low[std::size_t(j)] = current.high[std::size_t(j)] + 1;
            current.high[std::size_t(j)] =
                version3 ? Byte(list, int64_t(m) + 204 + j) : int32_t(128.0f / float(s) * float(e + 1) - 1.0f);
        }
        const int32_t w = list.GetInt32LE(links.PoolIndexOffset(slotCount, d));
        // Each pass lays one keyboard zone, in the first of the passes that
        // share it; a region without a keyboard dimension is one zone of one
        // slot, laid in pass 0. So every dimension region is laid once,
        // whatever lies beside or above the keyboard dimension.
        if (keyboardPasses && passes > 1) {
            const int64_t passesPerZone = std::max<int64_t>(passes / keyboardSlots, 1);
            const int64_t keyboardZone = (d / keyboardStride) % keyboardSlots;
            if (pass % passesPerZone != 0 || pass / passesPerZone != keyboardZone)
                continue;
        }
        if (w < 0 || !used[std::size_t(d)])
            continue;
        GigaDimensionZone& zone = result.zones.emplace_back(current);
        zone.index = d;
        zone.list = lists[std::size_t(d)];
        zone.lowVelocity = vl;
        zone.highVelocity = vh;
        zone.poolIndex = w;
        // Version 3 limits are bytes, and a low follows the previous high:
        // both are kept on the 0..127 scale the mapping works on.
        for (int j = 0; j < dims.count; ++j) {
            zone.low[std::size_t(j)] = std::clamp(zone.low[std::size_t(j)], 0, 127);
            zone.high[std::size_t(j)] = std::clamp(zone.high[std::size_t(j)], 0, 127);
        }
    }
    return result;
}
