// The undo history used by three threads at once, as the module does: the
// editor records and restores steps of one instrument while the
// parameter-job worker loads patches into another slot of the same engine
// (each load starting that instrument's history, through the same
// temporary file) and the host restores another engine's state. Every
// recorded snapshot holds the editor's instrument and nothing else.
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/UndoHistory.h"
#include "formats/PatchFileLayer.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/Preferences.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Prints, for each instrument file, the markers of the three instruments
// its XML holds.
const char* const InstrumentMarkers = R"py(
import sys, zlib
for name in sys.argv[1:]:
    text = zlib.decompress(open(name, 'rb').read()[170:])
    print(''.join(m for m in ('EDITOR', 'WORKER', 'HOST') if (m + '-MARK').encode() in text) or '-')
)py";

Instrument* MarkedInstrument(Engine& engine, int32_t address, const char* mark)
{
    Instrument* instrument = AddInstrument(engine, address);
    instrument->EnsureGroup();
    instrument->instrumentAuthor = String((std::string(mark) + "-MARK").c_str());
    return instrument;
}

TEST(UndoHistoryThreads, EditorWorkerAndHostNeverMixTheirSnapshots)
{
    ScratchFolder work;
    const UndoFolderScope undo(work.Path());
    UndoHistory& history = GetUndoHistory();

    // The patch the worker loads and the state the host restores.
    const std::string patch = work / "worker.vqi";
    std::vector<uint8_t> state;
    {
        auto maker = MakeEngine();
        MarkedInstrument(*maker, 0, "WORKER");
        ASSERT_EQ(maker->WriteInstrumentFile(0, NativePath(patch)), 0);
        maker->rack.RemoveInstrument(0, false);
        MarkedInstrument(*maker, 0, "HOST");
        maker->rack.ActivateSlot(0);
        const uint8_t* data = nullptr;
        int32_t size = maker->WriteStateStream(-1, data);
        ASSERT_GT(size, 0);
        state.assign(data, data + size);
    }

    auto edited = MakeEngine();
    auto hosted = MakeEngine();
    MarkedInstrument(*edited, 0, "EDITOR");
    edited->ResetUndoHistory(0);
    const uint32_t owner = edited->GetUndoOwner();

    // The editor records while the worker loads into its engine and the
    // host restores the other engine; then it undoes and redoes while the
    // host goes on. (Two loads into one engine at once are the engine's
    // to keep apart, not the history's: the editor restores only while the
    // worker rests.)
    constexpr int Loads = 12;
    std::atomic<bool> failed{false};
    std::atomic<bool> editorDone{false};
    std::thread worker([&] {
        for (int i = 0; i < Loads; ++i)
            if (edited->LoadPatchFile(128, NativePath(patch), true, false, true, false, false, nullptr) != 0)
                failed = true;
    });
    std::thread host([&] {
        for (int i = 0; i < 2 * Loads || !editorDone; ++i)
            if (!hosted->LoadState(state.data(), int32_t(state.size())))
                failed = true;
    });
    for (int i = 0; i < 40; ++i) {
        edited->rack.GetInstrument(0)->volume = 1.0f / float(i + 2);
        edited->RecordUndoStep(0, 13, 0, 0);
    }
    worker.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(edited->RestoreUndoStep(0, -1 - i));
        EXPECT_TRUE(edited->RestoreUndoStep(0, 1 + i));
    }
    editorDone = true;
    host.join();
    EXPECT_FALSE(failed);

    // Every state of every history, cut from the buffer files by the steps.
    std::vector<std::string> files;
    auto keep = [&](const std::string& bytes) {
        files.push_back(work / ("state" + std::to_string(files.size()) + ".vqi"));
        WriteBytes(files.back(), bytes);
    };
    ASSERT_EQ(history.GetStepCount(owner, 0), 40);
    const std::string buffer = ReadBytes(history.GetBufferPath(owner, 0).ToNativeText());
    keep(buffer.substr(0, std::size_t(history.GetStep(owner, 0, 0)->offset)));
    for (int32_t k = 0; k < 40; ++k) {
        const UndoStep step = *history.GetStep(owner, 0, k);
        keep(buffer.substr(std::size_t(step.offset), std::size_t(step.length)));
    }
    EXPECT_EQ(history.GetStepCount(owner, 128), 0);
    keep(ReadBytes(history.GetBufferPath(owner, 128).ToNativeText()));
    keep(ReadBytes(history.GetBufferPath(hosted->GetUndoOwner(), 0).ToNativeText()));

    std::string expected;
    for (int32_t k = 0; k <= 40; ++k)
        expected += "EDITOR\n";
    expected += "WORKER\nHOST\n";
    const std::string script = work / "markers.py";
    WriteBytes(script, InstrumentMarkers);
    std::string arguments;
    for (const std::string& file : files)
        arguments += " '" + file + "'";
    EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script + "'" + arguments), expected);

}

// An undo puts the slot's MIDI channel back while the audio thread
// dispatches notes, which reads that channel for every note.
TEST(UndoHistoryThreads, RestoresWhileTheAudioThreadDispatchesNotes)
{
    ScratchFolder work;
    const UndoFolderScope undo(work.Path());

    auto engine = MakeEngine();
    MarkedInstrument(*engine, 0, "EDITOR");
    engine->ResetUndoHistory(0);
    for (int i = 0; i < 4; ++i) {
        engine->rack.GetInstrument(0)->volume = 1.0f / float(i + 2);
        engine->RecordUndoStep(0, 13, 0, 0);
    }
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        engine->rack.midiChannel[0] = 3;
    }

    std::atomic<bool> done{false};
    std::atomic<int32_t> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
        for (int32_t block = 0; !done.load(); ++block) {
            if (block > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            engine->ReceiveMidiEvent(uint8_t(0x90 | 3), uint8_t(48 + block % 24), 100, 0, 0);
            engine->ReceiveMidiEvent(uint8_t(0x80 | 3), uint8_t(48 + (block + 12) % 24), 0, 0, 0);
            engine->DispatchDueInputEvents(256);
            engine->ProcessEvents(256);
            engine->ProcessBlock(outputs, 0, 256);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(engine->RestoreUndoStep(0, -2));
        EXPECT_TRUE(engine->RestoreUndoStep(0, 2));
    }
    WaitUntil([&] { return blocks.load() >= 20; }, "the audio thread stopped rendering");
    done = true;
    audio.join();
    EXPECT_EQ(engine->rack.midiChannel[0], 3);

}

} // namespace
