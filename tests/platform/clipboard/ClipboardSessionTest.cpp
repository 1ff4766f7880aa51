// The clipboard as files of the user's: a block placed by one process is
// read by another that registers the same name, emptying takes every format,
// and a change is never seen half made.
#include "platform/clipboard/Clipboard.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::ScopedEnvironment;
using testing_support::TemporarySettings;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::set<std::string> Entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs body in a child process and answers its exit status.
template <typename Body>
int InChild(Body body)
{
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ClipboardSession, AnotherProcessReadsTheBlockUnderTheSameNameAndEmptyingTakesEveryFormat)
{
    TemporarySettings settings;
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", settings.Base().c_str());
    EXPECT_EQ(clipboard::Folder(), settings.Base().string() + "/Orvale/clipboard");

    const uint32_t zone = clipboard::RegisterFormat("__test_clp_zone_");
    const uint32_t text = clipboard::RegisterFormat("__test_text_");
    ASSERT_NE(zone, 0u);
    ASSERT_NE(text, 0u);
    EXPECT_NE(zone, text);
    EXPECT_EQ(clipboard::RegisterFormat("__test_clp_zone_"), zone);

    std::vector<uint8_t> big(200000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + 3);
    {
        clipboard::Session session;
        ASSERT_EQ(session.Open(true), 0);
        ASSERT_EQ(session.Empty(), 0);
        ASSERT_EQ(session.SetData(zone, big), 0);
        ASSERT_EQ(session.SetData(text, Bytes("words")), 0);
    }
    EXPECT_EQ(Entries(clipboard::Folder()),
              (std::set<std::string>{".lock", "format-__test_clp_zone_", "format-__test_text_"}))
        << "no temporary file is left";

    // A second process registers the names in its own order.
    EXPECT_EQ(InChild([&] {
                  const uint32_t otherText = clipboard::RegisterFormat("__test_text_");
                  const uint32_t otherZone = clipboard::RegisterFormat("__test_clp_zone_");
                  clipboard::Session session;
                  std::vector<uint8_t> read, words;
                  if (session.Open(false) != 0 || session.GetData(otherZone, read, big.size()) != 0 ||
                      session.GetData(otherText, words, 100) != 0)
                      return 1;
                  if (read != big || words != Bytes("words"))
                      return 2;
                  // One byte short of the block's size is too little room.
                  if (session.GetData(otherZone, read, big.size() - 1) != EFBIG || !read.empty())
                      return 3;
                  // It copies in turn: emptying takes the zone block too.
                  session.Close();
                  if (session.Open(true) != 0 || session.Empty() != 0 ||
                      session.SetData(otherText, Bytes("other")) != 0)
                      return 4;
                  return 0;
              }),
              0);

    clipboard::Session session;
    ASSERT_EQ(session.Open(false), 0);
    std::vector<uint8_t> read;
    EXPECT_EQ(session.GetData(zone, read, 1 << 20), ENOENT);
    EXPECT_EQ(session.GetData(text, read, 1 << 20), 0);
    EXPECT_EQ(read, Bytes("other"));
    EXPECT_EQ(session.SetData(text, Bytes("x")), EBADF) << "a reading session changes nothing";
}

TEST(ClipboardSession, FolderAndNamesThatCannotNameAFile)
{
    TemporarySettings settings;
    {
        // Without a runtime folder the blocks live below the settings root.
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(clipboard::Folder(), settings.User().string() + "/clipboard");
        const ScopedEnvironment relative("XDG_RUNTIME_DIR", "relative/folder");
        EXPECT_EQ(clipboard::Folder(), settings.User().string() + "/clipboard");
    }
    for (const std::string& name : std::vector<std::string>{"", "../escape", "a/b", ".hidden", std::string(65, 'x'), std::string("a\0b", 3)})
        EXPECT_EQ(clipboard::RegisterFormat(name), 0u) << name;
    EXPECT_NE(clipboard::RegisterFormat(std::string(64, 'x')), 0u);
    EXPECT_EQ(clipboard::FormatName(12345), "");
}

TEST(ClipboardSession, AReaderInAnotherProcessSeesEitherCopyWhole)
{
    TemporarySettings settings;
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", settings.Base().c_str());
    const uint32_t first = clipboard::RegisterFormat("__test_pair_a_");
    const uint32_t second = clipboard::RegisterFormat("__test_pair_b_");
    // Each copy places two blocks that carry the same number; a reader must
    // never see the first of one copy beside the second of another, nor a
    // short block.
    const int writer = fork();
    if (writer == 0) {
        for (int k = 0; k < 250; ++k) {
            clipboard::Session session;
            std::vector<uint8_t> block(4096 + size_t(k) * 13, uint8_t(k));
            if (session.Open(true) != 0 || session.Empty() != 0 || session.SetData(first, block) != 0 ||
                session.SetData(second, block) != 0)
                _exit(1);
        }
        _exit(0);
    }
    // Reads while the writer runs, then once after its last copy, which
    // must be there whole: a reader that only ever met an empty clipboard
    // would prove nothing.
    int seen = 0;
    int last = -1;
    auto readPair = [&] {
        clipboard::Session session;
        ASSERT_EQ(session.Open(false), 0);
        std::vector<uint8_t> a, b;
        int ra = session.GetData(first, a, 1 << 20);
        int rb = session.GetData(second, b, 1 << 20);
        if (ra == ENOENT && rb == ENOENT)
            return;
        ASSERT_EQ(ra, 0);
        ASSERT_EQ(rb, 0);
        ASSERT_EQ(a, b);
        ASSERT_EQ(a.size(), 4096 + size_t(a[0]) * 13);
        last = a[0];
        ++seen;
    };
    int status = -1;
    for (;;) {
        const bool ended = waitpid(writer, &status, WNOHANG) == writer;
        readPair();
        if (ended || ::testing::Test::HasFatalFailure())
            break;
    }
    if (::testing::Test::HasFatalFailure()) {
        waitpid(writer, &status, 0);
        return;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(last, 249) << "the read after the writer ended sees its last copy";
}

} // namespace
