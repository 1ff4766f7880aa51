// The module icon's remove button on an engine that keeps undo histories:
// the module of the chain the icon names leaves its slot and one undo step
// of that chain is recorded; a group insert icon removes from the group's
// chain whatever its chain kind, and an unknown chain kind removes nothing.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/IFXIcon.h"
#include "effects/base/ModuleClassId.h"
#include "engine/core/UndoHistory.h"
#include "engine/modules/EffectSlot.h"
#include "formats/PatchFileLayer.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"

#include <gtest/gtest.h>

namespace IFXIconRemoveTesting {

const char* const HostForm = R"(
form 61044
size 44 44

control 5 SubForm class IFXIcon
    rect 0 0 44 44
    class IFXIconForm
    form 43
)";

} // namespace IFXIconRemoveTesting

// Undo snapshots are written through the patch files into a history folder
// of a scratch installation.
struct ModuleIconRemove : public ParameterControlsTesting::ParameterControlsWindow {
    void SetUp() override
    {
        ParameterControlsWindow::SetUp();
        if (HasFatalFailure())
            return;
        InstallPatchFileServices();
        keptInstallDir = GetPreferences().installDir;
        GetPreferences().installDir = String((scratch.Path() + "/").c_str());
        GetUndoHistory().InitFolder();
        ASSERT_TRUE(GetUndoHistory().HasFolder());
    }
    void TearDown() override
    {
        if (window != nullptr) {
            window->Close();
            window->GetManager()->RemoveAllForms();
            window.reset();
        }
        GetUndoHistory().Clear();
        GetPreferences().installDir = keptInstallDir;
        ParameterControlsWindow::TearDown();
    }

    ScratchFolder scratch;
    String keptInstallDir;
};

TEST_F(ModuleIconRemove, TheRemoveButtonEmptiesTheSlotOfItsChainAndRecordsItsUndoStep)
{
    struct Case {
        const char* what;
        int32_t group, chainKind;
        // The chain left without its effect ('g' group, 'i' insert, 's' send,
        // '-' none) and the undo action recorded (0 none).
        char emptied;
        int32_t action;
    };
    const Case cases[] = {
        {"a group insert icon", 0, 0, 'g', 27},
        {"a group insert icon of chain kind 1", 0, 1, 'g', 27},
        {"an instrument insert icon", -1, 1, 'i', 28},
        {"a send icon", -1, 0, 's', 29},
        {"an icon of another chain kind", -1, 5, '-', 0},
    };
    Show(61044, IFXIconRemoveTesting::HostForm);
    IFXIconForm* icon = Find<IFXIcon>(5)->GetTypedForm();
    ASSERT_NE(icon, nullptr);
    Group* group = instrument->GetGroup(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        group->selectedForEdit = 1;
        engine->AddGroupInsertEffect(Address, 0, 2, EffectReverb, 0);
        engine->SetInstrumentInsertEffect(Address, 2, EffectReverb, 0);
        engine->SetSendEffect(Address, 2, EffectReverb);
        ASSERT_NE(group->insertFx[2], nullptr);
        ASSERT_EQ(group->insertFx[2]->effectType, EffectReverb);
        engine->ResetUndoHistory(Address);
        const uint32_t owner = engine->GetUndoOwner();
        ASSERT_TRUE(GetUndoHistory().HasHistory(owner, Address));
        icon->SetPlace(Address, c.group, 2, c.chainKind, &panel);
        icon->SetModule(EffectClassId(EffectReverb));
        icon->ShowRemoveButton(true);
        context->Lock();
        context->DeliverPendingNotifications(true);
        ASSERT_EQ(context->GetPendingCount(), 0u);
        EXPECT_TRUE(icon->OnControlMessage(IFXIconForm::RemoveSwitch, 100001, nullptr));
        // Every click tells the panels of the address, whatever was removed.
        EXPECT_EQ(context->GetPendingCount(), 1u);
        context->Unlock();
        const auto empty = [](const EffectSlot* record) { return record == nullptr || record->effectType == 0; };
        std::string emptied;
        if (empty(group->insertFx[2]))
            emptied += 'g';
        if (empty(instrument->insertEffects[2]))
            emptied += 'i';
        if (empty(instrument->sendEffects[2]))
            emptied += 's';
        EXPECT_EQ(emptied, c.emptied == '-' ? std::string() : std::string(1, c.emptied));
        if (c.action == 0) {
            EXPECT_EQ(GetUndoHistory().GetStepCount(owner, Address), 0);
            continue;
        }
        ASSERT_EQ(GetUndoHistory().GetStepCount(owner, Address), 1);
        EXPECT_EQ(GetUndoHistory().GetStep(owner, Address, 0)->action, c.action);
    }
}
