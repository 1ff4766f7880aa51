#pragma once
// Finding the sample files that a program references by a stale path: the
// likely places beside the program, the folders where earlier samples of
// the session turned up, the disc a program came from, and at last the
// user. A found file of another kind than the target wants is converted
// into the output folder.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"
#include "converter/text/TextUtil.h"

#include <string>
#include <string_view>

struct MissingSampleRequest {
    // The window that owns the file-open box.
    void* owner = nullptr;
    std::u16string displayName;
    int sampleNumber = 0;
    std::u16string outputFolder;
    std::u16string sourceFolder;
    std::u16string programPath;
    FileType sourceType = 0;
    FileType targetType = 0;
    FileType expectedSampleType = 198;
};

// Locates the sample at samplePath: 2 when it is usable at resultPath (an
// existing file named as the file system spells it; or,
// for sources whose references stay as they are, left as given), 3 when
// the user cancelled the search, 1 when a found file could not be read for
// conversion, else the result of writing the converted file. When found,
// samplePath becomes the place where it was found, and the folder joins
// searchFolders.
int LocateMissingSample(const MissingSampleRequest& request, std::u16string& samplePath, std::u16string& resultPath,
                        TextList& searchFolders);

// Interleaved stereo frames become all left samples, then all right ones;
// swap mode 1 reverses the byte order of the left half, 2 of the right, 3
// of both.
void DeinterleaveStereo(ByteBuffer& data, int bitsPerSample, int swap);

// The mount point of the CD or DVD file system (iso9660, udf) that holds
// osPath, from a mount table in the form of /proc/self/mounts; empty when
// the path lies on another file system.
std::string FindDiscRoot(std::string_view mountTable, std::string_view osPath);
