/*
 * Pins down two steps in reading sample paths: turning the tagged notation that starts with @ into
 * a plain path, and joining a relative path to its base folder. Both tests run tables of input and
 * expected text, so a new rule needs just another row.
 */
#include "converter/files/StoredPathNotation.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredPathNotation, DecodesEverySegmentKind)
{
    // In @v001Cd003LibF00001005000a.wav, v with 001 takes C, d with 003 takes Lib, and F with 005
    // takes a.wav, which gives C:\Lib\a.wav.
    struct Case {
        std::u16string_view text;
        std::string expected;
    } cases[] = {
        {u"C:\\plain.wav", "C:\\plain.wav"},
        {u"@", ""},
        {u"@v001Cd003LibF00001005000a.wav", "C:\\Lib\\a.wav"},
        {u"@bbd004SndsF00001005000a.wav", "..\\..\\Snds\\a.wav"},
        {u"@v001Cg007Lib.gigd001sF01234005000Snare", "C:\\s\\Snare"},
        {u"@d001Sf005003a.wavxyz", "S\\a.wav"},
        {u"@bF-0001005000a.wav", "..\\a.wav"},
        {u"@F-0001005000a.wav", "a.wav"},
        {u"@d003Libm004.bak", "Lib.bak"},
        {u"@d003Libs002xxd001Z", "Lib\\Z"},
        // Cut short: what is there is read, nothing beyond the text.
        {u"@d009Lib", "Lib"},
        {u"@v0", ":\\"},
        {u"@F-00", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(DecodeEncodedPath(c.text)), c.expected) << N(c.text);
}

TEST(StoredPathNotation, RelativePathsResolveAgainstAFolder)
{
    struct Case {
        std::u16string_view base, path;
        std::string expected;
    } cases[] = {
        {u"C:\\Lib\\Patches\\", u"..\\Samples\\a.wav", "C:\\Lib\\Samples\\a.wav"},
        {u"C:\\Lib\\", u"a.wav", "C:\\Lib\\a.wav"},
        {u"C:\\Lib\\", u"Samples\\a.wav", "C:\\Lib\\Samples\\a.wav"},
        {u"C:\\Lib", u"Samples\\a.wav", "C:\\Lib\\Samples\\a.wav"},
        {u"C:\\Lib\\", u"D:\\x\\a.wav", "D:\\x\\a.wav"},
        {u"C:\\A\\B\\", u"..\\..\\..\\a.wav", "\\a.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(PathUtil::ResolveRelativePath(c.base, c.path)), c.expected);
}

} // namespace
