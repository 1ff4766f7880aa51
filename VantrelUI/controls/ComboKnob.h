#pragma once
// The parameter knob: a ComboControl showing one of the knob forms. It
// turns knob gestures into positions 0..1 (quantised to whole steps unless
// Shift was held), shows a value text, the parameter's name and a unit
// button that can become a tempo-sync or send-target menu, and tells its
// listeners with a ComboEvent; the owning form controller writes the
// parameter and hands back the display text.

#include "VantrelUI/controls/ComboControl.h"
#include "VantrelUI/controls/ComboKnobSubForm.h"

#include <cstdint>
#include <optional>
#include <string>

class ComboKnob;

// The knob's record of message 100001.
struct ComboEvent {
    // The knob's or the unit button's notification cause (1000 button, 1001
    // drag, 1002 wheel), or 1000 for a right-button release.
    int32_t sourceMessage;
    // The window layer's record of that message.
    void* sourceEvent;
    // From the event; 0, 0 for menu choices.
    int32_t x, y;
    ComboKnob* control;
    // 1 value changed, 2 unit-menu item chosen, 3 right button released.
    int32_t kind;
    // Kind 2: the chosen item's id, -1 for none.
    int32_t itemId;
    // Kind 1: the gesture ended with the button's release.
    bool final;
};

enum ComboEventKind : int32_t {
    ComboValueChanged = 1,
    ComboUnitChosen = 2,
    ComboRightReleased = 3,
};

// What the unit button shows.
enum ComboCaptionMode : int32_t {
    CaptionPlain = 0,
    CaptionTempoSync = 1,
    CaptionSendTarget = 2,
};

// The tuning tag: whole semitones unless Shift is held.
constexpr int32_t TuneTag = 140;

class ComboKnob : public ComboControl {
public:
    static const char* TypeName() { return "ComboKnob"; }
    static OV::VGX::Control* Create() { return new ComboKnob; }

    ComboKnob();

    // The ComboControl's attach; then binds the parameter and the tempo-sync
    // unit the binding table names for (owner form, control id).
    void Attach(OV::VGX::Form* form) override;
    // A right-button release is told as kind 3 first.
    bool OnEvent(int32_t code, void* data) override;
    OV::VGX::Form* CreateForm() override;

    // The knob and the ring, not told.
    void SetValue(float value) override;
    // The fixed value text wins; null shows "".
    void SetValueText(const char* text) override;
    // Unless the tag is bound already (and not forced): the name label and
    // reset value come from the tag's row, and the tuning tag moves in
    // whole semitones. The combo control's SetParameterId only stores the
    // tag, for panels that title their knobs themselves.
    virtual void BindParameter(int32_t tag, bool force);

    // The knob's position, quantised to the step count unless the last
    // gesture had Shift held.
    float GetValue() const;
    void SetDefaultValue(float value);
    void SetTitle(const char* text);
    void SetCaption(const char* text);
    // For script-declared knobs: a title and an integer range shown divided
    // by the divisor, with as many decimals as the divisor implies. A
    // divisor of 0, below 0 or no number acts as 1.
    void SetRange(const char* title, int32_t minimum, int32_t maximum, float divisor);
    void SetStepCount(int32_t count);
    void SetFineDragFactor(float factor);
    void SetDragScale(float scale);
    void SetIndicatorValue(float value);
    void SyncIndicator();
    void SetSecondaryParameter(int32_t id, bool force);
    void FillTempoSyncMenu();
    void SetAuxTargetMenu();
    void SelectCaptionItem(int32_t id);
    void SetAuxTarget(int32_t target);
    void SetBackgroundPicture(int32_t pictureId);
    // Another knob form, keeping the values, texts and binding shown; a
    // bound knob is bound again, forced.
    void ChangeForm(int32_t formId);
    // From the form: a knob gesture or a unit-menu choice.
    bool OnKnobChanged(int32_t cause, void* event, float rawValue);
    void OnUnitChosen(int32_t cause, void* event);

    ComboKnobSubForm* GetKnobForm() const { return dynamic_cast<ComboKnobSubForm*>(GetForm()); }
    int32_t GetCaptionMode() const { return captionMode_; }
    const std::optional<std::string>& GetCaption() const { return caption_; }
    int32_t GetSecondaryParameter() const { return secondaryParameter_; }
    const std::string& GetValueFormat() const { return valueFormat_; }
    float GetDivisor() const { return divisor_; }
    int32_t GetKnobStepCount() const { return knobSteps_; }
    bool IsFineDrag() const { return fineDrag_; }
    bool IsIndicatorSet() const { return indicatorSet_; }

    // When set, shown instead of every value text.
    std::optional<std::string> fixedValueText;

private:
    void Tell(ComboEvent event);
    void ShowCaption();

    int32_t captionMode_ = CaptionPlain;
    std::optional<std::string> caption_;
    int32_t secondaryParameter_ = 0;
    float divisor_ = 1.0f;
    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    std::string valueFormat_;
    int32_t knobSteps_ = 0;
    bool fineDrag_ = false;
    bool indicatorSet_ = false;
};
