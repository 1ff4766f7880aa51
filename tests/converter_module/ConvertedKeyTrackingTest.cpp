// An NN-XT zone that tracks the key only in part, converted by the built
// converter library and played by the engine: a key k sounds the zone's
// sine of 441 Hz at its root key 69 times 2 to the (k - 69) x share / 12,
// the share the zone's key-tracking percentage gives. The same holds for a
// zone that the patch writer writes in either dialect, also where the
// share is 0 (the pitch stays put) or below it (the pitch falls as the key
// rises, as a Roland partial's negative key follow asks).
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSources.h"

#include "converter/writer/CVantrel.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double TrackedSine = 441.0;
constexpr int TrackedRoot = 69;

// One zone over the whole keyboard playing a second of a 441 Hz sine at
// its root key, with the key-tracking percentage.
std::string TrackedPatch(int percent)
{
    return R"(
import os
from nnxt_patches import *
os.makedirs(f + 'Lib', exist_ok=True)
subprocess.run(['sox', '-r', '44100', '-n', '-b', '16', '-c', '1', f + 'Lib/sine.wav', 'synth', '44100s',
                'sine', '441', 'vol', '0.5'], check=True)
z = Zone(); z.u8(4, 0); z.u8(5, 127); z.u8(7, 127); z.u8(8, 69); z.s32(15, 44100); z.s16(181, )" +
        std::to_string(percent) + R"()
for offset in (202, 207, 220):
    z.s32(offset, -14400)
refs = [refe(absolute=('', computer_parts(f + 'Lib/sine.wav')), file_name='sine.wav')]
open(f + 'Lib/Tracked.sxt', 'wb').write(patch(refs, 'Tracked', body([group(4, 47)], [z], [link(0)])))
)";
}

// The frequency of the left channel between frames from and to: whole
// periods between the first and the last rising zero crossing, each placed
// between its two frames.
double TrackedFrequency(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = from; i + 1 < to && 2 * (i + 1) < out.size(); ++i) {
        const double a = out[2 * i], b = out[2 * (i + 1)];
        if (a < 0.0 && b >= 0.0) {
            const double at = double(i) + a / (a - b);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? 44100.0 * (crossings - 1) / (last - first) : 0.0;
}

TEST(ConvertedKeyTracking, APartOfTheKeyTrackingMovesThePitchByItsShare)
{
    struct Case {
        int percent;
        std::vector<int> keys;
    };
    const Case cases[] = {{50, {45, 60, 69, 81, 93}}, {25, {57, 69, 93}}, {100, {57, 69, 81}}, {0, {57, 81}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key tracking " + std::to_string(c.percent) + " %");
        ScratchFolder scratch;
        const ConvertedSource source{"NN-XT", TrackedPatch(c.percent), "Lib/Tracked.sxt", 278};
        const std::vector<std::string> patches = ConvertWrittenSource(source, scratch.Path());
        ASSERT_EQ(patches.size(), 1u);
        for (const int key : c.keys) {
            ConvertedPlayer player(44100);
            ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
            const uint8_t k = static_cast<uint8_t>(key);
            const std::vector<float> out = player.Play({{0, 0x90, k, 100}, {20000, 0x80, k, 0}}, 20000);
            const double want = TrackedSine * std::exp2((key - TrackedRoot) * c.percent / 100.0 / 12.0);
            // Within a cent.
            EXPECT_NEAR(TrackedFrequency(out, 2000, 18000), want, want * 0.0006) << "key " << key;
        }
    }
}

// The 441 Hz sine at its root key written with the key-tracking percentage.
std::string WrittenTrackedZone(const std::string& folder, int dialect, int percent)
{
    return WrittenSineZone(folder, dialect, "tracked" + std::to_string(dialect) + "_" + std::to_string(percent + 1000),
                           TrackedRoot, 44100, [percent](CVantrelStruct& zone) {
                               zone.keyTracking = 1;
                               zone.keyTrackingAmount = percent;
                           });
}

TEST(ConvertedKeyTracking, AWrittenShareMovesThePitchInEitherDialectDownToAReversedKey)
{
    for (const int dialect : {FirstGenerationDialect, CurrentDialect}) {
        for (const int percent : {50, 0, -50, -100}) {
            SCOPED_TRACE("dialect " + std::to_string(dialect) + ", key tracking " + std::to_string(percent) + " %");
            ScratchFolder scratch;
            const std::string patch = WrittenTrackedZone(scratch.Path(), dialect, percent);
            ASSERT_FALSE(patch.empty());
            for (const int key : {45, 69, 93}) {
                ConvertedPlayer player(44100);
                ASSERT_EQ(player.Load(0, patch), PatchLoaded);
                const uint8_t k = static_cast<uint8_t>(key);
                const std::vector<float> out = player.Play({{0, 0x90, k, 100}, {20000, 0x80, k, 0}}, 20000);
                const double want = TrackedSine * std::exp2((key - TrackedRoot) * percent / 100.0 / 12.0);
                // Within a cent.
                EXPECT_NEAR(TrackedFrequency(out, 2000, 18000), want, want * 0.0006) << "key " << key;
            }
        }
    }
}

} // namespace
