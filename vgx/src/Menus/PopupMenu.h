#pragma once
// The library's menu: text items with separators, check marks and
// cascading sub-menus, drawn over a form on the top layer and opened at a
// point by a press or by code. One tree of menus is open at a time in the
// whole process. Only the root of a tree is a control in a form: it draws
// its sub-menus, receives every mouse event meant for them and grows its
// control rectangle to cover them.
//
// Record after the control part: version (1), item count, then per item a
// separator byte and, for other items, the text and the command id. Short
// texts, check states and sub-menus are not stored.

#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Resources/Font.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::VGX {

class PopupMenu;
class WindowManager;

// Message 100101: the tree closed; reason 1000 a mouse press or release,
// 100001 the capture was cancelled, 0 a program call; event the mouse
// record or the cancel message's parameter, or null.
constexpr int32_t MessageMenuClosed = 100101;

struct PopupMenuClosed {
    int32_t reason;
    void* event;
};

// Message 100001, after 100101: the item chosen and the menu of the tree
// that holds it.
struct PopupMenuChosen {
    int32_t reason;
    void* event;
    int32_t index;
    PopupMenu* menu;
};

// Check states.
constexpr uint32_t ItemUnchecked = 0;
constexpr uint32_t ItemChecked = 1;
constexpr uint32_t ItemCheckable = 2;

// Which mouse button opens a closed root menu by itself.
enum PopupOpenMode : int32_t {
    OpenByNoButton = 0,
    OpenByRightButton = 1,
    OpenByLeftButton = 2,
    OpenByEitherButton = 3,
};

struct PopupMenuItem {
    std::string text;
    // What a menu button shows for the selected item.
    std::string shortText;
    int32_t id = -1;
    uint8_t separator = 0;
    uint32_t checkState = ItemUnchecked;
    std::unique_ptr<PopupMenu> subMenu;
};

// The look every menu copies when it is made.
struct PopupMenuStyle {
    int32_t fontId = 1;
    uint32_t background = 0xFFB0B0B0;
    uint32_t hoverBackground = 0xFFFFFFFF;
    uint32_t shadow = 0xFF0F0F0F;
    uint32_t frame = 0xFFF0F0F0;
    bool highlightText = false;
};

// For the menus made afterwards; the application sets it once at start-up.
void SetPopupMenuDefaults(int32_t fontId, uint32_t background, uint32_t hoverBackground, uint32_t shadow,
                          uint32_t frame, bool highlightText);

class PopupMenu : public Control {
public:
    PopupMenu();
    // Deletes the items and with them the sub-menus.
    ~PopupMenu() override;

    bool OnEvent(int32_t code, void* data) override;
    // Takes the font, remembers the rectangle as the design rectangle and
    // starts timer 0 (an event every second form tick).
    void Attach(Form* form) override;
    void Detach() override;
    // Whether open or not, a menu shown in a window manager's overlay is
    // taken out of it, so that the overlay keeps nothing of a menu going.
    void LeaveOverlay();
    void Draw(OV::UIA::Image& image) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;
    virtual OV::UIA::Rect GetDesignRect() const { return designRect_; }
    virtual void GetContentSize(int32_t& width, int32_t& height) const;

    void ApplyDefaultStyle();

    // Setters answer false and do nothing for an index out of range.
    int32_t AddItem();
    int32_t AppendItem(const char* text, const char* shortText, int32_t id);
    int32_t AppendSeparator();
    // Without short text the text is the short text.
    bool SetItemText(int32_t index, const char* text, const char* shortText);
    bool SetItemId(int32_t index, int32_t id);
    bool SetItemFlags(int32_t index, uint32_t checkState);
    uint32_t GetItemFlags(int32_t index) const;
    bool MakeSeparator(int32_t index);
    // The item owns the menu from then on; a null menu, the menu itself, one
    // of its parents and a menu another item owns are refused.
    bool SetItemSubMenu(int32_t index, PopupMenu* menu);
    void RemoveAllItems();
    // Empties the sub-menus, deepest first, and this menu too when asked.
    void RemoveAllItemsRecursive(bool alsoThis);

    // In this menu only; -1 when none.
    int32_t FindItemById(int32_t id) const;
    // Clears the selection of this menu and its sub-menus, then selects the
    // first item of the id here or in a sub-menu.
    bool SelectItemById(int32_t id);
    // Clears the selection of this menu and its sub-menus, then selects the
    // item at the index of this menu, so that of items sharing one id any
    // can be shown; an index outside the items or of a separator is refused
    // and leaves no selection.
    bool SelectItemByIndex(int32_t index);
    // This menu or the first sub-menu, depth first, with a selection.
    PopupMenu* FindSelectionMenu();
    int32_t RowHeight() const;

    // Opens at (x, y) of the form (or of the root's form). Hosted, the
    // window manager of the form shows the menu over all its forms.
    void Popup(int32_t x, int32_t y, Form* form, bool hosted, bool capture);
    // Chooses the hovered item of the menu under the mouse when asked and
    // there is one; otherwise closes the tree and says so.
    void Close(bool chooseHovered);
    static void CloseAll();
    void Hide(bool clearOpenTree);
    bool Choose(PopupMenu* menu, int32_t index, int32_t reason, void* event);

    static PopupMenu* GetOpenTree();
    static PopupMenu* GetMenuUnderMouse();
    static const PopupMenuStyle& GetDefaultStyle();

    size_t GetItemCount() const { return items_.size(); }
    const PopupMenuItem* GetItem(int32_t index) const;
    PopupMenu* GetOwnerLink() const { return ownerLink_; }
    int32_t GetSelectedIndex() const { return selected_; }
    int32_t GetHoverIndex() const { return hover_; }
    bool IsOpen() const { return open_; }
    bool WasChosen() const { return chosen_; }
    bool HasScrollBar() const { return hasScrollBar_; }
    int32_t GetScrollOffset() const { return scrollOffset_; }
    int32_t GetGuardCountdown() const { return guard_; }
    const OV::UIA::Rect& GetMenuRect() const { return menuRect_; }
    const OV::UIA::Rect& GetItemsArea() const { return itemsArea_; }
    const OV::UIA::Rect& GetThumbRect() const { return thumbRect_; }
    int32_t GetFontId() const { return font_.id; }

    int32_t openMode = OpenByRightButton;
    int32_t rowSpacing = 2;
    int32_t margin = 4;
    int32_t checkSize = 3;
    int32_t shadowSize = 1;
    // -1: none.
    int32_t fixedWidth = -1;
    int32_t minimumWidth = -1;
    int32_t maximumHeight = -1;
    int32_t scrollBarWidth = 12;
    uint32_t background = 0;
    uint32_t hoverBackground = 0;
    uint32_t shadow = 0;
    uint32_t frame = 0;
    bool highlightText = false;

private:
    // Whether the menu is this one or a sub-menu of it, however deep.
    bool Holds(const PopupMenu* menu) const;
    PopupMenu* Root();
    const PopupMenu* Root() const;
    Font* RootFont() const;
    int32_t CheckColumn() const;
    // The item under the point, or -1.
    int32_t ItemAt(int32_t x, int32_t y) const;
    // The open menu of the open tree under the point, or null.
    static PopupMenu* MenuAt(int32_t x, int32_t y);
    PopupMenu* OpenSubMenuAt(int32_t x, int32_t y);
    void Place(int32_t x, int32_t y, int32_t width, int32_t height, int32_t boundsWidth, int32_t boundsHeight);
    void ClampScroll();
    bool HitsThumb(int32_t x, int32_t y) const;
    void HideSubMenus();
    void ClearSelections();
    // The area of the open tree in the root's form, to repaint.
    static void RedrawOpenTree();
    void UniteMenuRects(OV::UIA::Rect& area) const;
    bool Notify(int32_t message, void* record) { return NotifyListeners(message, record, false); }
    bool OnPress(OV::UIA::MouseButtonEvent* mouse);
    bool OnRelease(OV::UIA::MouseButtonEvent* mouse);
    bool OnMove(const OV::UIA::MouseMoveEvent* move);
    bool OnWheel(const OV::UIA::MouseWheelEvent* wheel);
    void DrawBody(OV::UIA::Image& image) const;
    void DrawScrollBar(OV::UIA::Image& image);
    void DrawItems(OV::UIA::Image& image);

    // The root of the tree that is open, and the menu of it the mouse last
    // moved over: one of each in the process.
    static inline PopupMenu* openTree_ = nullptr;
    static inline PopupMenu* menuUnderMouse_ = nullptr;

    int32_t guard_ = -1;
    PopupMenu* ownerLink_ = nullptr;
    bool hosted_ = false;
    WindowManager* hostManager_ = nullptr;
    int32_t scrollOffset_ = 0;
    bool dragging_ = false;
    int32_t dragStartY_ = 0;
    int32_t dragStartOffset_ = 0;
    bool hasScrollBar_ = false;
    OV::UIA::Rect trackRect_;
    OV::UIA::Rect thumbRect_;
    OV::UIA::Rect itemsArea_;
    std::vector<std::unique_ptr<PopupMenuItem>> items_;
    int32_t selected_ = -1;
    int32_t hover_ = -1;
    OV::UIA::Rect menuRect_;
    bool open_ = false;
    OV::UIA::Rect designRect_;
    bool chosen_ = false;
    ResourceRef<Font> font_;
};

} // namespace OV::VGX
