// The browser's Engine view in the editor on the headless window system,
// over an engine: the texts of its figures, where each figure comes from,
// the update on the tick only while its tab is current, and the offline
// switch that shows the mode the engine took over.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserPanel.h"
#include "VantrelUI/browser/BrowserView.h"
#include "VantrelUI/browser/BrowserViewStructure.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Runs the Engine view inside a real editor window with a live engine and checks what its labels
// and switch show. The fixture opens the editor with the Engine tab current and fetches the panel
// and the view; the tests then either push figures straight into the view, read figures from the
// engine, or let ticks carry changes from preferences and engine to the labels. Offline mode takes
// a longer path: a switch message asks for it, a processed block adopts it, and the next tick
// shows the adopted mode. The preferences are shared state, so the fixture saves the ones it
// touches and puts them back.
class EngineView : public MainWindowTesting::MainWindow {
protected:
    void SetUp() override
    {
        Preferences& p = GetPreferences();
        // The order here is the index order TearDown restores by, so a new preference must be
        // added in both places. The flag travels as 1 or 0 to fit the integer array.
        kept_ = {p.lastBrowserView.load(), p.dfdEasyMode.load() ? 1 : 0, p.dfdEasyModeMem.load(),
                 p.dfdChannelSlotSize.load(), p.dfdNumChannelSlots.load()};
        // Set before the editor opens, so that it comes up with the Engine tab current and a plain
        // tick already updates the figures.
        p.lastBrowserView = BrowserViewStructure::TabIndex;
        MainWindow::SetUp();
        Open();
        panel = controller->GetBrowserPanel();
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use both
        // pointers without checking them; TearDown still runs and restores the preferences.
        ASSERT_NE(panel, nullptr);
        view = dynamic_cast<BrowserViewStructure*>(panel->GetHost(BrowserViewStructure::TabIndex)->GetTypedForm());
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, while the test's values are still in place; the saved ones return
        // afterwards.
        MainWindow::TearDown();
        Preferences& p = GetPreferences();
        p.lastBrowserView = kept_[0];
        p.dfdEasyMode = kept_[1] != 0;
        p.dfdEasyModeMem = kept_[2];
        p.dfdChannelSlotSize = kept_[3];
        p.dfdNumChannelSlots = kept_[4];
    }

    std::string Text(int32_t index) const
    {
        // A missing label yields a text that matches no figure, so the comparison fails readably
        // instead of dereferencing null.
        OV::VGX::LabelControl* label = view->GetValueLabel(index);
        return label != nullptr ? label->GetText() : "<no label>";
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < 12; ++i)
            texts.push_back(Text(i));
        return texts;
    }
    OV::VGX::SwitchControl* Offline() const
    {
        return dynamic_cast<OV::VGX::SwitchControl*>(view->FindControl(BrowserViewStructure::OfflineSwitch));
    }
    void Render()
    {
        // The pointer array only refers into these buffers, so they must live until ProcessBlock
        // returns.
        std::vector<std::vector<float>> channels(Engine::HostOutputCount, std::vector<float>(Engine::MaxBlockFrames));
        float* outputs[Engine::HostOutputCount];
        for (int32_t h = 0; h < Engine::HostOutputCount; ++h)
            outputs[h] = channels[size_t(h)].data();
        engine->ProcessBlock(outputs, 0, 64);
    }

    BrowserPanel* panel = nullptr;
    BrowserViewStructure* view = nullptr;

private:
    std::array<int32_t, 5> kept_{};
};

} // namespace

// Exactly 1024 still shows as plain bytes, while 600000 bytes already show as 0.57 MB and 600 MB
// as 0.59 GB. The loads are cut, not rounded: 37.9 gives 37 %. The streaming load is a fraction,
// so 0.999 gives 99 %.
TEST_F(EngineView, EachFigureIsShownInItsForm)
{
    EngineFigures figures;
    figures.objectTotal = 1024;
    figures.objectUsed = 1536;
    figures.sampleTotal = 600000;
    figures.sampleUsed = 600LL * 1024 * 1024;
    figures.voiceTotal = 1048576;
    figures.voiceUsed = 0;
    figures.streamingMemory = 122880LL * 1024;
    figures.noteEvents = 12;
    figures.controllerEvents = 4096;
    figures.latencyMs = 1.4512f;
    figures.cpuLoad = 37.9f;
    figures.streamingLoad = 0.999f;
    view->ShowFigures(figures);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1024", "1.50 kB", "0.57 MB", "0.59 GB", "1.00 MB", "0",
                                                  "120.00 MB", "12 / 8192", "4096 / 4096", "1.451 ms", "37 %",
                                                  "99 %"}));
}

TEST_F(EngineView, TheFiguresComeFromTheHeapsThePoolsAndThePreferences)
{
    Preferences& p = GetPreferences();
    p.dfdEasyMode = false;
    p.dfdChannelSlotSize = 122880;
    p.dfdNumChannelSlots = 1024;
    // A value written by hand shows that the pool's own count is added to both the total and the
    // used figure, on top of the two heaps.
    engine->samplePool.memoryTotal = 5000;
    EngineFigures figures = BrowserViewStructure::ReadFigures(*engine);
    EXPECT_EQ(figures.objectTotal, ModelHeap->GetTotalSize());
    EXPECT_EQ(figures.objectUsed, ModelHeap->GetUsedSize());
    EXPECT_EQ(figures.sampleTotal, SampleHeap->GetTotalSize() + SamplePoolHeap->GetTotalSize() + 5000);
    EXPECT_EQ(figures.sampleUsed, SampleHeap->GetUsedSize() + SamplePoolHeap->GetUsedSize() + 5000);
    // The voice heap may be absent; both voice figures must then be 0.
    const MemoryHeap* voices = engine->voiceModuleHeap.GetHeap();
    EXPECT_EQ(figures.voiceTotal, voices != nullptr ? voices->GetTotalSize() : 0);
    EXPECT_EQ(figures.voiceUsed, voices != nullptr ? voices->GetUsedSize() : 0);
    EXPECT_EQ(figures.streamingMemory, 122880LL * 1024);
    EXPECT_EQ(figures.noteEvents, engine->notePool.GetCount());
    EXPECT_EQ(figures.controllerEvents, engine->controllerPool.GetCount());
    EXPECT_FLOAT_EQ(figures.latencyMs, engine->GetLatencyMs());
    engine->samplePool.memoryTotal = 0;

    // In easy mode the memory preference counts alone: the slots set above would still give 120
    // MB, yet 36 MB is expected.
    p.dfdEasyMode = true;
    p.dfdEasyModeMem = 36 * 1048576;
    EXPECT_EQ(BrowserViewStructure::ReadFigures(*engine).streamingMemory, 36LL * 1048576);
}

TEST_F(EngineView, TheTickUpdatesTheFiguresOnlyWhileTheTabIsCurrent)
{
    Preferences& p = GetPreferences();
    p.dfdEasyMode = false;
    p.dfdChannelSlotSize = 122880;
    p.dfdNumChannelSlots = 1024;
    Ticks(1);
    EXPECT_EQ(Text(6), "120.00 MB");
    EXPECT_EQ(Text(7), "0 / 8192");

    panel->SelectView(0);
    // Half the slots make 122880 * 512 bytes, which is 60 MB. The label must keep 120.00 MB until
    // the tab is current again and a tick has passed.
    p.dfdNumChannelSlots = 512;
    Ticks(2);
    EXPECT_EQ(Text(6), "120.00 MB") << "stale while the Files tab is current";
    panel->SelectView(BrowserViewStructure::TabIndex);
    Ticks(1);
    EXPECT_EQ(Text(6), "60.00 MB");
}

TEST_F(EngineView, TheOfflineSwitchShowsTheModeTheEngineTookOver)
{
    Ticks(1);
    EXPECT_EQ(Offline()->GetState(), 0u);
    // A click turns the switch on at once and asks the engine.
    Offline()->SetState(1);
    // The test sets the state directly and then delivers the message itself, as the view acts on
    // the message.
    view->OnControlMessage(BrowserViewStructure::OfflineSwitch, OV::VGX::MessageCommitted, nullptr);
    EXPECT_FALSE(engine->GetRenderMode());
    // No block has run, so the tick sets the switch back to the engine's mode. That is why the
    // click is repeated below before rendering.
    Ticks(1);
    EXPECT_EQ(Offline()->GetState(), 0u) << "not yet taken over by a block";

    Offline()->SetState(1);
    view->OnControlMessage(BrowserViewStructure::OfflineSwitch, OV::VGX::MessageCommitted, nullptr);
    Render();
    EXPECT_TRUE(engine->GetRenderMode());
    Ticks(1);
    EXPECT_EQ(Offline()->GetState(), 1u);

    // The way back needs the same steps: request, block, tick.
    Offline()->SetState(0);
    view->OnControlMessage(BrowserViewStructure::OfflineSwitch, OV::VGX::MessageCommitted, nullptr);
    Render();
    Ticks(1);
    EXPECT_EQ(Offline()->GetState(), 0u);
    EXPECT_FALSE(engine->GetRenderMode());
}
