/*
 * Turns the stored category and sub-category into one list kind, and places the list, the splitter
 * bar and the information box under each other. A switch message writes its preference first, then
 * the update methods read it back, so buttons and list follow the stored value rather than the
 * click. Realize has to run before the rest has an effect: it looks up the controls and takes the
 * margins Layout works with. Dragging the splitter changes just the list height and leaves the
 * placing to Layout.
 */
#include "VantrelUI/browser/BrowserViewModules.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserModuleInfo.h"
#include "VantrelUI/browser/ModuleList.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <algorithm>

namespace {

constexpr int32_t SwitchChanged = 100001;
// The range spans the ids of all the switches as a first sieve. Ids inside it that are no switch,
// such as the splitter's 14, match none of the comparisons that follow.
constexpr int32_t FirstSwitchId = 11, LastSwitchId = 34;

// The order of both caption tables is tied to ListKind, which adds the same index to the first
// list kind of the category.
const char* const FilterCaptions[] = {"Sampler Flt.", "Synth Flt.", "Effect Flt.", "EQs"};
const char* const ModulatorCaptions[] = {"Envelopes", "LFOs", "Other", "External"};

// Visibility and enabling change together, so a hidden control is also disabled. Null is allowed
// because a lookup in Realize may have found nothing.
void Show(OV::VGX::Control* control, bool shown)
{
    if (control == nullptr)
        return;
    control->SetVisible(shown);
    control->SetEnabled(shown);
}

// The rectangle with a new top-left corner, width and height.
void Place(OV::VGX::Control* control, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (control != nullptr)
        control->SetRect({left, top, right, bottom});
}

} // namespace

int32_t BrowserViewModules::Category()
{
    // A stored value outside the range lands on the nearest category: 7 gives Modulators, -1 gives
    // Effects.
    return std::clamp(GetPreferences().lastBrowserView3SubItem.load(), Effects, Modulators);
}

// Filters and Modulators each remember their own choice, so switching between them brings back the
// earlier one. Effects has no sub-categories and gives 0.
int32_t BrowserViewModules::SubCategory(int32_t category)
{
    Preferences& preferences = GetPreferences();
    if (category == Filters)
        return std::clamp(preferences.lastBrowserView3SubSubItem_1.load(), 0, 3);
    if (category == Modulators)
        return std::clamp(preferences.lastBrowserView3SubSubItem_2.load(), 0, 3);
    return 0;
}

// Relies on the four kinds after SamplerFilterList and after EnvelopeList being consecutive.
// Modulators with sub-category 2 gives EnvelopeList + 2, the list captioned "Other".
int32_t BrowserViewModules::ListKind(int32_t category, int32_t subCategory)
{
    if (category == Filters)
        return SamplerFilterList + subCategory;
    if (category == Modulators)
        return EnvelopeList + subCategory;
    return EffectList;
}

void BrowserViewModules::Realize()
{
    // A second lookup would add this view as listener again and take the margins from controls
    // that Layout has already moved.
    if (lookedUp_) {
        BrowserView::Realize();
        return;
    }
    BrowserView::Realize();
    lookedUp_ = true;
    listHeight_ = InitialListHeight;
    const auto findSwitch = [this](int32_t id) {
        auto* found = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id));
        if (found != nullptr) {
            found->focusable = false;
            found->AddListener(this);
        }
        return found;
    };
    for (size_t i = 0; i < categories_.size(); ++i)
        categories_[i] = findSwitch(CategorySwitches[i]);
    info_ = findSwitch(InfoSwitch);
    UpdateInfoSwitch();
    // The sub-category switches keep the value 1 whichever is chosen; the choice shows in the font
    // that UpdateCategories sets.
    for (size_t i = 0; i < subCategories_.size(); ++i) {
        subCategories_[i] = findSwitch(SubCategorySwitches[i]);
        if (subCategories_[i] != nullptr)
            subCategories_[i]->SetValue(1);
    }
    const auto findLabel = [this](int32_t id) {
        OV::VGX::Control* found = FindControl(id);
        if (found != nullptr)
            found->focusable = false;
        return found;
    };
    row_ = findLabel(RowLabel);
    // Without the sub-category row the list moves up into its place, so the row's own top is the
    // list's top then.
    listTopWithoutRow_ = row_ != nullptr ? row_->GetRect().top : 0;
    listFrame_ = findLabel(ListFrame);
    infoFrame_ = findLabel(InfoFrame);
    splitter_ = findLabel(SplitterBar);
    list_ = dynamic_cast<ModuleListSubFormControl*>(FindControl(ListControl));
    if (list_ != nullptr) {
        list_->focusable = false;
        list_->AddListener(this);
        if (ModuleList* list = list_->GetTypedForm())
            list->SetBrowser(this);
    }
    infoBox_ = dynamic_cast<BrowserModuleInfoCtrl*>(FindControl(InfoBox));
    if (infoBox_ != nullptr) {
        infoBox_->focusable = false;
        infoBox_->AddListener(this);
    }
    // The margins must be taken while the controls still stand where the form put them, before
    // UpdateCategories below calls Layout. In a form 400 wide, a frame ending at 390 gives a right
    // margin of 10.
    const OV::UIA::Size size = OV::VGX::Form::GetSize();
    if (listFrame_ != nullptr) {
        listLeft_ = listFrame_->GetRect().left;
        listTopWithRow_ = listFrame_->GetRect().top;
        listRightMargin_ = size.width - listFrame_->GetRect().right;
    }
    if (infoFrame_ != nullptr)
        infoBottomMargin_ = size.height - infoFrame_->GetRect().bottom;
    UpdateCategories();
    for (OV::VGX::SwitchControl* button : {categories_[0], categories_[1], categories_[2], info_})
        AddToButtonRow(0, button);
    for (OV::VGX::SwitchControl* button : subCategories_)
        AddToButtonRow(1, button);
    RecordButtonRows();
    if (row_ != nullptr)
        rowRightMargin_ = size.width - row_->GetRect().right;
}

void BrowserViewModules::SetSize(OV::UIA::Size size)
{
    BrowserView::SetSize(size);
    Layout();
    if (row_ != nullptr) {
        const OV::UIA::Rect rect = row_->GetRect();
        row_->SetRect({rect.left, rect.top, OV::VGX::Form::GetSize().width - rowRightMargin_, rect.bottom});
    }
}

bool BrowserViewModules::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    // The switches are handled here, yet false is returned on every path.
    if (message != SwitchChanged || controlId < FirstSwitchId || controlId > LastSwitchId)
        return false;
    Preferences& preferences = GetPreferences();
    for (size_t i = 0; i < CategorySwitches.size(); ++i)
        if (controlId == CategorySwitches[i]) {
            preferences.lastBrowserView3SubItem = int32_t(i);
            UpdateCategories();
            return false;
        }
    for (size_t i = 0; i < SubCategorySwitches.size(); ++i)
        if (controlId == SubCategorySwitches[i]) {
            // Put back to 1 whatever the click left, so that clicking the chosen switch again does
            // not turn it off.
            if (subCategories_[i] != nullptr)
                subCategories_[i]->SetValue(1);
            const int32_t category = Category();
            // The same four switches serve two categories, so the current category decides which
            // preference takes the index. Switch 17, index 2, means "Effect Flt." under Filters
            // and "Other" under Modulators.
            if (category == Filters)
                preferences.lastBrowserView3SubSubItem_1 = int32_t(i);
            else if (category == Modulators)
                preferences.lastBrowserView3SubSubItem_2 = int32_t(i);
            UpdateCategories();
            return false;
        }
    if (controlId == InfoSwitch && info_ != nullptr) {
        preferences.browserView3_InfoVisible = info_->GetState() != 0;
        UpdateInfoSwitch();
        Layout();
    }
    return false;
}

void BrowserViewModules::UpdateCategories()
{
    const int32_t category = Category();
    const int32_t sub = SubCategory(category);
    const bool rowShown = category != Effects;
    if (rowShown) {
        const char* const* captions = category == Filters ? FilterCaptions : ModulatorCaptions;
        for (size_t i = 0; i < subCategories_.size(); ++i)
            if (subCategories_[i] != nullptr)
                subCategories_[i]->SetText(captions[i]);
    }
    // The row must be shown or hidden before Layout runs at the end, since ListTop asks whether it
    // is visible.
    Show(row_, rowShown);
    for (OV::VGX::SwitchControl* button : subCategories_)
        Show(button, rowShown);
    for (size_t i = 0; i < categories_.size(); ++i)
        if (categories_[i] != nullptr)
            categories_[i]->SetFont(int32_t(i) == category ? HighlightedFont : DimmedFont);
    for (size_t i = 0; i < subCategories_.size(); ++i)
        if (subCategories_[i] != nullptr)
            subCategories_[i]->SetFont(int32_t(i) == sub ? HighlightedFont : DimmedFont);
    if (ModuleList* list = list_ != nullptr ? list_->GetTypedForm() : nullptr)
        list->ShowCategory(ListKind(category, sub));
    Layout();
}

void BrowserViewModules::UpdateInfoSwitch()
{
    if (info_ == nullptr)
        return;
    const bool shown = GetPreferences().browserView3_InfoVisible.load();
    info_->SetFont(shown ? HighlightedFont : DimmedFont);
    info_->SetValue(shown ? 1 : 0);
}

int32_t BrowserViewModules::ListTop() const
{
    return row_ != nullptr && row_->IsVisible() ? listTopWithRow_ : listTopWithoutRow_;
}

// With the box hidden the list reaches down to the bottom margin; with it shown the list takes
// listHeight_ and the box the rest. For height 600, top 60 and bottom margin 10, the hidden case
// gives 530. With listHeight_ 300 and a bar of 8, the list ends at 360, the bar at 368, and the
// box frame fills 368 to 590.
void BrowserViewModules::Layout()
{
    if (listFrame_ == nullptr)
        return;
    const OV::UIA::Size size = OV::VGX::Form::GetSize();
    const bool infoShown = GetPreferences().browserView3_InfoVisible.load();
    const int32_t top = ListTop();
    const int32_t width = size.width - listLeft_ - listRightMargin_;
    const int32_t height = infoShown ? listHeight_ : size.height - infoBottomMargin_ - top;
    const int32_t left = listFrame_->GetRect().left;
    Place(listFrame_, left, top, left + width, top + height);
    const OV::UIA::Rect frame = listFrame_->GetRect();
    if (list_ != nullptr) {
        Place(list_, frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2);
        // The inner form is sized along with its control: 2 off each side makes 4 off width and
        // height.
        list_->Resize(frame.Width() - 4, frame.Height() - 4);
    }
    if (!infoShown) {
        for (OV::VGX::Control* control : {splitter_, infoFrame_, static_cast<OV::VGX::Control*>(infoBox_)})
            Show(control, false);
        return;
    }
    for (OV::VGX::Control* control : {splitter_, infoFrame_, static_cast<OV::VGX::Control*>(infoBox_)})
        Show(control, true);
    int32_t splitterBottom = frame.bottom;
    if (splitter_ != nullptr) {
        const OV::UIA::Rect bar = splitter_->GetRect();
        Place(splitter_, bar.left, frame.bottom, bar.left + width, frame.bottom + bar.Height());
        splitterBottom = splitter_->GetRect().bottom;
    }
    if (infoFrame_ == nullptr)
        return;
    const int32_t infoLeft = infoFrame_->GetRect().left;
    Place(infoFrame_, infoLeft, splitterBottom, infoLeft + width, size.height - infoBottomMargin_);
    if (infoBox_ != nullptr) {
        const OV::UIA::Rect box = infoFrame_->GetRect();
        const OV::UIA::Rect asked{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
        infoBox_->SetRect(asked);
        // The box may take another size than asked. It is then placed again with the asked corner
        // and the size it took.
        const OV::UIA::Rect given = infoBox_->GetRect();
        if (given.Width() != asked.Width() || given.Height() != asked.Height())
            infoBox_->SetRect({asked.left, asked.top, asked.left + given.Width(), asked.top + given.Height()});
    }
}

// Starts a drag only while the box is shown and the point lies on the bar; right and bottom edges
// are outside it. During a drag a further press counts as handled.
bool BrowserViewModules::OnMouseDown(int32_t x, int32_t y, bool, bool)
{
    if (dragging_)
        return true;
    if (!GetPreferences().browserView3_InfoVisible.load() || splitter_ == nullptr)
        return false;
    const OV::UIA::Rect bar = splitter_->GetRect();
    if (bar.left >= bar.right || bar.top >= bar.bottom || x < bar.left || x >= bar.right || y < bar.top ||
        y >= bar.bottom)
        return false;
    // The bar holds the mouse, so that the drag goes on outside the form.
    SetMouseCapture(splitter_);
    dragging_ = true;
    return true;
}

// The list height follows the pointer, measured from the list's top, and is then capped so the box
// keeps its share. With height 600, bar 8, row top 60 and margin 10, maximum is 522 and the list
// stops at 490, leaving 32 for the box.
bool BrowserViewModules::OnMouseMove(int32_t, int32_t y, bool, bool)
{
    if (!dragging_)
        return false;
    const int32_t barHeight = splitter_ != nullptr ? splitter_->GetRect().Height() : 0;
    listHeight_ = std::max(y - ListTop(), MinimumHeight);
    // The bound always counts from the list's top below the row.
    const int32_t maximum =
        OV::VGX::Form::GetSize().height - barHeight - listTopWithRow_ - infoBottomMargin_;
    if (maximum - listHeight_ < MinimumHeight)
        listHeight_ = maximum - MinimumHeight;
    Layout();
    return true;
}

// Capture is released only if the splitter still holds it. The result tells whether this release
// ended a drag.
bool BrowserViewModules::OnMouseUp(int32_t, int32_t, bool, bool)
{
    const bool wasDragging = dragging_;
    if (dragging_ && GetCaptureControl() == splitter_)
        ReleaseMouseCapture();
    dragging_ = false;
    return wasDragging;
}
