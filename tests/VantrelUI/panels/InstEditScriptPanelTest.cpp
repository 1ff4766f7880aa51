// The script slot panel in the instrument edit view on the headless window
// system: it edits the edited instrument's script slots (not the multi's),
// passes the address on to its controls areas and its editor, and the view
// stacks the next panel below the height the script slot panel took.
#include "VantrelUI/panels/ScriptEditModule.h"
#include "VantrelUI/panels/ScriptModule.h"
#include "VantrelUI/panels/ScriptSlotUIModule.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <gtest/gtest.h>

using InstEditTesting::EditView;

TEST_F(EditView, TheScriptSlotPanelEditsTheEditedInstrumentsSlots)
{
    CloseEverything();
    instrument->editorOpenScript = true;
    engine->SetScriptDescription(0, 1, "Instrument one");
    engine->SetScriptDescription(-1, 1, "Multi one");
    Announce();
    auto* host = dynamic_cast<ScriptSubFormCtrl*>(Control(InstEdit::ScriptEditor));
    ASSERT_NE(host, nullptr);
    auto* module = dynamic_cast<ScriptModule*>(host->GetForm());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetEditAddress(), 0);
    for (int32_t level = 1; level <= 3; ++level) {
        ASSERT_NE(module->GetAreaModule(level), nullptr) << level;
        EXPECT_EQ(module->GetAreaModule(level)->GetEditAddress(), 0) << level;
    }
    auto* editorHost = dynamic_cast<ScriptEditSubFormCtrl*>(module->FindControl(ScriptModule::EditorControl));
    ASSERT_NE(editorHost, nullptr);
    ASSERT_NE(dynamic_cast<ScriptEditModule*>(editorHost->GetForm()), nullptr);
    EXPECT_EQ(editorHost->GetTypedForm()->GetEditAddress(), 0);

    module->Refresh();
    auto* tab = dynamic_cast<OV::VGX::SwitchControl*>(module->FindControl(ScriptModule::TabControls[1]));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->item.GetText(), "Instrument one");

    // Without an open source editor the panel ends with its one-row
    // controls area (14 + 53); the view stacks the source below it.
    Announce();
    EXPECT_EQ(Control(InstEdit::ScriptEditor)->GetRect().top, 103);
    EXPECT_EQ(Control(InstEdit::ScriptEditor)->GetRect().Height(), 67);
    EXPECT_EQ(Control(InstEdit::Source)->GetRect().top, 103 + 67);
}
