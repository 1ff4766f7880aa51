/*
 * Opens a popup menu from a button press and turns the chosen item into the switch's state and
 * caption. OnEvent announces the opening, shows the menu and hands the mouse over to it. The menu
 * answers through the listener, whose messages end in OnMenuMessage, where the state is set and
 * the press is ended. Attach must run first, since it gives the menu the button's id and registers
 * that listener.
 */
#include "vgx/src/Menus/ButtonMenu.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Form.h"

namespace OV::VGX {

namespace {
constexpr uint32_t ButtonMenuVersion = 2;
constexpr uint32_t EscapeKey = 1;
} // namespace

ButtonMenu::ButtonMenu()
{
    toggle = false;
    silent = true;
    // The press handler in OnEvent opens the menu, so the menu's own opening by the right button,
    // its default, is switched off.
    menu_.openMode = OpenByNoButton;
}

ButtonMenu::~ButtonMenu() { menu_.LeaveOverlay(); }

// A hosted menu sits in another form than the button, so its points differ. The caller's record is
// left alone and a moved copy returned, unchanged when both share a form or PointToWindow fails.
template <class Record>
Record ButtonMenu::ForMenu(const Record& record) const
{
    Record moved = record;
    Form* form = GetOwner();
    if (form != nullptr && menu_.GetOwner() != nullptr && menu_.GetOwner() != form) {
        OV::UIA::Point point{record.x, record.y};
        if (form->PointToWindow(point)) {
            moved.x = point.x;
            moved.y = point.y;
        }
    }
    return moved;
}

bool ButtonMenu::OnEvent(int32_t code, void* data)
{
    if (data == nullptr)
        return SwitchControl::OnEvent(code, data);
    if (code == OV::UIA::EventMouseButton) {
        auto* mouse = static_cast<OV::UIA::MouseButtonEvent*>(data);
        if (mouse->action == 1 && !(leftButtonOnly && mouse->button != 1)) {
            // A press while the menu is open (the right button, or the left
            // one again before its release) opens nothing more.
            if (!menu_.IsOpen()) {
                ButtonMenuOpening opening{uint32_t(code), data, &menu_};
                NotifyListeners(MessageMenuOpening, &opening, true);
                // The menu takes the mouse at once: the release of a plain
                // click lands on it and is swallowed, so the button would
                // never hand it over, and a click elsewhere must close it.
                menu_.Popup(GetRect().left, GetRect().top, GetOwner(), true, true);
            }
            return SwitchControl::OnEvent(code, data);
        }
        if (menu_.IsOpen() && mouse->action == 2)
            menu_.CaptureMouse();
        return SwitchControl::OnEvent(code, data);
    }
    if (code == OV::UIA::EventMouseMove && menu_.IsOpen()) {
        EndPress(code, data);
        menu_.CaptureMouse();
        OV::UIA::MouseMoveEvent move = ForMenu(*static_cast<OV::UIA::MouseMoveEvent*>(data));
        menu_.HandleEvent(code, &move);
        return true;
    }
    // Only the low 16 bits are compared, so 0x00010001 counts as Esc as well as 1.
    if (code == OV::UIA::EventKeyDown && menu_.IsOpen() &&
        (static_cast<OV::UIA::KeyEvent*>(data)->keyCode & 0xFFFF) == EscapeKey) {
        // Esc cancels: the item under the mouse is not chosen.
        menu_.Close(false);
        return true;
    }
    return SwitchControl::OnEvent(code, data);
}

// Attach gave the menu the button's id, so other senders are refused here. 100101 means closed
// when the menu sends it, though the button sends its own listeners the same number before
// opening.
bool ButtonMenu::OnMenuMessage(int32_t senderId, int32_t message, void* record)
{
    if (senderId != GetId())
        return false;
    if (message == MessageCommitted) {
        auto* chosen = static_cast<PopupMenuChosen*>(record);
        if (chosen->index >= 0) {
            ++notificationDepth_;
            SetState(uint32_t(chosen->index));
            SwitchNotification note{uint32_t(MessageCommitted), record, GetState()};
            NotifyListeners(MessageCommitted, &note, false);
            // The caption follows after the listeners, so a short text they change for the item
            // still shows.
            UpdateCaption();
            --notificationDepth_;
        }
    }
    // A choice brings the closed message first and then the commit, so these steps run twice for
    // it and must bear repeating.
    if (message == MessageCommitted || message == MessageMenuClosed) {
        if (actionType == SwitchNoAction)
            SetPressed(false);
        ReleaseMouse();
    }
    return true;
}

bool ButtonMenu::UpdateCaption()
{
    if (!showSelection)
        return false;
    PopupMenu* holder = menu_.FindSelectionMenu();
    if (holder == nullptr)
        holder = &menu_;
    // Without a selection the index is -1, GetItem gives null and the old caption stays.
    const PopupMenuItem* item = holder->GetItem(holder->GetSelectedIndex());
    return item != nullptr && SetText(item->shortText.c_str());
}

void ButtonMenu::Attach(Form* form)
{
    SwitchControl::Attach(form);
    menu_.SetId(GetId());
    if (!listening_) {
        menu_.AddListener(&listener_);
        listening_ = true;
    }
    UpdateCaption();
}

// The listener is removed after Close, so that the closed message still reaches OnMenuMessage,
// which releases the mouse.
void ButtonMenu::Detach()
{
    // Closing without choosing: a detached button changes no state.
    if (menu_.IsOpen())
        menu_.Close(false);
    menu_.LeaveOverlay();
    if (listening_) {
        menu_.RemoveListener(&listener_);
        listening_ = false;
    }
    SwitchControl::Detach();
}

bool ButtonMenu::Read(OV::GP::BinaryReader& reader)
{
    if (!SwitchControl::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, ButtonMenuVersion, "ButtonMenu_VGX", 144,
                           "Invalid ButtonMenu control resource version!"))
        return false;
    // A version 1 record goes straight on to the menu, and showSelection keeps its value.
    if (version >= 2) {
        uint8_t flag = reader.ReadUInt8();
        if (!OV::GP::StreamIsGood(reader.GetStream()))
            return false;
        showSelection = flag != 0;
    }
    return menu_.Read(reader);
}

bool ButtonMenu::Write(OV::GP::BinaryWriter& writer)
{
    if (!SwitchControl::Write(writer))
        return false;
    writer.WriteUInt32(ButtonMenuVersion);
    writer.WriteUInt8(showSelection ? 1 : 0);
    return menu_.Write(writer);
}

void RegisterButtonMenu() { RegisterControlTypeFromGetter(ButtonMenu::GetTypeName, ButtonMenu::Create); }

} // namespace OV::VGX
