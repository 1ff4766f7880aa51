#pragma once
// A switch that carries its own popup menu: a press opens the menu over
// the form at the button's corner, and the item chosen becomes the
// button's state and, when asked, its caption. Listeners hear 100101 (with
// the menu, before it opens, so they may fill it; the first that handles
// it ends the pass) and 100001 after a choice.
//
// Record after the switch's: version (2), whether the caption follows the
// selection (byte, from version 2), then the menu's own record with its
// control part.

#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cstdint>

namespace OV::VGX {

// A menu button's message before its menu opens, with the press.
constexpr int32_t MessageMenuOpening = 100101;

struct ButtonMenuOpening {
    uint32_t cause;
    void* causeData;
    PopupMenu* menu;
};

class ButtonMenu : public SwitchControl {
public:
    ButtonMenu();
    ~ButtonMenu() override;

    static const char* GetTypeName() { return "ButtonMenu"; }
    static Control* Create() { return new ButtonMenu; }

    bool OnEvent(int32_t code, void* data) override;
    void Attach(Form* form) override;
    void Detach() override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;
    // A press that lost the mouse to the opening menu ends with the first
    // move or release that reaches the button.
    bool EndsPressWithoutCapture() override { return false; }

    // The caption becomes the short text of the selected item, when the
    // caption follows the selection; answers whether it changed.
    bool UpdateCaption();
    bool OnMenuMessage(int32_t senderId, int32_t message, void* record);

    PopupMenu& GetMenu() { return menu_; }
    bool IsListening() const { return listening_; }
    int32_t GetNotificationDepth() const { return notificationDepth_; }

    bool showSelection = true;

private:
    class MenuListener : public ControlListener {
    public:
        explicit MenuListener(ButtonMenu& button) : button_(button) {}
        bool OnControlMessage(int32_t controlId, int32_t message, void* record) override
        {
            return button_.OnMenuMessage(controlId, message, record);
        }

    private:
        ButtonMenu& button_;
    };

    // The point of a mouse record of the button's form where the menu's
    // form has it.
    template <class Record>
    Record ForMenu(const Record& record) const;

    MenuListener listener_{*this};
    PopupMenu menu_;
    int32_t notificationDepth_ = 0;
    bool listening_ = false;
};

// Under "ButtonMenu".
void RegisterButtonMenu();

} // namespace OV::VGX
