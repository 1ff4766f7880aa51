// Reads arbitrary bytes as a loop of the REX library stand-in: its own
// parser and rendering of every slice at the loop's rate and at another,
// then the converter's REX path through the library itself, which renders
// the slices into files. Nothing may read outside the bytes, and a loop
// the parser accepts keeps every slice inside its frames.

#include "converter/readers/slices/RexLibraryBinding.h"
#include "converter/readers/slices/RexRendering.h"
#include "fuzz/ConverterFuzzFiles.h"
#include "platform/rex/loop/RexLoop.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    RexLoop loop;
    if (ParseRexLoop(data, static_cast<int64_t>(size), loop)) {
        for (const RexLoopSlice& slice : loop.slices) {
            if (int64_t(slice.firstFrame) + slice.frameCount > loop.FrameCount())
                std::abort();
            for (const int32_t rate : {loop.sampleRate, 44100}) {
                const int32_t length = RexSliceLength(loop, slice, rate);
                if (length > (1 << 22))
                    continue;
                std::vector<float> left(static_cast<std::size_t>(length)), right(left.size());
                RenderRexSlice(loop, slice, rate, 0, length, left.data(), right.data());
            }
        }
    }
    SetRexLibraryFolderForTesting(REX_LIBRARY_FOLDER);
    // The library carries coverage counters that libFuzzer records when it
    // is first loaded and reads after every run: one handle held for the
    // whole process keeps it mapped, so the converter's own opens and closes
    // only count references and never unmap what libFuzzer reads.
    [[maybe_unused]] static void* const resident = ::dlopen(RexLibraryPath().c_str(), RTLD_NOW | RTLD_NODELETE);
    const std::u16string path = WriteFuzzFile("loop.rx2", data, size);
    const std::string slices = FuzzFolder() + "/rex";
    std::filesystem::remove_all(slices);
    std::filesystem::create_directory(slices);
    RexInfo info{};
    std::vector<RexSliceInfo> records;
    std::string failure;
    RenderREXFile(path, FromOsPath(slices + "/x "), false, info, records, failure);
    return 0;
}
