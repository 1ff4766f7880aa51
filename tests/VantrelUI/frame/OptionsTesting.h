#pragma once
// The options dialog run from the editor's main controller on the headless
// window system: steps run inside its modal loop and act as a user would
// (clicks on its buttons and switches, values typed into fields, menu items
// chosen, selectors dragged); message boxes and choosers answer from the
// header tests' script. Every preference the pages write is put back after
// each test.

#include "VantrelUI/base/SearchFolders.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ValueEditSubForm.h"
#include "VantrelUI/frame/options/OptionsDialog.h"
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace OptionsTesting {

using HeaderTesting::Scripted;
using P = Preferences;

// The values the pages write, as they were before a test.
struct PreferenceSnapshot {
    static constexpr P::Int P::*Ints[] = {
        &P::idxCurOptionPane, &P::width_A, &P::height_A, &P::width_B, &P::height_B, &P::width_C, &P::height_C,
        &P::fontSize, &P::defaultVolume, &P::overloadVoiceKillMode, &P::midiOutMode, &P::interpQualityOffline,
        &P::kbForMIDIVelo, &P::soloMode, &P::defaultRootKey, &P::midiChannelAssignment, &P::searchDBScope,
        &P::dfdEasyModeMem, &P::dfdChannelSlotSize, &P::dfdNumChannelSlots, &P::overrideInstPreloadSize};
    static constexpr P::Bool P::*Bools[] = {
        &P::catchHostKeyboard, &P::catchHostMouseWheel, &P::showMappingOnMasterKB, &P::autoRefreshBrowserX,
        &P::multiProcessorSupport, &P::useKBForMIDI, &P::doubleClickOnSampleCreatesInstrument,
        &P::showFilesBeforeFoldersInBrowser, &P::keepV1MIDIChannel, &P::loadPatchesPurged, &P::importPreV2ForceDFD,
        &P::unwindAutomationIDs, &P::importLimitFNames31, &P::importDistKeySW, &P::importWriteAbsPaths,
        &P::importSamplesAsAIF, &P::importMapBulkSamples, &P::dfdEasyMode, &P::overrideInstDFD};

    void Take()
    {
        P& p = GetPreferences();
        ints.clear();
        bools.clear();
        for (auto member : Ints)
            ints.push_back((p.*member).load());
        for (auto member : Bools)
            bools.push_back((p.*member).load());
        waveEditor = p.GetWaveEditorPath();
        installDir = p.GetInstallDir();
        contentDir = String(p.contentDir.Text());
        customFolders = GetSearchFolders().customFolders;
        activeFolders = GetSearchFolders().activeFolders;
    }
    void Restore() const
    {
        P& p = GetPreferences();
        for (size_t i = 0; i < std::size(Ints); ++i)
            p.*Ints[i] = ints[i];
        for (size_t i = 0; i < std::size(Bools); ++i)
            p.*Bools[i] = bools[i];
        p.SetWaveEditorPath(waveEditor);
        p.SetInstallDir(installDir);
        p.contentDir = contentDir;
        GetSearchFolders().customFolders = customFolders;
        GetSearchFolders().activeFolders = activeFolders;
    }

    std::vector<int32_t> ints;
    std::vector<bool> bools;
    Path waveEditor, installDir;
    String contentDir;
    std::vector<Path> customFolders, activeFolders;
};

class Options : public HeaderTesting::Header {
protected:
    void SetUp() override
    {
        Header::SetUp();
        snapshot.Take();
        // The editor's first tick, as its window gives it once open: the
        // browser's Files tree is built then, under the wait cursor that
        // the checks of the pages count.
        screen->AdvanceClock(40);
        screen->Dispatch();
    }
    void TearDown() override
    {
        snapshot.Restore();
        Header::TearDown();
    }

    // Runs the dialog; the steps must end it.
    int32_t RunDialog(const std::function<void(OptionsDialog&)>& steps)
    {
        OptionsDialog dialog(&resources, &controller->GetContext());
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            steps(dialog);
        });
        const int failed = screen->FailedModalLoops();
        EXPECT_EQ(dialog.Run(controller, "Options"), 1);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the steps ended the dialog";
        return dialog.result;
    }
    // A left click at the middle of a control, however deep its form lies
    // in the dialog; far enough after the one before not to make a double
    // click with it.
    void Click(OV::VGX::Dialog& dialog, OV::VGX::Control* control)
    {
        ASSERT_NE(control, nullptr);
        screen->AdvanceClock(DoubleClickGap);
        OV::UIA::Rect rect = control->GetRect();
        ASSERT_TRUE(control->GetOwner()->RectToWindow(rect));
        const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        window::WindowId surface = dialog.GetSurface().GetHandle();
        screen->InjectButton(surface, 1, true, x, y);
        screen->InjectButton(surface, 1, false, x, y);
        screen->Dispatch();
    }
    // A press at the middle of a selector, a drag by dx and the release.
    void Drag(OV::VGX::Dialog& dialog, OV::VGX::Control* control, int32_t dx)
    {
        ASSERT_NE(control, nullptr);
        screen->AdvanceClock(DoubleClickGap);
        OV::UIA::Rect rect = control->GetRect();
        ASSERT_TRUE(control->GetOwner()->RectToWindow(rect));
        const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        window::WindowId surface = dialog.GetSurface().GetHandle();
        screen->InjectButton(surface, 1, true, x, y);
        screen->InjectMotion(surface, x + dx, y, 0x100);
        screen->Dispatch();
        screen->InjectButton(surface, 1, false, x + dx, y);
        screen->Dispatch();
    }
    void ClickButton(OptionsDialog& dialog, int32_t id) { Click(dialog, dialog.GetForm().FindControl(id)); }
    void Close(OptionsDialog& dialog) { ClickButton(dialog, OptionsDialog::CloseButton); }

    static OptionPage* Page(OptionsDialog& dialog) { return dialog.GetForm().GetPageArea()->GetCurrentPage(); }
    // The page of an index shown by its button.
    template <class PageType>
    PageType* Show(OptionsDialog& dialog, int32_t index)
    {
        ClickButton(dialog, OptionPageTable[size_t(index)].button);
        return dynamic_cast<PageType*>(Page(dialog));
    }

    // A value entered into a numeric field and finished.
    static void Enter(OV::VGX::Form& page, int32_t id, double value)
    {
        auto* field = dynamic_cast<ValueEditEx*>(page.FindControl(id));
        ASSERT_NE(field, nullptr) << id;
        field->GetFieldForm()->box->SetValue(OV::VGX::ControlValue(value), true, 0, nullptr, true);
    }
    static double Shown(OV::VGX::Form& page, int32_t id)
    {
        auto* field = dynamic_cast<ValueEditEx*>(page.FindControl(id));
        return field != nullptr ? field->GetFieldForm()->box->value.ToDouble() : -1.0;
    }
    // The item of the id, or at the index, chosen from the menu as the
    // popup does it.
    static void Choose(OV::VGX::Form& page, int32_t id, int32_t itemId)
    {
        auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(page.FindControl(id));
        ASSERT_NE(button, nullptr) << id;
        ChooseAt(page, id, button->GetMenu().FindItemById(itemId));
    }
    static void ChooseAt(OV::VGX::Form& page, int32_t id, int32_t index)
    {
        auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(page.FindControl(id));
        ASSERT_NE(button, nullptr) << id;
        OV::VGX::PopupMenu& menu = button->GetMenu();
        ASSERT_TRUE(menu.Choose(&menu, index, 0, nullptr)) << index;
    }
    // Value and caption font of a switch.
    static std::pair<uint32_t, int32_t> Lit(OV::VGX::Form& form, int32_t id)
    {
        auto* control = dynamic_cast<OV::VGX::SwitchControl*>(form.FindControl(id));
        return control != nullptr ? std::pair{control->GetState(), control->item.GetFontId()} : std::pair{99u, 0};
    }
    static uint32_t SwitchValue(OV::VGX::Form& page, int32_t id)
    {
        auto* control = dynamic_cast<OV::VGX::SwitchControl*>(page.FindControl(id));
        return control != nullptr ? control->GetState() : 99u;
    }
    static std::string Text(OV::VGX::Form& form, int32_t id)
    {
        OV::VGX::Control* control = form.FindControl(id);
        if (auto* label = dynamic_cast<OV::VGX::LabelControl*>(control))
            return label->GetText();
        if (auto* field = dynamic_cast<OV::VGX::TextEditControl*>(control))
            return field->GetText();
        return "(none)";
    }
    static std::string Caption(OV::VGX::Form& page, int32_t id)
    {
        auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(page.FindControl(id));
        return button != nullptr ? button->item.GetText() : "(none)";
    }
    static size_t NoticeCount()
    {
        return size_t(std::count(Scripted::boxes.begin(), Scripted::boxes.end(),
                                 std::string("please close and restart Vantrel\nfor the changes to become effective!")));
    }

    static constexpr uint64_t DoubleClickGap = 1000;
    PreferenceSnapshot snapshot;
};

} // namespace OptionsTesting
