/*
 * Makes sound fixtures through sox and Python and turns both a loaded sample and libsndfile's
 * reading of the same file into flat lists of doubles. The two lists share one order, frame by
 * frame and then channel by channel, and one scale, so a test can compare them element by element.
 */
#include "tests/samples/SampleTestSupport.h"

#include "samples/core/SampleSegments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

std::string RunFixturePython(const std::string& script)
{
    // Bytecode writing is switched off before the fixture module is imported, because Python would
    // otherwise leave a cache folder in the source tree.
    return RunPython("import sys\nsys.dont_write_bytecode = True\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                     "/tests/samples')\nimport sample_fixtures as F\nimport numpy as np\nimport soundfile as sf\n" +
                     script);
}

// -D turns off dither, whose noise would alter the low bits of the signal, and -n stands in for an
// input file.
void Sox(const std::string& arguments) { RunCommand("sox -D -r 44100 -n " + arguments + " 2>&1"); }

std::vector<double> StoredValues(const Sample& sample)
{
    std::vector<double> values;
    const int32_t bytes = StoredBytesPerSample(sample.format);
    std::vector<const uint8_t*> channels;
    for (int32_t c = 0; c < sample.channelCount; ++c) {
        int32_t held;
        channels.push_back(GetChannelFrames(sample, c, held));
        // Fewer frames held than counted, as in a streamed sample, would send the loop below past
        // the memory. The failure is recorded and an empty list returned; the caller keeps
        // running.
        if (!channels.back() || held < sample.frameCount) {
            ADD_FAILURE() << "channel " << c << " holds no data";
            return values;
        }
    }
    for (int32_t f = 0; f < sample.frameCount; ++f)
        for (const uint8_t* channel : channels) {
            const uint8_t* p = channel + int64_t(f) * bytes;
            // Undoes the division made in decoding: a 24-bit 512 decodes to 512 / 8388608 and
            // comes back as 512. The scales are powers of two, so nothing is rounded.
            float scale = sample.format == SampleFormatInt16 ? 32768.0f
                          : sample.format == SampleFormatInt24 ? 8388608.0f
                                                               : 1.0f;
            values.push_back(double(DecodeStoredValue(sample.format, p)) * scale);
        }
    return values;
}

std::vector<double> LibsndfileValues(const std::string& file)
{
    std::string out = file + ".expected";
    // libsndfile places 24-bit values in the upper bits of a 32-bit integer; the shift by 8 brings
    // them back and keeps the sign.
    RunFixturePython("path = '" + file + "'\n"
              "info = sf.info(path)\n"
              "if info.subtype == 'FLOAT':\n"
              "    d = sf.read(path, dtype='float32', always_2d=True)[0].astype(np.float64)\n"
              "elif info.subtype == 'PCM_24':\n"
              "    d = (sf.read(path, dtype='int32', always_2d=True)[0] >> 8).astype(np.float64)\n"
              "else:\n"
              "    d = sf.read(path, dtype='int16', always_2d=True)[0].astype(np.float64)\n"
              "d.astype('<f8').tofile('" + out + "')\n");
    std::string bytes = ReadBytes(out);
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

