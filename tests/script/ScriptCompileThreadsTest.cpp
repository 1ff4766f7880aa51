// Compilations of one engine share its scanner: run from several threads at
// once, each must get what it gets alone.

#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ScriptCompileThreads, CompilationsOfOneEngineRunOneAtATime)
{
    const std::vector<std::string> texts = {
        Init(Repeat("$x := 1 + 2 * 3\n", 400)),
        Init("declare @s\n@s := \"" + std::string(100000, 'a') + "\"\n") + "on note\n$y := 1\nend on\n",
        Init(Repeat("$x := 1\n", 300) + "$x = 1\n"),
        "{ " + std::string(70000, 'c') + " }\n" + Init("$z := 4\n"),
    };
    // One host for all the scripts, hence one lexer: this sharing is what the test puts under
    // load.
    ScriptTestHost host;
    std::vector<std::string> alone;
    for (const std::string& text : texts) {
        Script script;
        BindScript(script, host, false);
        script.Compile(text.c_str());
        // An outcome is the error text and then 1 or 0 for whether the program has callbacks.
        alone.push_back(Text(script.errorText) + "/" + std::to_string(script.callbacks != nullptr));
    }
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized after, so thread t can append to seen[t]
    // without a lock.
    std::vector<std::vector<std::string>> seen(texts.size());
    for (std::size_t t = 0; t < texts.size(); ++t) {
        // t is copied because the loop goes on changing it; the rest is captured by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                Script script;
                BindScript(script, host, false);
                script.Compile(texts[t].c_str());
                seen[t].push_back(Text(script.errorText) + "/" + std::to_string(script.callbacks != nullptr));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < texts.size(); ++t)
        for (const std::string& result : seen[t])
            EXPECT_EQ(alone[t], result) << t;
}

} // namespace
