#pragma once
// Tests of the built converter library as the module binds it: the library
// loaded with "vconvert.ini" in the host folder asking for the current
// dialect, and a callback that keeps the instruments a translation wrote.

#include "converter/sources/FileTypes.h"
#include "converter/interface/SamplerObject.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

// A python function file_name(value): the sample file name that a zone's
// stored sample reference holds ("b" climbs a folder, a folder's name is
// passed over, "F" or "f" leads to the file's name).
inline constexpr const char* ZoneFileNameScript = R"py(
def file_name(value):
    rest = value[1:]
    while rest:
        if rest[0] == 'b':
            rest = rest[1:]
        elif rest[0] in 'Ff':
            fields = rest[6:] if rest[0] == 'F' else rest[1:]
            return fields[6:6 + int(fields[0:3])]
        else:
            rest = rest[4 + int(rest[1:4]):]
)py";

// An object-list callback whose context is a std::vector<std::string>: the
// path of every instrument handed back.
inline int CollectWrittenInstruments(const SamplerObject* items, int32_t count, void* context)
{
    auto& paths = *static_cast<std::vector<std::string>*>(context);
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == 271)
            paths.push_back(N(items[i].SourcePath));
    return 0;
}

template <class TestBase>
class ConverterLibraryFixture : public TestBase {
protected:
    void SetUp() override
    {
        WriteBytes(HostFolder() + "/vconvert.ini", "Vantrel2=yes\r\n");
        library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        entry = reinterpret_cast<GetSamplerObjectFunction>(::dlsym(library, "GetSamplerObject"));
        ASSERT_NE(entry, nullptr);
    }
    // The file goes with the test: this process's own converter reads it
    // once, at its first look-up, and would keep a dialect the test chose.
    void TearDown() override
    {
        if (library)
            ::dlclose(library);
        std::filesystem::remove(HostFolder() + "/vconvert.ini");
    }

    // Converts one source item into folder as the module asks for it; the
    // instruments written are left in paths.
    int Convert(const std::string& source, FileType type, const std::string& display, const std::string& folder,
                std::vector<std::string>& paths, int32_t parent = 0, int32_t location = 0)
    {
        std::u16string sourceText = U(source), displayText = U(display), programs = U(folder);
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DisplayName = displayText.data();
        request.DestProgramPath = programs.data();
        request.FileType = type;
        request.LocatorP = parent;
        request.LocatorL = location;
        request.Translate = 1;
        ConversionOptions options{};
        paths.clear();
        return entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &paths);
    }

    void* library = nullptr;
    GetSamplerObjectFunction entry = nullptr;
};

using ConverterLibraryTest = ConverterLibraryFixture<::testing::Test>;
