/*
 * Drives one window with xdotool from a thread of its own, then watches the test's flag. The
 * thread copies the strings but refers to done, so the flag must outlive it and the caller must
 * join it.
 */
#include "tests/support/UserBeside.h"

#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WindowPing.h"

#include <chrono>
#include <cstdlib>

std::thread UserBeside(const std::string& display, const std::string& title, const std::vector<std::string>& lines,
                       const std::atomic<bool>& done)
{
    return std::thread([display, title, lines, &done] {
        // The timeout bounds every xdotool run, above all the search, which with --sync blocks
        // until a window shows.
        const std::string xdotool =
            "DISPLAY=" + display + " timeout " + std::to_string(HangCeiling.count()) + " xdotool";
        std::string id = RunCommand(xdotool + " search --sync --onlyvisible --name '^" + title + "$' | head -1");
        while (!id.empty() && id.back() == '\n')
            id.pop_back();
        const unsigned long window = std::strtoul(id.c_str(), nullptr, 10);
        for (std::string line : lines) {
            if (line == "settle") {
                PingWindow(display, window);
                continue;
            }
            // An id of digits never contains the word, so replacing ends.
            for (std::size_t at; (at = line.find("WINDOW")) != std::string::npos;)
                line.replace(at, 6, id);
            RunCommand(xdotool + " " + line);
        }
        for (const auto end = std::chrono::steady_clock::now() + HangCeiling;
             !done && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Sent to the window itself: the keys a user types may be what
        // never reaches it.
        while (!done) {
            RunCommand(xdotool + " key --window " + id + " Escape");
            // Waits for the window's answer, so Escapes do not pile up faster than it takes them.
            PingWindow(display, window);
        }
    });
}
