// Host automation end to end, as a new user meets it: a multi whose
// instrument binds host parameter 0 to its volume and host parameter 1 to
// its rack slot's volume, installed as the default multi, rendered by vhost
// with the parameters set from the command line. The renders differ by the
// gain ratio the volume's conversion gives, a change in mid-song takes
// effect from the block it lands in, and the saved state keeps the value.
#include "engine/model/AutObj.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLayer.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* SongSource = "/usr/share/games/openttd/baseset/openmsx/coconut_run2.mid";

// The multi: rack slot 0 a bank on every MIDI channel, whose program 0
// plays a looped 441 Hz sine on every key; host parameter 0 bound to the
// instrument's volume (tag 138), host parameter 1 to the slot's (tag 142).
// Saved with its sample beside it as the default multi of install.
void WriteAutomatedMulti(const std::string& install, const std::string& scratch)
{
    std::filesystem::create_directories(install + "/default");
    std::vector<int16_t> sine(44100);
    for (size_t f = 0; f < sine.size(); ++f)
        sine[f] = int16_t(std::lround(6000.0 * std::sin(2.0 * M_PI * 441.0 * double(f) / 44100.0)));
    WriteTestWav(scratch + "/sine.wav", 44100, 1, sine);
    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    engine->rack.ActivateSlot(0);
    engine->rack.midiChannel[0] = 0;
    Instrument* in = AddInstrument(*engine, 0);
    ASSERT_NE(in, nullptr);
    in->EnsureGroup();
    in->volume = 1.0f;
    Group& group = *in->GetGroup(0);
    group.volume = 1.0f;
    int32_t z = in->AddZone(0);
    ASSERT_EQ(engine->LoadZoneSample(0, z, NativePath(scratch + "/sine.wav"), Path(), false, true, true),
              ZoneSampleLoaded);
    Zone& zone = *in->GetZone(z);
    zone.lowKey = 0;
    zone.highKey = 127;
    zone.rootKey = 69;
    zone.lowVelocity = 0;
    zone.highVelocity = 127;
    zone.loops[0].mode = SampleLoopUntilEnd;
    zone.loops[0].loopStart = 0;
    zone.loops[0].loopLength = 44100;
    in->RebuildKeyMap();
    engine->AddAutomationObject(0, -1, -1, false, 138, AutObjAddressHostParameter, 0);
    engine->AddAutomationObject(0, -1, -1, false, 142, AutObjAddressHostParameter, 1);
    ASSERT_EQ(engine->rack.GetSlot(0)->state, SlotMultiProgram);
    ASSERT_EQ(engine->SavePatchFile(-1, NativePath(install + "/default/vantrel_def.vqm"), Path(), 1, false, true, -1,
                                    false),
              0);
}

int RunHost(const std::string& arguments)
{
    std::string command = std::string("'") + VANTREL_HOST_PATH + "' --quiet " + arguments + " 2>&1";
    return std::system(command.c_str());
}

TEST(HostAutomation, HostParametersReachTheBoundVolumesAndTheSavedState)
{
    ScratchFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string install = folder + "/install";
    InstallPatchFileServices();
    WriteAutomatedMulti(install, folder);
    // The song's first four seconds, cut with mido.
    RunPython("import mido\n"
              "source = mido.MidiFile('" + std::string(SongSource) + "')\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
              "now = last = 0.0\n"
              "for m in source:\n"
              "    now += m.time\n"
              "    if now >= 4.0: break\n"
              "    if m.type in ('note_on', 'note_off'):\n"
              "        track.append(m.copy(time=int(round((now - last) * 960))))\n"
              "        last = now\n"
              "for c in range(16):\n"
              "    track.append(mido.Message('control_change', channel=c, control=123, value=0, time=0))\n"
              "song.save('" + folder + "/song.mid')\n");
    const std::string song = " --install-dir '" + install + "' '" + folder + "/song.mid' '" + folder + "/";
    ASSERT_EQ(RunHost("--param 0=0.5@0" + song + "a.wav'"), 0);
    ASSERT_EQ(RunHost("--param 0=1.0@0" + song + "b.wav'"), 0);
    ASSERT_EQ(RunHost("--param 0=0.5@0 --param 0=1.0@2 --save-state '" + folder + "/c.state'" + song + "c.wav'"), 0);
    ASSERT_EQ(RunHost("--param 1=0.5@0" + song + "slot-a.wav'"), 0);
    ASSERT_EQ(RunHost("--param 1=1.0@0" + song + "slot-b.wav'"), 0);

    // The fader's cube law: a half-way fader is an eighth of the top's gain
    // (18.06 dB), at every frame that sounds above -80 dBFS; the change at
    // 2 s lands in the first block that starts at or after it.
    std::string report = RunPython(
        "import numpy as np, soundfile as sf\n"
        "def read(name):\n"
        "    data, rate = sf.read('" + folder + "/' + name + '.wav', dtype='float64', always_2d=True)\n"
        "    return data, rate\n"
        "def ratio(a, b):\n"
        "    mask = np.abs(a) > 10 ** (-80 / 20)\n"
        "    r = b[mask] / a[mask]\n"
        "    return mask.sum(), np.max(np.abs(r / 8.0 - 1.0))\n"
        "a, rate = read('a'); b, _ = read('b'); c, _ = read('c')\n"
        "sa, _ = read('slot-a'); sb, _ = read('slot-b')\n"
        "n, err = ratio(a, b)\n"
        "print('instrument', n > rate, err < 1e-4)\n"
        "n, err = ratio(sa, sb)\n"
        "print('slot', n > rate, err < 1e-4)\n"

        "switch = -(-2 * rate // 512) * 512\n"
        "print('before', np.array_equal(c[:switch], a[:switch]), np.abs(a[switch - 512:switch]).max() > 1e-3)\n"
        "print('after', np.array_equal(c[switch:], b[switch:]))\n");
    EXPECT_EQ(report, "instrument True True\nslot True True\nbefore True True\nafter True\n");

    // The state that c ended with, restored in this process, holds the
    // volume at the top of its fader.
    MessageCapture capture;
    auto restored = MakeEngine();
    // The host's chunk: its total size in the first word, the plug-in's
    // state after a header of 56 bytes.
    std::string chunk = ReadBytes(folder + "/c.state");
    constexpr size_t ChunkHeader = 56;
    ASSERT_GT(chunk.size(), ChunkHeader);
    EXPECT_EQ(uint8_t(chunk[0]) | uint8_t(chunk[1]) << 8 | uint8_t(chunk[2]) << 16, int(chunk.size()));
    const std::string state = chunk.substr(ChunkHeader);
    EXPECT_TRUE(restored->LoadState(reinterpret_cast<const uint8_t*>(state.data()), int32_t(state.size())));
    EXPECT_FLOAT_EQ(restored->GetParameter(0, 138, ValueForm::Normalized, -1, -1, 0).AsFloat(), 1.0f);
    EXPECT_FLOAT_EQ(restored->GetParameter(0), 1.0f) << "the host reads its parameter back from the target";
    char text[64];
    restored->GetParameterDisplay(0, text, sizeof text);
    EXPECT_STREQ(text, "12.0 dB");
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace
