// Script callbacks post their warnings on the audio thread, inside the event
// processing, while the editor takes the status line on its timer and a
// loader posts on its own thread: the callbacks' posts take no lock (a post
// that meets the line taken is dropped), and every text the editor takes is
// one that was posted, whole.
#include "tests/engine/EngineFixture.h"
#include "tests/support/LockCounter.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

namespace script_status_threads_test {

std::string Warning(int32_t n) { return std::string(size_t(20 + n % 5 * 40), char('a' + n % 5)); }
std::string LoaderText(int32_t n) { return std::string(size_t(30 + n % 3 * 50), char('v' + n % 3)); }

TEST(ScriptStatusThreads, CallbacksPostWithoutWaitingBesideTheEditorAndALoader)
{
    std::unique_ptr<Engine> engine = MakeEngine();
    RecordingHandler handler;
    engine->SetEventHandler(&handler);
    std::set<std::string> posted;
    for (int32_t n = 0; n < 5; ++n)
        posted.insert(Warning(n));
    for (int32_t n = 0; n < 3; ++n)
        posted.insert(LoaderText(n));

    // The warnings are made before the callbacks run, as a script formats
    // them into its own buffers.
    std::string warnings[5];
    for (int32_t n = 0; n < 5; ++n)
        warnings[n] = Warning(n);
    long callbackLocks = 0;
    int32_t callbacks = 0;
    handler.onNote = [&](NoteRecord& note) {
        long before = LockCount();
        CountLocks(true);
        engine->PostStatusText(warnings[note.key % 5].c_str());
        CountLocks(false);
        callbackLocks += LockCount() - before;
        ++callbacks;
    };

    std::atomic<bool> running{true}, editing{false};
    std::thread audio([&] {
        WaitUntil([&] { return editing.load(); }, "the editor never began");
        NoteRecord payload;
        payload.Reset();
        for (int32_t chunk = 0; chunk < 3000; ++chunk) {
            handler.executed.clear();
            payload.key = int16_t(chunk % 128);
            payload.time = (chunk % 4) * 256 * 1024;
            engine->AddNoteRecord(payload);
            engine->ProcessEvents(1024);
        }
        running = false;
    });
    std::thread loader([&] {
        for (int32_t n = 0; running.load(); ++n) {
            engine->PostStatusText(LoaderText(n).c_str());
            std::this_thread::yield();
        }
    });
    int32_t torn = 0, taken = 0;
    String text;
    editing = true;
    for (bool last = false; !last;) {
        last = !running.load();
        // The editor polls on a timer, not in a tight loop.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (engine->TakeStatusText(text) == 0)
            continue;
        ++taken;
        torn += posted.count(text.Text() != nullptr ? text.Text() : "") == 0;
    }
    audio.join();
    loader.join();

    EXPECT_EQ(3000, callbacks);
    EXPECT_EQ(0, callbackLocks) << "a callback's post took a lock";
    EXPECT_GT(taken, 0);
    EXPECT_EQ(0, torn);
    // Outside the event processing a post from the same thread is never
    // dropped.
    engine->PostStatusText("after");
    ASSERT_EQ(1, engine->TakeStatusText(text));
    EXPECT_STREQ("after", text.Text());
}

} // namespace script_status_threads_test
