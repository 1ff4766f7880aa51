#pragma once
// A window for effect panels on the headless window system: the group of
// the edited instrument selected for editing, the parameter calls
// recorded, and the panels kept until the test ends, after every window
// that shows them.

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/VantrelUI/controls/RecordedCalls.h"
#include "vgx/src/Framework/Form.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

    ParameterCallsTesting::RecordedCalls calls;
    Group* group = nullptr;
    std::vector<std::unique_ptr<OV::VGX::Form>> panels;
};
