/*
 * Edits an instrument's zone list and derives lookup tables and crossfades from it. Zones are
 * known by their index in the list, so taking one out shifts those behind it, and the indexes kept
 * elsewhere have to follow. Adding, removing and moving a zone keep each group's zone count and
 * reference-zone mark up to date, but leave the key map and the group index for RebuildKeyMap and
 * RebuildGroupZoneIndex to fill again. The crossfade code works on one axis at a time, key or
 * velocity, through a shared view of the zone's fields.
 */
#include "engine/model/Instrument.h"

#include "engine/model/Group.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/model/EngineServices.h"
#include "engine/model/Zone.h"

#include <algorithm>
#include <utility>

namespace {

// The fields of one axis of a zone's rectangle.
struct Axis {
    int16_t* low;
    int16_t* high;
    int16_t* fadeLow;
    int16_t* fadeHigh;

    int32_t Width() const { return int32_t(*high) - int32_t(*low) + 1; }
};

// The result points into the zone itself, so writing through it changes the zone, and it must not
// outlive it.
Axis AxisOf(Zone& z, bool velocity)
{
    if (velocity)
        return {&z.lowVelocity, &z.highVelocity, &z.fadeLowVelo, &z.fadeHighVelo};
    return {&z.lowKey, &z.highKey, &z.fadeLowKey, &z.fadeHighKey};
}

// Cuts fades whose sum exceeds the width; the high fade loses the smaller half.
void LimitFades(const Axis& a)
{
    // With a width of 10 and fades of 8 and 7 the excess is 5: the high fade drops by 2 to 5, the
    // low by 3 to 5, and together they fill the width exactly.
    int32_t excess = int32_t(*a.fadeLow) + int32_t(*a.fadeHigh) - a.Width();
    if (excess <= 0)
        return;
    int32_t h = excess / 2;
    *a.fadeHigh = int16_t(*a.fadeHigh - h);
    *a.fadeLow = int16_t(*a.fadeLow - (excess - h));
}

// Bounds are inclusive and both axes must meet: zones that share keys but have separate velocity
// ranges do not overlap.
bool Overlap(const Zone& z, const Zone& o)
{
    return z.lowKey <= o.highKey && o.lowKey <= z.highKey && z.lowVelocity <= o.highVelocity &&
           o.lowVelocity <= z.highVelocity;
}

// A fade only grows towards the largest overlap met so far, and never past the zone's width.
int16_t Grow(int32_t current, int32_t overlap, int32_t width)
{
    return int16_t(std::min(width, std::max(current, overlap)));
}

// The master zone's index once zone `removed` has gone: none when it was
// that zone, one lower when it came after it.
int32_t MasterZoneAfterRemoval(int32_t master, int32_t removed)
{
    // With master 4, removing zone 2 gives 3 and removing zone 6 leaves 4. A master of -1 stays -1
    // for any valid index.
    if (master == removed)
        return -1;
    return master > removed ? master - 1 : master;
}

} // namespace

int CompareGroupZoneIndexEntries(const GroupZoneIndexEntry& a, const GroupZoneIndexEntry& b)
{
    return a.lowKey < b.lowKey ? -1 : a.lowKey > b.lowKey ? 1 : 0;
}

Zone* Instrument::GetZone(int32_t i) const
{
    return i >= 0 && i < GetZoneCount() ? zones[std::size_t(i)] : nullptr;
}

int32_t Instrument::AddZone(int32_t g)
{
    Group* group = GetGroup(g);
    // Both checks come before the allocation, so a refused call has nothing to undo.
    if (GetZoneCount() >= ListLimit || group == nullptr)
        return -1;
    Zone* zone = NewModelObject<Zone>();
    if (zone == nullptr)
        return -1;
    zones.push_back(zone);
    zone->SetEngine(engine);
    zone->groupIndex = g;
    // Read before the count goes up: the first zone of a group becomes its reference zone.
    zone->isReferenceZone = group->zoneCount == 0;
    ++group->zoneCount;
    return GetZoneCount() - 1;
}

int32_t Instrument::RemoveZone(int32_t i)
{
    Zone* zone = GetZone(i);
    if (zone == nullptr)
        return 0;
    // Both values are read before ReleaseZone, after which the zone must not be touched.
    bool wasReference = zone->isReferenceZone;
    int32_t g = zone->groupIndex;
    Group* group = GetGroup(g);
    ReleaseZone(zone);
    if (group != nullptr)
        --group->zoneCount;
    // The map names zones by their index, which the later zones no longer
    // have: until the caller's rebuild, which allocates and may fail or
    // throw, no key is mapped rather than a key to the wrong zone or past
    // the list's end.
    DropKeyMap();
    zones.erase(zones.begin() + i);
    // The master zone goes with its zone, and one after it moves down with
    // the list, or it would name the next. The editor's selection is read
    // under the engine lock (the zone-solo audition), so it changes under it.
    const int32_t master = MasterZoneAfterRemoval(masterZoneIdx, i);
    if (master != masterZoneIdx) {
        if (engine != nullptr)
            engine->GetEngineLock().Enter();
        masterZoneIdx = master;
        if (engine != nullptr)
            engine->GetEngineLock().Leave();
    }

    for (Group* each : groups) {
        for (StartCriteria& criteria : each->startCriteria) {
            if (criteria.mode != StartCriteriaSliceTrigger)
                continue;
            // After zone 3 goes, a criterion naming zone 5 names 4, and one naming zone 3 loses
            // both its zone and its slice.
            if (i < criteria.sliceZoneIdx) {
                --criteria.sliceZoneIdx;
            } else if (i == criteria.sliceZoneIdx) {
                criteria.sliceZoneIdx = -1;
                criteria.sliceZoneSliceIdx = -1;
            }
        }
    }
    // The group's first remaining zone in list order takes over as reference; a group left empty
    // has none.
    if (wasReference && group != nullptr) {
        for (Zone* other : zones) {
            if (other->groupIndex == g) {
                other->isReferenceZone = true;
                break;
            }
        }
    }
    return 1;
}

void Instrument::MoveZoneToGroup(int32_t i, int32_t g)
{
    Zone* zone = GetZone(i);
    Group* target = GetGroup(g);
    if (zone == nullptr || target == nullptr)
        return;
    // The old group's count drops before the target's rises, so a move within the same group
    // leaves the count unchanged.
    if (Group* from = GetGroup(zone->groupIndex))
        --from->zoneCount;
    zone->groupIndex = g;
    ++target->zoneCount;
    // The moved zone becomes the target group's only reference zone, displacing the previous one.
    for (Zone* other : zones)
        if (other->groupIndex == g)
            other->isReferenceZone = other == zone;
}

// The map is one block: a table of KeyCount offsets, then for each key that has zones its zone
// indexes in list order, closed by -1. If only key 60 is mapped, to zones 2 and 5, entry 60 holds
// KeyCount, the list there reads 2, 5, -1, and the block is KeyCount + 3 entries long.
bool Instrument::RebuildKeyMap()
{
    std::vector<int32_t> lists[KeyCount];
    for (int32_t i = 0; i < GetZoneCount(); ++i) {
        const Zone& z = *zones[std::size_t(i)];
        // Clamping keeps k inside the lists even when a zone's range reaches past the keyboard; an
        // inverted range adds nothing.
        int32_t from = std::max<int32_t>(z.lowKey, 0);
        int32_t to = std::min<int32_t>(z.highKey, KeyCount - 1);
        for (int32_t k = from; k <= to; ++k)
            lists[k].push_back(i);
    }
    int32_t offsets[KeyCount];
    int32_t first = -1;
    int32_t length = KeyCount;
    for (int k = 0; k < KeyCount; ++k) {
        if (lists[k].empty()) {
            offsets[k] = -1;
            continue;
        }
        // Offsets count from the start of the block, so the first list begins right after the
        // table.
        offsets[k] = length;
        if (first == -1)
            first = k;
        length += int32_t(lists[k].size()) + 1;
    }

    // The old map goes before the new one is requested, so a failed allocation leaves no map, not
    // an outdated one.
    DropKeyMap();
    keyMap = static_cast<int32_t*>(ModelHeap->Allocate(int32_t(sizeof(int32_t)) * length));
    if (keyMap == nullptr)
        return false;
    keyMapLength = length;
    firstMappedKey = first;
    int32_t at = 0;
    for (int k = 0; k < KeyCount; ++k)
        keyMap[at++] = offsets[k];
    for (int k = 0; k < KeyCount; ++k) {
        if (lists[k].empty())
            continue;
        for (int32_t zone : lists[k])
            keyMap[at++] = zone;
        keyMap[at++] = -1;
    }
    return true;
}

// The list runs up to its -1 terminator. It lies inside the map, so a rebuild or drop ends its
// validity.
const int32_t* Instrument::GetKeyZones(int32_t k) const
{
    if (keyMap == nullptr || k < 0 || k >= KeyCount || keyMap[k] < 0)
        return nullptr;
    return keyMap + keyMap[k];
}

// Each group contributes its marker, GroupIndexMarker + g, followed by its zones by ascending low
// key. Groups without zones still get a marker, but an instrument with no zones gets an empty
// index.
void Instrument::RebuildGroupZoneIndex()
{
    groupZoneIndex.clear();
    if (zones.empty())
        return;
    std::vector<GroupZoneIndexEntry> entries;
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
        groupZoneIndex.push_back(GroupIndexMarker + g);
        entries.clear();
        for (int32_t i = 0; i < GetZoneCount(); ++i)
            if (zones[std::size_t(i)]->groupIndex == g)
                entries.push_back({i, zones[std::size_t(i)]->lowKey});
        // Stable, so zones with equal low keys keep their list order.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return CompareGroupZoneIndexEntries(a, b) < 0;
        });
        for (const GroupZoneIndexEntry& entry : entries)
            groupZoneIndex.push_back(entry.zone);
    }
}

// Zone i's fades are worked out afresh from zero, while with adjustOthers the neighbours' fades
// are only raised from what they were, then trimmed to fit.
void Instrument::ComputeZoneCrossfades(int32_t i, bool velocityAxis, bool adjustOthers)
{
    Zone* z = GetZone(i);
    if (z == nullptr)
        return;
    Axis za = AxisOf(*z, velocityAxis);
    int32_t width = za.Width();
    *za.fadeLow = 0;
    *za.fadeHigh = 0;
    for (int32_t j = 0; j < GetZoneCount(); ++j) {
        Zone* o = zones[std::size_t(j)];
        if (j == i || z->IsEmpty() || o->IsEmpty() || !Overlap(*z, *o))
            continue;
        Axis oa = AxisOf(*o, velocityAxis);
        // The neighbour reaches over this zone's low edge. For 40..60 against 30..45 the overlap
        // is 45 - 40 + 1 = 6, which becomes the low fade here and the high fade there. A neighbour
        // strictly inside this zone's range on this axis matches neither branch and sets no fade.
        if (*oa.low <= *za.low && *za.low <= *oa.high) {
            int32_t overlap = int32_t(*oa.high) - *za.low + 1;
            *za.fadeLow = Grow(*za.fadeLow, overlap, width);
            if (adjustOthers)
                *oa.fadeHigh = Grow(*oa.fadeHigh, overlap, oa.Width());
        } else if (*oa.low <= *za.high && *za.high <= *oa.high) {
            int32_t overlap = int32_t(*za.high) - *oa.low + 1;
            *za.fadeHigh = Grow(*za.fadeHigh, overlap, width);
            if (adjustOthers)
                *oa.fadeLow = Grow(*oa.fadeLow, overlap, oa.Width());
        }
        if (adjustOthers)
            LimitFades(oa);
    }
    // Trimmed only after the loop, since different neighbours may raise the low and the high fade.
    LimitFades(za);
}
