// A zone whose amplitude attack of 0.4 s the modulation wheel scales, as
// the hardware mappers route a controller onto a stage time, written by
// the patch writer in both dialects and played by the engine: the first
// generation rises as the current dialect does, at the wheel's bottom and
// at its top, the attack kept as the envelope's own time for the wheel to
// scale rather than held at no time at all.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "converter/writer/CVantrel.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string WrittenWheelAttack(const std::string& folder, int dialect)
{
    std::filesystem::create_directories(folder);
    return WrittenSineZone(folder, dialect, "wheel", SineRoot, 2 * SineRate, [](CVantrelStruct& zone) {
        zone.ampAttack = 0.4f;
        zone.ampDecay = 0.0f;
        zone.ampSustain = 127;
        zone.ampRelease = 0.1f;
        zone.velocityToVolume = 0;
        CMod wheel;
        constexpr int Wheel = 2, AmpAttack = 5;
        wheel.source = Wheel;
        wheel.destination = AmpAttack;
        wheel.amountMin = -127;
        wheel.amountRange = 255;
        wheel.amount = 64;
        zone.AddModulation(wheel);
    });
}

TEST(WrittenControllerStage, TheWheelScalesTheAttackInBothDialects)
{
    ScratchFolder folder;
    const std::string first = WrittenWheelAttack(folder.Path() + "/first", FirstGenerationDialect);
    const std::string current = WrittenWheelAttack(folder.Path() + "/current", CurrentDialect);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(current.empty());
    for (const uint8_t wheel : {uint8_t(0), uint8_t(127)}) {
        SCOPED_TRACE("wheel " + std::to_string(wheel));
        const std::vector<ConvertedMidiEvent> before = {{0, 0xB0, 1, wheel}};
        const std::vector<double> a = WindowDecibels(first, SineRoot, 0.8, before);
        const std::vector<double> b = WindowDecibels(current, SineRoot, 0.8, before);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.empty());
        // Each level from the held one: the dialects set the instrument's
        // level apart.
        for (std::size_t w = 0; w < a.size(); ++w)
            EXPECT_NEAR(a[w] - a.back(), b[w] - b.back(), 0.5) << "window " << w;
        if (wheel != 127)
            continue;
        // At the wheel's top the attack takes the envelope's own 0.4 s: still
        // rising through its last hundredths, level from 0.4 s on (within
        // the windows' ripple on the sine).
        EXPECT_LT(a[37] - a.back(), -0.6);
        for (std::size_t w = 40; w < a.size(); ++w)
            EXPECT_NEAR(a[w], a.back(), 0.25) << "window " << w;
    }
}

} // namespace
