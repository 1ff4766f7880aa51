#pragma once
// The button of the widget library: a state shown by picture frames, with
// presses, hover and an auto-repeat timer handled by its action type, its
// listeners told with message 100001, and a URL it can open.
//
// Frames of the picture: consecutive groups of "frames per state" frames,
// the normal group, then the pressed group (with pressed frames), then the
// hover group (with hover frames), then one disabled frame (with a
// disabled frame).
//
// Record after the control part, version 10: version, text panel record,
// state, toggle, hover frames, pressed frames, disabled frame, left button
// only (bytes), action type, repeat period, repeat delay, double-click as
// press (byte), URL (string). Versions 5 to 9 are read too.

#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <string>

namespace OV::VGX {

enum SwitchAction : uint32_t {
    SwitchNoAction = 0,
    SwitchClick = 1,
    SwitchAutoRepeat = 2,
    SwitchNotifyOnly = 3,
    SwitchNotifyOnRelease = 4,
    SwitchOpenUrl = 5,
};

// The record of message 100001: cause 1000 (mouse button, data its record)
// or 2 (timer), and the state after the change.
struct SwitchNotification {
    uint32_t cause;
    void* causeData;
    uint32_t state;
};

class SwitchControl : public Control {
public:
    SwitchControl();

    static const char* GetTypeName() { return "Switch"; }
    static Control* Create() { return new SwitchControl; }

    bool OnEvent(int32_t code, void* data) override;
    bool IsTransparent() const override { return item.IsTransparent(); }
    void SetEnabled(bool enabled) override;
    void Attach(Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;
    // Whether a press whose capture a listener took ends at once.
    virtual bool EndsPressWithoutCapture() { return true; }

    // On a change these lay the switch out again and redraw it.
    bool SetFont(int32_t fontId);
    bool SetText(const char* text);
    bool SetPanelMode(uint32_t mode);
    bool SetPicture(int32_t pictureId);
    bool SetPanelColor(uint32_t colour);
    // These always do.
    void SetTopInset(int32_t pixels);
    void SetBottomInset(int32_t pixels);
    void SetLeftInset(int32_t pixels);
    void SetRightInset(int32_t pixels);

    // No notification.
    void SetState(uint32_t state);
    void SetValue(uint32_t state) { SetState(state); }
    // Counts presses made by code; false takes one back unless none.
    void SetPressed(bool pressed);
    void SetUrl(const std::string& url) { this->url = url; }
    void SetActionType(uint32_t type) { actionType = type; }
    void SetToggle(bool toggle) { this->toggle = toggle ? 1 : 0; }
    void SetBehaviourFlag(bool doubleClickAsPress) { this->doubleClickAsPress = doubleClickAsPress ? 1 : 0; }
    void SetHoverFrames(bool has);
    void SetPressedFrames(bool has);
    Font* GetFont() { return item.GetFontRef(TextItem::FontUse::Drawing).object; }
    int32_t GetLeftInset() const { return item.GetLeftInset(); }
    int32_t GetRightInset() const { return item.GetRightInset(); }
    int32_t GetPictureId() const { return item.GetPictureId(); }
    uint32_t GetState() const { return state; }
    uint32_t GetFramesPerState() const;
    int32_t GetFrameIndex() const;
    void UpdateLayout();
    // Ends a press in progress; false when none is.
    bool EndPress(int32_t cause, void* data);

    TextPanelItem item;
    // Flags kept as the bytes the record held, nonzero for set, so that a
    // switch writes back what it read.
    uint8_t hasHoverFrames = 0;
    uint8_t hasPressedFrames = 0;
    uint8_t hasDisabledFrame = 0;
    uint8_t toggle = 1;
    uint8_t leftButtonOnly = 0;
    uint8_t doubleClickAsPress = 0;
    bool silent = false;
    std::string url;
    uint32_t actionType = SwitchNoAction;
    uint32_t repeatDelay = 1;
    uint32_t repeatPeriod = 0;
    int32_t pressedShiftX = 1;
    int32_t pressedShiftY = 1;
    uint32_t state = 0;
    uint32_t framesPerState = 0;
    uint32_t pressCounter = 0;
    uint32_t hoverCounter = 0;
    uint32_t repeatCountdown = 0;
    bool pressInProgress = false;

private:
    bool OnPress(int32_t code, void* data);
    bool Notify(uint32_t cause, void* data);
    bool LaidOut(bool changed);
    bool ReadOldRecord(OV::GP::BinaryReader& reader, uint32_t version);
    void OpenUrl();
};

// Under "Switch" and its older name "switch.dll".
void RegisterSwitchControl();

} // namespace OV::VGX
