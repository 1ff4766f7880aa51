/*
 * Lists the modules of a chosen category and handles selecting and dragging them. ShowCategory
 * replaces the child controls from the tables, and Relayout gives each its look before
 * StackEntries sets the positions and the content size. Mouse input goes through OnEvent: OnPress
 * records point and entry, OnMove turns a long enough move into StartModuleDrag, and EndModuleDrag
 * clears up. pressedEntry_ and draggedEntry_ carry that state as indexes into entries_, with -1
 * for none. The running drag points at data inside the list, so the destructor has to stop it
 * before the members go.
 */
#include "VantrelUI/browser/ModuleList.h"

#include "VantrelUI/browser/BrowserInfo.h"
#include "VantrelUI/controls/IFXIcon.h"
#include "VantrelUI/forms/DragOverlay.h"
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/forms/ModuleHelpText.h"
#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/Framework/FormManager.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

constexpr int32_t LeftButton = 1;
constexpr int32_t ReleaseAction = 2;
constexpr uint32_t PicturePanel = 3;
constexpr int32_t ThumbPicture = 1;
constexpr int32_t TrackPicture = 2;
constexpr int32_t BarThickness = 15;
constexpr int32_t BarLayout = 0;
constexpr int32_t BarAlways = 2;
constexpr uint32_t ColourBackground = 1;

constexpr int32_t Filter(int32_t type) { return EffectClassId(EffectFilter, type); }
constexpr int32_t External(int32_t source) { return MakeModuleClassId(ModuleCategoryExtMod, 1, source); }

// The order within each table is the order on screen: ShowCategory adds the controls as it walks
// the list, and StackEntries stacks them in that same order. The first id of a table is the one
// selected when its category opens.
constexpr int32_t SamplerFilters[] = {Filter(2), Filter(3), Filter(4),  Filter(6),  Filter(7),
                                      Filter(8), Filter(9), Filter(10), Filter(11), Filter(12)};
constexpr int32_t SynthFilters[] = {Filter(16), Filter(17), Filter(19)};
constexpr int32_t EffectFilters[] = {Filter(13), Filter(14), Filter(15)};
constexpr int32_t Eqs[] = {Filter(22), Filter(23), Filter(24)};
// Convolution before Delay, Send Levels last.
constexpr int32_t Effects[] = {
    EffectClassId(EffectCompressor),  EffectClassId(EffectLimiter),   EffectClassId(EffectInverter),
    EffectClassId(EffectSurroundPanner), EffectClassId(EffectSaturation), EffectClassId(EffectLoFi),
    EffectClassId(EffectStereoModeller), EffectClassId(EffectDistortion), EffectClassId(EffectPhaser),
    EffectClassId(EffectFlanger),     EffectClassId(EffectChorus),    EffectClassId(EffectReverb),
    EffectClassId(EffectConvolution), EffectClassId(EffectDelay),     EffectClassId(EffectGainer),
    EffectClassId(EffectSendLevels)};
constexpr int32_t Envelopes[] = {IntModClassId(IntModEnvelope, EnvelopeAhdsr), IntModClassId(IntModEnvelope, EnvelopeDbd),
                                 IntModClassId(IntModEnvelope, EnvelopeFlexible)};
constexpr int32_t Lfos[] = {IntModClassId(IntModLfo, 0), IntModClassId(IntModLfo, 2), IntModClassId(IntModLfo, 1),
                            IntModClassId(IntModLfo, 3), IntModClassId(IntModLfo, 4), IntModClassId(IntModLfo, 5)};
constexpr int32_t OtherModulators[] = {IntModClassId(IntModStepModulator, 0), IntModClassId(IntModEnvelopeFollower, 0),
                                       IntModClassId(IntModGlide, 0)};
constexpr int32_t ExternalSources[] = {External(1), External(2), External(3), External(4),
                                       External(6), External(7), External(8), External(9)};

// Information pictures by effect type, by filter type, by LFO waveform and
// by envelope kind; -1 where the number itself is the index.
constexpr int32_t EffectPictures[] = {-1, -1, 4, 4, 9, 16, 14, -1, 10, 17, 7, 15, -1, -1, 11, 8, 3, 12, 6, 5, 13};
// The position in the table is the filter type, so a new type must go in at its own index. Type 2
// gives picture 35 and type 13 gives picture 0, while type 5 holds -1 and so gives 5.
constexpr int32_t FilterPictures[] = {-1, -1, 35, 34, 36, -1, 38, 37, 42, 41, 39, 40, 43,
                                      0,  1,  2,  46, 45, -1, 44, -1, -1, 18, 19, 20};
constexpr int32_t LfoPictures[] = {31, 29, 32, 30, 28, 27};
constexpr int32_t EnvelopePictures[] = {21, 25, 22};
constexpr int32_t StepModulatorPicture = 33, EnvelopeFollowerPicture = 23, GlidePicture = 26;
constexpr int32_t ExternalPicture = 24;

// Looks the index up and returns the fallback both for an index outside the table and for an entry
// of -1. Picture 0 is a real result, which is why the test is for 0 or more and not for nonzero.
template <typename Table>
int32_t PictureOr(const Table& table, int32_t index, int32_t fallback)
{
    const int32_t found = index >= 0 && index < int32_t(std::size(table)) ? table[index] : -1;
    return found >= 0 ? found : fallback;
}

// Left and top edges count as inside, right and bottom do not. An entry from y 0 to 20 holds 19
// but not 20, so a press in the gap below it hits nothing.
bool Contains(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return rect.left < rect.right && rect.top < rect.bottom && x >= rect.left && x < rect.right && y >= rect.top &&
           y < rect.bottom;
}

// The window manager's form manager: the one at the top of the hosts.
OV::VGX::FormManager* TopHost(const OV::VGX::Form& form)
{
    // A form without a host gives null, which callers must test.
    OV::VGX::FormManager* host = form.GetHost();
    while (host != nullptr && host->GetParentHost() != nullptr)
        host = host->GetParentHost();
    return host;
}

} // namespace

std::vector<int32_t> ModuleList::Catalogue(int32_t kind)
{
    // Each table has its own array type and length, so the generic lambda copies whichever it is
    // given into a vector.
    const auto list = [](const auto& table) { return std::vector<int32_t>(std::begin(table), std::end(table)); };
    switch (kind) {
    case SamplerFilterList: return list(SamplerFilters);
    case SynthFilterList: return list(SynthFilters);
    case EffectFilterList: return list(EffectFilters);
    case EqList: return list(Eqs);
    case EffectList: return list(Effects);
    case EnvelopeList: return list(Envelopes);
    case LfoList: return list(Lfos);
    case OtherModulatorList: return list(OtherModulators);
    case ExternalSourceList: return list(ExternalSources);
    default: return {};
    }
}

std::string ModuleList::ModuleTitle(int32_t classId)
{
    const char* type = GetModuleTypeName(classId, false);
    const char* subtype = GetModuleSubtypeName(classId, false);
    // A missing type name counts as empty text, since a std::string must not be built from a null
    // pointer.
    std::string title = type != nullptr ? type : "";
    if (subtype != nullptr)
        title += std::string(" (") + subtype + ")";
    return title;
}

int32_t ModuleList::InfoPictureIndex(int32_t classId)
{
    const int32_t category = ModuleCategoryOf(classId);
    const int32_t kind = ModuleKindOf(classId);
    const int32_t subtype = ModuleSubtypeOf(classId);
    switch (category) {
    case ModuleCategoryEffect:
        // Filters share one effect kind and are told apart by subtype; the other effects are told
        // apart by kind. The fallback is the same number that was looked up.
        return kind == EffectFilter ? PictureOr(FilterPictures, subtype, subtype) : PictureOr(EffectPictures, kind, kind);
    case ModuleCategoryIntMod:
        switch (kind) {
        case IntModLfo: return PictureOr(LfoPictures, subtype, subtype);
        case IntModEnvelope: return PictureOr(EnvelopePictures, subtype, subtype);
        case IntModStepModulator: return StepModulatorPicture;
        case IntModEnvelopeFollower: return EnvelopeFollowerPicture;
        case IntModGlide: return GlidePicture;
        default: return kind;
        }
    case ModuleCategoryExtMod: return ExternalPicture;
    default: return category;
    }
}

ModuleList::~ModuleList()
{
    // The drag's data lives in this list: a drag it started ends with it.
    if (draggedEntry_ >= 0) {
        // This sets draggedEntry_ to -1 before EndDrag runs, so a drag-finished event that reached
        // OnEvent from there would find no drag to end a second time.
        EndModuleDrag(true);
        OV::UIA::EndDrag();
    }
    OV::UIA::ForgetDragTarget(this);
}

void ModuleList::Realize()
{
    // Realize may run again; the later calls go straight to the base, so the scroll bar and drag
    // image settings below are made once.
    if (lookedUp_) {
        ScrollForm::Realize();
        return;
    }
    lookedUp_ = true;
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetVerticalThumbMode(PicturePanel);
    view.SetVerticalTrackMode(PicturePanel);
    view.SetVerticalThumbPicture(ThumbPicture);
    view.SetVerticalTrackPicture(TrackPicture);
    view.SetBarThickness(BarThickness, false);
    view.SetButtonMode(BarLayout);
    view.SetVerticalBarMode(BarAlways);
    view.SetThumbMargin(0, 0);
    ScrollForm::Realize();
    dragImage_.SetFormId(SelectedModuleEntryForm);
    dragImage_.SetFormClassName("ModuleForm");
}

bool ModuleList::OnEvent(int32_t code, void* data)
{
    switch (code) {
    case OV::UIA::EventMouseButton:
    case OV::UIA::EventMouseMove: {
        // While the mouse is held by the scroll form, or without a record, the event skips the
        // entries and goes to the base.
        if (IsMouseHeld() || data == nullptr)
            break;
        // The record's point is in the frame; the entries lie in the content.
        const auto& point = *static_cast<const OV::UIA::MouseMoveEvent*>(data);
        const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
        // Entry rectangles do not change with scrolling, so the scroll position is taken off the
        // point once here and OnPress and OnMove work in content coordinates.
        const int32_t x = point.x - scroll.x, y = point.y - scroll.y;
        if (code == OV::UIA::EventMouseMove) {
            if (OnMove(x, y))
                return true;
            break;
        }
        const auto& button = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (button.button != LeftButton)
            break;
        // A release forgets the press, so later moves cannot start a drag. It then goes on to the
        // scroll form; any other action of the left button counts as a press.
        if (button.action == ReleaseAction) {
            pressX_ = pressY_ = pressedEntry_ = -1;
            break;
        }
        if (OnPress(x, y))
            return true;
        break;
    }
    case OV::UIA::EventTimerTick: {
        // The moves of a drag go to the targets under the pointer: the
        // image follows where the drag last saw the pointer.
        int32_t x = 0, y = 0;
        if (draggedEntry_ >= 0 && OV::UIA::GetDragPosition(x, y))
            PlaceDragImage(x, y);
        break;
    }
    case OV::UIA::EventDragFinished:
        // Without a drag of its own the list answers false directly, and the event does not reach
        // the scroll form.
        if (draggedEntry_ < 0)
            return false;
        EndModuleDrag(true);
        return true;
    default:
        break;
    }
    return ScrollForm::OnEvent(code, data);
}

bool ModuleList::OnPress(int32_t x, int32_t y)
{
    // A press while a drag is registered only ends it: its end was never
    // heard.
    if (draggedEntry_ >= 0) {
        EndModuleDrag(true);
        return true;
    }
    int32_t found = -1;
    // The loop stops at the first hit. Entries without a control are passed over, so the index
    // found always has a control to drag later.
    for (size_t i = 0; i < entries_.size() && found < 0; ++i)
        if (entries_[i].control != nullptr && Contains(entries_[i].control->GetRect(), x, y))
            found = int32_t(i);
    if (found < 0)
        return false;
    for (ModuleListEntry& entry : entries_)
        entry.selected = false;
    entries_[size_t(found)].selected = true;
    ShowModuleInfo(entries_[size_t(found)].moduleClassId);
    // Relayout turns the changed flags into the plain or selected form; setting the flags alone
    // would leave the old look.
    Relayout();
    // The press is remembered only when it hits an entry. OnMove measures its distance from this
    // point.
    pressX_ = x;
    pressY_ = y;
    pressedEntry_ = found;
    return true;
}

bool ModuleList::OnMove(int32_t x, int32_t y)
{
    if (pressedEntry_ >= 0 && draggedEntry_ < 0 &&
        (std::abs(x - pressX_) > DragThreshold || std::abs(y - pressY_) > DragThreshold)) {
        StartModuleDrag(x, y);
        return true;
    }
    if (draggedEntry_ < 0)
        return false;
    OV::UIA::Point at{x, y};
    // The image is placed in window coordinates, so the content point has to be converted first.
    PointToWindow(at);
    PlaceDragImage(at.x, at.y);
    return true;
}

void ModuleList::StartModuleDrag(int32_t moveX, int32_t moveY)
{
    // The index dates from the press, and ShowCategory may have put in a shorter list since, so it
    // is checked against the entries present now.
    if (pressedEntry_ < 0 || size_t(pressedEntry_) >= entries_.size())
        return;
    draggedEntry_ = pressedEntry_;
    const ModuleListEntry& entry = entries_[size_t(draggedEntry_)];
    // Capture directs the mouse to this form during the drag; ReleaseCapture gives it back at the
    // end.
    if (OV::VGX::FormManager* host = GetHost())
        host->SetCaptureForm(this);
    ShowDragLabel(*this, dragImage_);
    if (ModuleForm* image = dragImage_.GetTypedForm()) {
        image->SetBackgroundMode(ColourBackground);
        image->SetBackgroundColor(DragImageColour);
        if (const ModuleForm* shown = entry.control->GetTypedForm())
            image->CopyDisplay(*shown);
    }
    OV::UIA::Rect rect = entry.control->GetRect();
    RectToWindow(rect);
    // The image starts exactly over the entry and takes its size from it. PlaceDragImage later
    // keeps that size and changes only the position.
    dragImage_.SetRect(rect);
    // The press has become a drag and is cleared before StartDrag, leaving draggedEntry_ as the
    // only sign of what goes on.
    pressX_ = pressY_ = pressedEntry_ = -1;
    dragPayload_.moduleClassId = entry.moduleClassId;
    OV::UIA::Point pointer{moveX, moveY};
    PointToWindow(pointer);
    OV::UIA::DragInfo drag;
    drag.startX = pointer.x;
    drag.startY = pointer.y;
    drag.mode = 1;
    drag.format = GetModuleDragFormat();
    GuiContext* context = browser_ != nullptr ? browser_->GetContext() : nullptr;
    // The source window stays null when the browser, its context or the context's owner is
    // missing; the drag is started all the same.
    drag.source = context != nullptr && context->GetOwner() != nullptr ? context->GetOwner()->GetEditorWindow() : nullptr;
    drag.provider = this;
    // The drag receives the address of a member and not of a local, so the data is still there
    // after this method returns.
    drag.data = &dragPayload_;
    OV::UIA::StartDrag(drag);
}

void ModuleList::PlaceDragImage(int32_t x, int32_t y)
{
    const OV::UIA::Rect rect = dragImage_.GetRect();
    const int32_t width = rect.Width(), height = rect.Height();
    if (const OV::VGX::FormManager* top = TopHost(*this)) {
        const OV::UIA::Size extent = top->GetExtent();
        // The far edges are limited first and 0 is applied after them, so an image larger than the
        // window stays at its left or top edge. In a window 800 wide, an image 200 wide asked for
        // x 700 lands at 600.
        x = std::min(x, extent.width - width);
        y = std::min(y, extent.height - height);
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
    dragImage_.SetRect({x, y, x + width, y + height});
}

void ModuleList::ReleaseCapture()
{
    // Capture is released only if this list holds it, so one that has passed to another form is
    // left alone.
    if (OV::VGX::FormManager* host = GetHost(); host != nullptr && host->GetCaptureForm() == this)
        host->ReleaseCaptureForm();
}

void ModuleList::EndModuleDrag(bool hideImage)
{
    ReleaseCapture();
    // With the index back at -1, timer ticks stop moving the image and the next press selects
    // again.
    draggedEntry_ = -1;
    if (hideImage)
        HideDragLabel(*this, dragImage_);
}

void ModuleList::Relayout()
{
    for (ModuleListEntry& entry : entries_) {
        if (entry.control == nullptr)
            continue;
        entry.control->SetFormId(entry.selected ? SelectedModuleEntryForm : ModuleEntryForm);
        // The control's flag must be set before Refresh, because the form reads the selection from
        // its owner and not from the entry.
        entry.control->selected = entry.selected;
        if (ModuleForm* form = entry.control->GetTypedForm())
            form->Refresh();
    }
    ResizeTo(GetSize());
    StackEntries();
}

void ModuleList::StackEntries()
{
    const int32_t visible = GetScrollView().GetViewRect().Width();
    int32_t y = 0;
    int32_t widest = 0;
    for (ModuleListEntry& entry : entries_) {
        if (entry.control == nullptr)
            continue;
        const int32_t height = entry.control->GetRect().Height();
        // With a visible width of 200 and entries 20 high, the first gets 0, 0, 198, 20 and the
        // second 0, 22, 198, 42. The content is then 44 high, as the last entry also has its gap.
        // Without entries the size is 0 by 0.
        entry.control->SetRect({0, y, visible - EntryGap, y + height});
        widest = std::max(widest, entry.control->GetRect().Width());
        y += height + EntryGap;
    }
    SetSize({widest, y});
}

void ModuleList::ShowModuleInfo(int32_t classId)
{
    if (browser_ == nullptr)
        return;
    auto* box = dynamic_cast<BrowserInfoCtrl*>(browser_->FindControl(ModuleInfoControl));
    // The String is kept in a local so that the text pointer passed below stays valid during the
    // call.
    const String help = GetModuleHelpText(classId);
    ShowBrowserInfo(box, ModuleTitle(classId).c_str(), InfoPictureIndex(classId),
                    help.Text() != nullptr ? help.Text() : "", "");
}

void ModuleList::ShowCategory(int32_t kind)
{
    // The controls are deleted by id while the entries still point at them, and the entries are
    // cleared at once so that no pointer to a deleted control remains.
    for (const ModuleListEntry& entry : entries_)
        if (entry.control != nullptr)
            DeleteControl(entry.control->GetId());
    entries_.clear();
    GuiContext* context = browser_ != nullptr ? browser_->GetContext() : nullptr;
    // The lock covers creating and adding the entries and is released before the layout. Without a
    // context the list is filled unlocked.
    if (context != nullptr)
        context->Lock();
    // The filters, EQs, LFO waveforms, envelope kinds and sources go by
    // their subtype's name, the effects and other modulators by their
    // type's.
    const bool byType = kind == EffectList || kind == OtherModulatorList;
    int32_t index = 0;
    for (int32_t classId : Catalogue(kind)) {
        auto* control = new ModuleFormSubFormControl;
        const char* name = byType ? GetModuleTypeName(classId, false) : GetModuleSubtypeName(classId, false);
        // Name, module, id and form are set before AddControl, so a form created from then on
        // finds its owner filled in.
        control->displayName = name != nullptr ? name : "";
        control->moduleClassId = classId;
        control->SetId(index);
        control->SetFormId(ModuleEntryForm);
        control->selected = false;
        control->SetFormClassName("ModuleForm");
        AddControl(control);
        // The first entry is marked selected here although its control starts plain; the Relayout
        // below brings the two together.
        entries_.push_back({index == 0, classId, control});
        ++index;
    }
    if (context != nullptr)
        context->Unlock();
    Relayout();
    // An unknown kind leaves the list empty, and the information box then keeps what it showed
    // before.
    if (!entries_.empty())
        ShowModuleInfo(entries_.front().moduleClassId);
    // The content shrunk to what shows takes the previous list's scroll
    // position away; the new list then opens at its top.
    const OV::UIA::Rect visible = GetScrollView().GetViewRect();
    SetSize({visible.Width(), visible.Height()});
    StackEntries();
}

OV::VGX::Form* ModuleListSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    // The base decides which form is made; only a ModuleList is told its host, and any other form
    // is returned as it is.
    if (auto* list = dynamic_cast<ModuleList*>(form))
        list->SetHostControl(this);
    return form;
}

void ModuleListSubFormControl::Resize(int32_t width, int32_t height)
{
    const OV::UIA::Rect rect = GetRect();
    if (rect.Width() == width && rect.Height() == height)
        return;
    // The top-left corner stays, and the work of resizing the list is left to SetRect.
    SetRect({rect.left, rect.top, rect.left + width, rect.top + height});
}

void ModuleListSubFormControl::SetRect(const OV::UIA::Rect& rect)
{
    ModuleList* list = GetTypedForm();
    if (list != nullptr)
        list->ResizeTo({rect.Width(), rect.Height()});
    SubFormCtrl<ModuleList>::SetRect(rect);
    // Stacking comes after the base call, because it reads the new visible width and sets the
    // content size back to the height of the stack.
    if (list != nullptr)
        list->StackEntries();
}
