/*
 * The fixture runs the editor against a real engine and feeds it input by direct calls instead of
 * through the mouse or keyboard. SetUp points the preferences and undo history at a scratch
 * folder, and a test then adds zones and calls ShowEditor, which must come before any helper that
 * uses the editor pointer. The input helpers put the control in its new state first and then send
 * the editor the control's message under the context lock. Tests read the outcome back from
 * labels, menu rows, recorded message texts and the undo steps kept for Address.
 */
#pragma once
// The wave editor on its own form (34, with the waveform form 56 and the
// loop sub-form 62) in a headless window over the module's built
// resources, with an engine whose edited instrument holds zones that play
// WAV files written by the test. Message boxes are recorded and answered
// as the test asks; undo steps are counted in the history's folder.

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/panels/SampleEditorModule.h"
#include "VantrelUI/panels/WaveFormForm.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLayer.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Framework/FormManager.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <memory>
#include <string>
#include <vector>

namespace SampleEditorTesting {

struct MenuRow {
    std::string text;
    int32_t id;
    uint32_t flags;

    bool operator==(const MenuRow&) const = default;
};

// Writes a row as a braced initializer, for example {"Cut", 3, 0}, so a failed comparison shows
// readable values.
inline std::ostream& operator<<(std::ostream& out, const MenuRow& row)
{
    return out << "{\"" << row.text << "\", " << row.id << ", " << row.flags << "}";
}

class SampleEditorWindow : public ParameterControlsTesting::ParameterControlsWindow {
protected:
    void SetUp() override
    {
        ParameterControlsWindow::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would go on with an engine that may not exist.
        if (HasFatalFailure())
            return;
        engine->rack.editedAddress = Address;
        Preferences& p = GetPreferences();
        // GetPreferences hands out a shared object, so both values are kept here and put back by
        // TearDown.
        keptInstallDir = p.installDir;
        keptEditor = p.waveEditorAppPath;
        p.waveEditorAppPath = String("");
        // Switched before the services and the undo folder are set up, so whatever they take from
        // it lies in the scratch folder.
        p.installDir = String((scratch.Path() + "/").c_str());
        InstallPatchFileServices();
        GetUndoHistory().InitFolder();
        ASSERT_TRUE(GetUndoHistory().HasFolder());
        // The message list and the answer are static and outlive each test, so both start afresh
        // here.
        messages.clear();
        answer = OV::GP::AnswerOk;
        OV::GP::SetMessagePresenter(&RecordBox);
    }
    void TearDown() override
    {
        // The window is null when a test never called ShowEditor. The forms are removed while the
        // editor still exists, and the editor is destroyed only after the window is gone.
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
        p.waveEditorAppPath = keptEditor;
    }

    // Static because the presenter is set as a plain function, which is also why the list and the
    // answer it uses are static.
    static int RecordBox(const char*, const char* text, const int*, int, int, int)
    {
        messages.push_back(text);
        return answer;
    }

    void ShowEditor()
    {
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        owned = std::make_unique<SampleEditorModule>();
        editor = owned.get();
        context->Lock();
        ASSERT_EQ(window->GetManager()->AddFormFromResource(editor, SampleEditorModule::FormId, true), 1u);
        context->Unlock();
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 633, 364};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        Ticks(1);
        Refresh();
        ASSERT_NE(editor->GetWaveForm(), nullptr);
    }
    void Refresh()
    {
        context->Lock();
        editor->Refresh();
        context->Unlock();
    }

    // A zone of group 0 playing a mono 16-bit WAV of `frames` frames; its
    // index. The first zone made becomes the current one.
    int32_t AddZone(int32_t frames, const std::string& name = "")
    {
        // Unnamed files become z1.wav, z2.wav and so on; a given name leaves the counter alone.
        const std::string file = scratch / (name.empty() ? "z" + std::to_string(++files) + ".wav" : name);
        std::vector<int16_t> data(static_cast<size_t>(frames));
        // The samples form a ramp that repeats every 50 frames: frame 0 is -10000, frame 25 is 0,
        // frame 49 is 9600 and frame 50 is -10000 again.
        for (int32_t f = 0; f < frames; ++f)
            data[size_t(f)] = int16_t((f % 50) * 400 - 10000);
        WriteTestWav(file, 44100, 1, data);
        const int32_t z = engine->AddSampleZone(Address, NativePath(file), 0, false);
        EXPECT_GE(z, 0);
        // A negative index means no zone is current yet, so later zones leave the choice as it is.
        if (instrument->masterZoneIdx < 0)
            instrument->masterZoneIdx = z;
        return z;
    }
    Zone& ZoneOf(int32_t z) { return *instrument->GetZone(z); }
    // The zone becomes the current one, shown afresh with no undo steps.
    void Use(int32_t z)
    {
        instrument->masterZoneIdx = z;
        engine->ResetUndoHistory(Address);
        // Cleared before the refresh, so a box raised by the refresh itself is still recorded.
        messages.clear();
        Refresh();
    }
    Zone& Current() { return *instrument->GetZone(instrument->masterZoneIdx); }
    void SetLoop(int32_t z, int32_t l, int32_t start, int32_t length, uint8_t mode)
    {
        SampleLoop& loop = ZoneOf(z).loops[l];
        // The defaults go in first, since set later they could overwrite the values below. The
        // editor is not refreshed here.
        loop.SetDefaults();
        loop.loopStart = start;
        loop.loopLength = length;
        loop.mode = mode;
    }

    // Null when the field is unknown or has no form; Edit uses the result unchecked, so its id
    // must name a field that has one.
    OV::VGX::ValueEditControl* Box(int32_t id) const
    {
        ValueEditEx* field = editor->GetField(id);
        return field != nullptr && field->GetFieldForm() != nullptr ? field->GetFieldForm()->box : nullptr;
    }
    // The user's edit of a field, as the field tells it.
    void Edit(int32_t id, double value, bool final)
    {
        Box(id)->SetValue(OV::VGX::ControlValue(value), false, 0, nullptr, false);
        // The event lives on the stack and is valid only during the call below.
        ValueEditExEvent event{0, nullptr, editor->GetField(id), final};
        context->Lock();
        editor->OnControlMessage(id, 100001, &event);
        context->Unlock();
    }
    void Click(int32_t id, uint32_t state = 1)
    {
        // Only a switch takes the state; for any other control the message alone is sent.
        if (auto* control = dynamic_cast<OV::VGX::SwitchControl*>(Find(id)))
            control->SetState(state);
        context->Lock();
        editor->OnControlMessage(id, 100001, nullptr);
        context->Unlock();
    }
    // The item chosen on a menu button (in its sub-menu when given), then
    // the button's message.
    void Choose(int32_t id, int32_t itemId)
    {
        OV::VGX::ButtonMenu* button = editor->GetMenuButton(id);
        ASSERT_NE(button, nullptr) << id;
        // The item must be selected before the message goes out, because the message itself
        // carries no item id.
        ASSERT_TRUE(button->GetMenu().SelectItemById(itemId)) << id << " " << itemId;
        context->Lock();
        editor->OnControlMessage(id, 100001, nullptr);
        context->Unlock();
    }
    OV::VGX::Control* Find(int32_t id) const
    {
        // The main form is searched first, so an id present in both forms gives the main form's
        // control.
        if (OV::VGX::Control* control = editor->FindControl(id))
            return control;
        return editor->GetLoopForm()->GetForm()->FindControl(id);
    }
    std::string LabelText(int32_t id) const { return editor->GetLabel(id)->GetText(); }
    std::vector<MenuRow> Rows(const OV::VGX::PopupMenu& menu) const
    {
        std::vector<MenuRow> rows;
        for (size_t i = 0; i < menu.GetItemCount(); ++i) {
            const OV::VGX::PopupMenuItem* item = menu.GetItem(int32_t(i));
            rows.push_back({item->text, item->id, menu.GetItemFlags(int32_t(i))});
        }
        return rows;
    }
    std::vector<MenuRow> Rows(int32_t id) const { return Rows(editor->GetMenuButton(id)->GetMenu()); }
    OV::VGX::PopupMenu* SubMenu(int32_t id, int32_t itemId) const
    {
        OV::VGX::PopupMenu& menu = editor->GetMenuButton(id)->GetMenu();
        const OV::VGX::PopupMenuItem* item = menu.GetItem(menu.FindItemById(itemId));
        // The menu stays owned by its item; the result is null when the item has no sub-menu.
        return item != nullptr ? item->subMenu.get() : nullptr;
    }
    int32_t UndoSteps() const { return GetUndoHistory().GetStepCount(engine->GetUndoOwner(), Address); }
    int32_t LastUndoAction() const
    {
        const int32_t count = UndoSteps();
        // Steps count from 0, so with three steps the last is step 2; -1 means there are none.
        return count > 0 ? GetUndoHistory().GetStep(engine->GetUndoOwner(), Address, count - 1)->action : -1;
    }

    static inline std::vector<std::string> messages;
    // Set it before the action that raises the box; it holds for every later box until changed.
    static inline int answer = OV::GP::AnswerOk;

    // Outlives the window that shows it.
    std::unique_ptr<SampleEditorModule> owned;
    // Borrowed from owned, and null until ShowEditor has run.
    SampleEditorModule* editor = nullptr;
    ScratchFolder scratch;
    int32_t files = 0;
    String keptInstallDir;
    String keptEditor;
};

} // namespace SampleEditorTesting
