/*
 * Checks which lines of a dropped URI list ParseUriList turns into absolute local file names. Many
 * rows put a good line after bad ones, to show that a refused line does not end the reading. Names
 * come back decoded and in the order of the list.
 */
#include "platform/window/UriList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using window::MaxDroppedNameBytes;
using window::ParseUriList;
using namespace std::string_literals;

TEST(UriList, EachLineIsTakenOrLeftOutOnItsOwn)
{
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> names;
    };
    const std::string longName = "/" + std::string(MaxDroppedNameBytes - 1, 'a');
    // Escapes are decoded once and the result is then judged: %41 gives A, while %C0%AF, an
    // overlong slash, is no valid UTF-8. A raw ? or # drops its line, but %3F and %23 become part
    // of the name. The s suffix on the control byte row keeps the text after its zero byte; a
    // plain literal would end there and lose /c.
    const Case cases[] = {
        {"a folder and a file, CR LF", "file:///home/u/Kits\r\nfile:///home/u/a.wav\r\n", {"/home/u/Kits", "/home/u/a.wav"}},
        {"LF alone and no final line end", "file:///a\nfile:///b", {"/a", "/b"}},
        {"this machine by name, and the one-slash form", "file://localhost/x\nfile://LocalHost/y\nfile:/z\n",
         {"/x", "/y", "/z"}},
        {"the scheme in any case", "FILE:///A.WAV\r\nFile:///b\r\n", {"/A.WAV", "/b"}},
        {"percent escapes, both cases of hex digits", "file:///S%C3%BC%c3%9f%20Drums/%25.wav\n", {"/Süß Drums/%.wav"}},
        {"a trailing slash stays", "file:///folder/\n", {"/folder/"}},
        {"comments and empty lines", "# from a file manager\r\n\r\nfile:///a\r\n#file:///b\r\n", {"/a"}},
        {"other schemes", "http://example.com/a.wav\nsmb://server/share/a.wav\ntrash:/a\nfile:///ok\n", {"/ok"}},
        {"other hosts", "file://server/a.wav\nfile://localhostx/a\nfile://local/a\nfile:///ok\n", {"/ok"}},
        {"relative names", "a.wav\nfile:a.wav\nfile:../a.wav\n./b\nfile://\nfile:\n/plain/path\n", {}},
        {"bad escapes", "file:///a%2\nfile:///a%\nfile:///a%zz\nfile:///a%g0\nfile:///ok%41\n", {"/okA"}},
        {"an escaped zero", "file:///a%00b\n", {}},
        {"escapes that are no UTF-8", "file:///a%FF\nfile:///%C3\nfile:///%C0%AF\nfile:///%ED%A0%80\n", {}},
        {"raw UTF-8 taken as it is", "file:///Gro\xC3\x9F\n", {"/Gro\xC3\x9F"}},
        {"raw bytes that are no UTF-8", "file:///a\xFF\n", {}},
        {"query and fragment marks", "file:///a?b\nfile:///a#b\nfile:///a%3Fb%23c\n", {"/a?b#c"}},
        {"raw control bytes", "file:///a\tb\nfile:///a\0b\nfile:///c\n"s, {"/c"}},
        {"a name as long as the system takes", "file://" + longName + "\n", {longName}},
        {"a name one byte longer", "file://" + longName + "b\nfile:///after\n", {"/after"}},
        {"a long line of escapes", "file:///" + std::string(40000, '%') + "\nfile:///after", {"/after"}},
        {"CR alone is no line end", "file:///a\rfile:///b\n", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseUriList(c.list), c.names) << c.name;
}
