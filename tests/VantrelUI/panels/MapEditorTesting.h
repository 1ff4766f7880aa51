#pragma once
// The mapping editor on its own form (33, with the zone map form 176 in its
// map area) in a headless window over the module's built resources, with
// an engine whose edited instrument holds zones that play small WAV files
// written by the test. The preferences the editor reads are put back after
// each test.

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ZoneMap.h"
#include "VantrelUI/panels/MapEditorModule.h"
#include "VantrelUI/panels/ZoneMapForm.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLayer.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "vgx/src/Framework/FormManager.h"

#include <memory>
#include <string>
#include <vector>

namespace MapEditorTesting {

class MapEditorWindow : public ParameterControlsTesting::ParameterControlsWindow {
protected:
    void SetUp() override
    {
        ParameterControlsWindow::SetUp();
        if (HasFatalFailure())
            return;
        Preferences& p = GetPreferences();
        keptMode = p.mapEditMapMode;
        keptRoot = p.autoMoveRootKey;
        keptNames = p.showSampleNames;
        keptAutoSelect = p.mapEditAutoSelectGroups;
        p.mapEditMapMode = 0;
        p.autoMoveRootKey = true;
        p.showSampleNames = false;
        p.mapEditAutoSelectGroups = false;
        engine->rack.editedAddress = Address;
        // Undo steps are snapshots in the history's folder, under the
        // installation folder.
        keptInstallDir = p.installDir;
        p.installDir = String((scratch.Path() + "/").c_str());
        InstallPatchFileServices();
        GetUndoHistory().InitFolder();
        ASSERT_TRUE(GetUndoHistory().HasFolder());
    }
    void TearDown() override
    {
        // The editor goes with its window, while the window system lasts.
        if (window != nullptr) {
            window->Close();
            window->GetManager()->RemoveAllForms();
        }
        window.reset();
        editor = nullptr;
        owned.reset();
        ParameterControlsWindow::TearDown();
        Preferences& p = GetPreferences();
        GetUndoHistory().Clear();
        p.installDir = keptInstallDir;
        p.mapEditMapMode = keptMode;
        p.autoMoveRootKey = keptRoot;
        p.showSampleNames = keptNames;
        p.mapEditAutoSelectGroups = keptAutoSelect;
    }

    // The editor on its form, shown in a window, realized inside the hub's
    // lock.
    void ShowEditor()
    {
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        owned = std::make_unique<MapEditorModule>();
        editor = owned.get();
        context->Lock();
        ASSERT_EQ(window->GetManager()->AddFormFromResource(editor, MapEditorModule::FormId, true), 1u);
        context->Unlock();
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 10, 10};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        Ticks(1);
        // As the address-changed notice of a shown editor does.
        Refresh();
        ASSERT_NE(Map(), nullptr);
        ASSERT_NE(Map()->GetZoneMap(), nullptr);
    }
    ZoneMapForm* Map() const { return editor != nullptr ? editor->GetMapForm() : nullptr; }
    void Refresh()
    {
        context->Lock();
        editor->Refresh();
        context->Unlock();
    }

    // A zone of group g over the ranges playing a short WAV file; its index.
    int32_t AddZone(int32_t lowKey, int32_t highKey, int32_t lowVelocity = 1, int32_t highVelocity = 127,
                    int32_t g = 0)
    {
        while (instrument->GetGroupCount() <= g)
            instrument->AddGroup(-1);
        const std::string file = scratch / ("z" + std::to_string(++files) + ".wav");
        WriteTestWav(file, 44100, 1, std::vector<int16_t>(64, 1000));
        const int32_t z = engine->AddSampleZone(Address, NativePath(file), g, false);
        EXPECT_GE(z, 0);
        Zone& zone = *instrument->GetZone(z);
        zone.lowKey = int16_t(lowKey);
        zone.highKey = int16_t(highKey);
        zone.lowVelocity = int16_t(lowVelocity);
        zone.highVelocity = int16_t(highVelocity);
        engine->RebuildGroupZoneMaps(Address);
        return z;
    }
    Zone& ZoneOf(int32_t z) { return *instrument->GetZone(z); }

    // Outlives the window that shows it.
    std::unique_ptr<MapEditorModule> owned;
    MapEditorModule* editor = nullptr;
    ScratchFolder scratch;
    int32_t files = 0;
    int32_t keptMode = 0;
    String keptInstallDir;
    bool keptRoot = true, keptNames = true, keptAutoSelect = true;
};

} // namespace MapEditorTesting
