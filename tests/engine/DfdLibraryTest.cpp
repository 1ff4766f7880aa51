/*
 * Runs the disk streaming library through its raw entry points, against small files written for
 * each test. A test opens the library, gets a client from Initialize, gives it a buffer with
 * SetBufferSize, then pairs LoadSegment, which reads a byte range of a descriptor, with
 * GetSegment, which splits that range into one array per channel. GetSegment is given the same
 * byte position as the load before it, since the position identifies the segment. Terminate ends
 * the client. The tests check sample conversion, refused reads, reused descriptor numbers, memory
 * use and client counting.
 */
#include "engine/core/DfdBinding.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/VirtualMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The streaming library as the module builds it, opened by its own handle.
struct DfdLibraryUnderTest {
    // The checks here are EXPECT and not ASSERT because ASSERT returns from the function, which a
    // constructor does not allow. The casts are unchecked: each call type must match the signature
    // the library exports under that name.
    DfdLibraryUnderTest()
    {
        EXPECT_TRUE(library.Open(std::string(VANTREL_DFD_LIBRARY_FOLDER) + "/" + DfdBinding::LibraryFileName()));
        calls.Initialize = reinterpret_cast<DfdInitializeCall>(library.Symbol("Initialize"));
        calls.Terminate = reinterpret_cast<DfdTerminateCall>(library.Symbol("Terminate"));
        calls.SetBufferSize = reinterpret_cast<DfdSetBufferSizeCall>(library.Symbol("SetBufferSize"));
        calls.LoadSegment = reinterpret_cast<DfdLoadSegmentCall>(library.Symbol("LoadSegment"));
        calls.GetSegment = reinterpret_cast<DfdGetSegmentCall>(library.Symbol("GetSegment"));
        calls.GetNumClients = reinterpret_cast<DfdGetNumClientsCall>(library.Symbol("GetNumClients"));
    }
    os::DynamicLibrary library;
    DfdEntryPoints calls;
};

// The process id keeps test processes that run side by side off each other's files. Within one
// process the name must differ for files that exist together, and the caller removes the file.
std::string WriteDfdTestFile(const char* name, const std::vector<uint8_t>& bytes)
{
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("dfd_library_" + std::to_string(getpid()) + "_" + name);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a caller opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

TEST(DfdLibrary, SegmentsArriveConvertedPerChannelFromAnyPosition)
{
    DfdLibraryUnderTest dfd;
    const int32_t client = dfd.calls.Initialize();
    ASSERT_GE(client, 0);
    // 65,536 bytes leave ample room: the largest segment here is 700 frames of 2 floats, 5,600
    // bytes, plus what rounding to 4,096 adds.
    dfd.calls.SetBufferSize(client, 1 << 16, 0);
    // 2 channels, 3000 frames after a 5000-byte prefix, for each depth and
    // byte order: frame f of channel c holds a value of both signs.
    constexpr int32_t frames = 3000, prefix = 5000;
    // Values run from -1000 to 999. Frame 1234 gives 45658 % 2000 - 1000 = 658 in channel 0 and
    // -341 in channel 1, so swapped channels or shifted frames show.
    auto value = [](int32_t f, int32_t c) { return (f * 37 + c * 1001) % 2000 - 1000; };
    for (int32_t bits : {16, 24, 32}) {
        for (int32_t bigEndian : {0, 1}) {
            const int32_t bytes = bits / 8;
            std::vector<uint8_t> file(size_t(prefix), 0xAB);
            for (int32_t f = 0; f < frames; ++f) {
                for (int32_t c = 0; c < 2; ++c) {
                    uint8_t le[4];
                    if (bits == 32) {
                        float v = float(value(f, c)) * 0.001f;
                        std::memcpy(le, &v, 4);
                    } else {
                        // At 24 bits the value is scaled by 256 to reach the upper bytes: 658
                        // becomes 0x029200. The unsigned cast keeps the two's complement bits of
                        // negative values, of which the low 2 or 3 bytes are stored.
                        uint32_t v = uint32_t(value(f, c) * (bits == 24 ? 256 : 1));
                        for (int32_t b = 0; b < 4; ++b)
                            le[b] = uint8_t(v >> (8 * b));
                    }
                    // Only the bytes in use are reversed: a big-endian 24-bit sample is written as
                    // le[2], le[1], le[0].
                    for (int32_t b = 0; b < bytes; ++b)
                        file.push_back(bigEndian ? le[bytes - 1 - b] : le[b]);
                }
            }
            std::string path = WriteDfdTestFile("convert", file);
            int descriptor = open(path.c_str(), O_RDONLY);
            ASSERT_GE(descriptor, 0);
            for (int32_t alignment : {1, 4096}) {
                const int32_t first = 1234, count = 700, destination = 3;
                std::vector<uint8_t> left(size_t((count + destination) * bytes), 0);
                std::vector<uint8_t> right(left.size(), 0);
                void* channels[2] = {left.data(), right.data()};
                // The prefix keeps the position off a 4,096-byte boundary: at 16 bits it is 5000 +
                // 1234 * 4 = 9936, which is 1,744 bytes into a block. The aligned case therefore
                // has to find the segment inside a wider read.
                const int64_t position = prefix + int64_t(first) * 2 * bytes;
                ASSERT_NE(0, dfd.calls.LoadSegment(client, descriptor, position, int64_t(count) * 2 * bytes, alignment));
                dfd.calls.GetSegment(client, bigEndian, bits, channels, 2, destination, count, position, 0);
                for (int32_t c = 0; c < 2; ++c) {
                    const uint8_t* out = c == 0 ? left.data() : right.data();
                    for (int32_t i = 0; i < count; ++i) {
                        const uint8_t* p = out + int64_t(destination + i) * bytes;
                        double got;
                        if (bits == 16) {
                            int16_t v;
                            std::memcpy(&v, p, 2);
                            got = v;
                        } else if (bits == 24) {
                            // The three bytes go to the top of a 32-bit word so that the
                            // arithmetic shift back extends the sign. Bytes 00 FF FF give
                            // 0xFFFF0000, then -256, and -1 after the division that undoes the
                            // scaling.
                            got = double(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >>
                                         8) /
                                  256.0;
                        } else {
                            float v;
                            std::memcpy(&v, p, 4);
                            got = v;
                        }
                        // The float case repeats the multiplication used to write the file, so
                        // exact equality can be asked.
                        double want = bits == 32 ? double(float(value(first + i, c)) * 0.001f) : value(first + i, c);
                        ASSERT_EQ(want, got) << bits << " bits, big-endian " << bigEndian << ", frame " << i;
                    }
                }
                // Nothing before the destination frame is touched.
                EXPECT_EQ(0, left[0]);
            }
            close(descriptor);
            std::filesystem::remove(path);
        }
    }
    dfd.calls.Terminate(client);
}

TEST(DfdLibrary, ReadsItCannotCompleteAreRefusedAndDeliverNothing)
{
    DfdLibraryUnderTest dfd;
    const int32_t client = dfd.calls.Initialize();
    dfd.calls.SetBufferSize(client, 4096, 0);
    std::string path = WriteDfdTestFile("short", std::vector<uint8_t>(10000, 7));
    int descriptor = open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    // Two bytes of 7 make 0x0707, so a -1 left in place proves that nothing was delivered. The
    // largest request below is 2,049 samples, which fits in the array.
    std::vector<int16_t> out(4000, -1);
    void* channels[1] = {out.data()};
    struct Case {
        int64_t position, bytes;
        int32_t alignment;
    } refused[] = {
        {9000, 2000, 1},    // past the end of the file
        {9000, 2000, 512},  // past the end, aligned
        {0, 4098, 1},       // more than the buffer holds
        {-2, 100, 1},       // before the file
    };
    for (const Case& c : refused) {
        EXPECT_EQ(0, dfd.calls.LoadSegment(client, descriptor, c.position, c.bytes, c.alignment)) << c.position;
        dfd.calls.GetSegment(client, 0, 16, channels, 1, 0, int32_t(c.bytes / 2), c.position, 0);
        EXPECT_EQ(-1, out[0]) << c.position;
    }
    // A delivery must name the position that was loaded and stay in it.
    ASSERT_NE(0, dfd.calls.LoadSegment(client, descriptor, 100, 200, 1));
    // The loaded 200 bytes are 100 mono frames. The first call names position 102 instead of 100,
    // the second asks for 101 frames, one more than was loaded.
    dfd.calls.GetSegment(client, 0, 16, channels, 1, 0, 100, 102, 0);
    dfd.calls.GetSegment(client, 0, 16, channels, 1, 0, 101, 100, 0);
    EXPECT_EQ(-1, out[0]);
    // The two refused deliveries must not have discarded the segment: the correct request still
    // gets it, and stops after sample 99.
    dfd.calls.GetSegment(client, 0, 16, channels, 1, 0, 100, 100, 0);
    EXPECT_EQ(0x0707, out[0]);
    EXPECT_EQ(0x0707, out[99]);
    EXPECT_EQ(-1, out[100]);
    close(descriptor);
    std::filesystem::remove(path);
    dfd.calls.Terminate(client);
}

// The library reads through descriptors of its own: a caller's descriptor
// number that comes to name another file reads that file, also while the
// first one is gone from the folder.
TEST(DfdLibrary, AReusedDescriptorNumberReadsItsNewFile)
{
    DfdLibraryUnderTest dfd;
    const int32_t client = dfd.calls.Initialize();
    dfd.calls.SetBufferSize(client, 4096, 0);
    // Three 16-bit channels: frame f of channel c holds seed + 10 f + c.
    auto contents = [](int16_t seed) {
        std::vector<uint8_t> bytes;
        for (int32_t f = 0; f < 100; ++f)
            for (int32_t c = 0; c < 3; ++c) {
                // The cast wraps negative values to their two's complement: -500 becomes 0xFE0C,
                // stored as 0C FE.
                const auto v = uint16_t(seed + 10 * f + c);
                bytes.push_back(uint8_t(v));
                bytes.push_back(uint8_t(v >> 8));
            }
        return bytes;
    };
    const std::string first = WriteDfdTestFile("first", contents(-500));
    const std::string second = WriteDfdTestFile("second", contents(1000));
    const int descriptor = open(first.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    for (int16_t seed : {int16_t(-500), int16_t(1000)}) {
        std::vector<int16_t> out[3];
        void* channels[3];
        for (int32_t c = 0; c < 3; ++c) {
            out[c].assign(40, 0);
            channels[c] = out[c].data();
        }
        // A frame is 6 bytes, so this reads 40 frames from frame 20. Both passes ask the same
        // client for the same range of the same descriptor number, so data kept from the first
        // file would show as values of the wrong seed.
        ASSERT_NE(0, dfd.calls.LoadSegment(client, descriptor, 6 * 20, 6 * 40, 1));
        dfd.calls.GetSegment(client, 0, 16, channels, 3, 0, 40, 6 * 20, 0);
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t i = 0; i < 40; ++i)
                ASSERT_EQ(seed + 10 * (20 + i) + c, out[c][size_t(i)]) << "seed " << seed << ", channel " << c;
        // The open descriptor still refers to the removed file until dup2 points its number at the
        // second one. In the second pass the file is already gone, and remove just returns false.
        std::filesystem::remove(first);
        const int reopened = open(second.c_str(), O_RDONLY);
        ASSERT_GE(reopened, 0);
        ASSERT_EQ(descriptor, dup2(reopened, descriptor));
        close(reopened);
    }
    close(descriptor);
    std::filesystem::remove(second);
    dfd.calls.Terminate(client);
}

// The pages of this process the system holds in memory, by its own count.
int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    // The first two fields of statm are the total and the resident size, both in pages. The total
    // is read only to get to the second.
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * int64_t(sysconf(_SC_PAGESIZE));
}

// A client's buffer, locked in RAM or not, takes no memory before its first
// load: an engine that never streams (a render of samples held in memory)
// pays nothing for it. The first load fills it and delivers its segment.
TEST(DfdLibrary, ABufferTakesNoMemoryUntilTheFirstLoad)
{
    DfdLibraryUnderTest dfd;
    constexpr int64_t Buffer = 6 << 20;
    // Room to lock the whole buffer, where the system allows it.
    os::AllowLockedMemory(uint64_t(2 * Buffer));
    const int32_t client = dfd.calls.Initialize();
    ASSERT_GE(client, 0);
    // Taken after Initialize, so that the difference covers SetBufferSize alone.
    const int64_t before = ResidentBytes();
    dfd.calls.SetBufferSize(client, Buffer, 1);
    // An eighth of the buffer, 786,432 bytes, allows for unrelated growth of the process, while a
    // buffer whose pages were all touched would add about 6 MB.
    EXPECT_LT(ResidentBytes() - before, Buffer / 8);

    std::vector<uint8_t> bytes(4000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    const std::string path = WriteDfdTestFile("first_load.raw", bytes);
    int descriptor = open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(dfd.calls.LoadSegment(client, descriptor, 100, 2000, 1), 1);
    std::vector<int16_t> channel(1000, 0);
    void* channels[] = {channel.data()};
    dfd.calls.GetSegment(client, 0, 16, channels, 1, 0, 1000, 100, 0);
    for (int32_t f = 0; f < 1000; ++f) {
        int16_t expected;
        // Frame 0 is made of file bytes 100 and 101, which hold 188 and 195. Copying them straight
        // into an int16_t matches the little-endian request on a little-endian host.
        std::memcpy(&expected, bytes.data() + 100 + 2 * f, 2);
        ASSERT_EQ(channel[size_t(f)], expected) << f;
    }
    close(descriptor);
    std::filesystem::remove(path);
    dfd.calls.Terminate(client);
}

TEST(DfdLibrary, ClientsAreCountedUntilTerminated)
{
    DfdLibraryUnderTest dfd;
    // Counts are compared with this starting value, so clients that already exist do not matter.
    const int32_t before = dfd.calls.GetNumClients();
    int32_t a = dfd.calls.Initialize();
    int32_t b = dfd.calls.Initialize();
    EXPECT_NE(a, b);
    EXPECT_EQ(before + 2, dfd.calls.GetNumClients());
    dfd.calls.Terminate(a);
    // Ending the same client twice must count once: the total stays at before + 1 because b is
    // still alive.
    dfd.calls.Terminate(a);
    EXPECT_EQ(before + 1, dfd.calls.GetNumClients());
    dfd.calls.Terminate(b);
    EXPECT_EQ(before, dfd.calls.GetNumClients());
    // A dead client reads nothing.
    EXPECT_EQ(0, dfd.calls.LoadSegment(a, 0, 0, 2, 1));
}

} // namespace
