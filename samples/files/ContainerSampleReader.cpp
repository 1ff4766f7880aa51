// Samples stored as entries of monolith containers: WAV or AIFF files read
// where they lie inside the container file, within their entry, with the
// waveform overview the entry stores behind the file.

#include "gp/src/Files/File.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/files/ContainerSampleEntry.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/files/SampleReaderSupport.h"

int32_t Sample::ReadContainerEntry(const Path& path)
{
    Path containerPath, member;
    if (!path.SplitContainerPath(containerPath, member))
        return SampleLoadCannotOpen;
    ContainerSampleHeader header;
    uint32_t offset = 0;
    {
        File container;
        if (container.Open(containerPath, false, false, false, SampleReadTypeCode) != ResultOk)
            return SampleLoadCannotOpen;
        // Entry offsets count from behind the patch header of a patch file.
        offset = HasPatchHeader(container) ? ContainerFileHeader::Size : 0;
        if (!OpenContainerSampleEntry(container, member, offset, header))
            return SampleLoadCannotOpen;
    }

    inContainer = 1;
    const bool firstWindow = loadMode == 0;
    int32_t result;
    switch (header.kind) {
    case ContainerSampleWav:
        result = ReadWav(containerPath, offset, header.sampleSize);
        break;
    case ContainerSampleAiff:
        result = ReadAiff(containerPath, offset, header.sampleSize);
        break;
    default:
        result = ReadWav(containerPath, offset, header.sampleSize);
        if (result != SampleLoadOk)
            result = ReadAiff(containerPath, offset, header.sampleSize) == SampleLoadOk ? SampleLoadOk
                                                                                        : SampleLoadNotThisFormat;
        break;
    }
    // The entry stores the sample's overview record right behind the file;
    // the record must lie within the size the entry gives it, or a damaged
    // record would take the next entry's bytes for its values.
    if (result == SampleLoadOk && firstWindow && header.overviewSize > 0)
        overview.Read(containerPath, int64_t(offset) + header.sampleSize, header.overviewSize);
    return result;
}
