// Two engines, as two plug-in instances a host restores at once, load
// first-generation files on two threads at the same time: both load
// whole. The loaders share nothing, so neither refuses the other.
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "formats/PatchFileLoading.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes two small multis to a scratch folder and loads each into its own engine on its own
// thread, while a third thread polls both engines' progress. The file contents are built as XML
// text here, compressed and put behind a binary header. The loading threads wait for each other
// before they start, so the loads overlap, and everything they write is read only after they are
// joined. Three rounds with new engines give a clash between the loaders more chances to show.
std::string ThreadsV(const std::string& name, const std::string& value)
{
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>";
}

// A multi of `programs` programs, each with one group and `zones` zones
// playing the sample file.
std::string ThreadsMulti(int programs, int zones, const std::string& sample)
{
    std::string text = "<?xml version=\"1.0\"?>\n<OvSS_Bank name=\"b\" version=\"0.80\"><Parameters>" +
        ThreadsV("x", "1") + "</Parameters>\n";
    for (int p = 0; p < programs; ++p) {
        text += "<OvSS_Program index=\"" + std::to_string(p) + "\" name=\"p\" version=\"0.80\"><Parameters>" +
            ThreadsV("masterVolume", "0.5") + "</Parameters><Polyphony><VoiceGroup index=\"0\" version=\"0.60\">" +
            ThreadsV("maxNumVoices", "8") +
            "</VoiceGroup></Polyphony><FXDelay version=\"1.0\"/><FXChorus version=\"1.0\"/>"
            "<FXFlanger version=\"1.0\"/><FXPhaser version=\"1.0\"/><FXReverb version=\"1.0\"/><Groups>\n"
            "<OvSS_Group index=\"0\" name=\"g\" version=\"0.80\"><Parameters>" +
            ThreadsV("volume", "0.5") +
            "</Parameters><PlayPosOffset version=\"1.0\"/><LoopOffset version=\"1.0\"/><SendLevels version=\"1.0\"/>"
            "<Grain version=\"1.0\"/><Filter version=\"1.0\"/><FXCompressor version=\"1.0\"/>"
            "<FXLoFi version=\"1.0\"/><FXShaper version=\"1.0\"/><FXStereo version=\"1.0\"/>"
            "<FXDistortion version=\"1.0\"/><IntModulators><OvSS_IntMod index=\"0\" version=\"0.60\">" +
            ThreadsV("target", "pan") + "<LFO type=\"sine\" version=\"0.6\">" + ThreadsV("frequency", "2") +
            "</LFO></OvSS_IntMod></IntModulators><ExtModulators/></OvSS_Group>\n</Groups><Zones>\n";
        // Every zone points at group 0, the one group its program has, and they all name the same
        // sample.
        for (int z = 0; z < zones; ++z)
            text += "<OvSS_Zone index=\"" + std::to_string(z) + "\" groupIdx=\"0\" version=\"0.80\"><Parameters>" +
                ThreadsV("lowKey", "0") + ThreadsV("highKey", "127") + "</Parameters><Loops/><Sample>" +
                ThreadsV("file", sample) + "</Sample></OvSS_Zone>\n";
        text += "</Zones></OvSS_Program>\n";
    }
    text += "</OvSS_Bank>\n";
    // The header starts as zeros, and only the magic and one further byte are filled in. It stays
    // uncompressed in front of the compressed XML.
    std::string header(LegacyPatchLoader::HeaderSize, '\0');
    // The magic is written lowest byte first by shifting, so the file is the same whatever the
    // byte order of the machine.
    for (int i = 0; i < 4; ++i)
        header[std::size_t(i)] = char(LegacyPatchLoader::MultiMagic >> (8 * i));
    header[8] = char(0x80);
    return header + Compress(text);
}

TEST(LegacyLoadThreads, TwoEnginesLoadAtOnce)
{
    ScratchFolder scratch;
    std::vector<std::string> wavs = WriteTestWavs(scratch.Path(), 2, 2000, 44100, 1);
    std::vector<std::string> files;
    for (int i = 0; i < 2; ++i) {
        files.push_back(scratch / ("m" + std::to_string(i) + ".vqm"));
        // The multi names its sample by file name alone, without a folder, so the sample has to be
        // found from where the multi lies; both are in the scratch folder.
        WriteBytes(files.back(), ThreadsMulti(4, 6, std::filesystem::path(wavs[std::size_t(i)]).filename().string()));
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto first = MakeEngine();
        auto second = MakeEngine();
        Engine* engines[2] = {first.get(), second.get()};
        // A start gate: each thread counts itself in and spins until both have arrived. Without it
        // the first load could be over before the second thread runs, and the test would prove
        // nothing.
        std::atomic<int> ready{0};
        int32_t results[2] = {-1, -1};
        std::vector<std::thread> threads;
        // The index is captured by value because the loop variable changes while the threads run.
        // Each thread writes its own element of results, so the array needs no lock.
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < 2) {
                }
                results[i] = engines[i]->LoadPatchFile(-1, NativePath(files[std::size_t(i)]), true, false, false,
                                                       false, false, nullptr);
            });
        // The editor reads each engine's progress while the loads run: -1
        // outside a load, a fraction inside one.
        std::atomic<int> finished{0};
        // A plain bool is enough: the watcher alone writes it, and it is read after the watcher
        // has been joined.
        bool progressInRange = true;
        std::thread watcher([&] {
            while (finished.load() < 2)
                for (Engine* engine : engines) {
                    // Relaxed order suffices, as the value is judged by itself and no other data
                    // is read on the strength of it.
                    const float progress = engine->loadProgress.load(std::memory_order_relaxed);
                    if (progress != -1.0f && (progress < 0.0f || progress > 1.0f))
                        progressInRange = false;
                }
        });
        for (std::thread& thread : threads) {
            // The count rises after a join, so the watcher keeps polling until both loads have
            // ended, and then leaves its loop by itself.
            thread.join();
            ++finished;
        }
        // This join has to come before the end of the round, because the watcher still uses the
        // engines that are destroyed there.
        watcher.join();
        EXPECT_TRUE(progressInRange);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(results[i], PatchLoaded);
            for (int p = 0; p < 4; ++p) {
                // The programs of the multi lie 128 rack places apart, so program 3 is looked up
                // at 384.
                Instrument* instrument = engines[i]->rack.GetInstrument(p * 128);
                // The asserts stop the test before a missing instrument or a missing sixth zone
                // would be dereferenced.
                ASSERT_NE(instrument, nullptr);
                ASSERT_EQ(instrument->GetZoneCount(), 6);
                EXPECT_NE(instrument->GetZone(5)->sample, nullptr);
            }
        }
    }
}

} // namespace
