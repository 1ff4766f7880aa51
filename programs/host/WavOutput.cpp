/*
 * Writes audio or plain bytes to a temporary file beside the target and renames it into place at
 * the end, so the target keeps its old content until then. For audio, Open comes first, Write
 * gathers samples and passes them on through WritePending, and Commit flushes, closes and renames,
 * while Abandon drops unfinished work. WriteFileAtomically takes the same route in one call and
 * syncs the data before renaming.
 */
#include "programs/host/WavOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new file beside the target; its descriptor, or -1.
int MakeTemporary(const std::string& path, std::string& temporary, std::string& error)
{
    // The same folder keeps both names on one file system, which rename needs.
    temporary = path + ".XXXXXX";
    // Replaces the X's in the string with the name chosen and creates the file with mode 0600,
    // hence the change of mode below: a umask of 022 gives 0644.
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        error = std::strerror(errno);
        temporary.clear();
        return -1;
    }
    // The permissions a file created in place would have.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    return descriptor;
}

} // namespace

bool WavOutput::Open(const std::string& path, int channels, int rate, std::string& error)
{
    // An output still open is dropped first, so its temporary file does not stay behind.
    Abandon();
    int descriptor = MakeTemporary(path, temporary_, error);
    if (descriptor < 0)
        return false;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        error = sf_strerror(nullptr);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    // The peak chunk records the time it was written: without it, one
    // rendering gives the same bytes every time.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    path_ = path;
    channels_ = channels;
    pending_.clear();
    pending_.reserve(GatheredBytes / sizeof(float));
    return true;
}

bool WavOutput::WritePending()
{
    // The division leaves no remainder, since Write adds whole frames: 2048 samples in 2 channels
    // are 1024 frames.
    const sf_count_t frames = sf_count_t(pending_.size()) / channels_;
    const bool written = sf_writef_float(file_, pending_.data(), frames) == frames;
    pending_.clear();
    return written;
}

bool WavOutput::Write(const float* frames, long count)
{
    if (file_ == nullptr || count < 0)
        return false;
    pending_.insert(pending_.end(), frames, frames + size_t(count) * size_t(channels_));
    // Below the limit nothing reaches the file and the answer is true. Stereo blocks of 512 frames
    // take 4096 bytes each, so the 256th reaches 1048576 and triggers the write.
    return pending_.size() * sizeof(float) < GatheredBytes || WritePending();
}

bool WavOutput::Commit(std::string& error)
{
    if (file_ == nullptr)
        return false;
    bool closed = WritePending();
    // The close stands before the && so that it also runs after a failed write.
    closed = sf_close(file_) == 0 && closed;
    file_ = nullptr;
    if (!closed || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = closed ? std::strerror(errno) : "cannot be completed";
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    // Emptied so that the destructor's Abandon finds nothing to delete.
    temporary_.clear();
    return true;
}

void WavOutput::Abandon()
{
    if (file_ != nullptr)
        sf_close(file_);
    file_ = nullptr;
    pending_.clear();
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error)
{
    std::string temporary;
    int descriptor = MakeTemporary(path, temporary, error);
    if (descriptor < 0)
        return false;
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    // A write may take fewer bytes than asked; the loop continues behind those taken.
    while (written < size) {
        ssize_t n = ::write(descriptor, bytes + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // Synced before the rename, so that after a crash the new name does not lead to data that
    // never reached the disk.
    bool ok = written == size && ::fsync(descriptor) == 0;
    ok = ::close(descriptor) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
