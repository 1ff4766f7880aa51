#pragma once
// Samples for the slicing and analysis tests: signals made by numpy at test
// time, written as WAV files by soundfile and loaded through the sample
// readers.

#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

// The file name in the process's scratch folder.
inline std::string AnalysisFile(const std::string& name) { return ProcessScratchFile(name); }

// Runs numpy code that leaves the frames (one column per channel) in x, and
// writes them to the file as 16-bit WAV at the rate. Tests of one suite run
// side by side and write the same file: each writes its own temporary file
// and renames it into place, so a reader never meets a half-written one.
inline void WriteAnalysisWav(const std::string& file, int rate, const std::string& code)
{
    RunPython("import os\nimport numpy as np\nimport soundfile as sf\n" + code + "\ntmp = '" + file +
              "' + '.%d.tmp' % os.getpid()\nsf.write(tmp, x, " + std::to_string(rate) +
              ", subtype='PCM_16', format='WAV')\nos.replace(tmp, '" + file + "')\n");
}

inline void LoadAnalysisWav(Sample& sample, const std::string& file)
{
    ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk) << file;
    ASSERT_TRUE(sample.HasData());
}
