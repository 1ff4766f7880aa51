#pragma once
// One Roland S-7xx volume, performance or patch with every object below it
// and the kept part of its samples' data, gathered from a medium into a
// self-contained object image: a 512-byte header, directory and parameter
// sections whose references are renumbered into the image's own record
// indexes (objects used several times placed once), then the sample data
// from a 9216-byte boundary.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string_view>

// Object kinds (FileType codes) of the image's top object.
constexpr int RolandVolumeKind = 60, RolandPerformanceKind = 61, RolandPatchKind = 62, RolandSampleKind = 64;
// The most sample words one image keeps.
constexpr int64_t RolandImageWordLimit = 36000000;

// Header offsets of the image.
constexpr int32_t RolandImagePerformanceDir = 36, RolandImagePatchDir = 40, RolandImagePartialDir = 44,
                  RolandImageSampleDir = 48, RolandImageVolumes = 52, RolandImagePerformances = 56,
                  RolandImagePatches = 60, RolandImagePartials = 64, RolandImageSamples = 68,
                  RolandImageData = 72, RolandImageCounts = 76;

// Fills image with the object image of the object whose parameter record
// lies at byte address of the medium (a sample alone: in the sections, its
// entry also in the header). Always 2: an address outside its
// area, or a volume without an entry, gives a header alone (logged).
int ReadRoland(std::u16string_view source, ByteBuffer& image, int64_t address, int kind);
