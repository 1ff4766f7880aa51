// Writes the default multi of the installation folder that the build makes:
// one omni slot holding one instrument whose zones split the keyboard among
// tones recorded at a few root keys, each with a loop that holds while the
// key is down. The patch and copies of its samples are written by the
// module's own patch writer.
//
//   vdefault OUT.vqm TONE.wav:ROOT:LOW:HIGH ...

#include "engine/Engine.h"
#include "engine/Instrument.h"
#include "engine/InstrumentSlot.h"
#include "engine/Zone.h"
#include "samples/Sample.h"
#include "tests/support/EngineServices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int32_t Rate = 44100;

// A loop over a whole number of the tone's periods (to the nearest frame),
// from half a second into the sample.
void SetSustainLoop(Zone& zone, int32_t rootKey, int32_t frames)
{
    double period = Rate / (440.0 * std::pow(2.0, (rootKey - 69) / 12.0));
    int32_t best = 1;
    double bestError = 1.0;
    for (int32_t periods = 20; periods * period < Rate / 2.0; ++periods) {
        double length = periods * period;
        double error = std::fabs(length - std::round(length)) / length;
        if (error < bestError) {
            bestError = error;
            best = periods;
        }
    }
    SampleLoop& loop = zone.loops[0];
    loop.SetDefaults();
    loop.loopStart = Rate / 2;
    loop.loopLength = int32_t(std::lround(best * period));
    loop.mode = SampleLoopUntilRelease;
    loop.ClampToLength(frames);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vdefault OUT.vqm TONE.wav:ROOT:LOW:HIGH ...\n");
        return 2;
    }
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(Rate);
    InstrumentRack& rack = engine->rack;
    rack.CreateInstrument(0, false);
    Instrument& instrument = *rack.GetInstrument(0);
    instrument.EnsureGroup();
    instrument.name = String("default");
    // The slot plays on the first stereo output; without outputs set up
    // first it would refer to none and stay silent.
    rack.SetDefaultOutputs();
    rack.GetSlot(0)->SetOutput(0, true);
    rack.midiChannel[0] = 0;
    for (int i = 2; i < argc; ++i) {
        std::string zoneText = argv[i];
        std::size_t a = zoneText.rfind(':'), b = zoneText.rfind(':', a - 1), c = zoneText.rfind(':', b - 1);
        if (c == std::string::npos || c == 0) {
            std::fprintf(stderr, "vdefault: %s is not TONE.wav:ROOT:LOW:HIGH\n", argv[i]);
            return 2;
        }
        Path file;
        file.SetFromNativeText(zoneText.substr(0, c).c_str());
        int32_t z = instrument.AddZone(0);
        if (engine->LoadZoneSample(0, z, file, Path(), false, false, false) != ZoneSampleLoaded) {
            std::fprintf(stderr, "vdefault: cannot load %s\n", zoneText.substr(0, c).c_str());
            return 1;
        }
        Zone& zone = *instrument.GetZone(z);
        zone.rootKey = int16_t(std::atoi(zoneText.c_str() + c + 1));
        zone.lowKey = int16_t(std::atoi(zoneText.c_str() + b + 1));
        zone.highKey = int16_t(std::atoi(zoneText.c_str() + a + 1));
        zone.lowVelocity = 0;
        zone.highVelocity = 127;
        SetSustainLoop(zone, zone.rootKey, zone.sample != nullptr ? int32_t(zone.sample->frameCount) : 0);
    }
    Path out;
    out.SetFromNativeText(argv[1]);
    if (engine->SavePatchFile(-1, out, Path(), 1, false, true, -1, false) != 0) {
        std::fprintf(stderr, "vdefault: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
