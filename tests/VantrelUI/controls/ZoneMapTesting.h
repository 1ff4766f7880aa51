#pragma once
// The mapping editor's zone map and zone list on the headless window
// system over a real engine: an instrument at one address whose zones play
// small WAV files written by the test (named so that their names can be
// read back as glyph colours), the preferences the map reads put back
// after each test, and the records the controls send kept.

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ZoneList.h"
#include "VantrelUI/controls/ZoneMap.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "tests/VantrelUI/controls/EditorWindow.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "uia/src/graphics/PixelRoutines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZoneMapTesting {

constexpr int32_t Address = 2 * 128 + 7;

// A colour drawn over another as the image blends it, alpha left out.
inline uint32_t Over(uint32_t below, uint32_t colour)
{
    uint32_t alpha = colour >> 24;
    if (alpha == 255)
        return colour & 0xFFFFFF;
    if (alpha == 0)
        return below & 0xFFFFFF;
    return OV::UIA::BlendSolid(below, colour, alpha) & 0xFFFFFF;
}

struct ZoneEditorWindow : public EditorTesting::EditorWindow {
    void SetUp() override
    {
        EditorWindow::SetUp();
        if (HasFatalFailure())
            return;
        Preferences& p = GetPreferences();
        keptNames = p.showSampleNames;
        keptRoot = p.autoMoveRootKey;
        keptMode = p.mapEditMapMode;
        keptAutoSelect = p.mapEditAutoSelectGroups;
        p.showSampleNames = false;
        p.autoMoveRootKey = true;
        p.mapEditMapMode = 0;
        p.mapEditAutoSelectGroups = false;
        engine = MakeEngine();
        instrument = AddInstrument(*engine, Address);
        instrument->EnsureGroup();
    }
    void TearDown() override
    {
        EditorWindow::TearDown();
        engine.reset();
        Preferences& p = GetPreferences();
        p.showSampleNames = keptNames;
        p.autoMoveRootKey = keptRoot;
        p.mapEditMapMode = keptMode;
        p.mapEditAutoSelectGroups = keptAutoSelect;
    }

    static Engine* EngineOf(void* context) { return static_cast<ZoneEditorWindow*>(context)->engine.get(); }
    static int32_t AddressOf(void* context) { return static_cast<ZoneEditorWindow*>(context)->address; }

    // A short WAV file of that name in the scratch folder.
    Path SampleFile(const std::string& name)
    {
        std::string file = scratch / name;
        WriteTestWav(file, 44100, 1, std::vector<int16_t>(64, 1000));
        return NativePath(file);
    }
    // A zone of group g over the keys and velocities, playing a sample
    // file of that name (none for an empty name); its index.
    int32_t AddZone(int32_t lowKey, int32_t highKey, int32_t lowVelocity, int32_t highVelocity, int32_t g = 0,
                    const std::string& name = "z.wav")
    {
        while (instrument->GetGroupCount() <= g)
            instrument->AddGroup(-1);
        int32_t z = name.empty() ? instrument->AddZone(g) : engine->AddSampleZone(Address, SampleFile(name), g, false);
        EXPECT_GE(z, 0);
        Zone* zone = instrument->GetZone(z);
        zone->lowKey = int16_t(lowKey);
        zone->highKey = int16_t(highKey);
        zone->lowVelocity = int16_t(lowVelocity);
        zone->highVelocity = int16_t(highVelocity);
        engine->RebuildGroupZoneMaps(Address);
        return z;
    }
    Zone& ZoneAt(int32_t z) { return *instrument->GetZone(z); }
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> selected;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
            if (instrument->GetZone(z)->selected)
                selected.push_back(z);
        return selected;
    }

    std::unique_ptr<Engine> engine;
    Instrument* instrument = nullptr;
    int32_t address = Address;
    ScratchFolder scratch;
    bool keptNames = true, keptRoot = true, keptAutoSelect = true;
    int32_t keptMode = 0;
};

// The map alone in a window, at the rectangle, its records heard.
struct ZoneMapWindow : public ZoneEditorWindow {
    void OpenMap(OV::UIA::Rect rect, int32_t rowHeight = 0)
    {
        map = new ZoneMap;
        map->SetRect(rect);
        map->font.id = EditorTesting::GlyphFont;
        map->context = this;
        map->getEngine = &EngineOf;
        map->getAddress = &AddressOf;
        map->rowHeight = rowHeight;
        map->AddListener(&heard);
        Open(map, {rect.right + 10, rect.bottom + 10});
    }
    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> codes;
        for (const ZoneMapNotification& record : heard.records)
            codes.push_back(record.code);
        return codes;
    }
    // The map's own events, as the form hands them on.
    bool Button(int32_t x, int32_t y, int32_t action, uint32_t modifiers = 0)
    {
        OV::UIA::MouseButtonEvent event{x, y, modifiers, 1, action};
        return map->OnEvent(OV::UIA::EventMouseButton, &event);
    }
    bool MoveTo(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseMoveEvent event{x, y, modifiers};
        return map->OnEvent(OV::UIA::EventMouseMove, &event);
    }
    void Tick()
    {
        OV::UIA::TimerEvent event{nullptr, 0};
        map->OnEvent(OV::UIA::EventTimerTick, &event);
    }

    ZoneMap* map = nullptr;
    EditorTesting::Heard<ZoneMapNotification> heard;
};

} // namespace ZoneMapTesting
