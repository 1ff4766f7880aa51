// Edits whose work throws on its way (memory that runs out halfway, say):
// the engine and the slot they suspended sound again, and the engine's busy
// flag is down again, whichever edit it was. The throw comes from a
// suspension the edit's work takes inside its own (the engine's hook at the
// start of a suspension) or from the conversion of a bank's sample the edit
// loads (the converter stand-in). A job of the parameter-job worker that
// throws so ends alone, and the worker goes on.
#include "tests/engine/ConverterStandIn.h"
#include "tests/engine/SoundingEngine.h"

#include "engine/editing/ClipboardContents.h"
#include "engine/editing/ClipboardTransfers.h"
#include "engine/core/GuiServices.h"
#include "engine/core/ParameterJobs.h"
#include "engine/core/ProgressReporter.h"
#include "engine/model/GroupSettings.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/FailingAllocation.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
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
    // Of the bank's sample: a reload tries the file once more, without its
    // data, for the zone whose load threw.
    int32_t conversions = 1;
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
         [](Engine& e) { e.ReloadSamplesWithProgress(0, -1, false, true, false); }, 2},
        {"reloading the output section's samples", [](ThrowBench& b) { b.OutputSectionBankZone(); },
         [](Engine& e) { e.ReloadSamplesWithProgress(ThrowBench::OutputSectionAddress, -1, false, true, true); }, 2},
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
        EXPECT_EQ(thrown, c.conversions);
        b.ExpectNothingHeld();
    }
}

namespace {

// Throws at the status line of the first sample a reload names.
struct ThrowingReporter final : ProgressReporter {
    void AddStatusLine(const char*) override { throw EditThrew(); }
};

// Answers no to every question, and counts them.
struct NoSayingEditor final : GuiServices {
    bool AskYesNo(const char*) override
    {
        ++questions;
        return false;
    }
    int32_t questions = 0;
};

} // namespace

// A reload lets every sample go before it loads the first again. When it
// throws on its way, each zone it did not load again has its file back,
// purged (no data: the memory may be what ran out), or goes as a zone whose
// file does not load; the key map, the master zone and the pool follow, and
// every zone left keeps its file and positions, which are what a save
// writes of it. That recovery asks nothing, not even of an editor that
// would say no: a file that no longer reads takes its own zone, never the
// zones after it, which the user never asked to lose. A zone whose file is
// gone is removed below the master zone without a throw, too. Zones: a
// file's, the bank's, a file's at another rate (the master zone).
TEST(EditsThatThrow, AReloadThatThrowsLeavesEachZoneItsFileOrRemovesIt)
{
    enum class Throw { None, FirstConversion, EveryConversion, FirstReport };
    struct Case {
        const char* what;
        Throw how;
        // Per zone's file: . as it was, x gone, u no longer reads.
        const char* files;
        // Per zone: L loaded again, p its file back purged, - removed.
        const char* zones;
    } cases[] = {
        {"the bank's conversion throws once", Throw::FirstConversion, "...", "Lpp"},
        {"every conversion of the bank throws", Throw::EveryConversion, "...", "L-p"},
        {"the progress report throws before the first load", Throw::FirstReport, "...", "ppp"},
        {"the progress report throws, the first and last files no longer read", Throw::FirstReport, "u.u", "-p-"},
        {"the first zone's file is gone, nothing throws", Throw::None, "x..", "-LL"},
    };
    const auto tone = [](int32_t f, int32_t) { return float(std::sin(0.05 * f)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowBench b;
        Instrument& instrument = *b.s.instrument;
        // The zones hold the only references, as a loaded patch's do.
        Sample* first = b.s.LoadSample(1, 1000, tone);
        b.s.AddZone(first, 0, 39, 20);
        b.engine.samplePool.Release(first, false);
        b.BankZone();
        Sample* other = b.s.LoadSample(1, 1000, tone, 22050);
        ASSERT_NE(other->fileFramesPerStoredFrame, 1.0);
        Zone* last = b.s.AddZone(other, 80, 127, 100);
        b.engine.samplePool.Release(other, false);
        Zone& bank = *instrument.GetZone(1);
        bank.lowKey = 40;
        bank.highKey = 79;
        last->SetSampleStart(400);
        ASSERT_TRUE(last->slices.markers.Reset(4, other->frameCount));
        for (int32_t k = 0; k < 4; ++k)
            last->slices.markers.SetSlicePosition(k, 400 * k);
        instrument.masterZoneIdx = 2;
        instrument.RebuildKeyMap();
        const int32_t keys[] = {20, 60, 100};
        std::vector<Path> files;
        std::vector<int32_t> starts;
        // In the file's frames, as a save writes them.
        const auto slicesOf = [](const Zone& zone) {
            std::vector<int32_t> positions;
            for (int32_t k = 0; k < zone.slices.markers.GetCount(); ++k)
                positions.push_back(zone.FilePosition(zone.slices.markers.GetPosition(k)));
            return positions;
        };
        std::vector<std::vector<int32_t>> slices;
        for (const Zone* zone : instrument.zones) {
            files.push_back(zone->sample->filePath);
            starts.push_back(zone->FilePosition(zone->sampleStart));
            slices.push_back(slicesOf(*zone));
        }
        for (std::size_t z = 0; z < files.size(); ++z) {
            if (c.files[z] == 'x')
                std::filesystem::remove(files[z].ToNativeText());
            if (c.files[z] == 'u')
                std::filesystem::resize_file(files[z].ToNativeText(), 30);
        }
        NoSayingEditor editor;
        b.engine.guiServices = &editor;

        int32_t conversions = 0;
        ConverterStandIn::Hook() = [&] {
            const bool first = conversions++ == 0;
            if ((first && c.how == Throw::FirstConversion) || c.how == Throw::EveryConversion)
                throw EditThrew();
        };
        if (c.how == Throw::None) {
            b.engine.ReloadSamplesWithProgress(0, -1, false, true, false);
        } else if (c.how == Throw::FirstReport) {
            ThrowingReporter reporter;
            EXPECT_THROW(b.engine.ReloadSamples(0, -1, false, &reporter, false), EditThrew);
        } else {
            EXPECT_THROW(b.engine.ReloadSamplesWithProgress(0, -1, false, true, false), EditThrew);
        }
        ConverterStandIn::Hook() = nullptr;
        b.engine.guiServices = nullptr;
        b.ExpectNothingHeld();
        EXPECT_EQ(editor.questions, 0);

        int32_t at = 0;
        std::vector<std::pair<const Zone*, std::size_t>> kept;
        for (int32_t z = 0; z < 3; ++z) {
            SCOPED_TRACE(testing::Message() << "zone " << z);
            const int32_t* mapped = instrument.GetKeyZones(keys[z]);
            if (c.zones[z] == '-') {
                EXPECT_EQ(mapped, nullptr) << "the key of a removed zone plays nothing";
                if (z == 2)
                    EXPECT_EQ(instrument.masterZoneIdx, -1) << "the master zone went with the last file's zone";
                continue;
            }
            const Zone* zone = instrument.GetZone(at++);
            if (zone == nullptr) {
                ADD_FAILURE() << "the zone is gone";
                continue;
            }
            if (z == 2) {
                EXPECT_EQ(instrument.masterZoneIdx, at - 1) << "the master zone is still the last file's";
            }
            EXPECT_EQ(zone->FilePosition(zone->sampleStart), starts[std::size_t(z)]);
            if (mapped == nullptr) {
                ADD_FAILURE() << "the zone's key plays nothing";
            } else {
                EXPECT_EQ(mapped[0], at - 1);
                EXPECT_EQ(mapped[1], -1);
            }
            if (zone->sample == nullptr) {
                ADD_FAILURE() << "the zone has no sample";
                continue;
            }
            EXPECT_TRUE(zone->sample->filePath.Equals(files[std::size_t(z)]));
            EXPECT_EQ(zone->sample->IsPurged(), c.zones[z] == 'p');
            EXPECT_EQ(slicesOf(*zone), slices[std::size_t(z)]);
            kept.emplace_back(zone, std::size_t(z));
        }
        EXPECT_EQ(instrument.GetZoneCount(), at);

        // Every sample the pool keeps is one the zones hold, as often.
        b.engine.samplePool.PurgeUnused();
        for (int32_t slot = 0; slot < b.engine.samplePool.GetCapacity(); ++slot) {
            const Sample* held = b.engine.samplePool.GetSample(slot);
            if (held == nullptr)
                continue;
            const auto holders = std::count_if(instrument.zones.begin(), instrument.zones.end(),
                                               [&](const Zone* zone) { return zone->sample == held; });
            EXPECT_EQ(b.engine.samplePool.GetReferenceCount(slot), holders) << "slot " << slot;
            EXPECT_GT(holders, 0) << "slot " << slot;
        }

        // The Purge menu's reload of everything fills the zones given back
        // purged: each plays its data from the file frames it named, slices
        // too, the converted one at its data's frames.
        b.engine.PurgeSamples(0, false, 3);
        for (const auto& [zone, z] : kept) {
            SCOPED_TRACE(testing::Message() << "zone " << z << " reloaded");
            ASSERT_NE(zone->sample, nullptr);
            EXPECT_FALSE(zone->sample->IsPurged());
            EXPECT_EQ(zone->sampleStart, zone->StoredPosition(starts[z]));
            EXPECT_EQ(zone->FilePosition(zone->sampleStart), starts[z]);
            EXPECT_EQ(slicesOf(*zone), slices[z]);
        }
    }
}

// The Purge menu drops or loads a sample's data in place: a load that
// throws there (the conversion of the bank's sample) leaves the sample
// purged, of its file, so that a save writes the zone with its file and
// positions, and the engine sounds again.
TEST(EditsThatThrow, APurgeOrReloadInPlaceThatThrowsLeavesTheZoneItsFilePurged)
{
    const struct Case {
        const char* what;
        bool purgedFirst;
        int32_t mode;
    } cases[] = {
        {"purge all", false, 2},
        {"reload all", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowBench b;
        b.BankZone();
        Zone& zone = *b.s.instrument->GetZone(0);
        Sample* sample = zone.sample;
        b.engine.samplePool.Release(sample, false);
        zone.SetSampleStart(300);
        const int32_t start = zone.FilePosition(zone.sampleStart);
        const Path file = sample->filePath;
        const int32_t channels = sample->channelCount;
        if (c.purgedFirst)
            b.engine.PurgeSamples(0, false, 2);
        ConverterStandIn::Hook() = [] { throw EditThrew(); };
        EXPECT_THROW(b.engine.PurgeSamples(0, false, c.mode), EditThrew);
        ConverterStandIn::Hook() = nullptr;
        b.ExpectNothingHeld();
        ASSERT_EQ(zone.sample, sample);
        EXPECT_TRUE(sample->filePath.Equals(file));
        EXPECT_TRUE(sample->IsPurged());
        EXPECT_FALSE(sample->HasData());
        EXPECT_EQ(sample->channelCount, channels);
        EXPECT_EQ(zone.FilePosition(zone.sampleStart), start);
        // The file is the zone's still: the data comes back.
        b.engine.PurgeSamples(0, false, 3);
        EXPECT_TRUE(sample->HasData());
        EXPECT_EQ(zone.FilePosition(zone.sampleStart), start);
    }
}

// Memory that runs out at any allocation of a zone removal (the zone maps'
// rebuild among them) leaves a key map that names only zones covering the
// key: the map names zones by index, which the later zones change. The
// removed zone holds the last reference of a sample of its own, whose
// release may run out too: the group still counts the zones it has.
TEST(EditsThatThrow, AZoneRemovalThatRunsOutOfMemoryLeavesNoKeyNamingAnotherZone)
{
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 1000, [](int32_t, int32_t) { return 0.5f; });
    const auto keysNamed = [&] {
        std::vector<std::vector<int32_t>> named(Instrument::KeyCount);
        for (int32_t k = 0; k < Instrument::KeyCount; ++k)
            for (const int32_t* z = s.instrument->GetKeyZones(k); z != nullptr && *z >= 0; ++z)
                named[k].push_back(*z);
        return named;
    };
    bool failed = true;
    // Each allocation in turn, until the removal runs through; the ceiling
    // only a removal that never ends reaches.
    for (long round = 0; failed; ++round) {
        ASSERT_LT(round, 100000);
        SCOPED_TRACE(round);
        while (s.instrument->GetZoneCount() > 0)
            s.instrument->RemoveZone(0);
        Sample* own = s.LoadSample(1, 1000, [](int32_t, int32_t) { return 0.25f; });
        s.AddZone(own, 0, 39, 20)->selected = true;
        s.engine->samplePool.Release(own, false);
        s.AddZone(sample, 40, 79, 60);
        s.AddZone(sample, 80, 127, 100);
        FailAllocationAfter(round);
        try {
            s.engine->RemoveSelectedZones(0);
        } catch (const std::bad_alloc&) {
        }
        FailAllocationAfter(-1);
        failed = AllocationFailed();
        int32_t inGroup = 0;
        for (int32_t z = 0; z < s.instrument->GetZoneCount(); ++z)
            inGroup += s.instrument->GetZone(z)->groupIndex == 0 ? 1 : 0;
        EXPECT_EQ(s.instrument->GetGroup(0)->zoneCount, inGroup) << "the group counts the zones it has";
        std::string wrong;
        const std::vector<std::vector<int32_t>> named = keysNamed();
        for (int32_t k = 0; k < Instrument::KeyCount; ++k)
            for (int32_t z : named[k]) {
                const Zone* zone = s.instrument->GetZone(z);
                if (zone == nullptr || k < zone->lowKey || k > zone->highKey)
                    wrong += " " + std::to_string(k) + "->" + std::to_string(z);
            }
        EXPECT_EQ(wrong, "") << "keys naming a zone past the end or one not covering them";
    }
    // Run through, the map names the two zones left at their keys.
    ASSERT_EQ(s.instrument->GetZoneCount(), 2);
    const std::vector<std::vector<int32_t>> named = keysNamed();
    EXPECT_TRUE(named[0].empty());
    EXPECT_EQ(named[40], std::vector<int32_t>{0});
    EXPECT_EQ(named[127], std::vector<int32_t>{1});
}

namespace {

// The boxes shown since the presenter was installed.
std::atomic<int> boxesShown{0};

int CountShownBox(const char*, const char*, const int* buttons, int, int defaultButton, int)
{
    ++boxesShown;
    return buttons[defaultButton];
}

// Counts the boxes for its life; a row that stops early leaves the tests
// after it the presenter they had.
struct BoxCounting {
    BoxCounting()
    {
        boxesShown = 0;
        OV::GP::SetMessagePresenter(&CountShownBox);
    }
    ~BoxCounting() { OV::GP::SetMessagePresenter(nullptr); }
    BoxCounting(const BoxCounting&) = delete;
    BoxCounting& operator=(const BoxCounting&) = delete;
};

// The editor's busy count, which the worker's loads and unloads raise and
// lower on the worker's thread.
struct BusyCountingEditor final : GuiServices {
    std::atomic<int> raised{0};
    void SetBusy(bool busy) override { raised += busy ? 1 : -1; }
};

// A write the audio thread hands on that takes group 0 out of streaming,
// which reloads the group's samples on the worker.
bool HandOnStreamingOff(Engine& engine)
{
    const ParameterWriteCall call{0, 223, ValueForm::Normalized, std::bit_cast<float>(int32_t(PlaybackSampler)),
                                  0, 0, 0, true, false};
    return PollUntil([&] { return TryPostParameterWrite(&engine, call); });
}

void StreamGroupZero(ThrowBench& b)
{
    Group& group = *b.s.instrument->GetGroup(0);
    group.playbackMode.type = PlaybackStreaming;
    group.selectedForEdit = 1;
}

void ThrowAtTheFirstSuspension(Engine& engine) { engine.SetSuspensionStartHook([] { throw EditThrew(); }); }

// The worker's next allocation fails once the job has started.
void RunOutOfMemoryAsTheJobStarts(Engine& engine) { engine.SetJobStartHook([] { FailAllocationAfter(0); }); }

} // namespace

// A job the worker carries out throws (a reload whose give-back passes the
// throw on, memory that runs out): nothing above the job on the worker's
// thread would catch it, which ended the process. The job ends alone: its
// entry is free, its slot no longer loading, the worker and the editor are
// busy no longer, nothing stays suspended, the user's instrument is still
// there, the user is told (status line and box), and the worker carries the
// next job out.
TEST(EditsThatThrow, AWorkersJobThatThrowsEndsAloneAndTheWorkerGoesOn)
{
    struct Case {
        const char* what;
        // Makes the job's target and arms its throw.
        std::function<void(ThrowBench&)> arm;
        std::function<bool(Engine&)> post;
        // Where the job's flag shows when it has ended.
        int32_t address, kind;
        bool outOfMemory;
    } cases[] = {
        {"a handed-on write whose reload's conversion throws",
         [](ThrowBench& b) {
             b.BankZone();
             StreamGroupZero(b);
             ConverterStandIn::Hook() = [] { throw EditThrew(); };
         },
         HandOnStreamingOff, 0, 223, false},
        {"a handed-on write whose reload's suspension throws",
         [](ThrowBench& b) {
             StreamGroupZero(b);
             ThrowAtTheFirstSuspension(b.engine);
         },
         HandOnStreamingOff, 0, 223, false},
        {"a script's voice reset whose suspension throws",
         [](ThrowBench& b) { ThrowAtTheFirstSuspension(b.engine); },
         [](Engine& e) { return PostParameterJob(&e, JobResetVoices, -1, Path(), 0, 0, 0, 0.0f); }, -1,
         JobResetVoices, false},
        {"a script's slot unload whose suspension throws",
         [](ThrowBench& b) { ThrowAtTheFirstSuspension(b.engine); },
         [](Engine& e) { return PostParameterJob(&e, JobUnloadSlot, -1, Path(), 0, 0, 0, 0.0f); }, -1,
         JobUnloadSlot, false},
        {"a script's patch load into a slot that runs out of memory",
         [](ThrowBench& b) { RunOutOfMemoryAsTheJobStarts(b.engine); },
         [](Engine& e) { return PostParameterJob(&e, JobLoadPatch, -1, JobFile("kit.vqi"), 1, 0, 0, 0.0f); }, -1,
         JobLoadPatch, true},
        {"a script's impulse-response load that runs out of memory",
         [](ThrowBench& b) { RunOutOfMemoryAsTheJobStarts(b.engine); },
         [](Engine& e) {
             return PostParameterJob(&e, JobLoadImpulseResponse, 8192, JobFile("hall.wav"), 0, 0, 0, 0.0f);
         },
         8192, JobLoadImpulseResponse, true},
    };
    InstalledPatchFiles layer;
    const BoxCounting boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowBench b;
        Engine& engine = b.engine;
        BusyCountingEditor editor;
        engine.AttachGui(&editor);
        Instrument* const own = b.s.instrument;
        String status;
        engine.TakeStatusText(status);
        boxesShown = 0;
        c.arm(b);
        ASSERT_TRUE(c.post(engine));
        // The worker marks the job's kind once the job has ended.
        const auto ended = [&](int32_t address, int32_t kind) {
            return PollUntil([&] { return engine.TestFlagBit(address, kind) && ParameterJobsInUse() == 0; });
        };
        ASSERT_TRUE(ended(c.address, c.kind));
        ConverterStandIn::Hook() = nullptr;
        engine.SetSuspensionStartHook({});
        engine.SetJobStartHook({});
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.jobLock);
            EXPECT_FALSE(engine.workerBusy);
        }
        b.ExpectNothingHeld();
        EXPECT_EQ(editor.raised.load(), 0);
        EXPECT_EQ(engine.stateLocked.load(), 0) << "the host's state would be refused";
        EXPECT_EQ(engine.pendingSlotLoads[1].load(), 0);
        EXPECT_EQ(engine.loadingSlotsMask.load(), 0u);
        EXPECT_EQ(engine.handedOnWrites.load(), 0);
        EXPECT_EQ(engine.rack.GetInstrument(0), own);
        ASSERT_EQ(engine.TakeStatusText(status), 1);
        const std::string told = status.Text() != nullptr ? status.Text() : "";
        EXPECT_NE(told.find("could not be completed"), std::string::npos) << told;
        EXPECT_EQ(told.rfind("Out of memory", 0) == 0, c.outOfMemory) << told;
        EXPECT_EQ(boxesShown.load(), 1);

        engine.ClearChangedParameterFlags();
        ASSERT_TRUE(PostParameterJob(&engine, JobResetVoices, -1, Path(), 2, 0, 0, 0.0f));
        EXPECT_TRUE(ended(-1, JobResetVoices)) << "the worker goes on";
        engine.DetachGui(false);
    }
}
