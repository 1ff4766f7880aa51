// The deliverable itself: what vconvert.so exports, what it needs, and that
// it loads.
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <set>
#include <sstream>

namespace {

// The build supplies the path. Two tests inspect the file with nm and readelf without loading it,
// and the last one loads it.
const std::string Library = VCONVERT_LIBRARY;

// Drops empty lines, so the newline that ends a command's output adds no entry.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

TEST(Library, ExportsOnlyItsEntryPoints)
{
    const std::set<std::string> entryPoints = {"GetSamplerObject",   "GetSamplerObjectVB", "GetSamplerObjectVB2",
                                               "GetSamplerObjectVB3", "GigaToVantrel",      "PellumoConvert",     "VConvertVersion"};
    // Only names the library itself defines are listed, undecorated. An entry point that lost its
    // C linkage would show up here under its mangled name and fail.
    for (const std::string& symbol :
         Lines(RunCommand("nm -D --defined-only --format=just-symbols '" + Library + "'")))
        EXPECT_TRUE(entryPoints.count(symbol)) << "exported: " << symbol;
}

TEST(Library, NeedsNothingButTheSystemAndZlib)
{
    // sed prints just the text between the brackets of each NEEDED line, such as "libz.so.1".
    const std::vector<std::string> needed =
        Lines(RunCommand("readelf -d '" + Library + "' | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'"));
    bool zlib = false;
    for (const std::string& library : needed) {
        // zlib is required as well as allowed, so finding it is remembered across the loop.
        zlib = zlib || library == "libz.so.1";
        const bool allowed = library == "libz.so.1" || library == "libstdc++.so.6" || library == "libm.so.6" ||
                             library == "libgcc_s.so.1" || library == "libc.so.6" ||
                             library.starts_with("libasan.so") || library.starts_with("libubsan.so") ||
                             library.starts_with("libtsan.so");
        EXPECT_TRUE(allowed) << "needs " << library;
    }
    EXPECT_TRUE(zlib);
    // Nothing of the module's libraries is linked in.
    const std::string symbols = RunCommand("nm -C '" + Library + "'");
    // This reads the full symbol table, not just the exports. A stripped library would pass these
    // absence checks, which is why the check after them demands a name that must be there.
    for (const char* moduleName : {"OV::GP::", "String::", "Path::", "MemoryHeap", "Engine::"})
        EXPECT_EQ(symbols.find(moduleName), std::string::npos) << moduleName;
    EXPECT_NE(symbols.find("ByteBuffer::GetText"), std::string::npos) << "the converter's own code is inside";
}

TEST(Library, LoadsWithEverySymbolResolved)
{
    // RTLD_NOW binds every function at load, so an unresolved one fails here rather than at its
    // first call.
    void* handle = ::dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    // The mangled name of DuplicateString(const char16_t*), a function with C++ linkage.
    EXPECT_EQ(::dlsym(handle, "_Z15DuplicateStringPKDs"), nullptr) << "internal functions stay hidden";
    ::dlclose(handle);
}

} // namespace
