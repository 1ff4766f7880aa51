// One SoundFont bank converted by the built converter library in both
// dialects and played by the engine: the two conversions play a note at the
// same level, beside fluidsynth's render of the same bank.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The note starts at once and lasts 0.6 seconds; its level is taken over
// 0.2 to 0.5 seconds, in the sine's loop and before the release.
constexpr int64_t NoteLength = SineRate * 6 / 10;
constexpr int64_t LevelFrom = SineRate / 5, LevelTo = SineRate / 2;
constexpr int Velocity = 127;

// fluidsynth's level (dB, both outputs, without its gain of 0.2) of the
// note in the bank, reverb and chorus off, at the sine's rate.
const char* const FluidsynthLevel = R"py(
import subprocess, sys
import mido, numpy, soundfile
bank, key, velocity, out, first, last = sys.argv[1:]
song = mido.MidiFile(ticks_per_beat=480)
track = mido.MidiTrack()
song.tracks.append(track)
track.append(mido.Message('note_on', note=int(key), velocity=int(velocity)))
track.append(mido.Message('note_off', note=int(key), velocity=0, time=576))
track.append(mido.Message('note_on', note=int(key), velocity=0, time=384))
song.save(out + '.mid')
subprocess.run(['fluidsynth', '-n', '-i', '-q', '-R', '0', '-C', '0', '-r', '44100', '-T', 'wav', '-O', 'float',
                '-F', out + '.wav', bank, out + '.mid'], check=True, capture_output=True)
frames = soundfile.read(out + '.wav', always_2d=True, dtype='float64')[0] / 0.2
window = frames[int(first):int(last)]
print('%.6f' % (10 * numpy.log10(numpy.sum(window ** 2) / len(window))))
)py";

struct LevelCase {
    const char* name;
    std::vector<ConvertedMidiEvent> before;
};

// The first generation writes its groups at full volume where the current
// dialect writes them at half: a zone's level that makes up for the
// writer's headroom makes up for the dialect's own, so both conversions
// of the bank play its note alike, with controller 7 at its top as without
// it.
TEST(ConvertedDialectLevel, BothDialectsPlayTheBankAtTheSameLevel)
{
    ScratchFolder folder;
    const std::string bank = folder / "sine.sf2";
    folder.WriteFile("sine.sf2", LoopedSine({}));
    const std::string fluid = RunPython("import sys\nsys.argv = ['level', '" + bank + "', '" +
                                        std::to_string(SineRoot) + "', '" + std::to_string(Velocity) + "', '" +
                                        folder / "fluid" + "', '" + std::to_string(LevelFrom) + "', '" +
                                        std::to_string(LevelTo) + "']\n" + FluidsynthLevel);
    const double theirs = std::stod(fluid);

    const ConvertedBank current = ConvertBank(bank, folder / "current", CurrentDialect);
    const ConvertedBank first = ConvertBank(bank, folder / "first", FirstGenerationDialect);
    ASSERT_EQ(current.instruments.size(), 1u);
    ASSERT_EQ(first.instruments.size(), 1u);
    const LevelCase cases[] = {
        {"no controller 7", {}},
        {"controller 7 at 127", {{0, 0xB0, 7, 127}}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConvertedMidiEvent> events = c.before;
        events.push_back({0, 0x90, uint8_t(SineRoot), uint8_t(Velocity)});
        events.push_back({NoteLength, 0x80, uint8_t(SineRoot), 0});
        double levels[2] = {};
        for (int d = 0; d < 2; ++d) {
            ConvertedPlayer player(SineRate);
            ASSERT_EQ(player.Load(0, (d == 0 ? current : first).instruments[0]), PatchLoaded);
            levels[d] = PairDecibels(player.Play(events, NoteLength + SineRate / 10), LevelFrom, LevelTo);
        }
        EXPECT_GT(levels[0], theirs - 20.0) << "the note sounds";
        EXPECT_NEAR(levels[1], levels[0], 0.5) << "first generation against the current dialect";
        std::cout << c.name << ": current dialect " << levels[0] - theirs << " dB, first generation "
                  << levels[1] - theirs << " dB from fluidsynth's " << theirs << " dB\n";
    }
}

} // namespace
