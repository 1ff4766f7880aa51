/*
 * Turns native path texts into Path objects, moves whole files in and out of strings in binary
 * mode, and runs shell commands whose failure is recorded against the running test.
 */
#include "tests/gp/Common/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

Path DiskPath(const std::string& nativeText)
{
    Path path;
    path.SetFromNativeText(nativeText.c_str());
    return path;
}

Path DiskFolder(const std::string& nativeText)
{
    // An empty text becomes "/", "/tmp/a" becomes "/tmp/a/", and a text already ending in '/'
    // passes unchanged.
    return DiskPath(nativeText.empty() || nativeText.back() != '/' ? nativeText + "/" : nativeText);
}

std::string ReadBytes(const std::string& nativeText)
{
    std::ifstream in(nativeText, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& nativeText, const std::string& bytes)
{
    std::ofstream(nativeText, std::ios::binary) << bytes;
}

std::string RunCommand(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char chunk[4096];
    std::size_t n;
    // Output is read to its end before pclose waits for the command.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}
