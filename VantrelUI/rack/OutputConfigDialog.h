#pragma once
// The "Output Configuration" dialog of one output: its name, its number of
// channels (1..16) and the host output each channel is routed to, edited
// on a copy. "<<" and ">>" store the edits and move to the neighbouring
// output, "Ok" stores them and closes, "Cancel" closes and drops the edits
// of the output shown.

#include "VantrelUI/forms/EditorDialog.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class Engine;
class ValueEditEx;

namespace OV::VGX {
class ListControl;
class PopupMenu;
class TextEditControl;
}

class OutputConfigForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t ResourceId = 175;
    static constexpr int32_t Overlay = 3;
    static constexpr int32_t NameField = 16;
    static constexpr int32_t ChannelList = 27;
    static constexpr int32_t PreviousButton = 31;
    static constexpr int32_t NextButton = 33;
    static constexpr int32_t CountField = 60;
    static constexpr int32_t RoutingMenu = 10000;
    static constexpr int32_t MapSize = 32;
    // A map entry beyond the channel count of the output as it was loaded.
    static constexpr int32_t BeyondCount = -1;

    explicit OutputConfigForm(Engine* engine) : engine_(engine) {}
    // The routing menu leaves the window's overlay before it goes with the
    // form's controls.
    ~OutputConfigForm() override;

    // The list's columns, the count field's range, the routing menu of the
    // host outputs, then the loaded output shown.
    void Realize() override;
    // The edited count, name and routing shown.
    void Refresh();
    // A left press on a row of the list opens the routing menu for it.
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // Takes a copy of output c (0..63, in use, not the one loaded).
    void Load(int32_t c);
    // Writes the edits into the engine: the channel count (which the engine
    // may refuse), the routing of the channels the output then has, and a
    // changed name.
    void Store();
    // Stores the edits and loads the next (or previous) output in use;
    // nothing without one.
    void StepOutput(bool forward);

    int32_t GetCurrentOutput() const { return current_; }
    int32_t GetCount() const { return count_; }
    const String& GetName() const { return name_; }
    int32_t GetMapEntry(int32_t k) const { return map_[k]; }
    int32_t GetAssignedRow() const { return row_; }
    bool IsMenuOpen() const { return menuOpen_; }
    OV::VGX::ListControl* GetList() const { return list_; }
    ValueEditEx* GetCountField() const { return countField_; }
    OV::VGX::TextEditControl* GetNameField() const { return nameField_; }
    OV::VGX::PopupMenu* GetRoutingMenu() const { return menu_; }

private:
    void FillRows();
    void OnCountChanged();

    Engine* engine_;
    int32_t current_ = -1;
    int32_t count_ = 0;
    String name_;
    int32_t map_[MapSize] = {};
    int32_t row_ = -1;
    bool menuOpen_ = false;
    // The form owns it, as it owns every control.
    OV::VGX::PopupMenu* menu_ = nullptr;
    OV::VGX::ListControl* list_ = nullptr;
    ValueEditEx* countField_ = nullptr;
    OV::VGX::TextEditControl* nameField_ = nullptr;
};

class OutputConfigDialog final : public EditorDialog {
public:
    static constexpr int32_t OkButton = 29;
    static constexpr int32_t CancelButton = 30;
    static constexpr int32_t Accepted = 1;
    static constexpr int32_t Cancelled = 2;

    OutputConfigDialog(OV::VGX::ResourceContainer* resources, Engine* engine, int32_t output);

    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    OutputConfigForm& GetForm() { return form_; }
    int32_t GetResult() const { return result_; }

private:
    OutputConfigForm form_;
    int32_t result_ = 0;
};
