/*
 * Builds trees of menu items, stores them in records, and opens, places and closes them over a
 * form. Popup measures the content, lets a window manager host the menu when asked, fits the
 * rectangle through Place and marks the tree as open; Close, CloseAll and Hide undo this.
 * Sub-menus take their font and form from the root, which they reach through ownerLink_. openTree_
 * and menuUnderMouse_ are shared by the whole process, so closing, detaching and destroying a menu
 * must clear them.
 */
#include "vgx/src/Menus/PopupMenu.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/WindowManager.h"

#include <algorithm>
#include <limits>

namespace OV::VGX {

namespace {

constexpr uint32_t MenuVersion = 1;
// Control-timer events during which a release after the opening is
// ignored, so that the release of the opening press chooses nothing.
constexpr int32_t ReleaseGuard = 7;
constexpr int32_t RowHeightWithoutFont = 10;
// Without a form nothing limits where a menu goes.
constexpr int32_t Unbounded = std::numeric_limits<int32_t>::max() / 2;

PopupMenuStyle defaultStyle;

// The window manager that shows the form, through the form managers of any
// sub-forms it sits in.
WindowManager* WindowManagerOf(const Form* form)
{
    // Climbs from the form's direct host, so a sub-form finds the first window manager above it.
    // The form must not be null; the callers check that.
    for (FormManager* host = form->GetHost(); host != nullptr; host = host->GetParentHost())
        if (auto* manager = dynamic_cast<WindowManager*>(host))
            return manager;
    return nullptr;
}

// Empty rectangles are skipped, or a zero one would stretch the result to the corner. {10, 10, 20,
// 20} with {15, 5, 40, 18} gives {10, 5, 40, 20}.
OV::UIA::Rect Unite(const OV::UIA::Rect& a, const OV::UIA::Rect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

void SetPopupMenuDefaults(int32_t fontId, uint32_t background, uint32_t hoverBackground, uint32_t shadow,
                          uint32_t frame, bool highlightText)
{
    defaultStyle = {fontId, background, hoverBackground, shadow, frame, highlightText};
}

const PopupMenuStyle& PopupMenu::GetDefaultStyle() { return defaultStyle; }

PopupMenu* PopupMenu::GetOpenTree() { return openTree_; }

PopupMenu* PopupMenu::GetMenuUnderMouse() { return menuUnderMouse_; }

PopupMenu::PopupMenu()
{
    SetLayer(TopLayer);
    ApplyDefaultStyle();
}

PopupMenu::~PopupMenu()
{
    // A menu that goes while open leaves no pointer behind.
    if (openTree_ == this)
        openTree_ = nullptr;
    if (menuUnderMouse_ == this)
        menuUnderMouse_ = nullptr;
}

PopupMenu* PopupMenu::Root()
{
    return ownerLink_ != nullptr ? ownerLink_->Root() : this;
}

const PopupMenu* PopupMenu::Root() const
{
    return ownerLink_ != nullptr ? ownerLink_->Root() : this;
}

Font* PopupMenu::RootFont() const { return Root()->font_.object; }

// In the constructor there is no form yet, so only the font id is stored and Attach loads the
// font. A changed id releases the old font first, while the reference still names it.
void PopupMenu::ApplyDefaultStyle()
{
    background = defaultStyle.background;
    hoverBackground = defaultStyle.hoverBackground;
    shadow = defaultStyle.shadow;
    frame = defaultStyle.frame;
    highlightText = defaultStyle.highlightText;
    Form* form = Root()->GetOwner();
    FontLibrary* fonts = form != nullptr ? form->GetFontLibrary() : nullptr;
    if (defaultStyle.fontId != font_.id) {
        font_.Release(fonts);
        font_.id = defaultStyle.fontId;
    }
    if (font_.object == nullptr && fonts != nullptr && font_.id != 0)
        font_.Acquire(*fonts, form->GetResourceFlag());
}

int32_t PopupMenu::AddItem()
{
    items_.push_back(std::make_unique<PopupMenuItem>());
    return int32_t(items_.size()) - 1;
}

int32_t PopupMenu::AppendItem(const char* text, const char* shortText, int32_t id)
{
    int32_t index = AddItem();
    SetItemText(index, text, shortText);
    SetItemId(index, id);
    return index;
}

int32_t PopupMenu::AppendSeparator()
{
    int32_t index = AddItem();
    MakeSeparator(index);
    return index;
}

const PopupMenuItem* PopupMenu::GetItem(int32_t index) const
{
    return index >= 0 && size_t(index) < items_.size() ? items_[size_t(index)].get() : nullptr;
}

bool PopupMenu::SetItemText(int32_t index, const char* text, const char* shortText)
{
    if (GetItem(index) == nullptr)
        return false;
    PopupMenuItem& item = *items_[size_t(index)];
    item.text = text != nullptr ? text : "";
    // The copy comes from item.text because text itself may be null. Passing no short text also
    // replaces one set earlier.
    item.shortText = shortText != nullptr ? shortText : item.text;
    return true;
}

bool PopupMenu::SetItemId(int32_t index, int32_t id)
{
    if (GetItem(index) == nullptr)
        return false;
    items_[size_t(index)]->id = id;
    return true;
}

bool PopupMenu::SetItemFlags(int32_t index, uint32_t checkState)
{
    if (GetItem(index) == nullptr)
        return false;
    items_[size_t(index)]->checkState = checkState;
    return true;
}

uint32_t PopupMenu::GetItemFlags(int32_t index) const
{
    const PopupMenuItem* item = GetItem(index);
    return item != nullptr ? item->checkState : 0;
}

bool PopupMenu::MakeSeparator(int32_t index)
{
    if (GetItem(index) == nullptr)
        return false;
    items_[size_t(index)]->text.clear();
    items_[size_t(index)]->separator = 1;
    return true;
}

bool PopupMenu::Holds(const PopupMenu* menu) const
{
    if (menu == this)
        return true;
    for (const auto& item : items_)
        if (item->subMenu != nullptr && item->subMenu->Holds(menu))
            return true;
    return false;
}

bool PopupMenu::SetItemSubMenu(int32_t index, PopupMenu* menu)
{
    // A cycle would never end the walks up and down the tree, and a menu
    // two items own would be deleted twice.
    if (GetItem(index) == nullptr || menu == nullptr || menu->ownerLink_ != nullptr || menu->Holds(this))
        return false;
    // The link goes to this menu's own owner when it has one: a menu added to a sub-menu of A
    // points at A. It leads up to the root, but not always through the direct parent.
    menu->ownerLink_ = ownerLink_ != nullptr ? ownerLink_ : this;
    // Replacing deletes the item's former sub-menu. After a refusal the caller still owns the
    // menu.
    items_[size_t(index)]->subMenu.reset(menu);
    return true;
}

void PopupMenu::RemoveAllItems()
{
    items_.clear();
    selected_ = hover_ = -1;
}

void PopupMenu::RemoveAllItemsRecursive(bool alsoThis)
{
    for (const auto& item : items_)
        if (item->subMenu != nullptr)
            item->subMenu->RemoveAllItemsRecursive(true);
    if (alsoThis)
        RemoveAllItems();
}

int32_t PopupMenu::FindItemById(int32_t id) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->id == id)
            return int32_t(i);
    return -1;
}

void PopupMenu::ClearSelections()
{
    selected_ = -1;
    for (const auto& item : items_)
        if (item->subMenu != nullptr)
            item->subMenu->ClearSelections();
}

// An item's own id is tried before its sub-menu, and the sub-menu before the next item: with ids 5
// (its sub-menu holding 7) and 7, a search for 7 selects the one in the sub-menu.
bool PopupMenu::SelectItemById(int32_t id)
{
    ClearSelections();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->id == id) {
            selected_ = int32_t(i);
            return true;
        }
        if (items_[i]->subMenu != nullptr && items_[i]->subMenu->SelectItemById(id))
            return true;
    }
    return false;
}

bool PopupMenu::SelectItemByIndex(int32_t index)
{
    ClearSelections();
    if (index < 0 || size_t(index) >= items_.size() || items_[index]->separator)
        return false;
    selected_ = index;
    return true;
}

PopupMenu* PopupMenu::FindSelectionMenu()
{
    if (selected_ != -1)
        return this;
    for (const auto& item : items_)
        if (item->subMenu != nullptr)
            if (PopupMenu* found = item->subMenu->FindSelectionMenu())
                return found;
    return nullptr;
}

// One item with a check state indents every row, by 3 + 5 = 8 at the default check size.
int32_t PopupMenu::CheckColumn() const
{
    for (const auto& item : items_)
        if (item->checkState != ItemUnchecked)
            return checkSize + 5;
    return 0;
}

// Separators count as full rows. With defaults, a widest text of 50 on an item with a sub-menu
// gives 50 + 10 = 60, and 68 with a check column; four rows of a font 14 high take 4 * 16 = 64.
void PopupMenu::GetContentSize(int32_t& width, int32_t& height) const
{
    const Font* font = RootFont();
    int32_t widest = 0;
    for (const auto& item : items_) {
        int32_t itemWidth = font != nullptr ? font->GetTextWidth(item->text.c_str(), -1) : 0;
        if (item->subMenu != nullptr)
            itemWidth += 2 * checkSize + 4;
        widest = std::max(widest, itemWidth);
    }
    width = CheckColumn() + widest;
    height = int32_t(items_.size()) * RowHeight();
}

int32_t PopupMenu::RowHeight() const
{
    const Font* font = RootFont();
    return (font != nullptr ? font->GetHeight() : RowHeightWithoutFont) + rowSpacing;
}

void PopupMenu::Popup(int32_t x, int32_t y, Form* form, bool hosted, bool capture)
{
    guard_ = ReleaseGuard;
    // A form no window manager shows has nothing to host the menu.
    WindowManager* manager = hosted && form != nullptr ? WindowManagerOf(form) : nullptr;
    OV::UIA::Point position{x, y};
    if (manager != nullptr) {
        // Showing it may first take the menu out of the overlay, which
        // forgets its host: the host is known only once it is shown again.
        manager->ShowOverlayControl(this);
        form->PointToWindow(position);
    }
    hostManager_ = manager;
    hosted_ = manager != nullptr;
    int32_t width = 0, height = 0;
    GetContentSize(width, height);
    // Content of 68 by 64 becomes 77 by 73: a margin of 4 on both sides and a shadow of 1.
    OV::UIA::Size size{width + 2 * margin + shadowSize, height + 2 * margin + shadowSize};
    // Read after the hosting step, since that can move the root into the overlay's form. With no
    // form the bounds are half the integer range, which leaves room to add to them.
    const Form* rootForm = Root()->GetOwner();
    OV::UIA::Size bounds = rootForm != nullptr ? rootForm->GetSize() : OV::UIA::Size{Unbounded, Unbounded};
    if (hosted_)
        hostManager_->AdjustPopupPlacement({0, 0, bounds.width, bounds.height}, position, size);
    Place(position.x, position.y, size.width, size.height, bounds.width, bounds.height);

    // A root takes its rectangle afresh, dropping what sub-menus added before; a sub-menu only
    // widens those above it.
    if (ownerLink_ != nullptr) {
        for (PopupMenu* above = ownerLink_; above != nullptr; above = above->ownerLink_)
            above->SetRect(Unite(above->GetRect(), menuRect_));
    } else {
        SetRect(menuRect_);
    }
    open_ = true;
    hover_ = selected_;
    // A sub-menu opening finds its root already here; the root stays the open tree and the capture
    // is not taken again.
    if (openTree_ != nullptr)
        return;
    openTree_ = this;
    if (capture)
        CaptureMouse();
    RedrawOpenTree();
}

// The order of the width rules matters: the fixed width replaces even the scroll bar's share, the
// minimum can raise it, and the bounds come last. A height of 200 with a maximum of 100 shows 100
// and widens 80 to 80 + 12 + 4 = 96.
void PopupMenu::Place(int32_t x, int32_t y, int32_t width, int32_t height, int32_t boundsWidth,
                      int32_t boundsHeight)
{
    int32_t shown = height;
    bool scroll = false;
    if (maximumHeight != -1 && height > maximumHeight) {
        shown = maximumHeight;
        scroll = true;
    }
    if (boundsHeight < shown) {
        shown = boundsHeight;
        scroll = true;
    }
    hasScrollBar_ = scroll;
    if (scroll)
        width += scrollBarWidth + margin;
    if (fixedWidth != -1)
        width = fixedWidth;
    if (minimumWidth != -1)
        width = std::max(width, minimumWidth);
    width = std::min(width, boundsWidth);

    OV::UIA::Rect rect{x, y, x + width, y + shown};
    auto shift = [&rect](int32_t dx, int32_t dy) {
        rect.left += dx;
        rect.right += dx;
        rect.top += dy;
        rect.bottom += dy;
    };
    // At x 300 in bounds 320 wide, a width of 96 ends at 396 and is shifted by -76 to start at
    // 224. Both sizes were cut to the bounds first, so this shift cannot push the menu past the
    // near edge.
    if (rect.right > boundsWidth)
        shift(boundsWidth - rect.right, 0);
    if (rect.left < 0)
        shift(-rect.left, 0);
    if (rect.bottom > boundsHeight)
        shift(0, boundsHeight - rect.bottom);
    if (rect.top < 0)
        shift(0, -rect.top);
    menuRect_ = rect;
    itemsArea_ = {rect.left + margin, rect.top + margin, rect.right - margin, rect.bottom - margin - shadowSize};
    if (scroll)
        itemsArea_.right = rect.right - 2 * margin - scrollBarWidth;
    scrollOffset_ = 0;
    ClampScroll();
}

// The offset is 0 at the top and negative further down. Content 200 in an area 91 high allows 91 -
// 200 = -109 at the lowest, so -150 becomes -109; content that fits gives 0.
void PopupMenu::ClampScroll()
{
    int32_t width = 0, content = 0;
    GetContentSize(width, content);
    scrollOffset_ = std::min(0, std::max(scrollOffset_, itemsArea_.Height() - content));
}

void PopupMenu::Close(bool chooseHovered)
{
    if (chooseHovered && menuUnderMouse_ != nullptr &&
        Choose(menuUnderMouse_, menuUnderMouse_->hover_, 0, nullptr))
        return;
    // Listeners are told after the tree is gone, so one may open another menu from the message.
    CloseAll();
    PopupMenuClosed closed{0, nullptr};
    Notify(MessageMenuClosed, &closed);
}

void PopupMenu::HideSubMenus()
{
    for (const auto& item : items_) {
        if (item->subMenu == nullptr)
            continue;
        // The open tree stays set here, because the repaint in each Hide starts from it.
        item->subMenu->Hide(false);
        item->subMenu->HideSubMenus();
    }
}

void PopupMenu::CloseAll()
{
    // Hide(true) clears openTree_, so a local pointer is kept. Sub-menus go first, while the root
    // can still repaint for them.
    PopupMenu* root = openTree_;
    if (root == nullptr)
        return;
    root->ReleaseMouse();
    root->HideSubMenus();
    root->Hide(true);
    openTree_ = nullptr;
    menuUnderMouse_ = nullptr;
}

void PopupMenu::Hide(bool clearOpenTree)
{
    open_ = false;
    ReleaseMouse();
    // The repaint needs openTree_ and the form, so it comes before the overlay lets the menu go.
    RedrawOpenTree();
    if (hosted_) {
        // The host is forgotten before the call, since leaving the overlay can run Detach, which
        // must then not treat the menu as still hosted.
        hosted_ = false;
        WindowManager* manager = hostManager_;
        hostManager_ = nullptr;
        manager->HideOverlayControl();
    }
    if (clearOpenTree)
        openTree_ = nullptr;
    menuUnderMouse_ = nullptr;
}

// Closed menus count too: menuRect_ keeps their last place, so the area a menu has just left is
// repainted.
void PopupMenu::UniteMenuRects(OV::UIA::Rect& area) const
{
    area = Unite(area, menuRect_);
    for (const auto& item : items_)
        if (item->subMenu != nullptr)
            item->subMenu->UniteMenuRects(area);
}

void PopupMenu::RedrawOpenTree()
{
    if (openTree_ == nullptr || openTree_->GetOwner() == nullptr)
        return;
    OV::UIA::Rect area = openTree_->designRect_;
    openTree_->UniteMenuRects(area);
    openTree_->GetOwner()->InvalidateRect(area);
}

void PopupMenu::Attach(Form* form)
{
    // A font already held is not acquired twice. The form comes from the parameter because the
    // control is not attached yet.
    if (font_.id != 0 && font_.object == nullptr && form != nullptr && form->GetFontLibrary() != nullptr)
        font_.Acquire(*form->GetFontLibrary(), form->GetResourceFlag());
    Control::Attach(form);
    designRect_ = GetRect();
    StartTimer(0, 1);
}

void PopupMenu::LeaveOverlay()
{
    Form* owner = GetOwner();
    WindowManager* manager = owner != nullptr ? WindowManagerOf(owner) : nullptr;
    if (manager != nullptr && &manager->GetOverlay() == owner)
        manager->HideOverlayControl();
}

void PopupMenu::Detach()
{
    // Still hosted: the window manager that showed the menu lets it go
    // (its window goes away); the menu closes without it.
    if (hosted_) {
        hosted_ = false;
        hostManager_ = nullptr;
        open_ = false;
    }
    StopTimer(0);
    guard_ = -1;
    // The font library is reached through the root's form, so the font must go before
    // Control::Detach below.
    Form* form = Root()->GetOwner();
    font_.Release(form != nullptr ? form->GetFontLibrary() : nullptr);
    // An open tree leaving its form is closed: nothing could reach it.
    if (openTree_ == this) {
        HideSubMenus();
        open_ = false;
        openTree_ = nullptr;
    }
    if (menuUnderMouse_ != nullptr && menuUnderMouse_->Root() == this)
        menuUnderMouse_ = nullptr;
    Control::Detach();
}

bool PopupMenu::Read(OV::GP::BinaryReader& reader)
{
    // Runs before the first check, so even a failed read leaves none of the former items.
    RemoveAllItems();
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, MenuVersion, "PopupMenu_VGX", 480,
                           "Invalid PopupMenu control resource version!"))
        return false;
    uint32_t count = reader.ReadUInt32();
    // Each item takes at least its separator byte: a count beyond the
    // record ends at the first missing byte, nothing reserved for it.
    for (uint32_t i = 0; i < count && OV::GP::StreamIsGood(reader.GetStream()); ++i) {
        uint8_t separator = reader.ReadUInt8();
        if (!OV::GP::StreamIsGood(reader.GetStream()))
            break;
        if (separator != 0) {
            AppendSeparator();
            continue;
        }
        std::string text = reader.ReadString();
        int32_t id = reader.ReadInt32();
        if (!OV::GP::StreamIsGood(reader.GetStream()))
            break;
        AppendItem(text.c_str(), nullptr, id);
    }
    return OV::GP::StreamIsGood(reader.GetStream());
}

bool PopupMenu::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    writer.WriteUInt32(MenuVersion);
    // Separators are counted too, as Read loops over them like other items; each of them is a
    // single byte.
    writer.WriteUInt32(uint32_t(items_.size()));
    for (const auto& item : items_) {
        writer.WriteUInt8(item->separator != 0 ? 1 : 0);
        if (item->separator != 0)
            continue;
        writer.WriteString(item->text);
        writer.WriteUInt32(uint32_t(item->id));
    }
    return OV::GP::StreamIsGood(writer.GetStream());
}

} // namespace OV::VGX
