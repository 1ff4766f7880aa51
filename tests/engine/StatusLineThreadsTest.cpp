// The status line is written by the loader and progress threads and taken
// by the editor's timer on its own thread: every text the editor takes is
// one that was posted, whole, never the start of one and the end of another.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace {

// Texts of differing lengths, each of one letter, so that a torn copy shows
// as a mix of letters or a wrong length.
std::string PostedText(int32_t n) { return std::string(size_t(40 + n % 7 * 30), char('a' + n % 7)); }

TEST(StatusLineThreads, TheEditorTakesOnlyWholePostedTexts)
{
    std::unique_ptr<Engine> engine = MakeEngine();
    std::set<std::string> posted;
    for (int32_t n = 0; n < 7; ++n)
        posted.insert(PostedText(n));
    std::atomic<bool> posting{true};
    std::thread loader([&] {
        for (int32_t n = 0; n < 20000; ++n)
            engine->PostStatusText(PostedText(n).c_str());
        posting = false;
    });
    int32_t taken = 0;
    int32_t torn = 0;
    String text;
    for (bool last = false; !last;) {
        last = !posting.load();
        if (engine->TakeStatusText(text) == 0)
            continue;
        ++taken;
        torn += posted.count(text.Text() != nullptr ? text.Text() : "") == 0;
    }
    loader.join();
    EXPECT_GT(taken, 0);
    EXPECT_EQ(0, torn);
    // The last poll came after the last post: the editor shows that text,
    // and a text is taken once.
    EXPECT_STREQ(PostedText(19999).c_str(), text.Text());
    EXPECT_EQ(0, engine->TakeStatusText(text));
}

} // namespace
