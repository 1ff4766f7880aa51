#pragma once
// Roland S-7xx media: the two layouts of their fixed areas (hard disk and
// "Sound Disk"), sample-rate codes and the 16-bit FAT's chains of
// 9216-byte data clusters.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The hard-disk layout's fixed sectors.
constexpr int32_t RolandFatSector = 1028;
constexpr int32_t RolandFatSectors = 256;
constexpr int32_t RolandVolumeDirSector = 1284;
constexpr int32_t RolandPerformanceDirSector = 1292;
constexpr int32_t RolandPatchDirSector = 1324;
constexpr int32_t RolandPartialDirSector = 1388;
constexpr int32_t RolandSampleDirSector = 1644;
constexpr int32_t RolandPerformanceSector = 2220;
constexpr int32_t RolandPatchSector = 2732;
constexpr int32_t RolandPartialSector = 3756;
constexpr int32_t RolandSampleSector = 4780;
constexpr int32_t RolandDataSector = 5548;
constexpr int32_t RolandClusterSectors = 18;
constexpr int32_t RolandClusterBytes = 9216;
constexpr int32_t RolandMaxVolumes = 128, RolandMaxPerformances = 512, RolandMaxPatches = 1024,
                  RolandMaxPartials = 4096, RolandMaxSamples = 8192;
constexpr uint16_t RolandEmptySlot = 0xFFFF;

class CRolandDiskLocations {
public:
    virtual ~CRolandDiskLocations() = default;

    int32_t VolumeParamsStart = 0, PerformanceParamsStart = 0, PatchParamsStart = 0, PartialParamsStart = 0,
            SampleParamsStart = 0;
    int32_t VolumeDirStart = 0, PerformanceDirStart = 0, PatchDirStart = 0, PartialDirStart = 0, SampleDirStart = 0;
    int32_t VolumeDirSize = 0, PerformanceDirSize = 0, PatchDirSize = 0, PartialDirSize = 0, SampleDirSize = 0;
    int32_t MaxVolumes = 0, MaxPerformances = 0, MaxPatches = 0, MaxPartials = 0, MaxSamples = 0;
    int32_t PerformanceRecordSize = 0, PatchRecordSize = 0, PartialRecordSize = 0, SampleRecordSize = 0;
    int32_t SampleDataStart = 0;
    std::u16string DiskName;
    int32_t VolumeCount = 0, PerformanceCount = 0, PatchCount = 0, PartialCount = 0, SampleCount = 0;
    int32_t HasVolumes = 0;
    int32_t DirEntryStride = 32;
};

// Tells the layout from sector 0 (and sector 23 for a "Sound Disk").
void ReadRolandDiskLocations(std::u16string_view source, CRolandDiskLocations& locations);

// 48000, 44100, 24000, 22050, 30000, 15000, 32000, 16000 for codes 0..7
// and 16..23; 0 for any other code.
int32_t RolandSampleRateFromCode(int code);

// The n 0-based data cluster indexes from the one holding firstSector on,
// following the FAT (an LE16 per cluster number, the index + 2). True when
// each index is the previous one + 1 or the chain's end mark. A chain that
// leaves the FAT or comes back to a cluster of its own ends there (logged);
// the list then holds fewer than n indexes.
bool CheckRolandClusterChain(int32_t n, int64_t firstSector, const ByteBuffer& fat, std::vector<int32_t>& clusters);
// The listed clusters, one after the other, into target (9216 bytes each;
// what a medium does not hold reads as zeros). Always 2.
int ReadRolandClusterChain(std::u16string_view source, const std::vector<int32_t>& clusters, ByteBuffer& target);
