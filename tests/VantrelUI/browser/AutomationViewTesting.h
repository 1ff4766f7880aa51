#pragma once
// The editor's main controller with its browser, over an engine, on the
// headless window system: the browser's Auto view reached through its tab,
// with the browser's last tab put back after each test.

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserPanel.h"
#include "VantrelUI/browser/BrowserView.h"
#include "VantrelUI/browser/BrowserViewAutomation.h"
#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "engine/model/AutObj.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <string>
#include <vector>

namespace AutomationViewTesting {

class AutomationWindow : public MainWindowTesting::MainWindow {
protected:
    static constexpr int32_t Midi = AutObjAddressMidiController, Host = AutObjAddressHostParameter;

    void SetUp() override
    {
        storedTab_ = GetPreferences().lastBrowserView.load();
        GetPreferences().lastBrowserView = 4;
        MainWindow::SetUp();
        Open();
        BrowserPanel* panel = controller->GetBrowserPanel();
        ASSERT_NE(panel, nullptr);
        view = dynamic_cast<BrowserViewAutomation*>(panel->GetHost(4)->GetTypedForm());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->IsShown());
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        GetPreferences().lastBrowserView = storedTab_;
    }

    // An instrument of one group named "g0" (and more when asked).
    Instrument* Occupy(int32_t address, const char* name, int32_t groups = 1)
    {
        Instrument* instrument = AddInstrument(*engine, address);
        instrument->EnsureGroup();
        for (int32_t g = 1; g < groups; ++g)
            instrument->AddGroup(-1);
        for (int32_t g = 0; g < instrument->GetGroupCount(); ++g)
            instrument->GetGroup(g)->name = String(("g" + std::to_string(g)).c_str());
        instrument->name = String(name);
        return instrument;
    }
    void Bind(int32_t address, int32_t group, int32_t tag, int32_t kind, int32_t number)
    {
        engine->AddAutomationObject(address, group, -1, false, tag, kind, number);
    }

    OV::VGX::SwitchControl* Switch(int32_t id) const
    {
        return dynamic_cast<OV::VGX::SwitchControl*>(view->FindControl(id));
    }
    // A click on a switch as its listener hears it: the switch toggled (or
    // set), then told.
    void Click(int32_t id, uint32_t state)
    {
        Switch(id)->SetState(state);
        view->OnControlMessage(id, OV::VGX::MessageCommitted, nullptr);
    }
    void MidiMode() { Click(BrowserViewAutomation::MidiSwitch, 1); }
    // A press on a row of a list, as the list reports it.
    static void SelectRow(ListControlEx* list, int32_t row) { list->SetRowSelected(row, true, true, false); }
    void SelectSource(int32_t row) { SelectRow(view->GetSourceList(), row); }
    std::string Cell(ListControlEx* list, int32_t row, int32_t column) const
    {
        const OV::VGX::ListRow* entry = list->GetRow(row);
        return entry != nullptr ? entry->texts[column] : "<no row>";
    }
    std::vector<std::string> Row(ListControlEx* list, int32_t row) const
    {
        return {Cell(list, row, 0), Cell(list, row, 1), Cell(list, row, 2)};
    }
    ValueEditEx* Field(int32_t id) const { return dynamic_cast<ValueEditEx*>(view->FindControl(id)); }
    double Shown(int32_t id) const { return Field(id)->GetFieldForm()->box->value.ToDouble(); }
    // A value typed into a range field and committed.
    void Type(int32_t id, double value)
    {
        Field(id)->GetFieldForm()->box->SetValue(OV::VGX::ControlValue(value), false, 0, nullptr, false);
        view->OnControlMessage(id, OV::VGX::MessageCommitted, nullptr);
    }
    // The bindings of a source in lookup order.
    std::vector<AutObj*> Bindings(int32_t kind, int32_t number) const
    {
        std::vector<AutObj*> found;
        for (AutObj* b = engine->FindAutomationObject(nullptr, kind, number); b != nullptr;
             b = engine->FindAutomationObject(b, kind, number))
            found.push_back(b);
        return found;
    }

    BrowserViewAutomation* view = nullptr;

private:
    int32_t storedTab_ = 0;
};

} // namespace AutomationViewTesting
