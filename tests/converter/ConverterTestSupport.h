#pragma once
// What the converter's tests share: scratch folders in the file system, a
// test run in a fresh process, and conversions between the tests'
// UTF-8 texts and the converter's UTF-16 paths.

#include "converter/files/ByteBuffer.h"
#include "converter/files/OsPath.h"

#include "platform/os/Utf8.h"
#include "tests/support/ConverterHostEnvironment.h"

#include <string>
#include <string_view>

// Runs this test program again with the variable set and only the one test
// the filter names, for a test whose first act must be the first of its
// process (the converter reads "vconvert.ini" once per process), with a
// host folder of its own, and expects that test to run and pass there.
void ExpectPassesInFreshProcess(const char* variable, const std::string& filter);

// A fresh folder, removed with all it holds when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The file-system path of a name inside (the folder itself for "").
    std::string Os(std::string_view name = "") const;
    // The converter's path of the same.
    std::u16string Path(std::string_view name = "") const { return FromOsPath(Os(name)); }
    // Writes a file inside, creating its folders.
    void Write(std::string_view name, const std::string& bytes) const;

private:
    std::string root_;
};

inline std::u16string U(std::string_view text) { return os::Utf8ToUtf16(text); }
inline std::string N(std::u16string_view text) { return os::Utf16ToUtf8(text); }

ByteBuffer BufferOf(const std::string& bytes);
std::string BytesOf(const ByteBuffer& buffer);
