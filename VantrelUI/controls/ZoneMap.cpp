// The zone map's geometry: the key and velocity metrics, the rectangles of
// zones in the map and list views, which zones the mouse can reach, and the
// font and timer it holds while attached.
#include "VantrelUI/controls/ZoneMap.h"

#include "VantrelUI/controls/PixelMath.h"
#include "VantrelUI/controls/ZoneRows.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentHandle.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/Zone.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr int32_t TickTimer = 0;
constexpr uint32_t TickPeriod = 1;

// Pins a 64-bit result to the int32 range, so that extreme rectangles or row heights end at the
// limit instead of wrapping to the other side.
int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

} // namespace

bool IsBlackKey(int32_t key)
{
    // The second modulo brings negative keys into 0..11 as well: -2 % 12 is -2, plus 12 gives 10,
    // a black key.
    switch (((key % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

void ZoneMap::Attach(OV::VGX::Form* form)
{
    // The base class attaches even without a form; the font and the timer need one.
    Control::Attach(form);
    if (form == nullptr)
        return;
    if (OV::VGX::FontLibrary* fonts = form->GetFontLibrary())
        font.Acquire(*fonts, form->GetResourceFlag());
    // The flag keeps a repeated attach from starting the timer twice; Detach clears it, so a later
    // attach starts it again.
    if (!ticking_) {
        StartTimer(TickTimer, TickPeriod);
        ticking_ = true;
    }
}

void ZoneMap::Detach()
{
    if (ticking_) {
        StopTimer(TickTimer);
        ticking_ = false;
    }
    OV::VGX::Form* form = GetOwner();
    // A library closed before the detach took its font with it.
    font.Release(form != nullptr ? form->GetFontLibrary() : nullptr);
    font.object = nullptr;
    Control::Detach();
}

ZoneMap::Target ZoneMap::Resolve() const
{
    // Starts as no engine, address -1 and no instrument. An address can come back with a null
    // instrument, so callers test the part they need: Draw tests the address, the hit tests the
    // instrument.
    Target target;
    if (getEngine == nullptr || getAddress == nullptr)
        return target;
    target.engine = getEngine(context);
    target.address = getAddress(context);
    if (target.engine != nullptr && target.address >= 0 && target.address < InstrumentRack::AddressLimit)
        target.instrument = InstrumentHandle(*target.engine, target.address).instrument;
    return target;
}

// The caller has to keep the returned lock for as long as it uses the instrument it resolves
// afterwards.
std::unique_lock<std::recursive_mutex> ZoneMap::LockLoads() const
{
    return LockLoadsOf(getEngine != nullptr ? getEngine(context) : nullptr);
}

std::unique_lock<std::recursive_mutex> ZoneMap::TryLockLoads() const
{
    return TryLockLoadsOf(getEngine != nullptr ? getEngine(context) : nullptr);
}

ZoneMap::Metrics ZoneMap::GetMetrics() const
{
    const OV::UIA::Rect& rect = GetRect();
    int64_t width = int64_t(rect.right) - rect.left;
    int64_t height = int64_t(rect.bottom) - rect.top;
    // The key width is a whole number, so leftover pixels stay unused at the right: a width of 650
    // gives 5 per key and leaves 10. A height of 255 gives a velocity step of 254 / 127 = 2. Below
    // 128 pixels of width the key width is 0, which Measurable reports.
    return {Hold(width / 128), float(double(height - 1) / 127.0)};
}

std::vector<ZoneMap::Row> ZoneMap::ListRows(const Instrument& instrument) const
{
    std::vector<Row> rows;
    int64_t y = 0;
    for (int32_t entry : ListRowEntries(instrument)) {
        rows.push_back({entry, Hold(y)});
        // Rows are two pixels further apart than they are high: with a row height of 20 they start
        // at 0, 22 and 44.
        y += int64_t(rowHeight) + 2;
    }
    return rows;
}

OV::UIA::Rect ZoneMap::ZoneRect(const Instrument& instrument, int32_t zone, const Metrics& metrics) const
{
    if (zone < 0 || zone >= instrument.GetZoneCount())
        return {};
    const Zone& z = *instrument.GetZone(zone);
    int32_t left = Hold(int64_t(z.lowKey) * metrics.keyWidth);
    int32_t right = Hold((int64_t(z.highKey) + 1) * metrics.keyWidth);
    if (rowHeight <= 0) {
        const OV::UIA::Rect& rect = GetRect();
        double h = double(int64_t(rect.bottom) - rect.top - 1);
        // With a height of 255 and a step of 2, velocities 64..127 run from y 0 to 128 and 1..63
        // from 128 to 254. Taking one off the low velocity makes the two meet without a gap, as
        // adding one to the high key does for neighbouring key ranges.
        return {left, SaturatingTruncate(h - z.highVelocity * double(metrics.velStep)), right,
                SaturatingTruncate(h - (z.lowVelocity - 1) * double(metrics.velStep))};
    }
    for (const Row& row : ListRows(instrument))
        if (row.entry == zone)
            return {left, row.y, right, Hold(int64_t(row.y) + rowHeight)};
    return {};
}

OV::UIA::Rect ZoneMap::GetZoneRect(int32_t zone) const
{
    Target target = Resolve();
    return target.instrument != nullptr ? ZoneRect(*target.instrument, zone, GetMetrics()) : OV::UIA::Rect{};
}

int32_t ZoneMap::GetListHeight() const
{
    if (rowHeight <= 0)
        return -1;
    Target target = Resolve();
    if (target.instrument == nullptr)
        return 0;
    // The gap below the last row counts too: three rows of 20 give 66.
    return Hold(int64_t(ListRows(*target.instrument).size()) * (int64_t(rowHeight) + 2));
}

bool ZoneMap::IsEligible(const Instrument& instrument, int32_t zone) const
{
    // In the map view with the filter on, the zone index must be valid, as the zone is read
    // without a check. The active group passes before the range test; a zone whose group index is
    // out of range is otherwise not eligible.
    if (rowHeight > 0 || !instrument.selectedGroupsOnly)
        return true;
    int32_t g = instrument.GetZone(zone)->groupIndex;
    if (g == instrument.activeGroupIdx)
        return true;
    return g >= 0 && g < instrument.GetGroupCount() && instrument.GetGroup(g)->selectedInGroupEditor != 0;
}

std::vector<int32_t> ZoneMap::EligibleZones(const Instrument& instrument) const
{
    std::vector<int32_t> zones;
    if (rowHeight > 0) {
        for (const Row& row : ListRows(instrument))
            if (row.entry < Instrument::GroupIndexMarker)
                zones.push_back(row.entry);
        return zones;
    }
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z)
        if (IsEligible(instrument, z))
            zones.push_back(z);
    return zones;
}

int32_t ZoneMap::ZoneAt(int32_t x, int32_t y) const
{
    Target target = Resolve();
    if (target.instrument == nullptr)
        return -1;
    Metrics metrics = GetMetrics();
    // The first hit wins, so where zones overlap in the map view the lowest index is returned.
    // Right and bottom edges are exclusive, which gives a shared edge to one neighbour.
    for (int32_t z : EligibleZones(*target.instrument)) {
        OV::UIA::Rect r = ZoneRect(*target.instrument, z, metrics);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return z;
    }
    return -1;
}

int32_t ZoneMap::HitHandle(int32_t x, int32_t y, bool control) const
{
    Target target = Resolve();
    if (target.instrument == nullptr)
        return HandleNone;
    const Instrument& instrument = *target.instrument;
    int32_t current = instrument.masterZoneIdx;
    if (current < 0 || current >= instrument.GetZoneCount())
        return HandleNone;
    const Zone& zone = *instrument.GetZone(current);
    Metrics metrics = GetMetrics();
    // In the list view a current zone without a row gets an empty rectangle; no y lies within it,
    // so the result is HandleNone.
    OV::UIA::Rect r = ZoneRect(instrument, current, metrics);
    int64_t hl = r.left, hr = r.right, vt = r.top, vb = r.bottom;
    bool mapView = rowHeight <= 0;
    // With Control the grips move from the zone's borders to the inner ends of its fades, while
    // the rows and columns tested below remain those of the whole zone.
    if (control) {
        hl = r.left + int64_t(zone.fadeLowKey) * metrics.keyWidth;
        hr = r.right - int64_t(zone.fadeHighKey) * metrics.keyWidth;
        if (mapView) {
            vt = SaturatingTruncate(r.top + zone.fadeHighVelo * double(metrics.velStep));
            vb = SaturatingTruncate(r.bottom - zone.fadeLowVelo * double(metrics.velStep));
        }
    }
    // A side grip reaches 4 pixels outwards and normally 4 inwards. A span under 12 cuts the
    // inward part so that some inside remains to be grabbed: 11 pixels leave 1, 8 leave 0. Fades
    // that cross make the span negative, hence the floor at 0 below.
    int64_t grip = 4;
    if (hr - hl < 12)
        grip = (hr - hl) / 2 - 4;
    if (vb - vt < 12)
        grip = (vb - vt) / 2 - 4;
    grip = std::max<int64_t>(grip, 0);
    bool inRows = y >= r.top && y < r.bottom;
    bool inColumns = x >= r.left && x < r.right;
    // The sides are tested before top and bottom, so a point in a corner of the zone resizes keys,
    // not velocities.
    if (x >= hl - 4 && x < hl + grip && inRows)
        return control ? HandleLowKeyFade : HandleLeft;
    if (x >= hr - grip && x < hr + 4 && inRows)
        return control ? HandleHighKeyFade : HandleRight;
    if (mapView && inColumns && y >= vt - 4 && y < vt + 4)
        return control ? HandleHighVelocityFade : HandleTop;
    if (mapView && inColumns && y >= vb - 4 && y < vb + 4)
        return control ? HandleLowVelocityFade : HandleBottom;
    return inColumns && inRows ? HandleInside : HandleNone;
}
