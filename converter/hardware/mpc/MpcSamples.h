#pragma once
// The sounds of an MPC container as WAV or AIFF files: each sound's
// description and frames prepared as the file wants them (a stereo ".snd"
// stores its left channel, then its right one), written, and listed in the
// written-files table under its sound number.

#include "converter/files/ByteBuffer.h"
#include "converter/hardware/mpc/MpcContainer.h"
#include "converter/model/CSampler.h"
#include "converter/sources/CSamplerObject.h"
#include "converter/sources/FileTypes.h"
#include "converter/model/ZoneModel.h"

#include <string_view>

// A sound's description and its frames in the byte order and channel
// layout of the sample kind; false when the sound holds no usable frames.
bool PrepareMPCSound(const ByteBuffer& container, const MpcSound& sound, FileType sampleType, CWAVFileInfo& info,
                     ByteBuffer& frames);

// The same for the sound of index (from 0) among the container's sounds.
bool PrepareMPCSound(const ByteBuffer& container, int32_t index, FileType sampleType, CWAVFileInfo& info,
                     ByteBuffer& frames);

// Writes every sound found: row r (r = 1, 2, ... in the container's order)
// holds the path, the name without extension and r twice; a sound not
// found or without frames leaves its row empty. Two names that make the
// same file name get distinct files. The first failed write ends the
// extraction with its code; 2 otherwise.
int ExtractMPCSamples(const ByteBuffer& container, std::u16string_view sampleFolder, FileTable& table,
                      FileType sampleType, SamplerObjectList& items);
