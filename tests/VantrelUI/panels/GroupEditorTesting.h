#pragma once
// The group editor (form 55) shown on the headless window system over the
// module's built resources, with an engine whose edited instrument has the
// groups each test makes. Its start-criteria rows, their criterion forms and
// its group list are reached through it; posted notifications are delivered
// on demand, as the next timer tick would.

#include "VantrelUI/panels/GroupEditorModule.h"
#include "VantrelUI/panels/GroupListForm.h"
#include "VantrelUI/panels/StartCritRouterForm.h"
#include "VantrelUI/panels/StartCriteriaSubForms.h"
#include "VantrelUI/rack/InstEditSubFormCtrl.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace GroupEditorTesting {

class GroupEditor : public ParameterControlsTesting::ParameterControlsWindow {
protected:
    void SetUp() override
    {
        ParameterControlsWindow::SetUp();
        if (HasFatalFailure())
            return;
        engine->rack.editedAddress = Address;
    }
    void TearDown() override
    {
        if (window != nullptr)
            window->GetManager()->RemoveAllForms();
        window.reset();
        editor.reset();
        ParameterControlsWindow::TearDown();
    }

    // Groups named "g1", "g2", … until the instrument has n.
    void MakeGroups(int32_t n)
    {
        instrument->EnsureGroup();
        while (instrument->GetGroupCount() < n)
            instrument->AddGroup(-1);
        for (int32_t k = 0; k < n; ++k)
            instrument->GetGroup(k)->name = String(("g" + std::to_string(k + 1)).c_str());
    }

    void ShowEditor()
    {
        editor = std::make_unique<GroupEditorModule>();
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        context->Lock();
        ASSERT_EQ(window->GetManager()->AddFormFromResource(editor.get(), GroupEditorFormId, true), 1u);
        context->Unlock();
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 633, 242};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        editor->Refresh();
        Deliver();
    }

    // What the next timer tick delivers.
    void Deliver() { context->DeliverPendingNotifications(true); }

    StartCritRouterForm* Row(int32_t r) const
    {
        return dynamic_cast<StartCritRouterForm*>(editor->GetRowHost(r)->GetTypedForm());
    }
    ModulePanel* Fields(int32_t r) const { return Row(r)->GetSubFormHost()->GetTypedForm(); }
    GroupListForm* List() const { return editor->GetGroupList(); }
    Group* G(int32_t k) const { return instrument->GetGroup(k); }
    StartCriteria& Criterion(int32_t r, int32_t g = 0) const { return G(g)->startCriteria[r]; }

    template <class T>
    static T* In(const OV::VGX::Form* form, int32_t id)
    {
        return dynamic_cast<T*>(form->FindControl(id));
    }

    // The item of the id chosen on the button, as a click in its menu does,
    // told to the form's listener.
    static void Choose(OV::VGX::Form* form, int32_t id, int32_t itemId)
    {
        auto* button = In<OV::VGX::ButtonMenu>(form, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->GetMenu().SelectItemById(itemId)) << id << " " << itemId;
        dynamic_cast<OV::VGX::ControlListener*>(form)->OnControlMessage(id, 100001, nullptr);
    }
    // A switch clicked to the state.
    static void Click(OV::VGX::Form* form, int32_t id, uint32_t state)
    {
        auto* control = In<OV::VGX::SwitchControl>(form, id);
        ASSERT_NE(control, nullptr) << id;
        control->SetState(state);
        dynamic_cast<OV::VGX::ControlListener*>(form)->OnControlMessage(id, 100001, nullptr);
    }
    // A value typed into the field and confirmed.
    static void Type(OV::VGX::Form* form, int32_t id, float value)
    {
        auto* field = In<ValueEditEx>(form, id);
        ASSERT_NE(field, nullptr) << id;
        ASSERT_NE(field->GetFieldForm(), nullptr);
        field->GetFieldForm()->box->SetValue(OV::VGX::ControlValue(value), true, 0, nullptr, true);
    }
    static std::string FieldText(const OV::VGX::Form* form, int32_t id)
    {
        auto* field = In<ValueEditEx>(form, id);
        if (field == nullptr || field->GetFieldForm() == nullptr)
            return "<none>";
        const OV::VGX::ValueEditControl* box = field->GetFieldForm()->box;
        if (box->undefined)
            return "???";
        return std::to_string(box->value.ToInt());
    }
    // (item text, button text, id) of every item.
    struct Item {
        std::string text, button;
        int32_t id;
        bool operator==(const Item&) const = default;
        friend void PrintTo(const Item& item, std::ostream* out)
        {
            *out << "{\"" << item.text << "\", \"" << item.button << "\", " << item.id << "}";
        }
    };
    static std::vector<Item> Items(const OV::VGX::Form* form, int32_t id)
    {
        std::vector<Item> items;
        auto* button = In<OV::VGX::ButtonMenu>(form, id);
        if (button == nullptr)
            return items;
        OV::VGX::PopupMenu& menu = button->GetMenu();
        for (size_t i = 0; i < menu.GetItemCount(); ++i) {
            const OV::VGX::PopupMenuItem* item = menu.GetItem(int32_t(i));
            items.push_back({item->text, item->shortText, item->id});
        }
        return items;
    }
    static std::string ButtonText(const OV::VGX::Form* form, int32_t id)
    {
        auto* button = In<OV::VGX::ButtonMenu>(form, id);
        return button != nullptr ? button->item.GetText() : "<none>";
    }

    std::unique_ptr<GroupEditorModule> editor;
};

} // namespace GroupEditorTesting
