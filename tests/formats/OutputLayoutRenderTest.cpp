// The output layout as a new user meets it: a multi with outputs of 2, 2, 6
// and 2 channels and an instrument on each, saved as the plug-in's state and
// rendered by vhost on 16 outputs. After each resize, insertion and deletion
// every slot's tone sounds on exactly the host channels that its output's
// channels are routed to (numpy, channel by channel); a refused change
// leaves the saved state as it was.
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLayer.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace output_layout {

constexpr int32_t Rate = 44100;
constexpr int32_t HostChannels = 16;
// One tone per slot, far enough apart for a plain spectrum to tell them.
constexpr double Tones[] = {330.0, 550.0, 770.0, 990.0};
constexpr int32_t Slots = 4;

// The plug-in's chunk around a state image: the total size and the chunk's
// name in a 56-byte header, as the host keeps it.
std::string Chunk(const std::string& state)
{
    std::string chunk(56, '\0');
    const uint32_t total = uint32_t(chunk.size() + state.size());
    for (int i = 0; i < 4; ++i)
        chunk[size_t(i)] = char(total >> (8 * i));
    const std::string name = "plug settings";
    chunk[24] = char(name.size());
    chunk.replace(25, name.size(), name);
    return chunk + state;
}

std::string StateImage(Engine& engine)
{
    const uint8_t* data = nullptr;
    const int32_t size = engine.WriteStateStream(-1, data);
    return size > 0 && data != nullptr ? std::string(reinterpret_cast<const char*>(data), size_t(size)) : "";
}

// Slot k plays its tone on MIDI channel k + 1 through output k.
std::unique_ptr<Engine> MakeMulti(const std::string& folder)
{
    auto engine = MakeEngine();
    engine->SetSampleRate(Rate);
    InstrumentRack& rack = engine->rack;
    rack.ResetOutputChannels();
    const int counts[] = {2, 2, 6, 2};
    for (int k = 0; k < 4; ++k) {
        rack.outputs[k].numChannels = int16_t(counts[k]);
        rack.outputs[k].name = String(("out " + std::to_string(k)).c_str());
    }
    for (int32_t c = 0; c < InstrumentRack::MixChannelCount; ++c)
        rack.hostRouting[c] = c < 12 ? c : InstrumentRack::Unrouted;
    for (int32_t k = 0; k < Slots; ++k) {
        std::vector<int16_t> tone;
        for (int32_t f = 0; f < Rate; ++f) {
            const auto v = int16_t(8000.0 * std::sin(2.0 * M_PI * Tones[k] * f / Rate));
            tone.push_back(v);
            tone.push_back(v);
        }
        const std::string file = folder + "/tone" + std::to_string(k) + ".wav";
        WriteTestWav(file, Rate, 2, tone);
        const int32_t address = k * 128;
        Instrument* in = AddInstrument(*engine, address);
        in->EnsureGroup();
        in->volume = 1.0f;
        Group& group = *in->GetGroup(0);
        group.volume = 1.0f;
        const int32_t z = in->AddZone(0);
        EXPECT_EQ(engine->LoadZoneSample(address, z, NativePath(file), Path(), false, true, true), ZoneSampleLoaded);
        Zone& zone = *in->GetZone(z);
        zone.lowKey = 0;
        zone.highKey = 127;
        zone.rootKey = 60;
        zone.lowVelocity = 0;
        zone.highVelocity = 127;
        in->RebuildKeyMap();
        rack.midiChannel[k] = int16_t(k + 1);
        rack.GetSlot(k)->SetOutput(k, true);
        group.ResetChannelRouting();
    }
    return engine;
}

// The slots heard on each host channel: those whose output has a channel
// routed there.
std::vector<std::set<int32_t>> Expected(const Engine& engine)
{
    std::vector<std::set<int32_t>> heard(HostChannels);
    const InstrumentRack& rack = engine.rack;
    for (int32_t k = 0; k < Slots; ++k) {
        const int32_t output = rack.GetSlot(k)->currentOutput;
        const int32_t first = rack.GetOutputChannelOffset(output);
        for (int32_t c = first; c < first + rack.outputs[output].numChannels; ++c) {
            const int32_t host = rack.hostRouting[c];
            if (host >= 0 && host < HostChannels)
                heard[size_t(host)].insert(k);
        }
    }
    return heard;
}

// Renders the state through vhost and answers, per host channel, the slots
// whose tone it holds (and "?" for a tone neither clearly there nor absent).
std::vector<std::string> Heard(const std::string& folder, const std::string& name, Engine& engine)
{
    const std::string state = folder + "/" + name + ".state";
    WriteBytes(state, Chunk(StateImage(engine)));
    const std::string out = folder + "/" + name + ".wav";
    const std::string command = std::string("'") + VANTREL_HOST_PATH + "' --quiet --outputs 16 --tail 0 --state '" +
                                state + "' '" + folder + "/song.mid' '" + out + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
    std::ostringstream script;
    script << "import numpy as np, soundfile as sf\n"
           << "a, rate = sf.read('" << out << "', dtype='float64')\n"
           << "seg = a[int(0.1 * rate):int(0.6 * rate)]\n"
           << "w = np.hanning(len(seg))\n"
           << "hz = np.fft.rfftfreq(len(seg), 1.0 / rate)\n"
           << "for h in range(a.shape[1]):\n"
           << "    s = np.abs(np.fft.rfft(seg[:, h] * w)) * 2 / w.sum()\n"
           << "    marks = ''\n"
           << "    for k, f in enumerate([" << Tones[0] << ", " << Tones[1] << ", " << Tones[2] << ", " << Tones[3]
           << "]):\n"
           << "        v = s[(hz > f - 5) & (hz < f + 5)].max()\n"
           << "        marks += str(k) if v > 0.01 else ('' if v < 1e-4 else '?')\n"
           << "    print(marks if marks else '-')\n";
    std::istringstream lines(RunPython(script.str()));
    std::vector<std::string> heard;
    for (std::string line; std::getline(lines, line);)
        heard.push_back(line);
    return heard;
}

std::vector<std::string> AsText(const std::vector<std::set<int32_t>>& slots)
{
    std::vector<std::string> text;
    for (const auto& set : slots) {
        std::string marks;
        for (int32_t k : set)
            marks += std::to_string(k);
        text.push_back(marks.empty() ? "-" : marks);
    }
    return text;
}

TEST(OutputLayoutRender, EachSlotSoundsOnTheHostChannelsItsOutputIsRoutedTo)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    const std::string& folder = scratch.Path();
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
              "for ch in range(4):\n"
              "    track.append(mido.Message('note_on', channel=ch, note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', channel=0, note=60, velocity=0, time=672))\n"
              "for ch in range(1, 4):\n"
              "    track.append(mido.Message('note_off', channel=ch, note=60, velocity=0, time=0))\n"
              "song.save('" + folder + "/song.mid')\n");
    auto engine = MakeMulti(folder);
    MessageCapture capture;
    struct Step {
        const char* name;
        std::function<void(Engine&)> edit;
    };
    const std::vector<Step> steps = {
        {"as made", [](Engine&) {}},
        {"output 1 resized to 4", [](Engine& e) { e.SetOutputChannelCount(1, 4); }},
        {"channels 4 and 5 routed", [](Engine& e) { e.SetPhysOutMapping(4, 14); e.SetPhysOutMapping(5, 15); }},
        {"a 2-channel output inserted after output 0", [](Engine& e) { e.InsertOutput(0, 2); }},
        {"its channels routed", [](Engine& e) { e.SetPhysOutMapping(2, 12); e.SetPhysOutMapping(3, 13); }},
        {"the surround output resized to 2", [](Engine& e) { e.SetOutputChannelCount(3, 2); }},
        {"output 0 deleted", [](Engine& e) { e.DeleteOutput(0); }},
        {"the last output deleted", [](Engine& e) { e.DeleteOutput(3); }},
    };
    for (const Step& step : steps) {
        step.edit(*engine);
        const auto expected = AsText(Expected(*engine));
        EXPECT_EQ(Heard(folder, "step", *engine), expected) << step.name;
    }
    EXPECT_TRUE(capture.messages.empty());

    // Refused changes: the same state, byte for byte.
    const std::string before = StateImage(*engine);
    engine->InsertOutput(63, 2);
    engine->SetOutputChannelCount(0, 63);
    engine->InsertOutput(1, 60);
    EXPECT_EQ(capture.messages, std::vector<std::string>(3, "Not enough channels available!"));
    EXPECT_TRUE(StateImage(*engine) == before) << "a refused change leaves the multi as it was";

    // Down to one ordinary output, whose deletion is refused the same way.
    while (engine->rack.outputs[1].numChannels > 0 && engine->rack.outputs[1].auxIdx < 0)
        engine->DeleteOutput(1);
    const std::string single = StateImage(*engine);
    capture.messages.clear();
    engine->DeleteOutput(0);
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Cannot delete last output!"});
    EXPECT_TRUE(StateImage(*engine) == single) << "the last output stays as it was";
}

} // namespace output_layout
