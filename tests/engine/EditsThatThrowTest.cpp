// Edits whose work throws on its way (memory that runs out halfway, say):
// the engine and the slot they suspended sound again, and the engine's busy
// flag is down again, whichever edit it was. The throw comes from a
// suspension the edit's work takes inside its own (the engine's hook at the
// start of a suspension) or from the conversion of a bank's sample the edit
// loads (the converter stand-in).
#include "tests/engine/ConverterStandIn.h"
#include "tests/engine/SoundingEngine.h"

#include "engine/editing/ClipboardContents.h"
#include "engine/editing/ClipboardTransfers.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using testing_support::ScopedEnvironment;

struct EditThrew : std::runtime_error {
    EditThrew() : std::runtime_error("the work ran out of memory") {}
};

// An engine whose instrument in slot 0 can load a bank's sample through the
// converter stand-in, and a clipboard of its own.
struct ThrowBench {
    ScratchFolder folder;
    std::filesystem::path wav = std::filesystem::path(folder.Path()) / "tone.wav";
    bool written = [this] {
        WriteTestWav(wav, 44100, 2, std::vector<int16_t>(6000, 1200));
        return true;
    }();
    ConverterStandIn converter{folder.Path(), wav.string()};
    SoundingEngine s;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", s.folder.c_str()};
    Engine& engine = *s.engine;

    Zone* SlicedZone()
    {
        Zone* zone = s.AddZone(s.LoadSample(1, 1000, [](int32_t f, int32_t) { return float(std::sin(0.1 * f)); }),
                               0, 127, 60);
        SliceList& list = zone->slices.markers;
        EXPECT_TRUE(list.Reset(4, 1000));
        for (int32_t k = 0; k < 4; ++k)
            list.SetSlicePosition(k, 250 * k);
        return zone;
    }
    // A zone playing the bank's sample, loaded as a patch's zone is, in the
    // instrument at the address.
    void BankZone(int32_t address = 0)
    {
        const int32_t z = engine.rack.GetInstrument(address)->AddZone(0);
        ASSERT_EQ(ZoneSampleLoaded,
                  engine.LoadZoneSample(address, z, ConverterStandIn::BankLocation(), Path(), false, true, false));
    }
    // The output section's instrument, with a zone of the bank's: only an
    // edit that allows the output section's slot suspends it.
    void OutputSectionBankZone()
    {
        engine.rack.CreateInstrument(OutputSectionAddress, true);
        engine.rack.GetInstrument(OutputSectionAddress)->EnsureGroup();
        BankZone(OutputSectionAddress);
    }
    static constexpr int32_t OutputSectionAddress = InstrumentRack::OutputSectionSlot * InstrumentRack::ProgramCount;
    // The clipboard holds a group of the instrument and a zone of the bank's
    // in it.
    void CopyGroupWithBankZone(bool asGroups)
    {
        ClipboardContents contents;
        contents.AddGroupImage(*s.group);
        auto record = std::make_unique<ZoneClipRecord>();
        record->groupImageIndex = asGroups ? 0 : -1;
        const String stored = ConverterStandIn::BankLocation().ToStoredText();
        std::strncpy(record->location, stored.Text(), ZoneClipRecord::LocationSize - 1);
        contents.zoneRecords.push_back(std::move(record));
        ASSERT_TRUE(asGroups ? GroupClipboard::Copy(contents) : ZoneClipboard::Copy(contents));
    }
    void ExpectNothingHeld()
    {
        EXPECT_FALSE(engine.IsSuspended());
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
        EXPECT_EQ(engine.rack.GetSlot(InstrumentRack::OutputSectionSlot)->suspendCount, 0);
        EXPECT_FALSE(engine.busy);
    }
};

struct ThrowingEdit {
    const char* what;
    std::function<void(ThrowBench&)> prepare;
    std::function<void(Engine&)> edit;
};

} // namespace

// The second suspension is the first the edit's work takes inside the one
// the edit holds itself: it throws.
TEST(EditsThatThrow, ASuspensionThatThrowsInsideTheEditsOwnGivesTheEditsBack)
{
    const ThrowingEdit cases[] = {
        {"removing the empty groups", [](ThrowBench& b) { b.s.instrument->AddGroup(-1); },
         [](Engine& e) { e.PurgeEmptyGroups(0); }},
        {"removing the selected groups",
         [](ThrowBench& b) { b.s.instrument->GetGroup(b.s.instrument->AddGroup(-1))->selectedInGroupEditor = 1; },
         [](Engine& e) { e.RemoveSelectedGroups(0); }},
        {"removing the selected zones",
         [](ThrowBench& b) {
             b.s.AddZone(b.s.LoadSample(1, 1000, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60)->selected = true;
         },
         [](Engine& e) { e.RemoveSelectedZones(0); }},
        {"expanding a zone's slices into groups", [](ThrowBench& b) { b.SlicedZone(); },
         [](Engine& e) { e.ExpandSlicesToGroups(0, 0, 60, false, 0.0f, 0.0f, false, false, 0.0f); }},
        {"adding a zone for a sample file", [](ThrowBench&) {},
         [](Engine& e) { e.AddSampleZone(0, ConverterStandIn::BankLocation(), 0, true); }},
        {"rebuilding the zone maps", [](ThrowBench&) {}, [](Engine& e) { e.RebuildZoneMaps(0, false); }},
        {"pasting groups", [](ThrowBench& b) { b.CopyGroupWithBankZone(true); },
         [](Engine& e) { e.PasteGroups(0, false); }},
    };
    for (const ThrowingEdit& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowBench b;
        c.prepare(b);
        int32_t started = 0;
        b.engine.SetSuspensionStartHook([&] {
            if (++started == 2)
                throw EditThrew();
        });
        EXPECT_THROW(c.edit(b.engine), EditThrew);
        b.engine.SetSuspensionStartHook({});
        EXPECT_EQ(started, 2);
        b.ExpectNothingHeld();
    }
}

// The bank's sample the edit loads does not convert: the throw comes from
// inside the load.
TEST(EditsThatThrow, ALoadThatThrowsGivesBackWhatTheEditHeld)
{
    const ThrowingEdit cases[] = {
        {"pasting zones of a bank", [](ThrowBench& b) { b.CopyGroupWithBankZone(false); },
         [](Engine& e) { e.PasteZones(0, 0); }},
        {"pasting groups with their zones", [](ThrowBench& b) { b.CopyGroupWithBankZone(true); },
         [](Engine& e) { e.PasteGroups(0, true); }},
        {"reloading the instrument's samples", [](ThrowBench& b) { b.BankZone(); },
         [](Engine& e) { e.ReloadSamplesWithProgress(0, -1, false, true, false); }},
        {"reloading the output section's samples", [](ThrowBench& b) { b.OutputSectionBankZone(); },
         [](Engine& e) { e.ReloadSamplesWithProgress(ThrowBench::OutputSectionAddress, -1, false, true, true); }},
        {"reloading every purged sample",
         [](ThrowBench& b) {
             b.BankZone();
             b.engine.PurgeSamples(0, true, 2);
             ASSERT_TRUE(b.s.instrument->GetZone(0)->sample->IsPurged());
         },
         [](Engine& e) { e.PurgeSamples(0, true, 3); }},
    };
    for (const ThrowingEdit& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowBench b;
        c.prepare(b);
        int32_t thrown = 0;
        ConverterStandIn::Hook() = [&] {
            ++thrown;
            throw EditThrew();
        };
        EXPECT_THROW(c.edit(b.engine), EditThrew);
        EXPECT_EQ(thrown, 1);
        b.ExpectNothingHeld();
    }
}
