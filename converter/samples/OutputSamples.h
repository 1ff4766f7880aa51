#pragma once
// The headers and trailers of extracted sample files: WAV with a sampler
// chunk, AIFF with instrument and marker chunks, in the plain form or a
// target sampler's flavour; conversion of a whole image between the two;
// copying the frames out of a source image; splitting stereo data.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"
#include "converter/model/ZoneModel.h"

// Sample flavours: a target sampler's variant of a form. Others act as 0.
enum SampleFlavour : int {
    PlainFlavour = 0,
    GigaFlavour = 202,
    AkaiS5000Flavour = 232,
    RolandFlavour = 237,
    RolandLoopFlavour = 238,
    EnsoniqFlavour = 220,
};

// Completes the record's unset values (0 channels, rate, width, root key,
// high key and velocity) and builds header and trailer for a WAV (198) or
// AIFF (199), or the other samplers' forms NativeSampleHeaders.h lists;
// answers the header's length (0 for kinds without a form, which are left
// alone).
int BuildOutputSample(ByteBuffer& header, ByteBuffer& trailer, int mode, CWAVFileInfo& info, FileType code,
                      int flavour);
// The WAV sampler chunk of the record, replacing the trailer.
void BuildSmplChunk(ByteBuffer& trailer, int mode, const CWAVFileInfo& info, int flavour);
// A WAV image becomes an AIFF image or back.
void ConvertSampleImage(ByteBuffer& image, FileType source, FileType target);
// The frames of a source image as the target form wants them: byte order
// and, for stereo, interleaved or (split) the right channel apart.
void ExtractSampleData(const CWAVFileInfo& info, FileType target, FileType source, const ByteBuffer& image,
                       ByteBuffer& data, ByteBuffer& right, bool split);
// WAV keeps 8-bit samples unsigned, AIFF signed: between the two forms
// every 8-bit sample changes its top bit.
void ChangeEightBitSign(ByteBuffer& data);
// The sample kind (set where the code decides it) and flavour of a target
// sampler code.
int MapTargetSampleType(int code, FileType& sampleType);

// Split swap modes.
enum SplitSwap : int { SplitSwapNone = 0, SplitSwapLeft = 1, SplitSwapRight = 2, SplitSwapBoth = 3 };
// Interleaved stereo data becomes its left channel; the right channel goes
// to right.
void SplitStereoBuffer(ByteBuffer& data, ByteBuffer& right, int bitsPerSample, int swap);
