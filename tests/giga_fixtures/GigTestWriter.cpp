// Writes a GigaStudio file of a fixed shape for the converter's tests:
//   gig_test_writer <out.gig> <2|3>
// Three instruments with velocity, layer, release-trigger, sample-channel
// and round-robin dimensions, four samples (mono and stereo, 16 and 24 bit)
// in named groups, and release samples with start offsets.
#include <gig.h>

#include <cstdint>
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

// A deterministic ramp, so that every sample has its own bytes.
void FillSample(gig::Sample* sample, int frames, int seed)
{
    std::vector<uint8_t> bytes(std::size_t(frames) * sample->FrameSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + seed * 31);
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

} // namespace

int main(int argc, char** argv)
{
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
