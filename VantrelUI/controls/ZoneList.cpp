/*
 * Paints an instrument's groups and zones as a list of rows and turns clicks on them into folding
 * and selection. Drawing and clicking both look the instrument up anew through the list's
 * callbacks and both take their rows from ListRowEntries. Row pitch and scroll offset must
 * therefore be applied the same way in both, or a click lands on another row than the one painted.
 * A click that took effect is reported to the listeners before the repaint is requested. Fonts and
 * pictures come from the owning form's libraries, and whatever is absent is left out of the
 * drawing.
 */
#include "VantrelUI/controls/ZoneList.h"

#include "VantrelUI/controls/ZoneRows.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentHandle.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/CriticalSection.h"
#include "samples/core/Sample.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Resources/PictureLibrary.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

constexpr uint32_t GroupRow = 0xFF252525, SelectedRow = 0xFF95D4DC, ZoneRow = 0xFF254247;
// The group's mark lies left of this offset from the control's left edge.
constexpr int32_t MarkWidth = 10;
constexpr int32_t GroupNameIndent = 12, ZoneNameIndent = 16;

// Rows are placed in 64 bits, since a long list or a large scroll offset may leave the 32-bit
// range. Values outside it are held at its ends instead of wrapping.
int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// A non-null answer means that engine is set and address lies within 0 to AddressLimit - 1. On
// null the two outputs may still hold unusable values, so callers test the instrument before using
// them.
Instrument* Resolve(const ZoneList& list, Engine*& engine, int32_t& address)
{
    engine = list.getEngine != nullptr ? list.getEngine(list.context) : nullptr;
    address = list.getAddress != nullptr ? list.getAddress(list.context) : -1;
    if (engine == nullptr || address < 0 || address >= InstrumentRack::AddressLimit)
        return nullptr;
    return InstrumentHandle(*engine, address).instrument;
}

// Answers an empty string for a zone without a sample or without display text. The result is a
// copy, because the String it is read from ends with this function.
std::string FileName(const Zone& zone)
{
    if (zone.sample == nullptr)
        return "";
    String text = zone.sample->filePath.GetFileNamePath().GetDisplayText();
    return text.Text() != nullptr ? text.Text() : "";
}

} // namespace

// Either library may be absent, in which case its references acquire nothing here.
void ZoneList::Attach(OV::VGX::Form* form)
{
    Control::Attach(form);
    if (form == nullptr)
        return;
    const int32_t flag = form->GetResourceFlag();
    if (OV::VGX::FontLibrary* fonts = form->GetFontLibrary()) {
        captionFont.Acquire(*fonts, flag);
        selectionFont.Acquire(*fonts, flag);
    }
    if (OV::VGX::PictureLibrary* pictures = form->GetPictureLibrary()) {
        closedGroupPicture.Acquire(*pictures, flag);
        openGroupPicture.Acquire(*pictures, flag);
    }
}

// The libraries are reached through the owning form, so they are fetched and the references
// released before the base class detaches.
void ZoneList::Detach()
{
    OV::VGX::Form* form = GetOwner();
    OV::VGX::FontLibrary* fonts = form != nullptr ? form->GetFontLibrary() : nullptr;
    OV::VGX::PictureLibrary* pictures = form != nullptr ? form->GetPictureLibrary() : nullptr;
    // What a library that is already gone held went with it: the
    // references forget it.
    for (auto* font : {&captionFont, &selectionFont}) {
        font->Release(fonts);
        font->object = nullptr;
    }
    for (auto* picture : {&closedGroupPicture, &openGroupPicture}) {
        picture->Release(pictures);
        picture->object = nullptr;
    }
    Control::Detach();
}

// Without an owner the references are switched with null libraries and a flag of 0.
void ZoneList::SetResourceIds(int32_t captionFontId, int32_t selectionFontId, int32_t closedPictureId,
                              int32_t openPictureId)
{
    OV::VGX::Form* form = GetOwner();
    OV::VGX::FontLibrary* fonts = form != nullptr ? form->GetFontLibrary() : nullptr;
    OV::VGX::PictureLibrary* pictures = form != nullptr ? form->GetPictureLibrary() : nullptr;
    const int32_t flag = form != nullptr ? form->GetResourceFlag() : 0;
    captionFont.Switch(captionFontId, fonts, flag);
    selectionFont.Switch(selectionFontId, fonts, flag);
    closedGroupPicture.Switch(closedPictureId, pictures, flag);
    openGroupPicture.Switch(openPictureId, pictures, flag);
    Invalidate(0);
}

void ZoneList::Draw(OV::UIA::Image& image)
{
    Engine* engine = nullptr;
    int32_t address = -1;
    Instrument* instrument = Resolve(*this, engine, address);
    if (address < 0 || rowHeight < 1 || instrument == nullptr)
        return;
    const OV::UIA::Rect& rect = GetRect();
    // The drawing state comes back when the scope ends, also when a
    // drawing call throws.
    OV::UIA::ClipScope guard(image, rect);
    const OV::UIA::Rect visible = image.IsClipping() ? image.GetClipRect() : rect;
    const int32_t width = Hold(int64_t(rect.right) - rect.left);
    // A negative scroll offset moves the list up. With a row height of 14 the rows start 16 pixels
    // apart, 2 of them a gap.
    int64_t y = int64_t(rect.top) + scrollOffset;
    for (int32_t entry : ListRowEntries(*instrument)) {
        const int64_t top = y;
        // Advanced before the visibility test, so that skipped rows still take up their space.
        y += int64_t(rowHeight) + 2;
        // Only rows wholly outside the visible part are skipped. One that is partly visible is
        // drawn in full and cut by the clip.
        if (top + rowHeight <= visible.top || top >= visible.bottom)
            continue;
        const int32_t rowTop = Hold(top);
        // One number carries both kinds of row: from GroupIndexMarker on it is a group's index
        // plus the marker, below that a zone's index. OnClick decodes it the same way.
        if (entry >= Instrument::GroupIndexMarker) {
            const Group& group = *instrument->GetGroup(entry - Instrument::GroupIndexMarker);
            image.FillRect(rect.left, rowTop, width, rowHeight, GroupRow);
            if (captionFont.object != nullptr && group.name.Text() != nullptr)
                captionFont.object->DrawText(image, rect.left + GroupNameIndent, Hold(top - 1),
                                             width - GroupNameIndent, rowHeight, group.name.Text());
            const OV::UIA::Image* mark =
                group.zonesVisibleInMapListView != 0 ? openGroupPicture.object : closedGroupPicture.object;
            if (mark != nullptr)
                image.DrawFrame(rect.left + 1, Hold(top + 1), *mark, 0);
            continue;
        }
        const Zone& zone = *instrument->GetZone(entry);
        image.FillRect(rect.left, rowTop, width, rowHeight, zone.selected ? SelectedRow : ZoneRow);
        OV::VGX::Font* font = zone.selected ? selectionFont.object : captionFont.object;
        const std::string name = FileName(zone);
        if (font != nullptr && !name.empty())
            font->DrawText(image, rect.left + ZoneNameIndent, Hold(top - 1), width - ZoneNameIndent, rowHeight,
                           name.c_str());
    }
}

// Only a left-button event that OnClick accepts is consumed. Everything else, a click on empty
// space included, goes on to the base class.
bool ZoneList::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventMouseButton) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        // Action 2 is the release, so a press and a double click both count as clicks. Taking the
        // scroll offset away reverses what Draw adds: with the top at 100, an offset of -32 and a
        // pitch of 16, a click at y = 105 becomes 137, which is row 2.
        if (mouse.button == 1 && mouse.action != 2 &&
            OnClick(mouse.x, Hold(int64_t(mouse.y) - scrollOffset), (mouse.modifiers & OV::UIA::ModifierShift) != 0,
                    (mouse.modifiers & OV::UIA::ModifierCtrl) != 0)) {
            // A listener may delete the control, so Invalidate is called only if it still exists.
            // The locks taken in OnClick have been released by now.
            OV::VGX::DeletionWatch watch(watchable_);
            ZoneListNotification record{code, data};
            NotifyListeners(OV::VGX::MessageCommitted, &record, false);
            if (!watch.Deleted())
                Invalidate(0);
            return true;
        }
    }
    return Control::OnEvent(code, data);
}

// Expects y with the scroll offset already removed, and answers whether the click did something.
bool ZoneList::OnClick(int32_t x, int32_t y, bool shift, bool control)
{
    // The click edits the instrument's groups and selection, which a load on
    // another thread (a script's, on the worker) may free meanwhile: the
    // lock comes before the instrument is looked up.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(getEngine != nullptr ? getEngine(context) : nullptr);
    Engine* engine = nullptr;
    int32_t address = -1;
    Instrument* instrument = Resolve(*this, engine, address);
    const OV::UIA::Rect& rect = GetRect();
    // The negative case needs its own test: division truncates toward zero, so -5 / 16 would give
    // row 0.
    const int64_t offset = int64_t(y) - rect.top;
    // A point above the first row belongs to no row.
    if (instrument == nullptr || rowHeight < 1 || offset < 0)
        return false;
    // The 2-pixel gap counts as part of the row above it: at a row height of 14, offsets 0 to 15
    // are row 0.
    const int64_t row = offset / (int64_t(rowHeight) + 2);
    const std::vector<int32_t> entries = ListRowEntries(*instrument);
    if (row >= int64_t(entries.size()))
        return false;
    const int32_t entry = entries[size_t(row)];

    if (entry >= Instrument::GroupIndexMarker) {
        // Only the mark opens and closes a group. A click on its name is refused and reaches the
        // base class.
        if (int64_t(x) - rect.left >= MarkWidth)
            return false;
        Group& group = *instrument->GetGroup(entry - Instrument::GroupIndexMarker);
        // The new state is taken from the clicked group alone. With Shift the other groups receive
        // that same state instead of each being toggled, so they all end up alike.
        const uint8_t open = group.zonesVisibleInMapListView != 0 ? 0 : 1;
        group.zonesVisibleInMapListView = open;
        if (shift)
            for (Group* other : instrument->groups)
                other->zonesVisibleInMapListView = open;
        return true;
    }

    // Shift is tested before Ctrl, so both keys together select a range.
    if (shift) {
        const std::vector<int32_t>& index = instrument->groupZoneIndex;
        auto clicked = std::find(index.begin(), index.end(), entry);
        auto current = instrument->masterZoneIdx >= 0
                           ? std::find(index.begin(), index.end(), instrument->masterZoneIdx)
                           : index.end();
        // Without a current zone in the index there is nothing to extend from, and the click
        // selects just the one zone.
        if (current == index.end()) {
            engine->SelectSingleZone(address, entry);
            return true;
        }
        // The range through the index, closed groups' zones included; the
        // zone furthest down ends as the current one.
        auto first = std::min(clicked, current), last = std::max(clicked, current);
        // The flags are written here directly and not through an engine method, so the engine's
        // lock is held for the whole range.
        OV::GP::ScopedLock<OV::GP::CriticalSection> lock(engine->GetEngineLock());
        // Zones are only added, and those selected before stay so. With an index of 4, 7, 2, the
        // current zone 2 and a click on 4, all three are selected and 2 remains current.
        for (auto at = first; at <= last; ++at) {
            if (*at < 0 || *at >= instrument->GetZoneCount())
                continue;
            instrument->GetZone(*at)->selected = true;
            instrument->masterZoneIdx = *at;
        }
        return true;
    }
    if (control)
        engine->ToggleZoneSelection(address, entry);
    else
        engine->SelectSingleZone(address, entry);
    return true;
}
