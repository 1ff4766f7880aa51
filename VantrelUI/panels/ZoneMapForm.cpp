/*
 * Runs the scrolling key map by keeping two coordinate systems in step: frame coordinates, in
 * which events arrive, and content coordinates, in which the map, the key labels and the root
 * markers are placed. OnEvent sends mouse and drag events to the handlers, which subtract the
 * scroll position and then work on content points. A scroll or zoom places the labels first and
 * the markers after them, because the key rectangles are computed from the first label's current
 * rectangle. The instrument is looked up again through the owner panel whenever it is needed, so
 * edits act on what the panel shows at that moment. A press on the strip can start a preview note,
 * a root-key drag or both, and the two are ended separately.
 */
#include "VantrelUI/panels/ZoneMapForm.h"

#include "VantrelUI/controls/PixelMath.h"
#include "VantrelUI/controls/ZoneMap.h"
#include "VantrelUI/forms/DropGuard.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/rack/ModulePanel.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/FileList.h"
#include "gp/src/Paths/FileTypes.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/FormManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Serves twice: as the message the map sends to OnControlMessage and as an event code in OnEvent,
// where it ends a root-key drag.
constexpr int32_t ValueChanged = 100001;
constexpr int32_t LeftButton = 1;
constexpr int32_t Press = 1, Release = 2, DoubleClick = 3;
constexpr int32_t RootKeyCode = 4;
constexpr int32_t MapFont = 4;

// The strip's pictures and widths by horizontal zoom step: a full octave
// (labels 1 to 10) and the top eight keys (label 11), with the scale of the
// key geometry.
struct ZoomStep {
    int32_t octavePicture, octaveWidth, topPicture, topWidth;
    double scale;
};
// The scale is the octave width divided by the 72 pixels of step 1, for example 120 / 72 = 5/3. A
// new picture width needs its scale changed with it, or clicks and markers drift away from the
// drawn keys.
constexpr ZoomStep ZoomSteps[4] = {
    {378, 48, 467, 35, 2.0 / 3.0},
    {3, 72, 466, 52, 1.0},
    {4, 120, 465, 86, 5.0 / 3.0},
    {5, 192, 464, 138, 8.0 / 3.0},
};
// The map's height in the map view by vertical zoom step (0: the visible
// height above the strip).
constexpr int32_t MapHeights[4] = {0, 508, 1016, 1524};

// Each key of an octave at zoom step 1, relative to its octave's label:
// the upper part, and for white keys the lower part.
struct KeyShape {
    OV::UIA::Rect upper, lower;
};
// Upper parts end at y 25 where lower parts begin; with half-open rectangles that row belongs to
// the lower part alone. Only x values are scaled by the zoom, as the strip keeps its height.
constexpr KeyShape KeyGeometry[12] = {
    {{1, 2, 6, 25}, {1, 25, 10, 41}},  {{6, 2, 13, 25}, {0, 0, 0, 0}},   {{13, 2, 18, 25}, {11, 25, 20, 41}},
    {{18, 2, 25, 25}, {0, 0, 0, 0}},   {{25, 2, 30, 25}, {21, 25, 30, 41}}, {{31, 2, 36, 25}, {31, 25, 40, 41}},
    {{36, 2, 43, 25}, {0, 0, 0, 0}},   {{43, 2, 48, 25}, {41, 25, 52, 41}}, {{48, 2, 55, 25}, {0, 0, 0, 0}},
    {{55, 2, 60, 25}, {52, 25, 62, 41}}, {{60, 2, 67, 25}, {0, 0, 0, 0}},  {{67, 2, 72, 25}, {63, 25, 72, 41}},
};

constexpr uint32_t MarkerColour = 0xA0E6C005;
constexpr uint32_t SolidPanel = 1;
constexpr uint32_t MarkerLayer = 6;
constexpr uint32_t BorderedPanel = 3, PictureButton = 2;
constexpr int32_t BarThickness = 15, BarLayout = 2, BarShown = 2;

// The browser's kinds of sample entries.
constexpr int16_t FirstSampleKind = 2, LastSampleKind = 6;

// Right and bottom edges are outside, so a point on a shared edge matches one rectangle, not two.
// An empty rectangle holds no point, which lets callers test a black key's missing lower part
// without a special case.
bool Holds(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return !rect.IsEmpty() && x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The editor's path of a file another program dropped, whose text is in
// the base library's backslash style.
Path EditorPath(const OV::GP::Path& dropped)
{
    std::string text = dropped.Text();
    std::replace(text.begin(), text.end(), '\\', '/');
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// The sample files the drag brings: audio files from another program, the
// sample entries of the browser.
std::vector<Path> DroppedSamples(const OV::UIA::DragEvent& drag)
{
    std::vector<Path> samples;
    if (drag.data == nullptr)
        return samples;
    // The format decides what data points to, so each cast is valid only behind its own format
    // test. An unknown format leaves the list empty, which HandleDrop takes as a refusal.
    if (drag.format == OV::UIA::ShellFileFormat) {
        const auto& files = *static_cast<const OV::GP::FileList*>(drag.data);
        OV::GP::Path file;
        // Carries the search from one match to the next, so it has to live outside the loop.
        size_t position = 0;
        while (files.FindNextOfType(OV::GP::GetFileTypeFilter(1), position, file) != 0)
            samples.push_back(EditorPath(file));
    } else if (drag.format != 0 && drag.format == GetFileDragFormat()) {
        for (const BrowserDragItem& item : *static_cast<const BrowserDragItems*>(drag.data))
            if (item.kind >= FirstSampleKind && item.kind <= LastSampleKind)
                samples.push_back(item.path);
    }
    return samples;
}

OV::UIA::MouseButtonEvent ButtonRecord(const void* data)
{
    // Copying the bytes avoids relying on the alignment or the type of the buffer behind the event
    // pointer. The data must hold a complete record; null is not tested here.
    OV::UIA::MouseButtonEvent record;
    std::memcpy(&record, data, sizeof record);
    return record;
}

// The context is the ModulePanel pointer that Realize stored in the map, so the cast back from
// void has to name that same type.
Engine* EngineOf(void* context)
{
    auto* panel = static_cast<ModulePanel*>(context);
    return panel != nullptr ? panel->GetEngine() : nullptr;
}

// Returns -1 without a panel, in line with EditedInstrument, which treats a negative address as no
// instrument.
int32_t AddressOf(void* context)
{
    auto* panel = static_cast<ModulePanel*>(context);
    return panel != nullptr ? panel->GetEditAddress() : -1;
}

} // namespace

void ZoneMapForm::Realize()
{
    // A second pass would register the listener again and add another pair of markers. The flag is
    // set before any work, so a nested call also returns at once.
    if (realized_)
        return;
    realized_ = true;
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetHorizontalThumbMode(BorderedPanel);
    view.SetHorizontalTrackMode(BorderedPanel);
    view.SetVerticalThumbMode(BorderedPanel);
    view.SetVerticalTrackMode(BorderedPanel);
    view.SetVerticalThumbPicture(471);
    view.SetVerticalTrackPicture(470);
    view.SetHorizontalThumbPicture(473);
    view.SetHorizontalTrackPicture(472);
    view.SetButton1Mode(PictureButton);
    view.SetButton2Mode(PictureButton);
    view.SetButton3Mode(PictureButton);
    view.SetButton4Mode(PictureButton);
    view.SetButton1Picture(397);
    view.SetButton2Picture(396);
    view.SetButton3Picture(399);
    view.SetButton4Picture(398);
    view.SetBarThickness(BarThickness, false);
    view.SetButtonMode(BarLayout);
    view.SetHorizontalBarMode(BarShown);
    view.SetVerticalBarMode(BarShown);
    view.SetThumbMargin(0, 0);
    ScrollForm::Realize();
    // The labels carry ids 1 to 11 for indexes 0 to 10. A control that is missing or of another
    // kind leaves a null entry, which is why the other methods test the entries.
    for (int32_t i = 0; i < LabelCount; ++i)
        keyLabels_[size_t(i)] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(i + 1));
    zoneMap_ = dynamic_cast<ZoneMap*>(FindControl(MapId));
    if (zoneMap_ != nullptr) {
        zoneMap_->AddListener(this);
        // The panel pointer is copied here, so ownerPanel must be set before Realize; a later
        // change to the member does not reach the map through this code.
        zoneMap_->context = ownerPanel;
        zoneMap_->getEngine = &EngineOf;
        zoneMap_->getAddress = &AddressOf;
        zoneMap_->font.Switch(MapFont, GetFontLibrary(), GetResourceFlag());
    }
    // Marker 0 stands for the upper part of the root key and marker 1 for the lower part. Both
    // start hidden and stay so until UpdateRootKeyMarkers finds a zone to mark.
    for (size_t i = 0; i < markers_.size(); ++i) {
        auto* marker = new OV::VGX::LabelControl;
        marker->SetId(MarkerIds[i]);
        marker->SetPanelMode(SolidPanel);
        marker->SetPanelColor(MarkerColour);
        marker->SetLayer(MarkerLayer);
        marker->SetVisible(false);
        marker->SetEnabled(false);
        AddControl(marker);
        markers_[i] = marker;
    }
}

// A result other than null also proves that the panel and its engine exist and that the address is
// not negative. Several callers use ownerPanel->GetEngine() without a test on the strength of
// that, so these checks must not be loosened.
Instrument* ZoneMapForm::EditedInstrument() const
{
    if (ownerPanel == nullptr)
        return nullptr;
    Engine* engine = ownerPanel->GetEngine();
    const int32_t address = ownerPanel->GetEditAddress();
    return engine != nullptr && address >= 0 ? engine->rack.GetInstrument(address) : nullptr;
}

OV::UIA::Rect ZoneMapForm::VisibleContent()
{
    // The scroll position is the content's offset: 0 or below.
    const OV::UIA::Rect view = GetScrollView().GetViewRect();
    // Subtracting the offset turns view edges into content edges: a view from 0 to 400 with
    // position -150 shows content 150 to 550.
    const OV::UIA::Point position = GetScrollView().GetScrollPosition();
    return {view.left - position.x, view.top - position.y, view.right - position.x, view.bottom - position.y};
}

void ZoneMapForm::PlaceKeyLabels()
{
    const ZoomStep& step = ZoomSteps[horizontalZoom_];
    const OV::UIA::Rect visible = VisibleContent();
    // Computed in content coordinates, so the strip has to be placed again after each scroll to
    // stay still on screen. With a view from 0 to 400 scrolled to -100, the visible bottom is 500
    // and the top becomes 500 - 43 - 14 = 443, which is 343 on screen.
    const int32_t top = visible.bottom - LabelHeight - StripMargin;
    int32_t x = 0;
    for (int32_t i = 0; i < LabelCount; ++i) {
        OV::VGX::LabelControl* label = keyLabels_[size_t(i)];
        if (label == nullptr)
            continue;
        // The last label covers only keys 120 to 127, hence its own picture and narrower width.
        const bool top11 = i == LabelCount - 1;
        label->SetPicture(top11 ? step.topPicture : step.octavePicture);
        const int32_t width = top11 ? step.topWidth : step.octaveWidth;
        label->SetRect({x, top, x + width, top + LabelHeight});
        x += width;
    }
}

void ZoneMapForm::Relayout()
{
    PlaceKeyLabels();
    const ZoomStep& step = ZoomSteps[horizontalZoom_];
    // At zoom step 1 this gives 10 * 72 + 52 = 772 pixels.
    const int32_t width = 10 * step.octaveWidth + step.topWidth;
    const int32_t visibleAbove = std::max(0, GetScrollView().GetViewRect().Height() - LabelHeight - StripMargin);
    // The visible height is the fallback for the map view at vertical step 0. A positive rowHeight
    // selects the list's own height instead, and the higher steps use the table but do not go
    // below the visible height: a 400-pixel view leaves 343, so step 1 gives 508.
    int32_t height = visibleAbove;
    if (zoneMap_ != nullptr && zoneMap_->rowHeight > 0)
        height = std::max(zoneMap_->GetListHeight(), 0);
    else if (verticalZoom_ > 0)
        height = std::max(MapHeights[verticalZoom_], visibleAbove);
    if (zoneMap_ != nullptr)
        zoneMap_->SetRect({0, 0, width, height});
    // The strip's height is added but not its margin, so at vertical step 0 the content stays
    // within the view: 343 + 43 = 386 of 400. The new size can change the visible area, so the
    // labels are placed again before the markers are derived from them.
    SetSize({width, height + LabelHeight});
    PlaceKeyLabels();
    UpdateRootKeyMarkers();
}

bool ZoneMapForm::ZoomOutHorizontally()
{
    // The steps run from 0 to 3 and index ZoomSteps directly, so the limits here and in
    // ZoomInHorizontally are what keep that access in range.
    if (horizontalZoom_ <= 0)
        return false;
    --horizontalZoom_;
    Relayout();
    return true;
}

bool ZoneMapForm::ZoomInHorizontally()
{
    if (horizontalZoom_ >= 3)
        return false;
    ++horizontalZoom_;
    Relayout();
    return true;
}

bool ZoneMapForm::ZoomOutVertically()
{
    if (verticalZoom_ <= 0)
        return false;
    --verticalZoom_;
    Relayout();
    return true;
}

bool ZoneMapForm::ZoomInVertically()
{
    // The upper limit matches the last entry of MapHeights, which Relayout indexes with this step.
    if (verticalZoom_ >= 3)
        return false;
    ++verticalZoom_;
    Relayout();
    return true;
}

void ZoneMapForm::SetScrollPosition(int32_t x, int32_t y, bool unclamped)
{
    // The base may settle on another position than the one asked for, so the real change is
    // measured by comparing before and after. A request that moves nothing causes no callback and
    // no new layout.
    const OV::UIA::Point before = GetScrollView().GetScrollPosition();
    ScrollForm::SetScrollPosition(x, y, unclamped);
    const OV::UIA::Point after = GetScrollView().GetScrollPosition();
    if (after.x == before.x && after.y == before.y)
        return;
    if (scrollCallback != nullptr)
        scrollCallback(GetScrollView().GetScrollPosition(), callbackContext);
    // Labels come before markers, because GetKeyRects takes its origin from the first label.
    PlaceKeyLabels();
    UpdateRootKeyMarkers();
}

// Works from the first label's rectangle alone and counts on the octaves lying side by side at
// equal width. Both parts come back empty for a key outside 0 to 127 or when that label is
// missing.
void ZoneMapForm::GetKeyRects(int32_t key, OV::UIA::Rect& upper, OV::UIA::Rect& lower) const
{
    upper = lower = {0, 0, 0, 0};
    const OV::VGX::LabelControl* first = keyLabels_[0];
    if (key < 0 || key > 127 || first == nullptr)
        return;
    const double scale = ZoomSteps[horizontalZoom_].scale;
    const OV::UIA::Rect origin = first->GetRect();
    // At zoom step 2, key 62 is in octave 5 with shape 2, so dx is 5 * 120 = 600 plus the label's
    // left edge. Its upper part runs from 13 * 5/3, cut to 21, to 18 * 5/3 + 0.5, cut to 30, which
    // gives 621 to 630 with the label at 0.
    const int32_t dx = (key / 12) * origin.Width() + origin.left;
    auto place = [&](const OV::UIA::Rect& shape) -> OV::UIA::Rect {
        if (shape.IsEmpty())
            return {0, 0, 0, 0};
        return {SaturatingTruncate(shape.left * scale) + dx, shape.top + origin.top,
                SaturatingTruncate(shape.right * scale + 0.5) + dx, shape.bottom + origin.top};
    };
    upper = place(KeyGeometry[key % 12].upper);
    lower = place(KeyGeometry[key % 12].lower);
}

// Hides both markers before looking for a zone, so each early return leaves the strip unmarked. On
// a black key only the upper marker comes back, because the lower rectangle is empty.
void ZoneMapForm::UpdateRootKeyMarkers()
{
    for (OV::VGX::LabelControl* marker : markers_)
        if (marker != nullptr)
            marker->SetVisible(false);
    for (OV::VGX::LabelControl* label : keyLabels_)
        if (label != nullptr)
            label->Invalidate(0);
    const Instrument* instrument = EditedInstrument();
    const Zone* zone = instrument != nullptr ? instrument->GetZone(instrument->masterZoneIdx) : nullptr;
    if (zone == nullptr)
        return;
    OV::UIA::Rect parts[2];
    GetKeyRects(zone->rootKey, parts[0], parts[1]);
    for (size_t i = 0; i < markers_.size(); ++i)
        if (markers_[i] != nullptr && !parts[i].IsEmpty()) {
            markers_[i]->SetRect(parts[i]);
            markers_[i]->SetVisible(true);
        }
}

// Finds the label under the point, then tests that octave's keys. Playing the note and starting a
// root-key drag are decided independently, so pressing the root key does both unless map editing
// is locked. A press on a label counts as handled even if it falls in a gap between keys.
bool ZoneMapForm::OnMouseDown(int32_t frameX, int32_t frameY)
{
    // The view is tested in frame coordinates first, because label rectangles can reach past the
    // visible area and would otherwise match points outside it.
    const OV::UIA::Rect view = GetScrollView().GetViewRect();
    if (!Holds(view, frameX, frameY))
        return false;
    const OV::UIA::Point position = GetScrollView().GetScrollPosition();
    const int32_t x = frameX - position.x, y = frameY - position.y;
    int32_t labelIndex = -1;
    for (int32_t i = 0; i < LabelCount && labelIndex < 0; ++i)
        if (keyLabels_[size_t(i)] != nullptr && Holds(keyLabels_[size_t(i)]->GetRect(), x, y))
            labelIndex = i;
    if (labelIndex < 0)
        return false;
    Instrument* instrument = EditedInstrument();
    int32_t played = -1;
    for (int32_t k = 0; k < 12 && instrument != nullptr; ++k) {
        const int32_t key = 12 * labelIndex + k;
        // The eleventh label has eight keys, so its search ends at k = 8, where the key would be
        // 128.
        if (key > 127)
            break;
        OV::UIA::Rect upper, lower;
        GetKeyRects(key, upper, lower);
        if (!Holds(upper, x, y) && !Holds(lower, x, y))
            continue;
        // Velocity peaks where the upper part ends and falls off with the square of the distance
        // both ways. The upper part is 23 pixels high at each zoom: on that edge 1.05 * 126 gives
        // 132 + 1, clamped to 127; 11 pixels above it gives 101; 15 below it gives 74; and at the
        // key's top the result is negative and clamps to 1.
        const double h = upper.Height();
        const double d = upper.bottom - y;
        const double shaped = (1.0 - (d / h) * (d / h)) * 1.1 - 0.05;
        const int32_t velocity = std::clamp(SaturatingTruncate(shaped * 126.0) + 1, 1, 127);
        // Kept so that the release ends this same key, wherever the pointer has moved by then.
        previewNote_ = key;
        played = key;
        ownerPanel->GetEngine()->QueueNoteEvent(ownerPanel->GetEditAddress(), key, velocity, true);
        break;
    }
    const Zone* current = instrument != nullptr ? instrument->GetZone(instrument->masterZoneIdx) : nullptr;
    bool grab = played >= 0;
    if (current != nullptr && !instrument->mapEditLocked) {
        OV::UIA::Rect upper, lower;
        GetKeyRects(current->rootKey, upper, lower);
        if (Holds(upper, x, y) || Holds(lower, x, y)) {
            // Stored in content coordinates. Labels start at x 0, so a real start is not negative
            // and -1 can mean that no drag is running.
            rootDragStartX_ = x;
            rootDragStartY_ = y;
            rootDragOriginalRoot_ = current->rootKey;
            grab = true;
        }
    }
    // A note without a drag also takes the capture, so that the release reaches this form outside
    // its area too. The flag keeps the capture from being taken twice.
    if (grab && !holdingMouse_) {
        holdingMouse_ = true;
        if (OV::VGX::FormManager* host = GetHost())
            host->SetCaptureForm(this);
    }
    return true;
}

bool ZoneMapForm::OnMouseMove(int32_t frameX)
{
    // Moves without a root-key drag are left to the base form, even while a preview note is held.
    if (rootDragStartX_ < 0)
        return false;
    Instrument* instrument = EditedInstrument();
    if (instrument == nullptr || instrument->GetZone(instrument->masterZoneIdx) == nullptr || keyLabels_[0] == nullptr)
        return false;
    const OV::UIA::Rect view = GetScrollView().GetViewRect();
    const OV::UIA::Point position = GetScrollView().GetScrollPosition();
    const int32_t x = frameX - position.x;
    // Uses the average key width, not the drawn key shapes: 72 / 12 = 6 pixels a key at zoom step
    // 1.
    const int32_t keyWidth = keyLabels_[0]->GetRect().Width() / 12;
    if (keyWidth <= 0)
        return true;
    // Counted from the start of the drag, so rounding does not build up over many moves. Division
    // cuts toward zero: 13 pixels to the right at 6 a key turn root 60 into 62, while 5 pixels
    // either way change nothing.
    const int32_t step = (x - rootDragStartX_) / keyWidth;
    ownerPanel->GetEngine()->SetZoneRangeValue(ownerPanel->GetEditAddress(), instrument->masterZoneIdx, RootKeyCode,
                                               float(int64_t(rootDragOriginalRoot_) + step), false);
    UpdateRootKeyMarkers();
    const OV::UIA::Rect visible = VisibleContent();
    // Scrolls by as much as the pointer has left the view, keeping the vertical position. The
    // right edge is already outside, so a pointer exactly on it scrolls by 1.
    if (frameX < view.left)
        ScrollTo(visible.left - (view.left - frameX), visible.top);
    else if (frameX >= view.right)
        ScrollTo(visible.left + (frameX - view.right + 1), visible.top);
    return true;
}

void ZoneMapForm::EndRootKeyDrag()
{
    // Cleared before the release, so a call that comes back here meanwhile finds nothing to
    // release. The capture may have been taken for a note alone, so this does not depend on a
    // drag.
    if (holdingMouse_) {
        holdingMouse_ = false;
        if (OV::VGX::FormManager* host = GetHost())
            host->ReleaseCaptureForm();
    }
    if (rootDragStartX_ >= 0) {
        rootDragStartX_ = rootDragStartY_ = rootDragOriginalRoot_ = -1;
        UpdateRootKeyMarkers();
    }
}

void ZoneMapForm::OnMouseUp()
{
    EndRootKeyDrag();
    // Velocity 0 ends the preview note. The instrument is not looked up, so the note is ended even
    // if it has gone since the press; only the panel and the engine are needed.
    if (previewNote_ >= 0) {
        if (ownerPanel != nullptr && ownerPanel->GetEngine() != nullptr)
            ownerPanel->GetEngine()->QueueNoteEvent(ownerPanel->GetEditAddress(), previewNote_, 0, true);
        previewNote_ = -1;
    }
}

// Turns a content corner into the scroll view's offset, which has the opposite sign.
void ZoneMapForm::ScrollTo(int32_t x, int32_t y) { GetScrollView().SetScrollPosition(-x, -y); }

// Each path returns false, so handling the map's event here does not mark the message as consumed.
bool ZoneMapForm::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (id != MapId || message != ValueChanged || record == nullptr)
        return false;
    const auto& event = *static_cast<const ZoneMapNotification*>(record);
    // The panel is told first, so the markers below already reflect whatever it changes in
    // response.
    if (eventCallback != nullptr)
        eventCallback(event, callbackContext);
    if (event.code == ZoneMap::CodeSelection || event.code == ZoneMap::CodeDragged)
        UpdateRootKeyMarkers();
    if (event.code != ZoneMap::CodeDragged && event.code != ZoneMap::CodeBand)
        return false;
    // The map lies at the content's corner: its points are content points.
    OV::UIA::Rect visible = VisibleContent();
    // Handles one edge at a time and reads the visible area again after each step, because a
    // scroll may end elsewhere than asked and the next step passes the other axis on unchanged.
    if (event.y < visible.top)
        ScrollTo(visible.left, event.y);
    visible = VisibleContent();
    if (event.x < visible.left)
        ScrollTo(event.x, visible.top);
    visible = VisibleContent();
    // The strip's height counts as covered ground. With content 0 to 400 visible the limit is 357,
    // so an event at y 370 scrolls down by 13.
    if (event.y > visible.bottom - LabelHeight)
        ScrollTo(visible.left, visible.top + event.y - (visible.bottom - LabelHeight));
    visible = VisibleContent();
    if (event.x > visible.right)
        ScrollTo(visible.left + event.x - visible.right, visible.top);
    return false;
}

// Serves both the drag-over and the drop, so both accept the same data and compute the same place.
// Refuses without an instrument, in list mode, without the map or when the drag holds no samples.
bool ZoneMapForm::HandleDrop(OV::UIA::DragEvent& drag, bool preview)
{
    // Other views hold back what a running drop would disturb.
    const DropGuard dropping;
    Instrument* instrument = EditedInstrument();
    if (instrument == nullptr || instrument->mapEditListMode || zoneMap_ == nullptr)
        return false;
    std::vector<Path> samples = DroppedSamples(drag);
    if (samples.empty())
        return false;
    const OV::UIA::Rect view = GetScrollView().GetViewRect();
    const OV::UIA::Point position = GetScrollView().GetScrollPosition();
    const int32_t x = drag.x - position.x;
    const int32_t stripTop = view.bottom - LabelHeight - StripMargin;
    const int32_t count = int32_t(std::min<size_t>(samples.size(), 128));
    // On the strip the spread is fixed at 0 and the last argument tells the map so. Above it the
    // spread grows from 0 at the strip to 1 at the top of the view: 100 pixels up in a 343-pixel
    // area gives about 0.29.
    if (drag.y >= stripTop) {
        zoneMap_->UpdateDropPreview(x, 0.0f, count, true);
    } else {
        const int32_t mapHeight = stripTop - view.top;
        const float spread = mapHeight > 0 ? std::clamp(float(stripTop - drag.y) / float(mapHeight), 0.0f, 1.0f) : 0.0f;
        zoneMap_->UpdateDropPreview(x, spread, count, false);
    }
    if (preview)
        return true;
    // Cut to the count given to the preview, at most 128. DropSamples receives no position, so the
    // UpdateDropPreview call above has to come first even for a real drop.
    samples.resize(size_t(count));
    zoneMap_->DropSamples(samples, ownerPanel->GetModuleIndex());
    const int16_t address = int16_t(ownerPanel->GetEditAddress());
    ownerPanel->PostNotification(&address, true);
    return true;
}

bool ZoneMapForm::OnEvent(int32_t code, void* data)
{
    // Breaking out of a case hands the event on to the base form, while returning true consumes
    // it. A release is passed on even after OnMouseUp has dealt with it.
    switch (code) {
    case OV::UIA::EventMouseMove: {
        OV::UIA::MouseMoveEvent move;
        std::memcpy(&move, data, sizeof move);
        if (OnMouseMove(move.x))
            return true;
        break;
    }
    case OV::UIA::EventMouseButton: {
        const OV::UIA::MouseButtonEvent button = ButtonRecord(data);
        if (button.button != LeftButton)
            break;
        if (button.action == Release)
            OnMouseUp();
        else if ((button.action == Press || button.action == DoubleClick) && OnMouseDown(button.x, button.y))
            return true;
        break;
    }
    case OV::VGX::EventMouseLeft:
    case OV::UIA::EventDragLeft:
    case OV::UIA::EventDragFinished:
        // A count of 0 at position -1 withdraws the preview once the pointer or the drag is gone.
        if (zoneMap_ != nullptr)
            zoneMap_->UpdateDropPreview(-1, 0.0f, 0, false);
        break;
    case OV::UIA::EventDragOver: {
        auto* drag = static_cast<OV::UIA::DragEvent*>(data);
        if (drag != nullptr && HandleDrop(*drag, true)) {
            drag->accepting = this;
            return true;
        }
        break;
    }
    case OV::UIA::EventDrop: {
        auto* drag = static_cast<OV::UIA::DragEvent*>(data);
        if (drag == nullptr)
            break;
        // The drop comes straight from the window, in its coordinates,
        // where the drag-over came through the forms above.
        OV::UIA::DragEvent local = *drag;
        OV::UIA::Point origin{0, 0};
        // Maps the form's corner to the window and subtracts it: with the form at (200, 80), a
        // drop at (250, 100) becomes (50, 20). The shift is made on a copy, so the base form still
        // gets the event with its original coordinates.
        if (Form::PointToWindow(origin)) {
            local.x -= origin.x;
            local.y -= origin.y;
        }
        HandleDrop(local, false);
        break;
    }
    case ValueChanged:
        EndRootKeyDrag();
        return true;
    default:
        break;
    }
    return ScrollForm::OnEvent(code, data);
}

void ZoneMapSubFormCtrl::Attach(OV::VGX::Form* form)
{
    // Read before the base attaches the form, which may replace it with the form's size. Setting
    // it again afterwards also resizes the new form to fit.
    const OV::UIA::Rect designed = GetRect();
    SubFormCtrl<ZoneMapForm>::Attach(form);
    SetRect(designed);
}

// Calls Control directly, bypassing the sub-form control's own handling. Without a form only the
// rectangle is stored, and Attach applies it to the form later.
void ZoneMapSubFormCtrl::SetRect(const OV::UIA::Rect& rect)
{
    OV::VGX::Control::SetRect(rect);
    if (OV::VGX::Form* form = GetForm()) {
        form->ResizeTo({rect.Width(), rect.Height()});
        form->SetDirtyFlag();
        GetManager().SyncFormSize(form);
    }
}
