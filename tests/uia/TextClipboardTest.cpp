// The text clipboard over the headless backend: Windows-1252 inside and
// UTF-8 on the clipboard, carriage returns dropped on paste, the text read
// to its first zero, and every failure leaving the text as it was.
#include "gp/src/Text/String.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/TextClipboard.h"

#include <gtest/gtest.h>

using namespace OV::UIA;

namespace {

// Gives each test a fresh headless connection, which the layer owns from SetUp on.
class HeadlessClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto headless = std::make_unique<window::HeadlessConnection>();
        // The raw pointer has to be taken before the move, which leaves the local one null.
        connection = headless.get();
        SetNativeConnection(std::move(headless));
    }
    void TearDown() override { SetNativeConnection(nullptr); }

    std::string Offered()
    {
        // Starts with a marker, so an empty clipboard text can be told from a read that delivered
        // nothing.
        std::string utf8 = "nothing";
        EXPECT_TRUE(connection->ReadClipboard(utf8));
        return utf8;
    }

    // Valid only while the layer holds this connection; it must not be used once another one or
    // null has been set.
    window::HeadlessConnection* connection = nullptr;
};

// Text() can be null, and a std::string must not be built from a null pointer.
std::string TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

} // namespace

TEST_F(HeadlessClipboard, CopiesGoOutAsUtf8AndPastesComeBackAsWindows1252)
{
    struct Case {
        const char* what;
        std::string offered; // UTF-8, as another program offers it
        std::string pasted;  // Windows-1252
    };
    // The replacement is one '_' per character, whatever its length in bytes: the four-byte
    // U+1D11E gives one as well. In the ill-formed case C3 opens a two-byte sequence that '('
    // cannot continue, so C3 alone is replaced and '(' stays. The text with a zero inside needs
    // its length of 5, or the literal would already end at "ab".
    const Case cases[] = {
        {"two lines with CR LF", "one\r\ntwo", "one\ntwo"},
        {"a lone CR goes too", "a\rb\r", "ab"},
        {"typographic characters of the code page", "\xE2\x82\xAC \xE2\x80\x9C\xE2\x80\x9D \xC5\xA1",
         "\x80 \x93\x94 \x9A"},
        {"characters without a form", "\xE2\x9C\x93 \xF0\x9D\x84\x9E \xD0\x96", "_ _ _"},
        {"ill-formed UTF-8", "a\xC3(b", "a_(b"},
        {"the text ends at its first zero", std::string("ab\0cd", 5), "ab"},
        {"the empty text", "", ""},
    };
    for (const Case& c : cases) {
        connection->SetForeignClipboardText(c.offered);
        EXPECT_TRUE(IsClipboardTextAvailable()) << c.what;
        // The old content shows that a paste replaces the text and does not append to it.
        String text("before");
        EXPECT_TRUE(PasteTextFromClipboard(text)) << c.what;
        EXPECT_EQ(TextOf(text), c.pasted) << c.what;
    }

    CopyTextToClipboard("Caf\xE9 \x80\r\n");
    EXPECT_EQ(Offered(), "Caf\xC3\xA9 \xE2\x82\xAC\r\n") << "a copy keeps its carriage returns";
    CopyTextToClipboard(nullptr);
    EXPECT_EQ(Offered(), "") << "a null text copies as the empty text";
    EXPECT_TRUE(IsClipboardTextAvailable());

    // Every byte but zero and CR survives the way out and back.
    std::string all;
    // The counter is an int because a byte could not reach 256. The range includes 81, 8D, 8F, 90
    // and 9D, which Windows-1252 leaves without a character; they must come back too.
    for (int byte = 1; byte < 256; ++byte)
        all += char(byte);
    CopyTextToClipboard(all.c_str());
    String text;
    ASSERT_TRUE(PasteTextFromClipboard(text));
    all.erase(all.find('\r'), 1);
    EXPECT_EQ(TextOf(text), all);
}

TEST_F(HeadlessClipboard, FailuresLeaveTheTextUnchanged)
{
    String text("unchanged");
    EXPECT_FALSE(IsClipboardTextAvailable()) << "nobody holds the clipboard";
    EXPECT_FALSE(PasteTextFromClipboard(text));
    EXPECT_STREQ(text.Text(), "unchanged");

    connection->SetForeignClipboardText("never sent", false);
    EXPECT_FALSE(IsClipboardTextAvailable()) << "its holder does not answer";
    EXPECT_FALSE(PasteTextFromClipboard(text));
    EXPECT_STREQ(text.Text(), "unchanged");

    CopyTextToClipboard("ours");
    connection->EmptyClipboard();
    EXPECT_FALSE(IsClipboardTextAvailable()) << "its holder went away";
    EXPECT_FALSE(PasteTextFromClipboard(text));
    EXPECT_STREQ(text.Text(), "unchanged");

    // Without a window system no connection opens.
    SetNativeConnection(nullptr);
    // The layer opens a connection on demand as these variables direct, so both must be gone, or
    // the next call could bring one back.
    testing_support::ScopedEnvironment noBackend("VANTREL_WINDOW", nullptr);
    testing_support::ScopedEnvironment noDisplay("DISPLAY", nullptr);
    EXPECT_FALSE(IsClipboardTextAvailable());
    EXPECT_FALSE(PasteTextFromClipboard(text));
    EXPECT_STREQ(text.Text(), "unchanged");
    CopyTextToClipboard("lost");
    EXPECT_EQ(FindNativeConnection(), nullptr);
}
