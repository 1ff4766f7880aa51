// A knob bound to the instrument's Volume, on a small form whose controller
// hands its knob events to the form controller's binding, in a window on
// this process's own X server, tried as a person would: xdotool drags the
// knob down at its place on the screen. The engine's state, serialised as
// the plug-in's state chunk serialises it and read back by Python's zlib
// and ElementTree, holds the new volume; the instrument's undo history has
// one step, named "value changed (Volume)".
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/GuiClassTable.h"
#include "VantrelUI/frame/UndoActionNames.h"
#include "engine/core/UndoHistory.h"
#include "formats/PatchFileLayer.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/VantrelUI/controls/BindingPanel.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/frame/dialogs/DialogScreen.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/vgx/RecordBytes.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace BoundKnobOnXTesting {

// Form 14 is the instrument header's: its control 2 is bound to Volume.
const char* const VolumePanel = R"(
form 14
size 120 60

control 2 ComboKnob
    rect 10 10 97 49
    form 1
)";
constexpr int32_t VolumeForm = 14, VolumeKnob = 2;
// The knob's selector centre in the window.
constexpr int32_t KnobX = 10 + 19, KnobY = 10 + 19;
constexpr int32_t Address = 0;
constexpr int32_t Volume = 138;

class BoundKnobOnX : public DialogScreen {
protected:
    void SetUp() override
    {
        underX = true;
        DialogScreen::SetUp();
        if (HasFatalFailure())
            return;
        // Nobody would answer a box on this screen.
        OV::GP::SetMessagePresenter(&AnswerDefault);
        RegisterFormsAndControls();
        // The module's start-up installs them: undo snapshots and the state
        // are written through them.
        InstallPatchFileServices();
        ASSERT_TRUE(resources.Open(1, 1));
        keptInstallDir = GetPreferences().installDir;
        GetPreferences().installDir = String((scratch.Path() + "/").c_str());
        GetUndoHistory().InitFolder();
        ASSERT_TRUE(GetUndoHistory().HasFolder());
        engine = MakeEngine();
        context->SetEngine(engine.get());
        AddInstrument(*engine, Address)->EnsureGroup();
        engine->ResetUndoHistory(Address);
    }
    void TearDown() override
    {
        if (window != nullptr) {
            window->Close();
            window->GetManager()->RemoveAllForms();
            window.reset();
        }
        panel.reset();
        context->SetEngine(nullptr);
        engine.reset();
        GetUndoHistory().Clear();
        GetPreferences().installDir = keptInstallDir;
        resources.Close();
        OV::GP::SetMessagePresenter(nullptr);
        DialogScreen::TearDown();
    }
    static int AnswerDefault(const char*, const char*, const int* buttons, int, int preset, int)
    {
        return buttons[preset];
    }

    // The panel (made and realized inside the GUI lock) in a window of its
    // own, its knob reporting to it and showing the engine's value, as a
    // panel's refresh shows it.
    void ShowPanel()
    {
        for (const auto& [id, bytes] : WidgetTesting::CompileWithModuleSchemas({{"volume.form", VolumePanel}}, "", ""))
            SetModuleResource("FRM", id, bytes);
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        panel = std::make_unique<BindingTesting::BindingPanel>(changes);
        panel->address = Address;
        panel->group = -1;
        context->Lock();
        const uint32_t added = window->GetManager()->AddFormFromResource(panel.get(), VolumeForm, true);
        context->Unlock();
        ASSERT_EQ(added, 1u);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {100, 80, 110, 90};
        window->Create(params);
        ASSERT_NE(window->GetHandle(), 0u);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        knob = dynamic_cast<ComboKnob*>(panel->FindControl(VolumeKnob));
        ASSERT_NE(knob, nullptr);
        ASSERT_EQ(knob->GetParameterId(), Volume) << "bound by the binding table";
        knob->AddListener(panel.get());
        knob->controller = panel.get();
        panel->UpdateComboKnob(knob);
        ASSERT_TRUE(PumpUntil([&] { return Xwininfo().find("IsViewable") != std::string::npos; }))
            << "the window is not shown";
    }

    std::string Xwininfo() const
    {
        return RunCommand("DISPLAY=" + display + " xwininfo -id " + std::to_string(window->GetHandle()));
    }
    // Runs the X server's events until the condition holds; false when a
    // hang reached the ceiling first.
    template <class Condition>
    bool PumpUntil(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + HangCeiling;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            connection->Dispatch();
            pollfd descriptor{connection->Descriptor(), POLLIN, 0};
            poll(&descriptor, 1, 10);
        }
        return true;
    }

    int32_t StepCount() const { return GetUndoHistory().GetStepCount(engine->GetUndoOwner(), Address); }
    float InstrumentVolume() const { return engine->rack.GetInstrument(Address)->volume; }

    ScratchFolder scratch;
    String keptInstallDir;
    OV::VGX::ResourceContainer resources;
    FrameTesting::RecordingOwner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    std::unique_ptr<Engine> engine;
    ParameterCallsTesting::RecordedCalls changes;
    std::unique_ptr<BindingTesting::BindingPanel> panel;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window;
    ComboKnob* knob = nullptr;
};

TEST_F(BoundKnobOnX, XdotoolDragsTheVolumeKnobAndTheSavedStateHoldsTheNewVolumeWithOneUndoStep)
{
    ShowPanel();
    ASSERT_FALSE(HasFatalFailure());
    const float before = InstrumentVolume();
    const float shownBefore = knob->GetValue();
    ASSERT_GT(shownBefore, 0.1f) << "the knob shows the engine's volume";
    ASSERT_EQ(StepCount(), 0);

    // Pressed on the knob, dragged down in steps and let go.
    const std::string w = std::to_string(window->GetHandle());
    auto at = [&](int x, int y) {
        return " mousemove --sync --window " + w + " " + std::to_string(x) + " " + std::to_string(y);
    };
    RunCommand("DISPLAY=" + display + " xdotool" + at(KnobX, KnobY) + " mousedown 1" + at(KnobX, KnobY + 20) +
               at(KnobX, KnobY + 40) + at(KnobX, KnobY + 60) + " mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return StepCount() > 0; })) << "the gesture recorded no undo step";

    EXPECT_LT(knob->GetValue(), shownBefore) << "dragged down";
    const float after = InstrumentVolume();
    EXPECT_LT(after, before) << "the knob wrote the instrument's volume";
    EXPECT_EQ(StepCount(), 1) << "one step for the whole gesture";
    EXPECT_EQ(GetUndoHistory().GetPosition(engine->GetUndoOwner(), Address), 1);
    const std::optional<UndoStep> step = GetUndoHistory().GetStep(engine->GetUndoOwner(), Address, 0);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(UndoActionName(step->action, step->detail1, step->detail2), "value changed (Volume)");

    // The state as the plug-in's chunk carries it, read by other tools: the
    // patch image's header, then the zlib stream of the multi's XML.
    const std::string state = scratch / "t";
    WriteBytes(state, RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return engine->GetState(writer); }));
    const std::string saved =
        RunPython("import zlib, xml.etree.ElementTree as ET\n"
                  "root = ET.fromstring(zlib.decompress(open(r'" + state + "', 'rb').read()[170:]))\n"
                  "program = root.find(\"Slots/V2_Container[@index='0']/Programs\")[0]\n"
                  "print(program.find(\"Parameters/V[@name='volume']\").get('value'))\n");
    ASSERT_FALSE(saved.empty());
    EXPECT_NEAR(std::stod(saved), after, 1e-4);
    EXPECT_GT(std::abs(std::stod(saved) - before), 1e-3) << "not the volume it had before";
}

} // namespace BoundKnobOnXTesting
