#pragma once
// What a file is, asked before the program loads, lists, copies or
// overwrites it: tests on the extension and on the first bytes, and the size
// and copy of a file or of a member of a monolith container.

#include <cstdint>

class Path;
class Stream;

// The stream begins with a ContainerFileHeader; its position is kept.
bool HasPatchHeader(Stream& stream);
// The file begins with a ContainerFileHeader whose monolith flag is 1.
bool IsMonolithPatchFile(const Path& path);
// The file, or the container member, begins with a first-generation
// PatchFileHeader.
bool CheckPatchFileMagic(const Path& path);
// The file begins with the kind magic of either patch header (any version,
// either byte order): a file of this program's or of its first generation,
// or one of theirs that neither reads.
bool FileHasPatchHeader(const Path& path);
// The same test on a compressed first-generation patch held in memory.
bool CheckPatchMagicInMemory(const void* bytes, uint32_t count);

// Extension tests, upper-cased and compared exactly.
bool GetPatchFileType(const Path& path); // VQI, VQM, VQB
bool IsMultiFile(const Path& path);      // VQM
bool IsTgaFile(const Path& path);        // TGA
bool IsContainerFile(const Path& path);  // VQS, VQX
// WAV, AIF, AIFF, SD2 and SND files are audio files; with the converter
// check a WAV or AIFF file that the converter library knows as a sampler's
// own format (file type 369 or 229) is not.
bool GetAudioFileType(const Path& path, bool checkConverter);
// The file begins with "vst samples,".
bool IsVstSamplesFile(const Path& path);

// The size of a file (its low 32 bits), or of a container member's data; 0
// when it cannot be found.
uint32_t GetFileSizeAtPath(const Path& path);
// Copies a file or a container member's data to a new file (created, or
// emptied first). 1 copied, or nothing to copy because both paths are the
// same; 0 when a path is empty or unusable, or when the copy fell short.
int CopyFileToPath(const Path& destination, const Path& source);
// The size and free space of the volume that holds an absolute folder: 1
// (both 0.0 when the system cannot tell), 0 for a file path or a path that
// is not absolute.
int GetDiskSpace(const Path& folder, double& totalBytes, double& freeBytes);
