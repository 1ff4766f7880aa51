// The zone map's picture: the key and velocity grid, the zones (the
// current one on top, those of unselected groups as grey boxes when only
// the selected groups are shown), their names, fades and borders, the
// current zone's markers, the drop preview, the rubber band and the held
// keys.
#include "VantrelUI/controls/ZoneMap.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/DottedLines.h"
#include "VantrelUI/controls/PixelMath.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentHandle.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <string>

namespace {

// The top byte is the opacity. The stronger grid colour marks the C keys and velocities 32, 64 and
// 96, the fainter one the lines between.
constexpr uint32_t GridC = 0x38FFFFFF, GridKey = 0x20FFFFFF;
constexpr uint32_t GreyFill = 0x30959595, GreyEdge = 0x80959595;
constexpr uint32_t Marker = 0xFFFFE980;
constexpr uint32_t BandEdge = 0xFFD0D0D0, BandFill = 0x80D0D0D0;
constexpr uint32_t HeldKey = 0xFFFF0000;
// The current zone's markers and the fade edges: a point every third pixel.
constexpr int32_t DotSpacing = 3;

struct ZoneColours {
    uint32_t fill, border;
};

// Not selected (also when current), selected, selected and current; a
// purged sample takes the warm pair.
ZoneColours ColoursOf(bool selected, bool current, bool purged)
{
    if (!selected)
        return purged ? ZoneColours{0x80DC95A4, 0xFFDC95A4} : ZoneColours{0x6695D4DC, 0xFF95D4DC};
    // A selected zone with a purged sample looks the same whether current or not; what sets the
    // current one apart is then the second outline from DrawZone and the dotted markers.
    if (purged)
        return {0x80E64004, 0xFFE64004};
    return {0x80E6C005, current ? 0xFFFFE980 : 0xFFE6C005};
}

// Coordinates are added and multiplied in 64 bits and narrowed here, so that a far-off zone stays
// far off instead of wrapping into view.
int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Turns a rectangle relative to the control's corner, as ZoneRect gives it, into the coordinates
// of the image.
OV::UIA::Rect Offset(const OV::UIA::Rect& r, const OV::UIA::Rect& control)
{
    return {Hold(int64_t(r.left) + control.left), Hold(int64_t(r.top) + control.top),
            Hold(int64_t(r.right) + control.left), Hold(int64_t(r.bottom) + control.top)};
}

bool Meets(const OV::UIA::Rect& a, const OV::UIA::Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A fill and an outline left open at the corners, each line clipped by the
// image.
void Fill(OV::UIA::Image& image, int64_t x, int64_t y, int64_t width, int64_t height, uint32_t colour)
{
    // Sizes are tested before narrowing, so callers may pass the zero or negative extents that
    // tiny zones and missing fades produce.
    if (width > 0 && height > 0)
        image.FillRect(Hold(x), Hold(y), Hold(width), Hold(height), colour);
}

void OpenOutline(OV::UIA::Image& image, const OV::UIA::Rect& r, uint32_t colour)
{
    // The right and bottom lines lie on r.right and r.bottom themselves. For 10..20 the lines are
    // at 10 and 20 and a fill covers 11..19, so neighbouring zones share one border line and the
    // translucent fill does not run under it.
    int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    Fill(image, int64_t(r.left) + 1, r.top, w - 1, 1, colour);
    Fill(image, int64_t(r.left) + 1, r.bottom, w - 1, 1, colour);
    Fill(image, r.left, int64_t(r.top) + 1, 1, h - 1, colour);
    Fill(image, r.right, int64_t(r.top) + 1, 1, h - 1, colour);
}

void GreyBox(OV::UIA::Image& image, const OV::UIA::Rect& r)
{
    Fill(image, int64_t(r.left) + 1, int64_t(r.top) + 1, int64_t(r.right) - r.left - 1,
         int64_t(r.bottom) - r.top - 1, GreyFill);
    OpenOutline(image, r, GreyEdge);
}

std::string SampleName(const Sample& sample, bool withExtension)
{
    Path name = sample.filePath.GetFileNamePath();
    if (!withExtension)
        name = name.WithoutExtension();
    // A null text becomes an empty string, for which DrawName draws nothing.
    String text = name.GetDisplayText();
    return text.Text() != nullptr ? text.Text() : "";
}

} // namespace

void ZoneMap::Draw(OV::UIA::Image& image)
{
    Target target = Resolve();
    // Without an address not even the grid is painted. With an address but no instrument, the
    // grid, drop preview, band and held keys still are.
    if (target.address < 0)
        return;
    const OV::UIA::Rect& rect = GetRect();
    OV::UIA::ClipScope scope(image, rect);
    Metrics metrics = GetMetrics();
    const int64_t width = int64_t(rect.right) - rect.left, height = int64_t(rect.bottom) - rect.top;
    const double vs = metrics.velStep;

    for (int32_t k = 0; k < 128; ++k)
        Fill(image, rect.left + int64_t(k) * metrics.keyWidth, rect.top, 1, height, k % 12 == 0 ? GridC : GridKey);
    for (int32_t v = 16; v <= 112; v += 16)
        Fill(image, rect.left, rect.top + SaturatingTruncate(double(height) - v * vs), width, 1,
             v % 32 == 0 ? GridC : GridKey);

    const OV::UIA::Rect update = VisibleArea(image);
    if (target.instrument != nullptr) {
        const Instrument& instrument = *target.instrument;
        const int32_t current = instrument.masterZoneIdx;
        bool markCurrent = current >= 0 && current < instrument.GetZoneCount();
        // Takes a rectangle relative to the control. Zones without a sample are left out, as are
        // those outside the area being repainted.
        auto draw = [&](int32_t z, const OV::UIA::Rect& relative) {
            OV::UIA::Rect r = Offset(relative, rect);
            if (instrument.GetZone(z)->sample != nullptr && Meets(r, update))
                DrawZone(image, r, instrument, z, metrics);
        };
        if (rowHeight <= 0) {
            auto shown = [&](int32_t z) {
                return !instrument.selectedGroupsOnly || IsEligible(instrument, z);
            };
            // Three passes set the stacking: grey boxes of filtered-out zones, then the shown
            // zones in index order, then the current zone. The first two skip the current zone, so
            // it appears in full colours and on top even when its group is filtered out.
            for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
                OV::UIA::Rect r = Offset(ZoneRect(instrument, z, metrics), rect);
                if (z != current && !shown(z) && instrument.GetZone(z)->sample != nullptr && Meets(r, update))
                    GreyBox(image, r);
            }
            for (int32_t z = 0; z < instrument.GetZoneCount(); ++z)
                if (z != current && shown(z))
                    draw(z, ZoneRect(instrument, z, metrics));
            if (markCurrent)
                draw(current, ZoneRect(instrument, current, metrics));
        } else {
            // In the list view the current zone is marked if it has a row; in a closed group it
            // has none, and its empty rectangle would put the markers at the left edge.
            markCurrent = false;
            std::vector<Row> rows = ListRows(instrument);
            for (size_t i = 0; i < rows.size(); ++i) {
                const Row& row = rows[i];
                if (row.entry < Instrument::GroupIndexMarker) {
                    markCurrent = markCurrent || row.entry == current;
                    draw(row.entry, ZoneRect(instrument, row.entry, metrics));
                    continue;
                }
                // Entries from the marker up stand for groups: 100003 is group 3.
                const Group& group = *instrument.GetGroup(row.entry - Instrument::GroupIndexMarker);
                if (group.zonesVisibleInMapListView != 0)
                    continue;
                // A closed group's row spans the keys of its zones: they
                // follow its entry in the index, sorted by low key.
                auto entry = std::find(instrument.groupZoneIndex.begin(), instrument.groupZoneIndex.end(), row.entry);
                // The first valid zone gives the low key because of the sorting, but the high key
                // needs the maximum: zones 36..60 and 40..45 span 36..60. A low of -1 after the
                // loop means no zone was found, and no box is drawn.
                int32_t low = -1, high = -1;
                // The first step passes the group's own entry; the walk then ends at the next
                // group's entry or the end of the index.
                for (++entry; entry != instrument.groupZoneIndex.end() && *entry < Instrument::GroupIndexMarker;
                     ++entry) {
                    // An entry that no longer names a zone of the instrument is passed over rather
                    // than read.
                    if (*entry < 0 || *entry >= instrument.GetZoneCount())
                        continue;
                    const Zone& zone = *instrument.GetZone(*entry);
                    if (low < 0)
                        low = zone.lowKey;
                    high = std::max<int32_t>(high, zone.highKey);
                }
                if (low >= 0)
                    GreyBox(image, Offset({Hold(int64_t(low) * metrics.keyWidth), row.y,
                                           Hold((int64_t(high) + 1) * metrics.keyWidth), Hold(int64_t(row.y) + rowHeight)},
                                          rect));
            }
        }
        if (markCurrent) {
            // The markers run down the whole height of the control at both key edges of the zone,
            // in the list view too, so the keys can be compared with other rows.
            OV::UIA::Rect r = Offset(ZoneRect(instrument, current, metrics), rect);
            DrawDottedVerticalLine(image, r.left, rect.top, height, Marker, DotSpacing);
            DrawDottedVerticalLine(image, r.right, rect.top, height, Marker, DotSpacing);
        }
    }

    if (rowHeight <= 0)
        for (const Box& box : dropPreview_) {
            int64_t top = SaturatingTruncate(box.top * vs);
            int64_t left = int64_t(box.lowKey) * metrics.keyWidth;
            int64_t right = (int64_t(box.highKey) + 1) * metrics.keyWidth;
            // The height is truncated by itself instead of as a second position, so boxes of equal
            // velocity steps come out equally high wherever they start. With a step of 2, a box
            // from 0 to 127 covers 0 to 254.
            int64_t bottom = top + SaturatingTruncate((int64_t(box.bottom) - box.top) * vs);
            GreyBox(image, Offset({Hold(left), Hold(top), Hold(right), Hold(bottom)}, rect));
        }

    // A band that has been started but has no area yet draws nothing.
    if (bandAnchorX_ >= 0 && band_.right > band_.left && band_.bottom > band_.top) {
        OV::UIA::Rect b = Offset(band_, rect);
        image.DrawRectangle(b.left, b.top, b.right - b.left, b.bottom - b.top, BandEdge);
        // The fill stays one pixel inside the outline: a band from 10 to 20 is filled from 11, 8
        // pixels wide.
        int64_t innerWidth = int64_t(b.right - 1) - (b.left + 1), innerHeight = int64_t(b.bottom - 1) - (b.top + 1);
        if (innerWidth >= 1 && innerHeight >= 1)
            Fill(image, int64_t(b.left) + 1, int64_t(b.top) + 1, innerWidth, innerHeight, BandFill);
    }

    // Adding 0.5 rounds the bar to the nearest whole velocity step: 1.6 gives 2 pixels. A step
    // below 0.5 gives 0, and Fill then draws no bar.
    const int32_t barHeight = SaturatingTruncate(0.5 + vs);
    for (int32_t k = 0; k < 128; ++k)
        if (keyStates[k] > 0)
            Fill(image, rect.left + int64_t(k) * metrics.keyWidth,
                 rect.top + SaturatingTruncate(double(height) - keyStates[k] * vs), metrics.keyWidth, barHeight,
                 HeldKey);
}

void ZoneMap::DrawName(OV::UIA::Image& image, const OV::UIA::Rect& r, const char* name) const
{
    OV::VGX::Font* f = font.object;
    if (f == nullptr || name[0] == '\0')
        return;
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    // A name too wide for the box, less 4 pixels on either side, is written downwards one
    // character at a time if the box is narrower than high; otherwise it stays horizontal and is
    // cut off by the clip below.
    if (f->GetTextWidth(name, -1) > w - 8 && w < h) {
        int32_t widest = 0;
        for (const char* c = name; *c != '\0'; ++c)
            widest = std::max(widest, f->GetTextWidth(c, 1));
        // If even the widest character does not fit, the name is left out altogether.
        if (widest > w - 4)
            return;
        const int64_t advance = int64_t(f->GetHeight()) - 4;
        for (int64_t y = int64_t(r.top) + 2; *name != '\0'; y += advance, ++name) {
            // Stops before a character that would reach the bottom margin. With a font height of
            // 14 the advance is 10, so a box from 0 to 40 takes characters at 2, 12 and 22; the
            // next, at 32, would end at 42, beyond 38.
            if (y + advance >= int64_t(r.bottom) - 2)
                break;
            const char one[2] = {*name, '\0'};
            f->DrawText(image, Hold(int64_t(r.left) + 4), Hold(y), Hold(w - 8), Hold(h - 4), one);
            // A font no taller than 4 pixels would never leave the box.
            if (advance <= 0)
                break;
        }
        return;
    }
    OV::UIA::ClipScope clip(image, {Hold(int64_t(r.left) + 4), Hold(int64_t(r.top) + 2), Hold(int64_t(r.right) - 4),
                                    Hold(int64_t(r.bottom) - 2)});
    f->DrawText(image, Hold(int64_t(r.left) + 4), Hold(int64_t(r.top) + 2), Hold(w - 8), Hold(h - 4), name);
}

void ZoneMap::DrawZone(OV::UIA::Image& image, const OV::UIA::Rect& r, const Instrument& instrument, int32_t zone,
                       const Metrics& metrics) const
{
    const Zone& z = *instrument.GetZone(zone);
    // The name goes down first, so the translucent fill and the border are painted over it.
    if (GetPreferences().showSampleNames && z.sample != nullptr)
        DrawName(image, r, SampleName(*z.sample, false).c_str());
    const bool current = zone == instrument.masterZoneIdx;
    ZoneColours colours = ColoursOf(z.selected, current, z.sample != nullptr && z.sample->IsPurged());
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    // Without fades one fill is enough; the gradients below need many small ones.
    if (z.fadeLowKey == 0 && z.fadeHighKey == 0 && z.fadeLowVelo == 0 && z.fadeHighVelo == 0)
        Fill(image, int64_t(r.left) + 1, int64_t(r.top) + 1, w - 1, h - 1, colours.fill);
    else
        DrawZoneFades(image, r, colours.fill, colours.border, Resolve(), zone, metrics);
    OpenOutline(image, r, colours.border);
    // The current zone gets a second outline one pixel further in, which makes its border two
    // pixels thick.
    if (current && w - 1 > 0 && h - 1 > 0)
        image.DrawRectangle(r.left + 1, r.top + 1, Hold(w - 1), Hold(h - 1), colours.border);
}

void ZoneMap::DrawZoneFades(OV::UIA::Image& image, const OV::UIA::Rect& r, uint32_t fill, uint32_t border,
                            const Target& target, int32_t zone, const Metrics& metrics) const
{
    if (target.engine == nullptr)
        return;
    InstrumentHandle handle(*target.engine, target.address);
    const Zone* z = ZoneHandle(handle, zone).zone;
    if (z == nullptr)
        return;
    // The area to fill starts inside the left and top border lines and ends before the right and
    // bottom ones, as the plain fill in DrawZone does.
    const int64_t x0 = int64_t(r.left) + 1, y0 = int64_t(r.top) + 1, x1 = r.right, y1 = r.bottom;
    if (x1 <= x0 || y1 <= y0)
        return;
    // The fade edges stay inside the zone, whatever the fades hold.
    int64_t kL = std::clamp<int64_t>(x0 + int64_t(z->fadeLowKey) * metrics.keyWidth, x0, x1);
    int64_t kR = std::clamp<int64_t>(x1 - int64_t(z->fadeHighKey) * metrics.keyWidth, x0, x1);
    // In the list view the rows have no velocity extent, so the top and bottom fades stay empty
    // and their ramps give 1 everywhere.
    int64_t vT = y0, vB = y1;
    if (rowHeight <= 0) {
        vT = std::clamp<int64_t>(SaturatingTruncate(double(y0) + z->fadeHighVelo * double(metrics.velStep)), y0, y1);
        vB = std::clamp<int64_t>(SaturatingTruncate(double(y1) - z->fadeLowVelo * double(metrics.velStep)), y0, y1);
    }
    // Where opposite fades overlap, the left and the top one keep their length and the other
    // starts where they end: in a width of 100, fades of 70 and 60 pixels give edges 70 and 40,
    // and the second becomes 70. No middle is left then.
    kR = std::max(kR, kL);
    vB = std::max(vB, vT);
    if (kL < kR && vT < vB)
        Fill(image, kL, vT, kR - kL, vB - vT, fill);

    // The ramps as exact fractions: 0 at the outer left and top pixels, 1
    // at the inner edges of the right and bottom fades.
    auto left = [&](int64_t x) { return kL > x0 ? double(x - x0) / double(kL - x0) : 1.0; };
    // The test for an empty fade also keeps the division from a zero length. For a top fade from
    // 10 to 20, y 10 gives 0, 15 gives 0.5 and 19 gives 0.9.
    auto top = [&](int64_t y) { return vT > y0 ? double(y - y0) / double(vT - y0) : 1.0; };
    auto right = [&](int64_t x) { return x1 > kR ? 1.0 - double(x - kR) / double(x1 - kR) : 1.0; };
    auto bottom = [&](int64_t y) { return y1 > vB ? 1.0 - double(y - vB) / double(y1 - vB) : 1.0; };
    const uint32_t alpha = fill >> 24, rgb = fill & 0x00FFFFFF;
    // Fading scales the opacity and leaves the colour alone: an opacity of 128 at factor 0.5
    // becomes 64.
    auto shade = [&](double factor) { return uint32_t(double(alpha) * factor) << 24 | rgb; };

    // The side strips cover the middle rows and the top and bottom strips the middle columns; the
    // corners follow separately. No pixel is filled twice, which would show as a darker patch with
    // these translucent colours.
    for (int64_t x = x0; x < kL; ++x)
        Fill(image, x, vT, 1, vB - vT, shade(left(x)));
    for (int64_t x = kR; x < x1; ++x)
        Fill(image, x, vT, 1, vB - vT, shade(right(x)));
    for (int64_t y = y0; y < vT; ++y)
        Fill(image, kL, y, kR - kL, 1, shade(top(y)));
    for (int64_t y = vB; y < y1; ++y)
        Fill(image, kL, y, kR - kL, 1, shade(bottom(y)));
    const OV::UIA::Rect visible = VisibleArea(image);
    // Corners are filled pixel by pixel, so the loops are cut to the visible area first; a large
    // zone that is mostly hidden would otherwise cost a call for each unseen pixel.
    auto corner = [&](int64_t xa, int64_t xb, int64_t ya, int64_t yb, auto across, auto down) {
        for (int64_t y = std::max<int64_t>(ya, visible.top); y < std::min<int64_t>(yb, visible.bottom); ++y)
            for (int64_t x = std::max<int64_t>(xa, visible.left); x < std::min<int64_t>(xb, visible.right); ++x)
                Fill(image, x, y, 1, 1, shade(across(x) * down(y)));
    };
    // In a corner both ramps are multiplied: halfway along each, the fill has a quarter of its
    // opacity.
    corner(x0, kL, y0, vT, left, top);
    corner(kR, x1, y0, vT, right, top);
    corner(x0, kL, vB, y1, left, bottom);
    corner(kR, x1, vB, y1, right, bottom);

    // Each dotted edge lies on the fade's innermost pixel: one before the boundary at the top and
    // left, where the ramp ends, and on it at the bottom and right, where the ramp begins. A side
    // without a fade gets no line.
    if (vT > y0)
        DrawDottedHorizontalLine(image, x0, vT - 1, x1 - x0, border, DotSpacing);
    if (vB < y1)
        DrawDottedHorizontalLine(image, x0, vB, x1 - x0, border, DotSpacing);
    if (kL > x0)
        DrawDottedVerticalLine(image, kL - 1, y0, y1 - y0, border, DotSpacing);
    if (kR < x1)
        DrawDottedVerticalLine(image, kR, y0, y1 - y0, border, DotSpacing);
}
