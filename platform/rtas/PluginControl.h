#pragma once
// The kit's automatable control: a 32-bit signed value that the host
// automates, with the information the host shows for it. Plug-ins derive
// their controls from CProcessControl and supply the text conversions.

#include <cstdint>
#include <string>

// The control record a plug-in fills for one control.
struct ControlInfo {
    int32_t firstFlag = 0;
    int32_t stepCount = 0;
    int32_t secondValue = 0;
    uint8_t byteFlag = 0;
    int32_t defaultValue = 0;
    // Zero-separated names from longest to shortest, ended by an empty name;
    // null when the control has none. Owned by the control that holds them.
    const char* names = nullptr;
    const char* secondText = nullptr;
    int32_t thirdValue = 0;
    uint32_t identifier = 0x4E4F4E45; // 'NONE'
    int32_t fourthValue = 0;
    const char* onText = "";
    const char* offText = "";
};

// The kit's continuous mapping between 0..1 and control values: 0 is the
// lowest control value, 1 the highest, linearly in between.
int32_t ContinuousToControlValue(double value);
double ControlValueToContinuous(int32_t value);

class CPluginControl {
public:
    CPluginControl() = default;
    CPluginControl(const CPluginControl&) = delete;
    CPluginControl& operator=(const CPluginControl&) = delete;
    virtual ~CPluginControl() = default;

    uint32_t GetID() const { return info_.identifier; }
    int32_t GetDefaultValue() const { return info_.defaultValue; }
    int32_t GetNumSteps() const { return info_.stepCount; }
    const ControlInfo& GetInfo() const { return info_; }
    // The first (longest) name, "" without names.
    std::string GetName() const;

    int32_t GetValue() const { return value_; }
    void SetValue(int32_t value) { value_ = value; }

    // The value a typed text stands for.
    virtual int32_t ConvertStringToValue(const char* text) = 0;
    // Whether a key may be typed into the control's text entry.
    virtual bool IsKeyValid(int32_t key) = 0;
    virtual void ConvertValueToString(char* text, int32_t size, int32_t value) = 0;
    virtual bool CanEditText() { return false; }
    virtual void SetControlInfo(const ControlInfo& info) = 0;

    // The kit's highlight of the control: on flag and colour 0..3.
    int16_t highlightOn = 0;
    int16_t highlightColour = 0;

protected:
    ControlInfo info_;
    int32_t value_ = 0;
};

// A control of a process.
class CProcessControl : public CPluginControl {};
