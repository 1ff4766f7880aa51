#pragma once
// The "Database Search" dialog of the browser's database view: the kind of
// file to search for (multis, banks, instruments or samples, one at a time;
// the kind searched last is chosen when it opens), below it the criteria
// form of that kind, and Search and Cancel. Search runs the criteria form's
// search and closes the dialog unless the sizes were refused; the opener
// then reads whether a search ran.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/EditorDialog.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class GuiContextOwner;
class SearchCriteriaForm;

namespace OV::VGX {
class SwitchControl;
}

// Form resource of the dialog's content.
constexpr int32_t DatabaseSearchFormId = 39;

// The host of the criteria form; which one it shows is chosen by form id
// and class name.
class FavSearchSubFormCtrl final : public SubFormCtrl<SearchCriteriaForm> {
public:
    static OV::VGX::Control* Create() { return new FavSearchSubFormCtrl; }
};

class DatabaseSearchForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t CriteriaArea = 1, SearchButton = 22, CancelButton = 32, SamplesSwitch = 26,
                             InstrumentsSwitch = 25, MultisSwitch = 28, BanksSwitch = 29;

    void Realize() override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    // Shows the criteria form of the chosen kind (keeping the name and
    // size texts) and stores the kind as the one searched last.
    void UpdateSearchForm();

    SearchCriteriaForm* GetCriteriaForm() const;
    bool Searched() const { return searched_; }
    bool CheckPassed() const { return checkPassed_; }

private:
    void RunSearch();

    bool searched_ = false;
    OV::VGX::SwitchControl* samples_ = nullptr;
    OV::VGX::SwitchControl* instruments_ = nullptr;
    OV::VGX::SwitchControl* multis_ = nullptr;
    OV::VGX::SwitchControl* banks_ = nullptr;
    FavSearchSubFormCtrl* criteria_ = nullptr;
    bool checkPassed_ = true;
    bool listening_ = false;
};

class DatabaseSearchDialog final : public EditorDialog {
public:
    explicit DatabaseSearchDialog(OV::VGX::ResourceContainer* resources);

    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    DatabaseSearchForm& GetForm() { return form_; }

    // Runs a dialog centred on the editor window; whether a search ran.
    static bool RunSearch(GuiContextOwner* owner, OV::VGX::ResourceContainer* resources);

private:
    DatabaseSearchForm form_;
};
