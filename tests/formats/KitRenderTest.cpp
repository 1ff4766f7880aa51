// A drum kit of two slots whose velocity layers are sine samples (sox) at
// three frequencies, loaded here and saved as the default multi of a test
// installation, played by the offline host from a mido-made song with the
// module in a folder of its own (no streaming library beside it): each
// note sounds its layer's frequency (numpy FFT) at its layer's and slot's
// volume, balanced by its slot's pan (a slot's pan p is a zone pan of
// 1 - 2p, to the right below 0.5; the balance keeps the louder side at full
// level and lowers the other by the pan's amount).
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "formats/PatchFileLayer.h"
#include "formats/PatchFileLoading.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

TEST(KitRender, EachNoteSoundsItsLayersSineAtItsLevelAndPan)
{
    ScratchFolder scratch;
    const std::string& folder = scratch.Path();
    std::filesystem::create_directories(folder + "/drums Samples");
    const std::pair<const char*, int> sines[] = {{"low", 440}, {"mid", 660}, {"high", 880}};
    for (const auto& [name, hz] : sines)
        RunCommand("sox -n -r 44100 -b 16 -c 1 '" + folder + "/drums Samples/" + name + ".wav' synth 0.6 sine " +
                   std::to_string(hz) + " vol 0.5");
    // Slot A on key 60 right of centre, soft notes its low layer, loud ones
    // its middle one; slot B on key 62 left of centre and quieter, its high
    // layer under one velocity and its low layer over it.
    WriteBytes(folder + "/drums.kit",
               "<?xml version=\"1.0\"?>\n<PercivoPatch name=\"drums\" version=\"3.3\">\n"
               "<SampleSlot index=\"0\" label=\"a\" lowKey=\"60\" highKey=\"60\" rootKey=\"60\" volume=\"1\" "
               "pan=\"0.3\">\n"
               "<Sample file=\"low.wav\" lowVelo=\"0\" highVelo=\"63\" layerVolume=\"0.5\"/>\n"
               "<Sample file=\"mid.wav\" lowVelo=\"64\" highVelo=\"127\" layerVolume=\"1\"/>\n"
               "</SampleSlot>\n"
               "<SampleSlot index=\"1\" label=\"b\" lowKey=\"62\" highKey=\"62\" rootKey=\"62\" volume=\"0.5\" "
               "pan=\"0.9\">\n"
               "<Sample file=\"high.wav\" lowVelo=\"0\" highVelo=\"99\" layerVolume=\"1\"/>\n"
               "<Sample file=\"low.wav\" lowVelo=\"100\" highVelo=\"127\" layerVolume=\"0.25\"/>\n"
               "</SampleSlot>\n</PercivoPatch>\n");
    // One note a second (its sample ends before the next): (key, velocity,
    // frequency, layer volume x slot volume, slot pan). Velocity shapes the
    // level as well, so the levels are compared among notes of one
    // velocity, a layer of each slot.
    const std::string notes = "[(60, 40, 440, 0.5, 0.3), (62, 40, 880, 0.5, 0.9), (60, 110, 660, 1.0, 0.3), "
                              "(62, 110, 440, 0.125, 0.9), (60, 63, 440, 0.5, 0.3), (62, 63, 880, 0.5, 0.9)]";
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
              "for key, velocity, hz, level, pan in " + notes + ":\n"
              "    track.append(mido.Message('note_on', note=key, velocity=velocity, time=0))\n"
              "    track.append(mido.Message('note_off', note=key, velocity=0, time=480))\n"
              "    track.append(mido.Message('note_on', note=key, velocity=0, time=480))\n"
              "song.save('" + folder + "/song.mid')\n");
    // The kit as the only instrument of a multi on every MIDI channel, saved
    // as the installation's default multi.
    const std::string install = folder + "/install";
    std::filesystem::create_directories(install + "/default");
    {
        InstallPatchFileServices();
        MessageCapture capture;
        auto engine = MakeEngine();
        engine->rack.SetDefaultOutputs();
        engine->rack.ActivateSlot(0);
        engine->rack.midiChannel[0] = 0;
        ASSERT_EQ(engine->LoadPatchFile(0, NativePath(folder + "/drums.kit"), true, false, false, false, false, nullptr),
                  PatchLoaded);
        Instrument* kit = engine->rack.GetInstrument(0);
        ASSERT_NE(kit, nullptr);
        ASSERT_EQ(kit->GetZoneCount(), 4);
        ASSERT_EQ(engine->SavePatchFile(-1, NativePath(install + "/default/vantrel_def.vqm"), Path(), 1, false, true,
                                        -1, false),
                  0);
    }
    const std::string module = folder + "/module";
    std::filesystem::create_directories(module);
    std::filesystem::copy_file(VANTREL_MODULE_PATH, module + "/Vantrel2.so");
    const std::string command = "'" VANTREL_HOST_PATH "' --quiet --tail 1 --install-dir '" + install + "' --module '" +
        module + "/Vantrel2.so' '" + folder + "/song.mid' '" + folder + "/out.wav'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Each note's amplitude on each side over the sine's (0.5), against its
    // level times the balance: left 1 - clamp(x, 0, 1), right
    // clamp(x + 1, 0, 1) with x = 1 - 2 pan; one gain common to the notes of
    // a velocity.
    const std::string report = RunPython(
        "import numpy as np, soundfile as sf\n"
        "audio, rate = sf.read('" + folder + "/out.wav')\n"
        "bad, ratios = [], []\n"
        "for i, (key, velocity, hz, level, pan) in enumerate(" + notes + "):\n"
        "    part = audio[int((i + 0.1) * rate):int((i + 0.4) * rate)]\n"
        "    mono = part.sum(axis=1)\n"
        "    spectrum = np.abs(np.fft.rfft(mono * np.hanning(len(mono)), 1 << 20))\n"
        "    got = np.fft.rfftfreq(1 << 20, 1.0 / rate)[np.argmax(spectrum)]\n"
        "    cents = 1200 * np.log2(got / hz)\n"
        "    if abs(cents) > 3: bad.append('note %d: %.1f Hz for %d' % (i, got, hz))\n"
        "    x = 1 - 2 * pan\n"
        "    sides = [1 - min(max(x, 0), 1), min(max(x + 1, 0), 1)]\n"
        "    for c in range(2):\n"
        "        amplitude = np.sqrt(2 * np.mean(part[:, c] ** 2)) / 0.5\n"
        "        want = level * sides[c]\n"
        "        ratios.append((i, c, velocity, amplitude / want))\n"
        "for i, c, velocity, r in ratios:\n"
        "    common = [q for _, _, v, q in ratios if v == velocity][0]\n"
        "    if abs(20 * np.log10(r / common)) > 0.05: bad.append('note %d side %d: %+.3f dB' % (i, c, 20 * np.log10(r / common)))\n"
        "    if not 0.1 < common < 10: bad.append('note %d: gain %g' % (i, common))\n"
        "print('; '.join(bad) if bad else 'ok')\n");
    EXPECT_EQ(report, "ok\n");
}

} // namespace
