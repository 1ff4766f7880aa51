// A SoundFont bank made in the test, one preset per envelope, converted by
// the built converter library and played by the engine: a looped sine of
// whole periods, so that the level of each period is the envelope's. A
// SoundFont envelope rises straight in amplitude over its attack and falls
// straight in decibels, 100 dB per decay or release time; played, the
// releases pass 20, 40 and 60 dB down at the bank's times from full level
// and, from a sustain 20 or 40 dB down, no sooner than the module's envelope
// law allows; the sustain is the bank's level, and the attack is straight.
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

// Writes the bank: presets 0 to 3 each play one instrument zone of the
// sine (100 points a period, looped over 20 periods) with the generators
// below, then the loop mode and the sample.
const char* const EnvelopeBank = R"py(
import math, struct, sys
path = sys.argv[1]
# releaseVolEnv, decayVolEnv, sustainVolEnv, attackVolEnv.
cases = [[(38, 0)], [(38, 0), (36, -2400), (37, 200)], [(38, 0), (36, -2400), (37, 400)], [(34, 0)]]

def chunk(cid, body):
    return cid + struct.pack('<I', len(body)) + body + b'\0' * (len(body) % 2)

points = [round(16000 * math.sin(2 * math.pi * i / 100)) for i in range(4000)] + [0] * 46
phdr = pbag = pgen = inst = ibag = igen = b''
for i, generators in enumerate(cases):
    phdr += struct.pack('<20sHHHIII', b'Case %d' % i, i, 0, i, 0, 0, 0)
    pbag += struct.pack('<HH', i, 0)
    pgen += struct.pack('<HH', 41, i)
    inst += struct.pack('<20sH', b'Zone %d' % i, i)
    ibag += struct.pack('<HH', len(igen) // 4, 0)
    for op, amount in generators + [(54, 1), (53, 0)]:
        igen += struct.pack('<Hh', op, amount)
phdr += struct.pack('<20sHHHIII', b'EOP', 0, 0, len(cases), 0, 0, 0)
pbag += struct.pack('<HH', len(cases), 0)
pgen += struct.pack('<HH', 0, 0)
inst += struct.pack('<20sH', b'EOI', len(cases))
ibag += struct.pack('<HH', len(igen) // 4, 0)
igen += struct.pack('<HH', 0, 0)
shdr = (struct.pack('<20sIIIIIBbHH', b'Sine', 0, 4000, 1000, 3000, 44100, 60, 0, 0, 1) +
        struct.pack('<20sIIIIIBbHH', b'EOS', 0, 0, 0, 0, 0, 0, 0, 0, 0))
pdta = b''.join(chunk(c, b) for c, b in ((b'phdr', phdr), (b'pbag', pbag), (b'pmod', b'\0' * 10), (b'pgen', pgen),
                                         (b'inst', inst), (b'ibag', ibag), (b'imod', b'\0' * 10), (b'igen', igen),
                                         (b'shdr', shdr)))
info = chunk(b'ifil', struct.pack('<HH', 2, 1)) + chunk(b'isng', b'EMU8000\0') + chunk(b'INAM', b'Envelopes\0')
body = (b'sfbk' + chunk(b'LIST', b'INFO' + info) +
        chunk(b'LIST', b'sdta' + chunk(b'smpl', struct.pack('<%dh' % len(points), *points))) +
        chunk(b'LIST', b'pdta' + pdta))
open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
)py";

constexpr int32_t Rate = 44100;
constexpr int32_t Period = SinePeriod;
constexpr double HeldSeconds = 1.5;

struct Played {
    std::vector<float> audio;
    int64_t off = 0;
    // The level of the last ten periods before the note-off.
    double held = 0.0;
};

Played PlayNote(const std::string& instrument)
{
    ConvertedPlayer player(Rate);
    EXPECT_EQ(player.Load(0, instrument), PatchLoaded) << instrument;
    Played played;
    played.off = int64_t(HeldSeconds * Rate);
    played.audio = player.Play({{0, 0x90, 60, 127}, {played.off, 0x80, 60, 0}}, played.off + 2 * Rate);
    double sum = 0.0;
    for (int k = 1; k <= 10; ++k)
        sum += std::pow(10.0, SineDecibels(played.audio, played.off - k * Period) / 10.0);
    played.held = 10.0 * std::log10(sum / 10.0);
    return played;
}

// Seconds from the note-off until a period's level (taken at its middle,
// in steps of ten frames) is that many dB below the held level.
double SecondsToFall(const Played& played, double decibels)
{
    for (int64_t frame = played.off; frame + Period < int64_t(played.audio.size() / 2); frame += 10)
        if (SineDecibels(played.audio, frame) <= played.held - decibels)
            return double(frame + Period / 2 - played.off) / Rate;
    return 1e9;
}

TEST(ConvertedSoundFontEnvelopes, ReleasesSustainsAndAttacksFollowTheBank)
{
    ScratchFolder folder;
    const std::string bank = folder / "envelopes.sf2";
    RunPython("import sys\nsys.argv = ['bank', '" + bank + "']\n" + EnvelopeBank);
    const ConvertedBank converted = ConvertBank(bank, folder / "converted");
    ASSERT_EQ(converted.instruments.size(), 4u);
    const Played full = PlayNote(converted.instruments[0]);

    // Releases of a second: from full level with the bank's times; from a
    // level L dB down, what remains of the module's fall from full runs
    // steeper: no sooner than (1 - L / 200) of the bank's times. Each within
    // a measurement's 1.5 % (the release sets out at the next 32-sample step
    // of the envelope, periods are measured at their middle).
    const struct {
        std::size_t instrument;
        double sustainDecibels, lowest;
    } releases[] = {{0, 0.0, 1.0}, {1, 20.0, 0.9}, {2, 40.0, 0.8}};
    for (const auto& r : releases) {
        const Played played = r.instrument == 0 ? full : PlayNote(converted.instruments[r.instrument]);
        EXPECT_NEAR(played.held - full.held, -r.sustainDecibels, 0.05) << "the sustain's level";
        std::cout << "held " << played.held - full.held << " dB, released after";
        for (const double decibels : {20.0, 40.0, 60.0}) {
            const double ratio = SecondsToFall(played, decibels) / (decibels / 100.0);
            std::cout << " " << ratio;
            EXPECT_GT(ratio, r.lowest - 0.015) << "from " << r.sustainDecibels << " dB down, " << decibels << " dB";
            EXPECT_LT(ratio, 1.03) << "from " << r.sustainDecibels << " dB down, " << decibels << " dB";
        }
        std::cout << " of the bank's times\n";
    }

    // An attack of a second rises straight in amplitude: at a quarter and
    // at half of it the bank is 12 and 6 dB below full.
    const Played attack = PlayNote(converted.instruments[3]);
    for (const double share : {0.25, 0.5}) {
        const int64_t frame = int64_t(share * Rate) - Period / 2;
        const double decibels = SineDecibels(attack.audio, frame) - full.held;
        std::cout << "attack at " << share << ": " << decibels << " dB\n";
        EXPECT_NEAR(decibels, 20.0 * std::log10(share), 0.2) << share;
    }
}

} // namespace
