/*
 * Gives the converter tests a throwaway folder, a way to run one test in a new process, and copies
 * between strings and byte buffers. A ScratchFolder makes its root on construction, hands out
 * paths below it and deletes the tree on destruction, so those paths must not be used after the
 * object is gone.
 */
#include "tests/converter/ConverterTestSupport.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::string MakeTemporaryFolder()
{
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string, and that
    // same string then holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vconvert-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot make a scratch folder";
    return pattern;
}

} // namespace

void ExpectPassesInFreshProcess(const char* variable, const std::string& filter)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string output =
        RunCommand("VANTREL_TEST_HOST_FOLDER= " + std::string(variable) + "=1 '" + self + "' --gtest_filter='" + filter +
                   "' 2>&1");
    // A filter that matches nothing also ends without a failure but reports 0 tests, so asking for
    // exactly one catches a misspelt filter.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

ScratchFolder::ScratchFolder() : root_(MakeTemporaryFolder()) {}

ScratchFolder::~ScratchFolder()
{
    // Folders a test made unreadable are opened up again first.
    RunCommand("chmod -R u+rwx '" + root_ + "' && rm -rf '" + root_ + "'");
}

std::string ScratchFolder::Os(std::string_view name) const
{
    return name.empty() ? root_ : root_ + "/" + std::string(name);
}

void ScratchFolder::Write(std::string_view name, const std::string& bytes) const
{
    std::filesystem::create_directories(std::filesystem::path(Os(name)).parent_path());
    WriteBytes(Os(name), bytes);
}

ByteBuffer BufferOf(const std::string& bytes)
{
    ByteBuffer buffer;
    buffer.Allocate(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer.Data(), bytes.data(), bytes.size());
    return buffer;
}

std::string BytesOf(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<std::size_t>(buffer.Size()));
}
