/*
 * Runs commands through a shell pipe and moves whole files as byte strings; RunPython goes through
 * RunCommand and so shares its exit check.
 */
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    // Reading to end of file comes first, as pclose waits for the shell to exit; the output is
    // returned even on failure.
    EXPECT_EQ(pclose(pipe), 0) << "failed: " << command << "\n" << output;
    return output;
}

std::string RunPython(const std::string& script)
{
    // The script travels in the environment, so it needs no shell quoting.
    setenv("VANTREL_ORACLE_SCRIPT", script.c_str(), 1);
    std::string output = RunCommand("/usr/bin/python3 -c 'import os; exec(os.environ[\"VANTREL_ORACLE_SCRIPT\"])'");
    unsetenv("VANTREL_ORACLE_SCRIPT");
    return output;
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
    // The temporary stream closes with this statement, which flushes the bytes before returning.
    std::ofstream(nativeText, std::ios::binary) << bytes;
}
