#pragma once
// The rendered audio as a 32-bit float WAV file. It is written to a
// temporary file beside the target and renamed over it only when complete,
// so that a failed render leaves nothing behind. Frames are gathered and
// handed to the file a megabyte at a time: a render comes in blocks of a
// few kilobytes, each of which would otherwise be a write of its own.

#include <sndfile.h>

#include <string>
#include <vector>

class WavOutput {
public:
    WavOutput() = default;
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;
    ~WavOutput() { Abandon(); }

    bool Open(const std::string& path, int channels, int rate, std::string& error);
    // Interleaved frames; false when they, or frames gathered before, could
    // not be written.
    bool Write(const float* frames, long count);
    // Closes the file and puts it in place.
    bool Commit(std::string& error);
    // Closes and deletes the temporary file.
    void Abandon();

private:
    // Hands the gathered frames to the file.
    bool WritePending();

    static constexpr size_t GatheredBytes = size_t(1) << 20;

    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    std::vector<float> pending_;
    std::string path_;
    std::string temporary_;
};

// Writes bytes to a path through a temporary file beside it.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
