#pragma once
// What the sample file tests share: fixtures made at test time by sox and by
// the struct-based generator sample_fixtures.py, Debian's python3 with
// numpy and soundfile (libsndfile) as the independent oracle, and the
// stored values of a loaded sample.

#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "tests/support/ExternalTools.h"

#include <string>
#include <vector>

// Runs a script under /usr/bin/python3 with the fixture generator imported
// as F, numpy as np and soundfile as sf; answers what it printed.
std::string RunFixturePython(const std::string& script);
// Runs sox with the arguments: signals synthesised at 44.1 kHz.
void Sox(const std::string& arguments);

// The stored values of a loaded sample, frame by frame and channel by
// channel: 16-bit and 24-bit integers as they are, floats as stored.
std::vector<double> StoredValues(const Sample& sample);
// The values libsndfile reads from a file, in the sample's stored form:
// 8-bit and 16-bit data as 16-bit integers, 24-bit data as 24-bit integers,
// float data as floats.
std::vector<double> LibsndfileValues(const std::string& file);
