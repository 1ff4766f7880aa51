// Writes GigaStudio files of fixed shapes for the converter's tests:
//   gig_test_writer <out.gig> <2|3> [mapping | passes | vibrato | lfoforms | lfodepths | filterlfo |
//                                    resonance | edge <instruments> | large <megabytes> |
//                                    named <group> <sample> <sample> <instrument> <instrument>]
// The plain shape: three instruments with velocity, layer, release-trigger,
// sample-channel and round-robin dimensions, four samples (mono and
// stereo, 16 and 24 bit) in named groups, and release samples with start
// offsets. The mapping shape: two instruments whose regions carry every
// kind of dimension and the parameters a zone takes over (loops,
// envelopes, filter, attenuation controller and crossfade, tuning, gain,
// pan), with samples of equal names and a group named "..". The passes
// shape: one instrument of a region of eight dimension regions without a
// keyboard dimension beside one with a keyboard dimension of four zones
// under a velocity dimension, every dimension region its own sample. The
// edge shape: one group of two samples and instruments of one name of 28
// characters, the first playing one sample, the others both. The named
// shape: a group of the given name holding the two samples of the given
// names, a group "Short" holding a third sample "Tail", and two
// instruments of the given names, each playing all three. The large
// shape: one instrument of one region per stereo 16-bit sample of 1 MB.
// The vibrato shape: four instruments over every key playing a second of
// a 440 Hz sine at key 69, looped over whole periods, with a pitch LFO of
// their own depth of 100 cents at 2.5 Hz; of none and 50 cents by the
// modulation wheel at 6 Hz; of 30 cents and 50 more by the wheel at 9 Hz;
// and of none at all. The LFO forms shape: instruments of the same sine
// with a pitch LFO of 100 cents at 2.5 Hz as a sine, flipped (an extension
// of libgig), as the extension's triangle, upward saw and square, and
// synced; and two with an amplitude LFO of 600 at 2.5 Hz, the second
// flipped.
// The LFO depths shape: instruments of the same sine, one per controller
// setting (internal, wheel, foot or breath, internal and wheel, internal
// and foot or breath) of the filter LFO and of the amplitude LFO, each of
// an own depth and a controller depth of 400, the filter LFO's at 4 Hz,
// the amplitude LFO's at 2.5 Hz; one without an LFO; and two,
// one per LFO, of an own depth of 800 alone, the depth the others reach
// with their controller at its top.
// The filter LFO shape: instruments of the same sine through the low-pass
// without resonance, without the other LFOs: "Open" without a filter;
// "Cutoff<c>" at each cutoff byte c of 40, 52 and 64 without a filter LFO;
// "Cutoff<c>Depth<d>" at that cutoff with an internal filter LFO of d cents
// at 0.5 Hz; and "Cutoff64Depth300Wheel300", whose wheel adds 300 cents to
// its own 300.
// The resonance shape: one instrument per filter resonance controller
// (none, general purpose controllers 3 to 6), one of them beside a synced
// filter LFO and one beside a flipped, synced amplitude LFO under the
// breath controller, whose bytes the controller's fields share.
// Every sample's frames come from sox (see FillSample).
#include <gig.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

gig::Sample* AddSample(gig::File& file, gig::Group* group, const std::string& name, int channels, int bits, int frames)
{
    gig::Sample* sample = file.AddSample();
    sample->pInfo->Name = name;
    sample->Channels = uint16_t(channels);
    sample->BitDepth = uint16_t(bits);
    sample->FrameSize = uint(channels * bits / 8);
    sample->SamplesPerSecond = 44100;
    sample->Resize(RIFF::file_offset_t(frames));
    group->AddSample(sample);
    return sample;
}

// Frames made by sox, so that the tests compare extraction with a signal
// made apart from both the file and the converter: per channel a sine at
// 110 Hz (the second channel 165 Hz) times the seed, at half scale,
// without dither.
std::string SoxCommand(int channels, int bits, int frames, int seed)
{
    std::string command = "sox -D -R -r 44100 -n -t raw -r 44100 -e signed-integer -b " + std::to_string(bits) + " -c " +
                          std::to_string(channels) + " - synth " + std::to_string(frames) + "s sine " +
                          std::to_string(110 * seed);
    if (channels == 2)
        command += " sine " + std::to_string(165 * seed);
    return command + " vol 0.5";
}

void FillSample(gig::Sample* sample, int frames, int seed)
{
    std::vector<uint8_t> bytes(std::size_t(frames) * sample->FrameSize);
    FILE* sox = popen(SoxCommand(sample->Channels, sample->BitDepth, frames, seed).c_str(), "r");
    const std::size_t read = sox ? std::fread(bytes.data(), 1, bytes.size(), sox) : 0;
    if (!sox || pclose(sox) != 0 || read != bytes.size()) {
        std::fprintf(stderr, "sox made no frames for %s\n", sample->pInfo->Name.c_str());
        std::exit(1);
    }
    sample->Write(bytes.data(), RIFF::file_offset_t(frames));
}

void AddDimension(gig::Region* region, gig::dimension_t type, int bits)
{
    gig::dimension_def_t def{};
    def.dimension = type;
    def.bits = uint8_t(bits);
    def.zones = uint8_t(1 << bits);
    region->AddDimension(&def);
}

void Loop(gig::DimensionRegion* d, uint32_t start, uint32_t length)
{
    DLS::sample_loop_t loop{};
    loop.Size = sizeof(loop);
    loop.LoopStart = start;
    loop.LoopLength = length;
    d->AddSampleLoop(&loop);
}

// Parameters that differ from dimension region to dimension region.
void Shape(gig::DimensionRegion* d, int n)
{
    d->UnityNote = uint8_t(48 + n);
    d->FineTune = int16_t(n * 7 - 20);
    d->EG1Attack = 0.01 * (n + 1);
    d->EG1Decay1 = 0.5 + n;
    d->EG1Sustain = uint16_t(100 * n + 50);
    d->EG1Release = 0.25 * (n + 1);
    d->Pan = int8_t(n % 2 ? -20 - n : 10 + n);
    d->SampleStartOffset = uint16_t(n * 3);
    d->LFO1InternalDepth = uint16_t(n * 100);
    d->SetVelocityResponseCurveScaling(uint8_t(n * 10));
    d->SetVelocityResponseDepth(uint8_t(n % 5));
    if (n % 2 == 0) {
        d->VCFEnabled = true;
        d->VCFCutoff = uint8_t(40 + n * 5);
        d->VCFResonance = uint8_t(n * 9);
        d->EG2Attack = 0.2 + n;
        d->EG2Decay1 = 0.3;
        d->EG2Sustain = 600;
        d->EG2Release = 1.5;
    }
    if (n % 3 == 0)
        d->PitchTrack = false;
    if (n % 3 == 1)
        d->SetVelocityResponseCurve(gig::curve_type_linear);
    // Controllers that scale the envelope times.
    if (n % 4 == 1) {
        d->EG1Controller.type = gig::leverage_ctrl_t::type_controlchange;
        d->EG1Controller.controller_number = 1;
        d->EG1ControllerInvert = true;
        d->EG1ControllerAttackInfluence = 2;
        d->EG1ControllerDecayInfluence = 1;
        d->EG1ControllerReleaseInfluence = 3;
    }
    if (n % 4 == 2) {
        d->EG2Controller.type = gig::leverage_ctrl_t::type_controlchange;
        d->EG2Controller.controller_number = 4;
        d->EG2ControllerAttackInfluence = 1;
        d->EG2ControllerReleaseInfluence = 2;
    }
}

int WriteMapping(const char* path, int version)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Group* keys = file.AddGroup();
    keys->Name = "Keys";
    gig::Group* up = file.AddGroup();
    up->Name = "..";
    gig::Group* empty = file.AddGroup();
    empty->Name = "Empty";

    const int frames = 400;
    gig::Sample* tone = AddSample(file, keys, "Tone", 1, 16, frames);
    gig::Sample* wide = AddSample(file, keys, "Wide", 2, 24, frames);
    gig::Sample* twin = AddSample(file, keys, "Twin", 1, 16, frames);
    gig::Sample* twin2 = AddSample(file, keys, "Twin", 1, 24, frames);
    gig::Sample* spare = AddSample(file, up, "Spare", 2, 16, frames);

    gig::Instrument* mapped = file.AddInstrument();
    mapped->pInfo->Name = "Mapped";
    mapped->FineTune = 5;
    mapped->PitchbendRange = 7;
    mapped->DimensionKeyRange.low = 36;
    mapped->DimensionKeyRange.high = 59;
    // Velocity by modulation wheel; the velocity zones crossfade.
    gig::Region* low = mapped->AddRegion();
    low->SetKeyRange(0, 47);
    AddDimension(low, gig::dimension_velocity, 1);
    AddDimension(low, gig::dimension_modwheel, 1);
    for (int d = 0; d < 4; ++d) {
        gig::DimensionRegion* r = low->pDimensionRegions[d];
        r->pSample = d < 2 ? tone : twin;
        Shape(r, d);
        Loop(r, 40 + 10 * d, 100 + d);
        r->AttenuationController.type = gig::leverage_ctrl_t::type_velocity;
        r->Crossfade.in_start = uint8_t(20 + d);
        r->Crossfade.in_end = 40;
        r->Crossfade.out_start = 90;
        r->Crossfade.out_end = 110;
    }
    low->pDimensionRegions[1]->DimensionUpperLimits[0] = 127;
    low->pDimensionRegions[0]->DimensionUpperLimits[0] = 70;
    low->pDimensionRegions[0]->VelocityUpperLimit = 70;
    // Key switches over the dimension key range, played round robin.
    gig::Region* middle = mapped->AddRegion();
    middle->SetKeyRange(48, 71);
    AddDimension(middle, gig::dimension_keyboard, 2);
    AddDimension(middle, gig::dimension_roundrobin, 1);
    for (int d = 0; d < 8; ++d) {
        gig::DimensionRegion* r = middle->pDimensionRegions[d];
        r->pSample = d % 2 ? twin2 : tone;
        Shape(r, d + 1);
    }
    // A stereo sample over its two channels with its release sample.
    gig::Region* high = mapped->AddRegion();
    high->SetKeyRange(72, 96);
    AddDimension(high, gig::dimension_samplechannel, 1);
    AddDimension(high, gig::dimension_releasetrigger, 1);
    for (int d = 0; d < 4; ++d) {
        gig::DimensionRegion* r = high->pDimensionRegions[d];
        r->pSample = d < 2 ? wide : spare;
        Shape(r, d + 2);
        Loop(r, 5, 50);
    }

    // A controller crossfade over two layers.
    gig::Instrument* other = file.AddInstrument();
    other->pInfo->Name = "Other";
    gig::Region* layered = other->AddRegion();
    layered->SetKeyRange(30, 90);
    AddDimension(layered, gig::dimension_layer, 1);
    for (int d = 0; d < 2; ++d) {
        gig::DimensionRegion* r = layered->pDimensionRegions[d];
        r->pSample = d ? spare : twin2;
        Shape(r, d + 4);
        r->AttenuationController.type = gig::leverage_ctrl_t::type_controlchange;
        r->AttenuationController.controller_number = 1;
        r->Crossfade.in_start = uint8_t(d * 60);
        r->Crossfade.in_end = uint8_t(d * 60 + 30);
        r->Crossfade.out_start = uint8_t(d ? 127 : 70);
        r->Crossfade.out_end = uint8_t(d ? 127 : 100);
        r->SetGain(d ? -0x100000 : 0x80000);
    }

    file.Save(path);
    int seed = 1;
    for (gig::Sample* s : {tone, wide, twin, twin2, spare})
        FillSample(s, frames, seed++);
    return 0;
}

int WritePasses(const char* path, int version)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Group* group = file.AddGroup();
    group->Name = "Passes";
    const int frames = 64;
    std::vector<gig::Sample*> samples;
    for (int i = 0; i < 16; ++i)
        samples.push_back(AddSample(file, group, "S" + std::to_string(i), 1, 16, frames));

    gig::Instrument* instrument = file.AddInstrument();
    instrument->pInfo->Name = "Passes";
    instrument->DimensionKeyRange.low = 60;
    instrument->DimensionKeyRange.high = 99;
    gig::Region* layered = instrument->AddRegion();
    layered->SetKeyRange(0, 59);
    AddDimension(layered, gig::dimension_layer, 2);
    AddDimension(layered, gig::dimension_roundrobin, 1);
    for (int d = 0; d < 8; ++d)
        layered->pDimensionRegions[d]->pSample = samples[std::size_t(d)];
    gig::Region* split = instrument->AddRegion();
    split->SetKeyRange(60, 99);
    AddDimension(split, gig::dimension_keyboard, 2);
    AddDimension(split, gig::dimension_velocity, 1);
    for (int d = 0; d < 8; ++d) {
        gig::DimensionRegion* r = split->pDimensionRegions[d];
        r->pSample = samples[std::size_t(8 + d)];
        const uint8_t top = d < 4 ? 63 : 127;
        r->VelocityUpperLimit = top;
        r->DimensionUpperLimits[1] = top;
    }

    file.Save(path);
    int seed = 1;
    for (gig::Sample* s : samples)
        FillSample(s, frames, seed++);
    return 0;
}

int WriteEdge(const char* path, int version, int instruments)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Group* group = file.GetGroup(0);
    group->Name = "Only";
    const int frames = 100;
    gig::Sample* mono = AddSample(file, group, "Mono", 1, 16, frames);
    gig::Sample* stereo = AddSample(file, group, "Stereo", 2, 16, frames);
    for (int i = 0; i < instruments; ++i) {
        gig::Instrument* instrument = file.AddInstrument();
        instrument->pInfo->Name = "Concert Grand Piano Hall Mic";
        gig::Region* low = instrument->AddRegion();
        low->SetKeyRange(0, 59);
        low->pDimensionRegions[0]->pSample = mono;
        if (i > 0) {
            gig::Region* high = instrument->AddRegion();
            high->SetKeyRange(60, 127);
            high->pDimensionRegions[0]->pSample = stereo;
        }
    }
    file.Save(path);
    FillSample(mono, frames, 1);
    FillSample(stereo, frames, 2);
    return 0;
}

int WriteNamed(const char* path, int version, char** names)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Group* group = file.GetGroup(0);
    group->Name = names[0];
    gig::Group* other = file.AddGroup();
    other->Name = "Short";
    const int frames = 100;
    gig::Sample* samples[] = {AddSample(file, group, names[1], 1, 16, frames),
                              AddSample(file, group, names[2], 1, 16, frames),
                              AddSample(file, other, "Tail", 1, 16, frames)};
    for (int i = 0; i < 2; ++i) {
        gig::Instrument* instrument = file.AddInstrument();
        instrument->pInfo->Name = names[3 + i];
        for (int k = 0; k < 3; ++k) {
            gig::Region* region = instrument->AddRegion();
            region->SetKeyRange(uint16_t(k * 40), uint16_t(k * 40 + 39));
            region->pDimensionRegions[0]->pSample = samples[k];
        }
    }
    file.Save(path);
    for (int k = 0; k < 3; ++k)
        FillSample(samples[k], frames, k + 1);
    return 0;
}

int WriteLarge(const char* path, int version, int megabytes)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Group* group = file.AddGroup();
    group->Name = "Large";
    const int frames = (1 << 20) / 4;
    std::vector<gig::Sample*> samples;
    gig::Instrument* instrument = file.AddInstrument();
    instrument->pInfo->Name = "Large";
    for (int i = 0; i < megabytes && i < 128; ++i) {
        samples.push_back(AddSample(file, group, "Sample " + std::to_string(i), 2, 16, frames));
        gig::Region* region = instrument->AddRegion();
        region->SetKeyRange(uint16_t(i), uint16_t(i));
        region->pDimensionRegions[0]->pSample = samples.back();
    }
    for (int i = 128; i < megabytes; ++i)
        samples.push_back(AddSample(file, group, "Sample " + std::to_string(i), 2, 16, frames));
    file.Save(path);
    int seed = 1;
    for (gig::Sample* s : samples)
        FillSample(s, frames, seed++);
    return 0;
}

// The vibrato and LFO forms shapes' sample: a second of a 440 Hz sine at
// key 69 (its frames filled once the file is saved), in a group of its own.
constexpr int SineFrames = 44100;

gig::Sample* AddSine(gig::File& file, const char* groupName)
{
    gig::Group* group = file.AddGroup();
    group->Name = groupName;
    gig::Sample* sine = AddSample(file, group, "Sine", 1, 16, SineFrames);
    sine->MIDIUnityNote = 69;
    return sine;
}

// An instrument over every key playing the sine at its key, looped over
// whole periods (22 periods of 440 Hz are 2205 frames); answers its one
// dimension region.
gig::DimensionRegion* AddSineInstrument(gig::File& file, gig::Sample* sine, const char* name)
{
    gig::Instrument* instrument = file.AddInstrument();
    instrument->pInfo->Name = name;
    gig::Region* region = instrument->AddRegion();
    region->SetKeyRange(0, 127);
    gig::DimensionRegion* d = region->pDimensionRegions[0];
    d->pSample = sine;
    d->UnityNote = 69;
    Loop(d, 2205, 18 * 2205);
    return d;
}

int WriteVibrato(const char* path, int version)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Sample* sine = AddSine(file, "Vibrato");
    const struct {
        const char* name;
        gig::lfo3_ctrl_t controller;
        int16_t own, wheel;
        double hertz;
    } vibratos[] = {{"Own", gig::lfo3_ctrl_internal, 100, 0, 2.5},
                    {"Wheel", gig::lfo3_ctrl_modwheel, 0, 50, 6.0},
                    {"Both", gig::lfo3_ctrl_internal_modwheel, 30, 50, 9.0},
                    {"None", gig::lfo3_ctrl_internal, 0, 0, 5.0}};
    for (const auto& v : vibratos) {
        gig::DimensionRegion* d = AddSineInstrument(file, sine, v.name);
        d->LFO3Controller = v.controller;
        d->LFO3InternalDepth = v.own;
        d->LFO3ControlDepth = v.wheel;
        d->LFO3Frequency = v.hertz;
    }
    file.Save(path);
    FillSample(sine, SineFrames, 4);
    return 0;
}

int WriteLfoForms(const char* path, int version)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Sample* sine = AddSine(file, "Forms");
    const auto add = [&](const char* name) {
        gig::DimensionRegion* d = AddSineInstrument(file, sine, name);
        d->LFO1InternalDepth = 0;
        d->LFO3Controller = gig::lfo3_ctrl_internal;
        d->LFO3InternalDepth = 100;
        d->LFO3Frequency = 2.5;
        return d;
    };
    add("Sine");
    add("Flipped")->LFO3FlipPhase = true;
    add("Triangle")->LFO3WaveForm = gig::lfo_wave_triangle;
    add("Saw")->LFO3WaveForm = gig::lfo_wave_saw;
    add("Square")->LFO3WaveForm = gig::lfo_wave_square;
    add("Synced")->LFO3Sync = true;
    for (const bool flipped : {false, true}) {
        gig::DimensionRegion* d = add(flipped ? "AmpFlipped" : "Amp");
        d->LFO3InternalDepth = 0;
        d->LFO1Controller = gig::lfo1_ctrl_internal;
        d->LFO1InternalDepth = 600;
        d->LFO1Frequency = 2.5;
        d->LFO1FlipPhase = flipped;
    }
    file.Save(path);
    FillSample(sine, SineFrames, 4);
    return 0;
}

int WriteLfoDepths(const char* path, int version)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Sample* sine = AddSine(file, "Depths");
    const auto add = [&](const std::string& name) {
        gig::DimensionRegion* d = AddSineInstrument(file, sine, name.c_str());
        d->LFO1InternalDepth = 0;
        d->LFO3InternalDepth = 0;
        return d;
    };
    add("Still");
    // The controller settings in the order of their codes, 0 to 4.
    const char* const filterSettings[] = {"Internal", "Wheel", "Foot", "InternalWheel", "InternalFoot"};
    const char* const ampSettings[] = {"Internal", "Wheel", "Breath", "InternalWheel", "InternalBreath"};
    for (int setting = 0; setting < 5; ++setting) {
        gig::DimensionRegion* filter = add(std::string("Filter") + filterSettings[setting]);
        filter->VCFEnabled = true;
        filter->LFO2Controller = gig::lfo2_ctrl_t(setting);
        filter->LFO2InternalDepth = 400;
        filter->LFO2ControlDepth = 400;
        filter->LFO2Frequency = 4.0;
        gig::DimensionRegion* amp = add(std::string("Amp") + ampSettings[setting]);
        amp->LFO1Controller = gig::lfo1_ctrl_t(setting);
        amp->LFO1InternalDepth = 400;
        amp->LFO1ControlDepth = 400;
        amp->LFO1Frequency = 2.5;
    }
    gig::DimensionRegion* filter = add("FilterDeep");
    filter->VCFEnabled = true;
    filter->LFO2Controller = gig::lfo2_ctrl_internal;
    filter->LFO2InternalDepth = 800;
    filter->LFO2Frequency = 4.0;
    gig::DimensionRegion* amp = add("AmpDeep");
    amp->LFO1Controller = gig::lfo1_ctrl_internal;
    amp->LFO1InternalDepth = 800;
    amp->LFO1Frequency = 2.5;
    // Internal with the breath controller, upside down.
    amp = add("AmpInternalBreathFlipped");
    amp->LFO1Controller = gig::lfo1_ctrl_internal_breath;
    amp->LFO1InternalDepth = 400;
    amp->LFO1ControlDepth = 400;
    amp->LFO1Frequency = 2.5;
    amp->LFO1FlipPhase = true;
    // The amplitude LFO beside a filter LFO of its own depth whose filter
    // is off.
    amp = add("AmpBesideFilterOff");
    amp->VCFEnabled = false;
    amp->LFO2Controller = gig::lfo2_ctrl_internal;
    amp->LFO2InternalDepth = 400;
    amp->LFO2Frequency = 4.0;
    amp->LFO1Controller = gig::lfo1_ctrl_internal;
    amp->LFO1InternalDepth = 400;
    amp->LFO1Frequency = 2.5;
    file.Save(path);
    FillSample(sine, SineFrames, 4);
    return 0;
}

int WriteFilterLfo(const char* path, int version)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Sample* sine = AddSine(file, "FilterLfo");
    const auto add = [&](const std::string& name) {
        gig::DimensionRegion* d = AddSineInstrument(file, sine, name.c_str());
        d->LFO1InternalDepth = 0;
        d->LFO3InternalDepth = 0;
        return d;
    };
    add("Open")->VCFEnabled = false;
    const auto filtered = [&](const std::string& name, int cutoff) {
        gig::DimensionRegion* d = add(name);
        d->VCFEnabled = true;
        d->VCFType = gig::vcf_type_lowpass;
        d->VCFCutoff = uint8_t(cutoff);
        d->VCFResonance = 0;
        d->LFO2InternalDepth = 0;
        d->LFO2ControlDepth = 0;
        d->LFO2Frequency = 0.5;
        return d;
    };
    for (const int cutoff : {40, 52, 64})
        filtered("Cutoff" + std::to_string(cutoff), cutoff);
    const struct {
        int cutoff, depth;
    } lfos[] = {{40, 1200}, {52, 300}, {64, 600}, {64, 1200}};
    for (const auto& l : lfos) {
        gig::DimensionRegion* d =
            filtered("Cutoff" + std::to_string(l.cutoff) + "Depth" + std::to_string(l.depth), l.cutoff);
        d->LFO2Controller = gig::lfo2_ctrl_internal;
        d->LFO2InternalDepth = uint16_t(l.depth);
    }
    gig::DimensionRegion* wheel = filtered("Cutoff64Depth300Wheel300", 64);
    wheel->LFO2Controller = gig::lfo2_ctrl_internal_modwheel;
    wheel->LFO2InternalDepth = 300;
    wheel->LFO2ControlDepth = 300;
    file.Save(path);
    FillSample(sine, SineFrames, 4);
    return 0;
}

int WriteResonance(const char* path, int version)
{
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Group* group = file.AddGroup();
    group->Name = "Resonance";
    const int frames = 100;
    gig::Sample* tone = AddSample(file, group, "Tone", 1, 16, frames);
    const auto add = [&](const char* name, gig::vcf_res_ctrl_t controller) {
        gig::Instrument* instrument = file.AddInstrument();
        instrument->pInfo->Name = name;
        gig::Region* region = instrument->AddRegion();
        region->SetKeyRange(0, 127);
        gig::DimensionRegion* d = region->pDimensionRegions[0];
        d->pSample = tone;
        d->VCFEnabled = true;
        d->VCFResonanceController = controller;
        return d;
    };
    add("None", gig::vcf_res_ctrl_none);
    add("Gp3", gig::vcf_res_ctrl_genpurpose3);
    add("Gp4", gig::vcf_res_ctrl_genpurpose4);
    add("Gp5", gig::vcf_res_ctrl_genpurpose5);
    add("Gp6", gig::vcf_res_ctrl_genpurpose6);
    add("Gp3FilterLfoSynced", gig::vcf_res_ctrl_genpurpose3)->LFO2Sync = true;
    gig::DimensionRegion* amp = add("Gp5AmpLfoBusy", gig::vcf_res_ctrl_genpurpose5);
    amp->LFO1Controller = gig::lfo1_ctrl_internal_breath;
    amp->LFO1FlipPhase = true;
    amp->LFO1Sync = true;
    file.Save(path);
    FillSample(tone, frames, 1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[3]) == "mapping")
        return WriteMapping(argv[1], std::atoi(argv[2]));
    if (argc == 4 && std::string(argv[3]) == "passes")
        return WritePasses(argv[1], std::atoi(argv[2]));
    if (argc == 4 && std::string(argv[3]) == "vibrato")
        return WriteVibrato(argv[1], std::atoi(argv[2]));
    if (argc == 4 && std::string(argv[3]) == "lfoforms")
        return WriteLfoForms(argv[1], std::atoi(argv[2]));
    if (argc == 4 && std::string(argv[3]) == "lfodepths")
        return WriteLfoDepths(argv[1], std::atoi(argv[2]));
    if (argc == 4 && std::string(argv[3]) == "filterlfo")
        return WriteFilterLfo(argv[1], std::atoi(argv[2]));
    if (argc == 4 && std::string(argv[3]) == "resonance")
        return WriteResonance(argv[1], std::atoi(argv[2]));
    if (argc == 5 && std::string(argv[3]) == "edge")
        return WriteEdge(argv[1], std::atoi(argv[2]), std::atoi(argv[4]));
    if (argc == 9 && std::string(argv[3]) == "named")
        return WriteNamed(argv[1], std::atoi(argv[2]), argv + 4);
    if (argc == 5 && std::string(argv[3]) == "large")
        return WriteLarge(argv[1], std::atoi(argv[2]), std::atoi(argv[4]));
    if (argc != 3)
        return 2;
    const int version = std::atoi(argv[2]);
    gig::File file;
    if (version == 2)
        *file.pVersion = gig::File::VERSION_2;
    gig::Group* drums = file.AddGroup();
    drums->Name = "Drums";
    gig::Group* pads = file.AddGroup();
    pads->Name = "Pads";

    const int frames = 300;
    gig::Sample* kick = AddSample(file, drums, "Kick", 1, 16, frames);
    gig::Sample* pad = AddSample(file, pads, "Pad Stereo", 2, 16, frames);
    gig::Sample* bell = AddSample(file, pads, "Bell 24", 1, 24, frames);
    gig::Sample* noise = AddSample(file, drums, "Release Noise", 1, 16, frames);
    gig::Sample* unused = AddSample(file, drums, "Unused", 1, 16, frames);

    // Piano: velocity below middle C; release trigger and layer above.
    gig::Instrument* piano = file.AddInstrument();
    piano->pInfo->Name = "Piano";
    gig::Region* low = piano->AddRegion();
    low->SetKeyRange(0, 59);
    AddDimension(low, gig::dimension_velocity, 2);
    for (int d = 0; d < 4; ++d)
        low->pDimensionRegions[d]->pSample = d % 2 ? bell : kick;
    gig::Region* high = piano->AddRegion();
    high->SetKeyRange(60, 127);
    AddDimension(high, gig::dimension_layer, 1);
    AddDimension(high, gig::dimension_releasetrigger, 1);
    // Index bit 0 the layer, bit 1 the release trigger.
    high->pDimensionRegions[0]->pSample = kick;
    high->pDimensionRegions[1]->pSample = bell;
    high->pDimensionRegions[2]->pSample = noise;
    high->pDimensionRegions[2]->SampleStartOffset = 700;
    high->pDimensionRegions[3]->pSample = noise;
    high->pDimensionRegions[3]->SampleStartOffset = 250;

    // Strings: a stereo sample over two channels, played round robin.
    gig::Instrument* strings = file.AddInstrument();
    strings->pInfo->Name = "Strings";
    gig::Region* wide = strings->AddRegion();
    wide->SetKeyRange(36, 96);
    AddDimension(wide, gig::dimension_samplechannel, 1);
    AddDimension(wide, gig::dimension_roundrobin, 1);
    for (int d = 0; d < 4; ++d)
        wide->pDimensionRegions[d]->pSample = d < 2 ? pad : bell;

    // Bells: one plain region, and a release sample that starts at 0 here.
    gig::Instrument* bells = file.AddInstrument();
    bells->pInfo->Name = "Bells";
    gig::Region* plain = bells->AddRegion();
    plain->SetKeyRange(72, 84);
    plain->pDimensionRegions[0]->pSample = bell;
    gig::Region* tail = bells->AddRegion();
    tail->SetKeyRange(85, 90);
    AddDimension(tail, gig::dimension_releasetrigger, 1);
    tail->pDimensionRegions[1]->pSample = kick;
    tail->pDimensionRegions[1]->SampleStartOffset = 90;

    file.Save(argv[1]);
    int seed = 1;
    for (gig::Sample* s : {kick, pad, bell, noise, unused})
        FillSample(s, frames, seed++);
    return 0;
}
