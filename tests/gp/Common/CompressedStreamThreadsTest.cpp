// Compressed streams on several threads at once: each has its own buffers,
// so a state saved on one thread cannot corrupt a patch saved on another.
#include "gp/src/Files/CompressedFile.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Appends whole lines until at least 150000 bytes are reached, so the length overshoots by less
// than one line. The index step differs per thread, 0, 3, 6 for thread 0 and 0, 4, 8 for thread 1,
// so bytes from another thread would show up as a mismatch.
std::string ThreadPayload(int thread)
{
    std::string bytes;
    for (int i = 0; bytes.size() < 150'000; ++i)
        bytes += "<V2_Group t=\"" + std::to_string(thread) + "\" i=\"" + std::to_string(i * (thread + 3)) + "\"/>\n";
    return bytes;
}

TEST(CompressedStreamThreads, ConcurrentStreamsKeepTheirOwnData)
{
    ScratchFolder scratch;
    constexpr int Threads = 6;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop changes it while threads already run; the rest
        // is shared by reference and outlives them through the joins below.
        threads.emplace_back([&, t] {
            std::string payload = ThreadPayload(t);
            for (int round = 0; round < 3; ++round) {
                CompressedMemoryStream memory;
                if (memory.OpenMemory(nullptr, 0, true) != ResultOk)
                    ++failures;
                for (std::size_t at = 0; at < payload.size(); at += 999)
                    memory.Write(payload.data() + at, static_cast<uint32_t>(std::min<std::size_t>(999, payload.size() - at)));
                memory.Close();

                // One file name per thread keeps the threads off each other's files; later rounds
                // write the same name again.
                std::string name = scratch / ("t" + std::to_string(t) + ".z");
                CompressedFile file;
                if (file.Open(NativePath(name), true, true, false, NoFileType) != ResultOk)
                    ++failures;
                // The buffer holds the memory stream's compressed output, which now goes through a
                // second stream; reading back undoes the two layers in reverse order.
                file.Write(memory.GetBuffer(), memory.GetBufferSize());
                file.Close();

                CompressedFile outer;
                CompressedMemoryStream inner;
                std::string compressed(memory.GetBufferSize(), '\0');
                if (outer.Open(NativePath(name), false, false, false, NoFileType) != ResultOk ||
                    outer.Read(compressed.data(), memory.GetBufferSize()) != memory.GetBufferSize() ||
                    inner.OpenMemory(compressed.data(), memory.GetBufferSize(), false) != ResultOk)
                    ++failures;
                // One byte more than the payload is asked for, so a return of exactly
                // payload.size() also shows that the stream ends there.
                std::string back(payload.size() + 1, '\0');
                if (inner.Read(back.data(), static_cast<uint32_t>(back.size())) != payload.size() ||
                    back.compare(0, payload.size(), payload) != 0)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

} // namespace
