/*
 * Hands the script to a Python child process through an environment variable, gathers its standard
 * output from a pipe, and turns a failed start or a nonzero exit status into a test failure.
 */
#include "tests/gp/Common/PythonOracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

std::string RunPython(const std::string& script)
{
    // The script travels in the environment, so it needs no shell quoting.
    setenv("VANTREL_ORACLE_SCRIPT", script.c_str(), 1);
    FILE* pipe = popen("/usr/bin/python3 -c 'import os; exec(os.environ[\"VANTREL_ORACLE_SCRIPT\"])'", "r");
    std::string output;
    if (!pipe) {
        ADD_FAILURE() << "cannot start /usr/bin/python3";
        return output;
    }
    char chunk[4096];
    std::size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    int status = pclose(pipe);
    // pclose has waited for the child to end, so the variable can go.
    unsetenv("VANTREL_ORACLE_SCRIPT");
    EXPECT_EQ(status, 0) << "python oracle failed:\n" << script;
    return output;
}
