#pragma once
// The "Slice Expand" dialog that the wave editor opens before it turns the
// slices of a zone into groups of their own: the mapping base key, volume
// envelopes with their attack, release and artificial release stretch,
// the group start options, and the measure of the MIDI timing template
// with the tempo it gives over the sliced region. Seven of the options are
// remembered between openings (the "sliceDlg" preferences); they change
// only when the user confirms with "Expand!". "Cancel" and the close box
// give result 1 and forget every change.

#include "VantrelUI/forms/EditorDialog.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>
#include <string>

// Form resource of the dialog's content.
constexpr int32_t SliceExpandFormId = 179;

class SliceExpandForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t CreateEnvelopesSwitch = 1, SaveMidiSwitch = 4, SliceTriggerSwitch = 5,
                             InternalOnlySwitch = 6, BaseKeyField = 12, ReleaseField = 16, AttackField = 17,
                             NumeratorField = 19, ExpandButton = 22, CancelButton = 32, TriggerLabelA = 34,
                             TriggerLabelB = 38, StretchField = 41, DenominatorMenu = 48, TempoLabel = 49;
    static constexpr int32_t ExpandResult = 0, CancelResult = 1;

    // Attack 0.75 ms, release 12.5 ms, no stretch, and the remembered
    // options.
    SliceExpandForm();

    // Once: the controls heard, the denominator menu filled, the options
    // shown.
    void Realize() override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    void LoadRemembered();
    void StoreRemembered() const;
    // "-" when the length or the denominator gives no tempo.
    void UpdateTempo();
    // The "Internal Only" switch and its two labels, shown and enabled
    // exactly when on; the switch keeps its value.
    void ShowTriggerOptions(bool on);
    // The tempo text for the options and the length.
    std::string TempoText() const;

    // Cancelled until the user confirms: a dialog closed any other way
    // expands nothing.
    int32_t result = CancelResult;
    double length = 0.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    bool saveMidi = true;
    bool createEnvelopes = true;
    float attack = 0.75f;
    float release = 12.5f;
    // A fraction: the field's percentage times 0.01.
    float stretch = 0.0f;
    bool sliceTrigger = false;
    bool internalOnly = false;
    int32_t baseKey = 36;

private:
    void ShowOptions();
    bool listening_ = false;
};

class SliceExpandDialog final : public EditorDialog {
public:
    // A numerator or denominator below 0 keeps the remembered one; length
    // is the sliced region in milliseconds.
    SliceExpandDialog(OV::VGX::ResourceContainer* resources, int32_t numerator, int32_t denominator, double length);

    // "Expand!" and "Cancel" end the dialog once the form has taken them.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    SliceExpandForm& GetForm() { return form_; }

private:
    SliceExpandForm form_;
};
