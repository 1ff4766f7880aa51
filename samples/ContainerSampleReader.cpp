// Samples stored as entries of monolith containers: WAV or AIFF files read
// where they lie inside the container file, within their entry.

#include "gp/src/Common/File.h"
#include "gp/src/Common/FileTypeDetection.h"
#include "gp/src/Common/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/ContainerSampleEntry.h"
#include "samples/Sample.h"
#include "samples/SampleLoadResult.h"
#include "samples/SampleReaderSupport.h"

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
    switch (header.kind) {
    case ContainerSampleWav:
        return ReadWav(containerPath, offset, header.sampleSize);
    case ContainerSampleAiff:
        return ReadAiff(containerPath, offset, header.sampleSize);
    default:
        if (ReadWav(containerPath, offset, header.sampleSize) == SampleLoadOk)
            return SampleLoadOk;
        return ReadAiff(containerPath, offset, header.sampleSize) == SampleLoadOk ? SampleLoadOk
                                                                                   : SampleLoadNotThisFormat;
    }
}
