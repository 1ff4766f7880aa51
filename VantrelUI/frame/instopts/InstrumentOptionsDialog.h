#pragma once
// The "Instrument Options" dialog: the properties of one instrument (rack
// slot * 128 + program) on four pages below a row of four page buttons, and
// a Close button. There is no OK or Cancel: every control writes into the
// instrument at once. The page last shown is remembered in the preference
// "tabIdxInstProperties", so the next opening, in this run or the next,
// shows it again.

#include "VantrelUI/frame/DialogPageEntry.h"
#include "VantrelUI/forms/EditorDialog.h"
#include "vgx/src/Controls/SubFormControl.h"

#include <array>
#include <cstdint>

class Engine;
class InstPropertyPage;

namespace OV::VGX {
class SwitchControl;
}

constexpr int32_t InstrumentOptionsFormId = 65;
constexpr int32_t InstPropertyPageCount = 4;

// The pages by index. The indices follow neither the button ids nor the
// buttons' order on screen.
extern const std::array<DialogPageEntry, InstPropertyPageCount> InstPropertyPageTable;

// The page area: every page it makes gets the engine and the address.
class InstPropertyPageSubFormCtrl final : public OV::VGX::SubFormControl {
public:
    static OV::VGX::Control* Create() { return new InstPropertyPageSubFormCtrl; }

    OV::VGX::Form* CreateForm() override;
    // The page of the index made anew in the area (0..3).
    void ShowPage(int32_t index);
    // Also to the page shown now, when there is one.
    void SetTarget(Engine* engine, int32_t address);
    InstPropertyPage* GetCurrentPage() const;

private:
    Engine* engine_ = nullptr;
    int32_t address_ = -1;
};

class InstrumentOptionsForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    InstrumentOptionsForm(Engine* engine, int32_t address) : engine_(engine), address_(address) {}

    void Realize() override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    // Nothing for the page shown already; otherwise the index is
    // remembered, its button lit and its page made and refreshed.
    void ShowPage(int32_t index);

    InstPropertyPageSubFormCtrl* GetPageArea() const { return pageArea_; }
    int32_t GetCurrentPage() const { return currentPage_; }

private:
    Engine* engine_;
    int32_t address_;
    std::array<OV::VGX::SwitchControl*, InstPropertyPageCount> buttons_{};
    InstPropertyPageSubFormCtrl* pageArea_ = nullptr;
    int32_t currentPage_ = -1;
    bool listening_ = false;
};

class InstrumentOptionsDialog final : public EditorDialog {
public:
    static constexpr int32_t CloseButton = 30;

    InstrumentOptionsDialog(OV::VGX::ResourceContainer* resources, Engine* engine, int32_t address);

    // Close ends the dialog; other controls are not heard.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    InstrumentOptionsForm& GetForm() { return form_; }

private:
    InstrumentOptionsForm form_;
};
