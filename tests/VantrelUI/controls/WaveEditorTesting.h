#pragma once
// The wave editor's display and ruler in a window of the headless window
// system, showing rack slot 0's zone on a sample made in the test, with
// the module's patch-file layer and an undo history in a scratch folder so
// that the steps the edits record can be counted.
//
// The ruler spans (0, 0)..(400, 20), the display (0, 20)..(400, 120): its
// wave area is the display, so a mono lane's centre row is 20 + 50 = 70 and
// a value v lies at row 70 − trunc(50 v).

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/SampleTimeScale.h"
#include "VantrelUI/controls/WaveFormDisplay.h"
#include "engine/core/UndoHistory.h"
#include "formats/PatchFileLayer.h"
#include "tests/VantrelUI/controls/ShownForm.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace WaveEditorTesting {

constexpr uint32_t FormColour = 0xFF000000, Curve = 0xFF95D4DC, CentreLine = 0xFF59959E;
constexpr uint32_t StartGreen = 0xFF00C400, EndRed = 0xFFC40000;
constexpr uint32_t SliceBlue = 0xFF0000FF, SliceGrey = 0xFF808080, SliceYellow = 0xFFFFFF00;
constexpr uint32_t RulerBackground = 0xFF59959E, Tick = 0xFF00161A;
constexpr int32_t Width = 400, Top = 20, Height = 100, RulerHeight = 20, Centre = 70;
constexpr int32_t Display = 13, Ruler = 14;

inline const char* const WaveForm = R"(
form 961
size 420 140
background colour 0xFF000000

control 14 SampleTimeScale
    rect 0 0 400 20

control 13 WaveFormDisplay
    rect 0 20 400 120
)";

inline int16_t Silence(int32_t, int32_t) { return 0; }

struct Notice {
    int32_t code, kind, x, y;
};

struct NoticeListener : OV::VGX::ControlListener {
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message == OV::VGX::MessageCommitted) {
            const auto* notice = static_cast<const WaveFormNotice*>(record);
            heard.push_back({notice->code, notice->kind, notice->x, notice->y});
        }
        return true;
    }
    std::vector<int32_t> Kinds() const
    {
        std::vector<int32_t> kinds;
        for (const Notice& n : heard)
            kinds.push_back(n.kind);
        return kinds;
    }
    std::vector<Notice> heard;
};

struct WaveWindow : public ShownFormTesting::ShownForm {
    void SetUp() override
    {
        ShownForm::SetUp();
        InstallPatchFileServices();
        keptInstallDir = GetPreferences().installDir;
        GetPreferences().installDir = String((scratch.Path() + "/").c_str());
        GetUndoHistory().InitFolder();
        ASSERT_TRUE(GetUndoHistory().HasFolder());
        sounding = std::make_unique<SoundingEngine>();
    }
    void TearDown() override
    {
        ShownForm::TearDown();
        sounding.reset();
        GetUndoHistory().Clear();
        GetPreferences().installDir = keptInstallDir;
    }

    // Zone 0 of slot 0 on a 16-bit sample of the frames and channels whose
    // channel c holds value(frame, c), current in its instrument at 10
    // frames per pixel; the window shown with the display and ruler
    // reading it.
    void ShowZone(int32_t frames, int32_t channels, const std::function<int16_t(int32_t, int32_t)>& value)
    {
        ShowSample(sounding->LoadStoredSample(channels, frames, 16, value));
    }
    // The same for a sample the engine's pool has loaded.
    void ShowSample(Sample* loaded)
    {
        sample = loaded;
        ASSERT_NE(sample, nullptr);
        zone = sounding->AddZone(sample, 0, 127, 60);
        zone->zoomScaleX = 10;
        instrument()->masterZoneIdx = 0;
        sounding->engine->ResetUndoHistory(0);
        Show(961, WaveForm);
        display = dynamic_cast<WaveFormDisplay*>(form->FindControl(Display));
        ruler = dynamic_cast<SampleTimeScale*>(form->FindControl(Ruler));
        ASSERT_NE(display, nullptr);
        ASSERT_NE(ruler, nullptr);
        for (WaveZoneSource* source : {&display->source, &ruler->source}) {
            source->context = this;
            source->engineGetter = [](void* c) -> Engine* { return static_cast<WaveWindow*>(c)->sounding->engine.get(); };
            source->addressGetter = [](void* c) { return static_cast<WaveWindow*>(c)->address; };
        }
        display->SetColumnCapacity(Width);
        display->waveHeight = Height;
        display->SetFontId(1);
        ruler->SetFontId(12);
        ruler->referenceWidth = Width;
        display->AddListener(&listener);
        Redraw();
    }
    Instrument* instrument() const { return sounding->instrument; }
    Engine& engine() const { return *sounding->engine; }
    SampleLoop& loop(int32_t i = 0) const { return zone->loops[i]; }
    // A sustained loop i from start, length frames long.
    void SetLoop(int32_t i, int32_t start, int32_t length, uint8_t mode = SampleLoopUntilEnd)
    {
        loop(i).SetDefaults();
        loop(i).loopStart = start;
        loop(i).loopLength = length;
        loop(i).mode = mode;
    }
    // Slices at the positions, with the flags words.
    void SetSlices(const std::vector<std::pair<int32_t, uint32_t>>& slices)
    {
        SliceList& list = zone->slices.markers;
        ASSERT_TRUE(list.Reset(int32_t(slices.size()), sample->frameCount));
        for (size_t k = 0; k < slices.size(); ++k) {
            list.SetSlicePosition(int32_t(k), slices[k].first);
            list.SetSliceFlags(int32_t(k), slices[k].second);
        }
    }
    void Redraw()
    {
        display->Invalidate(0);
        ruler->Invalidate(0);
        Ticks(1);
    }
    int32_t StepCount() const { return GetUndoHistory().GetStepCount(engine().GetUndoOwner(), 0); }
    // A step of an action no edit records, so that the next step of an
    // edit cannot merge with an equal one before it; and the actions of
    // the steps after it.
    void MarkHistory()
    {
        engine().RecordUndoStep(0, 99, 0, 0);
        mark = StepCount();
        ASSERT_GT(mark, 0);
    }
    std::vector<int32_t> ActionsSinceMark() const
    {
        std::vector<int32_t> actions;
        for (int32_t k = mark; k < StepCount(); ++k)
            actions.push_back(GetUndoHistory().GetStep(engine().GetUndoOwner(), 0, k)->action);
        return actions;
    }
    // Far enough from the last click that the next press is no double-click.
    void Pause() { Ticks(15); }
    // Rows of the column (window coordinates) in the colour.
    std::vector<int32_t> RowsIn(int32_t x, uint32_t colour, int32_t from = Top, int32_t to = Top + Height) const
    {
        std::vector<int32_t> rows;
        for (int32_t y = from; y < to; ++y)
            if (Pixel(x, y) == colour)
                rows.push_back(y);
        return rows;
    }
    bool ColumnIs(int32_t x, uint32_t colour, int32_t from = Top, int32_t to = Top + Height) const
    {
        return int32_t(RowsIn(x, colour, from, to).size()) == to - from;
    }

    // Right-button and shifted gestures beside the left-button ones.
    static constexpr uint32_t RightHeld = 0x400, ShiftHeld = 0x1;
    void RightPress(int32_t x, int32_t y)
    {
        screen->InjectButton(id, 3, true, x, y);
        Ticks(1);
    }
    void RightDrag(int32_t x, int32_t y, uint32_t state = 0)
    {
        screen->InjectMotion(id, x, y, RightHeld | state);
        Ticks(1);
    }
    void RightRelease(int32_t x, int32_t y)
    {
        screen->InjectButton(id, 3, false, x, y, RightHeld);
        Ticks(1);
    }
    void ShiftDrag(int32_t x, int32_t y)
    {
        screen->InjectMotion(id, x, y, LeftHeld | ShiftHeld);
        Ticks(1);
    }

    ScratchFolder scratch;
    String keptInstallDir;
    std::unique_ptr<SoundingEngine> sounding;
    int32_t address = 0;
    Sample* sample = nullptr;
    Zone* zone = nullptr;
    WaveFormDisplay* display = nullptr;
    SampleTimeScale* ruler = nullptr;
    NoticeListener listener;
    int32_t mark = 0;
};

} // namespace WaveEditorTesting
