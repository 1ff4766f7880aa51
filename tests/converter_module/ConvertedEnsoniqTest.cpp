// An Ensoniq instrument converted by the built converter library in the
// current dialect: the written instrument loads into the engine without a
// message, with the zones of every patch select. A wavesample's velocity
// onto its amplitude attack plays in both dialects as the device has it:
// the harder the note, the shorter the attack.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "converter/model/DeviceValues.h"
#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ConvertedEnsoniq, AnInstrumentOfEveryPatchSelectLoadsIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
              "from ensoniq_media import *\nfolder = '" + root + "/'\n" + R"(
inst, off = piano_instrument()
open(folder + 'Piano.efe', 'wb').write(efe_file(inst))
)");
    const std::vector<std::string> patches = ConvertSourceItem(root, root + "/Piano.efe", 192, "Piano");
    ASSERT_EQ(patches.size(), 1u);
    OV::GP::SetMessagePresenter(&RecordShownMessage);
    shownConverterMessages.clear();
    ConvertedPlayer player(44100);
    ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
    const Instrument* instrument = player.engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->GetZoneCount(), 13);
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownConverterMessages.empty()) << shownConverterMessages.front();
}

constexpr int EnsoniqTimeCode = 1;

// The instrument of one wavesample on a looped sine whose amplitude
// envelope (record byte 126) rises from silence to the top in the time of
// the code and holds it there, its level the same at every velocity (mode
// byte 32 at 0); byte 164 is the velocity's depth onto that attack.
std::string AttackInstrument(const std::string& folder, int attackCode, int velocityDepth, PatchDialect dialect)
{
    std::filesystem::create_directories(folder);
    RunPython("import sys, math\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
              "from ensoniq_media import *\nfolder = '" +
              folder + "/'\nE = 126\namp = {E + 4: 0, E + 6: " + std::to_string(attackCode) +
              ", E + 10: 127, E + 16: 127, E + 22: 127, E + 28: 127, E + 32: 0, 164: " +
              std::to_string(velocityDepth) + R"(}
words = [int(8000 * math.sin(2 * math.pi * i / 100)) for i in range(20000)]
ws = {1: wavesample('SINE', words, loop=2, loop_start=0, loop_end=19999, extra=amp)}
inst, _ = instrument(ws, [layer([1] * 88)] + [None] * 7)
open(folder + 'Attack.efe', 'wb').write(efe_file(inst))
)");
    const std::vector<std::string> patches =
        ConvertSourceItem(folder, folder + "/Attack.efe", 192, "Attack", 0, dialect);
    EXPECT_EQ(patches.size(), 1u);
    return patches.empty() ? std::string() : patches[0];
}

// The seconds from the note-on at which the level of a 10 ms window, taken
// at its middle, first comes within 1 dB of the level held at the end of
// two seconds of the note; -1 when it never does.
double RiseSeconds(const std::string& patch, int velocity)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const int64_t length = 2 * SineRate;
    const std::vector<float> note = player.Play({{0, 0x90, 60, velocity}, {length, 0x80, 60, 0}}, length);
    const int64_t window = SineRate / 100, step = SineRate / 1000;
    const double held = PairDecibels(note, length - 2 * window, length - window);
    for (int64_t from = 0; from + window <= length; from += step)
        if (PairDecibels(note, from, from + window) >= held - 1.0)
            return double(from + window / 2) / SineRate;
    return -1.0;
}

// The mapping routes the velocity onto the attack at minus 1.2828283 times
// byte 164, on the scale of -127 .. 127: a loud note's attack is shorter
// than a soft one's, the softest keeping nearly the whole time. The module
// scales the time of a stage by (1 - d v)^3 for a depth d (at most 0.8)
// and the velocity v (0 .. 1) where the time falls as the source rises, so
// the attack is nearly whole at velocity 1 and takes an eighth of its time
// at 127 for a byte of 50 (d = 64 / 127).
TEST(ConvertedEnsoniq, AVelocityOntoTheAttackShortensTheAttackOfALoudNote)
{
    int code = 0;
    while (code < 127 && ConvertDeviceValue(EnsoniqTimeCode, code + 1) < 1.0f)
        ++code;
    ASSERT_GT(ConvertDeviceValue(EnsoniqTimeCode, code), 0.5f);
    constexpr int DepthByte = 50;
    const double depth = std::trunc(DepthByte * 1.2828283) / 127.0;
    for (const PatchDialect dialect : {FirstGenerationDialect, CurrentDialect}) {
        SCOPED_TRACE(dialect);
        ScratchFolder scratch;
        const std::string plain = AttackInstrument(scratch.Path() + "/plain", code, 0, dialect);
        const std::string routed = AttackInstrument(scratch.Path() + "/routed", code, DepthByte, dialect);
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(routed.empty());
        const double whole = RiseSeconds(plain, 127);
        ASSERT_GT(whole, 0.2);
        double before = 2.0 * whole;
        for (const int velocity : {1, 64, 127}) {
            SCOPED_TRACE(velocity);
            const double rise = RiseSeconds(routed, velocity);
            EXPECT_LT(rise, before);
            const double share = std::pow(1.0 - depth * velocity / 127.0, 3.0);
            EXPECT_NEAR(rise / whole, share, 0.1 * share + 0.02);
            before = rise;
        }
    }
}

} // namespace
