#pragma once
// A window for effect panels on the headless window system: the group of
// the edited instrument selected for editing, the parameter calls
// recorded, and the panels kept until the test ends, after every window
// that shows them. A panel is made by its registered name and set up as
// the edit view (or the output section) sets it up for the slot it edits.

#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/panels/EffectPanel.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/VantrelUI/controls/RecordedCalls.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/FormRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The chain whose slot a panel edits.
enum class Chain { Group, Insert, Send, Output };

struct EffectPanelWindow : public ParameterControlsTesting::ParameterControlsWindow {
    void SetUp() override
    {
        ParameterControlsWindow::SetUp();
        if (HasFatalFailure())
            return;
        context->SetParameterCalls(&calls);
        engine->rack.SetDefaultOutputs();
        engine->rack.editedAddress = Address;
        group = instrument->GetGroup(0);
        ASSERT_NE(group, nullptr);
        // A group's parameters are written to the groups selected for
        // editing.
        group->selectedForEdit = 1;
    }
    void TearDown() override
    {
        CloseWindow();
        panels.clear();
        context->SetParameterCalls(nullptr);
        ParameterControlsWindow::TearDown();
    }
    void CloseWindow()
    {
        if (window == nullptr)
            return;
        window->Close();
        window->GetManager()->RemoveAllForms();
        window.reset();
    }

    // The record, made (empty) the first time.
    static EffectSlot& Held(EffectSlot*& record) { return record != nullptr ? *record : *ProvideEffectSlot(record); }
    // The slot a panel of the chain edits: slot 2 of the chain (the output
    // section's selected insert 1 of channel 1).
    EffectSlot& SlotOf(Chain chain)
    {
        switch (chain) {
        case Chain::Group:
            return Held(group->insertFx[2]);
        case Chain::Insert:
            return Held(instrument->insertEffects[2]);
        case Chain::Send:
            return Held(instrument->sendEffects[2]);
        case Chain::Output:
            break;
        }
        engine->selectedOutputInsert = 1 << 8 | 1;
        return engine->rack.GetOutput(1)->effects[1];
    }
    template <class Panel = EffectPanel>
    Panel* Make(const char* name, int32_t formId, Chain chain)
    {
        OV::VGX::Form* made = OV::VGX::CreateFormByClassName(name);
        EXPECT_NE(made, nullptr) << name;
        return Set<Panel>(made, name, formId, chain);
    }
    template <class Panel>
    Panel* Set(OV::VGX::Form* made, const char* name, int32_t formId, Chain chain)
    {
        CloseWindow();
        panels.emplace_back(made);
        auto* panel = dynamic_cast<Panel*>(made);
        EXPECT_NE(panel, nullptr) << name;
        if (panel == nullptr)
            return nullptr;
        panel->fixedAddress = 2;
        panel->panelMode = chain == Chain::Insert ? 1 : chain == Chain::Output ? OutputSectionMode : 0;
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        context->Lock();
        EXPECT_EQ(window->GetManager()->AddFormFromResource(panel, formId, true), 1u) << name;
        if (chain != Chain::Group)
            panel->ApplyVariantStyle();
        context->Unlock();
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 10, 10};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        Ticks(1);
        return panel;
    }
    void Refresh(EffectPanel& panel)
    {
        context->Lock();
        panel.Refresh();
        context->Unlock();
    }
    bool Commit(EffectPanel& panel, int32_t id, void* record)
    {
        context->Lock();
        const bool handled = panel.OnControlMessage(id, OV::VGX::MessageCommitted, record);
        context->Unlock();
        return handled;
    }
    // The knob moved to the value by the user, the gesture ended.
    void Turn(EffectPanel& panel, ComboKnob& knob, float value)
    {
        knob.SetValue(value);
        ComboEvent event{1001, nullptr, 0, 0, &knob, ComboValueChanged, -1, true};
        Commit(panel, knob.GetId(), &event);
    }

    ParameterCallsTesting::RecordedCalls calls;
    Group* group = nullptr;
    std::vector<std::unique_ptr<OV::VGX::Form>> panels;
};
