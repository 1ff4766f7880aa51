// Feeds arbitrary bytes to the waveform-overview cache reader: the first
// byte chooses whether the rest is the cache file beside a sample file (with
// its extension check) or a record inside a larger file at an offset of 1
// to 4, either to the file's end or within a share of it as a container
// entry gives it. A read must either be refused, leaving the overview empty,
// or give exactly channels × blocks entries that the record's bytes really
// held; an accepted record must write and read back unchanged.

#include "fuzz/SampleFuzzFolder.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/WaveformOverview.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool WriteBytes(const std::string& file, const uint8_t* data, std::size_t size)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    const bool complete = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && complete;
}

Path NativePathOf(const std::string& file)
{
    Path path;
    path.SetFromNativeText(file.c_str());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const std::string& folder = SampleFuzzFolder();
    const int64_t offset = data[0] % 5;
    // Up to 50 bytes short of the file's end, or the whole file.
    const int64_t shortBy = data[0] / 5;
    const int64_t rest = int64_t(size - 1) - offset;
    const int64_t length = offset > 0 && shortBy > 0 ? std::max<int64_t>(rest - shortBy, 0) : -1;
    const std::string sampleFile = folder + "/input.wav";
    const std::string cacheFile = offset == 0 ? folder + "/input.vqo" : folder + "/container.bin";
    // The sample file is written first, so that the cache is never older.
    if (offset == 0 && !WriteBytes(sampleFile, data, 0))
        return 0;
    if (!WriteBytes(cacheFile, data + 1, size - 1))
        return 0;

    WaveformOverview overview;
    const bool read = overview.Read(NativePathOf(offset == 0 ? sampleFile : cacheFile), offset, length);
    Check(read == overview.loaded);
    if (!read) {
        Check(overview.entries.GetCount() == 0);
        return 0;
    }
    const uint64_t count = uint64_t(overview.channelCount) * uint64_t(overview.blockCount);
    Check(overview.channelCount > 0 && overview.blockCount > 0);
    Check(overview.entries.GetCount() == count);
    Check(WaveformOverview::HeaderBytes + count * 4 <= uint64_t(length >= 0 ? length : rest));
    Check(overview.extension[WaveformOverview::ExtensionBytes - 1] == 0);

    const std::string copy = folder + "/copy.wav";
    if (!WriteBytes(copy, data, 0) || !overview.Write(NativePathOf(copy)))
        return 0;
    WaveformOverview back;
    Check(back.Read(NativePathOf(copy), 0));
    Check(back.channelCount == overview.channelCount && back.blockCount == overview.blockCount);
    for (uint32_t i = 0; i < uint32_t(count); ++i)
        Check(*back.entries.GetElement(i) == *overview.entries.GetElement(i));
    return 0;
}
