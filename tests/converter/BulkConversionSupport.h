#pragma once
// Whole media converted in one request through the built converter
// library: the request as the module makes it, the library reloaded so
// that it reads a fresh "vconvert.ini", and a python reading of what the
// conversion wrote.

#include "tests/converter/ConverterLibraryTest.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class BulkLibraryTest : public ConverterLibraryTest {
protected:
    // The log folder is the process's: what earlier tests logged there is
    // theirs, never this test's.
    void SetUp() override
    {
        ConverterLibraryTest::SetUp();
        NewLibraryLogLines();
    }

    // Writes "vconvert.ini" with the extra lines and loads the library
    // again, which then reads it.
    void ReloadWithIni(const std::string& lines)
    {
        if (library)
            ::dlclose(library);
        WriteBytes(HostFolder() + "/vconvert.ini", "Vantrel2=yes\r\n" + lines);
        library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        entry = reinterpret_cast<GetSamplerObjectFunction>(::dlsym(library, "GetSamplerObject"));
        ASSERT_NE(entry, nullptr);
    }

    // The lines the library logged since the last call of this: what the
    // files of its log folder gained meanwhile. Sessions that start in the
    // same second share one file, so the newest file alone may hold an
    // earlier session's lines too.
    std::string NewLibraryLogLines()
    {
        std::string lines;
        const std::filesystem::path folder = HostFolder() + "/VConvert Logs";
        if (!std::filesystem::is_directory(folder))
            return lines;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            const std::string bytes = ReadBytes(file.path().string());
            std::size_t& seen = logBytesSeen[file.path().string()];
            if (bytes.size() > seen)
                lines += bytes.substr(seen);
            seen = bytes.size();
        }
        return lines;
    }

    // Converts a medium, a partition or a folder of one into the folder
    // (programs and samples alike), one folder per program unless
    // folderOption (option word 2) is 0; the instruments written are left
    // in paths.
    int ConvertMedium(const std::string& source, FileType type, const std::string& display, const std::string& folder,
                      std::vector<std::string>& paths, int32_t location = 0, int32_t parent = 0, int32_t size = 0,
                      int32_t folderOption = 1)
    {
        std::u16string sourceText = U(source), displayText = U(display), programs = U(folder);
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DisplayName = displayText.data();
        request.DestProgramPath = programs.data();
        request.DestSamplePath = programs.data();
        request.FileType = type;
        request.LocatorP = parent;
        request.LocatorL = location;
        request.LocatorS = size;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[2] = folderOption;
        paths.clear();
        return entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &paths);
    }

private:
    // How much of each log file NewLibraryLogLines has handed out.
    std::map<std::string, std::size_t> logBytesSeen;
};

// Every instrument file below root, by its path relative to root, sorted,
// one a line, folders and files whose names start with a dot included;
// each must inflate and pass xmllint, or its line says why.
inline std::string WrittenTree(const std::string& root)
{
    return RunPython("import glob, os, subprocess, zlib\nroot = r'" + root + "'\n" + R"(
for path in sorted(glob.glob(root + '/**/*.vqi', recursive=True, include_hidden=True)):
    line = os.path.relpath(path, root)
    try:
        text = zlib.decompress(open(path, 'rb').read()[170:])
        lint = subprocess.run(['xmllint', '--noout', '-'], input=text, capture_output=True)
        if lint.returncode != 0:
            line += ' (xmllint fails)'
    except zlib.error:
        line += ' (does not inflate)'
    print(line)
)");
}

// The names of the sample files in folder, sorted, one a line.
inline std::string SampleFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (std::filesystem::is_directory(folder))
        for (const auto& file : std::filesystem::directory_iterator(folder))
            if (file.path().extension() == ".wav" || file.path().extension() == ".aif")
                names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string lines;
    for (const std::string& name : names)
        lines += name + "\n";
    return lines;
}

// The sample files the zones of an instrument file play, as paths relative
// to its folder, sorted, each once, one a line.
inline std::string ZoneSampleFiles(const std::string& instrument)
{
    return RunPython("import sys\nsys.path.insert(0, r'" VANTREL_SOURCE_DIR "/tests/support')\n"
                     "patch = r'" + instrument + "'\n" + R"(
import os, zlib
import xml.etree.ElementTree as ET
from stored_paths import sample_path
root = ET.fromstring(zlib.decompress(open(patch, 'rb').read()[170:]))
files = set()
for zone in root.iter('V2_Zone'):
    refs = {e.get('name'): e.get('value') for e in zone.find('Sample')}
    files.add(os.path.relpath(sample_path(os.path.dirname(patch), refs['file_ex2']), os.path.dirname(patch)))
for name in sorted(files):
    print(name)
)");
}
