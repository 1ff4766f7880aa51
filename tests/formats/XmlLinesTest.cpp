// Value lines are put together without printf; they must be the bytes the
// printf forms give, which the loader and stored files rely on.
#include "formats/xml/XmlLines.h"

#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string PrintfValueLine(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

std::string PrintfValueLine(int level, const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return std::string(std::size_t(level) * 2, ' ') + text + "\n";
}

// Clears flush-to-zero and denormals-are-zero for its lifetime.
struct IeeeDenormals {
    IeeeDenormals() : previous(_mm_getcsr()) { _mm_setcsr(previous & ~0x8040u); }
    ~IeeeDenormals() { _mm_setcsr(previous); }
    IeeeDenormals(const IeeeDenormals&) = delete;
    IeeeDenormals& operator=(const IeeeDenormals&) = delete;
    const unsigned int previous;
};

TEST(XmlValueLines, NumbersAndKeywordsAreThePrintfBytes)
{
    // The engine's block turns on flush-to-zero for good on the thread that renders it, and an earlier
    // test in this process may have rendered: printf itself reads denormals as they are, so the writer
    // is compared on a thread with IEEE denormals.
    const IeeeDenormals ieeeDenormals;
    ScratchFolder scratch;
    File file;
    ASSERT_EQ(file.Open(NativePath(scratch / "v.txt"), true, true, false, NoFileType), ResultOk);
    std::string expected;
    const int64_t integers[] = {0, 1, -1, 127, INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, 1000000007};
    for (int64_t value : integers) {
        WriteXmlInteger(file, 2, "n", value);
        expected += PrintfValueLine(2, "<V name=\"%s\" value=\"%lld\"/>", "n", static_cast<long long>(value));
    }
    std::vector<double> reals = {0.0, -0.0, 0.5, 0.1, 1.0 / 3.0, -2.5e-300, 1e300, DBL_MIN, DBL_MAX,
                                 std::numeric_limits<double>::denorm_min(), 12345678901234567890.0, 440.0f, 0.3f,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::nan(""), -1.0, 4096.0, 1e18, -123456789012.0, 0x1p53 + 2.0, 0x1p63 - 1024.0,
                                 0x1p63, -0x1p63, 1e22, 1e23, 0x1p64, -0.5};
    std::mt19937_64 random(11);
    for (int i = 0; i < 2000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            reals.push_back(value);
        const double mantissa = static_cast<double>(random() % 100000);
        const int exponent = static_cast<int>(random() % 80) - 40;
        reals.push_back(std::ldexp(mantissa, exponent));
    }
    // A host's comma locale changes nothing.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (double value : reals)
        WriteXmlReal(file, 1, "r", value);
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    for (double value : reals)
        expected += PrintfValueLine(1, "<V name=\"%s\" value=\"%.23g\"/>", "r", value);
    WriteXmlKeyword(file, 0, "mode", "kill_oldest");
    WriteXmlBool(file, 3, "on", true);
    const std::string longText(140'000, 'k');
    WriteXmlKeyword(file, 0, "long", longText.c_str());
    expected += "<V name=\"mode\" value=\"kill_oldest\"/>\n      <V name=\"on\" value=\"yes\"/>\n<V name=\"long\" value=\"" +
                longText + "\"/>\n";
    EXPECT_EQ(file.GetLinesWritten(), static_cast<int>(std::size(integers) + reals.size() + 3));
    file.Close();
    EXPECT_EQ(ReadBytes(scratch / "v.txt"), expected);

    // Element versions, every one of them, as "%x.%x" gives them.
    for (unsigned version = 0; version <= 0xFFFF; ++version) {
        char text[8];
        std::snprintf(text, sizeof text, "%x.%x", version >> 8, version & 0xFF);
        ASSERT_STREQ(XmlVersionText(uint16_t(version)).text, text);
    }
}

} // namespace
