// The build's default multi through vhost: a song renders audibly without
// clipping; each note of a scale sounds at its key's pitch and its release
// dies away; a restored session's saved state renders the same bytes again.
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A copy of the build's installation folder, so that runs side by side each
// write their own configuration files.
std::string CopyOfInstallation(const std::string& folder)
{
    std::filesystem::remove_all(folder);
    std::filesystem::copy(VANTREL_DEFAULT_INSTALL_DIR, folder, std::filesystem::copy_options::recursive);
    return folder;
}

int Render(const std::string& install, const std::string& options, const std::string& song, const std::string& out)
{
    std::string command = "'" + HostProgram() + "' --quiet --install-dir '" + install + "' " + options + " '" + song +
        "' '" + out + "'";
    return std::system(command.c_str());
}

TEST(DefaultInstrument, AScalePlaysInTuneAndItsTailsDieAway)
{
    std::string folder = TestFolder("default_instrument_scale");
    std::string install = CopyOfInstallation(folder + "/install");
    // Half a second per note, then a second and a half of silence; one note
    // in each zone's range and across the zones' borders.
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
              "for key in [28, 36, 45, 47, 48, 55, 60, 67, 71, 72, 79, 84, 91, 96]:\n"
              "    track.append(mido.Message('note_on', note=key, velocity=100, time=0))\n"
              "    track.append(mido.Message('note_off', note=key, velocity=0, time=480))\n"
              "    track.append(mido.Message('note_on', note=key, velocity=0, time=1440))\n"
              "song.save('" + folder + "/scale.mid')\n");
    ASSERT_EQ(Render(install, "--tail 1", folder + "/scale.mid", folder + "/scale.wav"), 0);
    std::string report = RunPython(
        "import numpy as np, soundfile as sf\n"
        "keys = [28, 36, 45, 47, 48, 55, 60, 67, 71, 72, 79, 84, 91, 96]\n"
        "audio, rate = sf.read('" + folder + "/scale.wav')\n"
        "mono = audio.mean(axis=1)\n"
        "bad = []\n"
        "for i, key in enumerate(keys):\n"
        "    start = int(i * 2.0 * rate)\n"
        "    part = mono[start + int(0.1 * rate):start + int(0.45 * rate)]\n"
        "    spectrum = np.abs(np.fft.rfft(part * np.hanning(len(part)), 1 << 21))\n"
        "    hz = np.fft.rfftfreq(1 << 21, 1.0 / rate)\n"
        "    want = 440.0 * 2 ** ((key - 69) / 12)\n"
        "    near = (hz > want * 2 ** (-1 / 12)) & (hz < want * 2 ** (1 / 12))\n"
        "    got = hz[near][np.argmax(spectrum[near])]\n"
        "    cents = 1200 * np.log2(got / want)\n"
        "    if abs(cents) > 5: bad.append('key %d: %.2f cents' % (key, cents))\n"
        "    if np.abs(part).max() < 0.01: bad.append('key %d silent' % key)\n"
        "    tail = mono[start + int(1.8 * rate):start + int(2.0 * rate)]\n"
        "    level = 20 * np.log10(max(np.abs(tail).max(), 1e-12))\n"
        "    if level > -90: bad.append('key %d tail %.1f dBFS' % (key, level))\n"
        "print('; '.join(bad) if bad else 'ok')\n");
    EXPECT_EQ(report, "ok\n");
    std::filesystem::remove_all(folder);
}

TEST(DefaultInstrument, TheSongSoundsWithoutClippingAndAStateRendersTheSameBytes)
{
    std::string folder = TestFolder("default_instrument_song");
    std::string install = CopyOfInstallation(folder + "/install");
    std::string song = SongFolder + "/tttheme2.mid";
    // The song's controllers 7 and 10 move the instrument's volume and pan,
    // which a state keeps: a session restored from the state saved after the
    // song starts at the song's last levels, not at the fresh session's. So
    // the state saved by a restored session must bring that session back to
    // the same bytes.
    ASSERT_EQ(Render(install, "--save-state '" + folder + "/first.bin'", song, folder + "/first.wav"), 0);
    ASSERT_EQ(Render(install, "--state '" + folder + "/first.bin' --save-state '" + folder + "/second.bin'", song,
                     folder + "/second.wav"),
              0);
    ASSERT_EQ(Render(install, "--state '" + folder + "/second.bin'", song, folder + "/third.wav"), 0);
    EXPECT_TRUE(ReadBytes(folder + "/second.wav") == ReadBytes(folder + "/third.wav"));
    // A state that lost the levels would restore a fresh session instead.
    EXPECT_FALSE(ReadBytes(folder + "/first.wav") == ReadBytes(folder + "/second.wav"));
    std::string report = RunPython("import numpy as np, soundfile as sf\n"
                                   "audio, rate = sf.read('" + folder + "/first.wav')\n"
                                   "peak = np.abs(audio).max()\n"
                                   "print('audible' if peak > 0.05 else 'quiet %g' % peak, "
                                   "'clipped' if peak >= 1.0 else 'unclipped')\n");
    EXPECT_EQ(report, "audible unclipped\n");
    std::filesystem::remove_all(folder);
}

} // namespace
