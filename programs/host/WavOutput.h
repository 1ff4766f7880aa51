#pragma once
// The rendered audio as a 32-bit float WAV file. It is written to a
// temporary file beside the target and renamed over it only when complete,
// so that a failed render leaves nothing behind.

#include <sndfile.h>

#include <string>

class WavOutput {
public:
    WavOutput() = default;
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;
    ~WavOutput() { Abandon(); }

    bool Open(const std::string& path, int channels, int rate, std::string& error);
    // Interleaved frames.
    bool Write(const float* frames, long count);
    // Closes the file and puts it in place.
    bool Commit(std::string& error);
    // Closes and deletes the temporary file.
    void Abandon();

private:
    SNDFILE* file_ = nullptr;
    std::string path_;
    std::string temporary_;
};

// Writes bytes to a path through a temporary file beside it.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
