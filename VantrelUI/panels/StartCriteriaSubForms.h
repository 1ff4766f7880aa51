#pragma once
// The fields of one start criterion, one form per criterion: none (always,
// cycle random), the key range, the controller with its value range, the
// round-robin position and the triggering slice. Each edits its row of the
// edited group (its module slot) through the start-criteria parameters and
// is refreshed by its row editor only.

#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class ValueEditEx;

namespace OV::VGX {
class ButtonMenu;
class SwitchControl;
}

// Form resources of the five criterion forms.
constexpr int32_t StartCriteriaDefaultForm = 74;
constexpr int32_t StartCriteriaKeyForm = 71;
constexpr int32_t StartCriteriaCCForm = 70;
constexpr int32_t StartCriteriaRoundRobinForm = 72;
constexpr int32_t StartCriteriaSliceForm = 73;

// Engine parameters of a start-criteria row.
namespace StartCriteriaParameter {
constexpr int32_t Mode = 233;
constexpr int32_t KeyMin = 234;
constexpr int32_t KeyMax = 235;
constexpr int32_t Controller = 236;
constexpr int32_t ControllerMin = 237;
constexpr int32_t ControllerMax = 238;
constexpr int32_t RoundRobinPosition = 239;
constexpr int32_t TriggerZone = 240;
constexpr int32_t TriggerSlice = 241;
constexpr int32_t SequencerOnly = 242;
constexpr int32_t Operator = 243;
}

// The common part: found once, heard by itself, out of the notifications.
class StartCriteriaSubForm : public ModulePanel {
public:
    void Realize() override;
    void Refresh() override {}
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }

protected:
    // Once, after the base realized and withdrew.
    virtual void RealizeFields() {}
    // The field of the id, listened to and told only finished edits.
    ValueEditEx* Field(int32_t id, int32_t minimum, int32_t maximum);

private:
    bool realized_ = false;
};

class StartCriteriaSubForm_Default final : public StartCriteriaSubForm {
public:
    static OV::VGX::Form* Create() { return new StartCriteriaSubForm_Default; }
};

class StartCriteriaSubForm_Key final : public StartCriteriaSubForm {
public:
    static OV::VGX::Form* Create() { return new StartCriteriaSubForm_Key; }
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

private:
    void RealizeFields() override;
    ValueEditEx* low_ = nullptr;
    ValueEditEx* high_ = nullptr;
};

class StartCriteriaSubForm_CC final : public StartCriteriaSubForm {
public:
    static OV::VGX::Form* Create() { return new StartCriteriaSubForm_CC; }
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

private:
    void RealizeFields() override;
    ValueEditEx* controller_ = nullptr;
    ValueEditEx* low_ = nullptr;
    ValueEditEx* high_ = nullptr;
};

// Positions count from 1 on screen and from 0 in the group; the field
// takes 1 to 100, so no position below 0 is ever written.
class StartCriteriaSubForm_RoundRobin final : public StartCriteriaSubForm {
public:
    static OV::VGX::Form* Create() { return new StartCriteriaSubForm_RoundRobin; }
    static constexpr int32_t MinimumShown = 1;
    static constexpr int32_t MaximumShown = 100;
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

private:
    void RealizeFields() override;
    ValueEditEx* position_ = nullptr;
};

// The trigger zone offers the instrument's sliced zones of other groups;
// the slice menu the chosen zone's slices but the last boundary.
class StartCriteriaSubForm_Slice final : public StartCriteriaSubForm {
public:
    static OV::VGX::Form* Create() { return new StartCriteriaSubForm_Slice; }
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

private:
    void RealizeFields() override;
    void FillZoneMenu();
    void FillSliceMenu();
    OV::VGX::ButtonMenu* zones_ = nullptr;
    OV::VGX::ButtonMenu* slices_ = nullptr;
    OV::VGX::SwitchControl* internal_ = nullptr;
};
