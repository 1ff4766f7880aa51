/*
 * Opens a temporary file beside the target, lets the caller write through the File it passed in,
 * and ends in either Commit or Discard; opened_ records whether a temporary file is pending.
 */
#include "gp/src/Files/SafeFileWriter.h"

#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/os/FileSystem.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::atomic<uint32_t> temporaryCounter{0};

} // namespace

// The File is held by reference and must outlive the writer, whose destructor may still close it.
SafeFileWriter::SafeFileWriter(File& file, const Path& target) : file_(file), target_(target) {}

SafeFileWriter::~SafeFileWriter() { Discard(); }

int SafeFileWriter::Open(uint32_t fileType)
{
    Discard();
    if (target_.GetKind() != PathKind::FileSystem || !target_.IsFile())
        return ResultNotPlainPath;
    char suffix[48];
    // Process id and counter keep writers of the same target apart, in one process or several.
    std::snprintf(suffix, sizeof suffix, ".~%d.%u.tmp", static_cast<int>(getpid()), temporaryCounter++);
    temporary_ = target_;
    temporary_.AddToLastName(suffix, true);
    int result = file_.Open(temporary_, true, true, false, fileType);
    opened_ = result == ResultOk;
    return result;
}

// Whether the writes succeeded is for the caller to check first; this looks only at the open
// state.
bool SafeFileWriter::Commit()
{
    if (!opened_ || !file_.IsOpen())
        return false;
    file_.Close();
    // From here Discard does nothing, so a failed commit deletes the temporary file itself.
    opened_ = false;
    // On the disk before it takes the target's name: a crash right after the
    // rename must not leave an empty or partial file in the target's place.
    const std::string temporary = temporary_.ToNativeText();
    if (os::SyncFile(temporary.c_str()) != 0 ||
        os::ReplaceFile(temporary.c_str(), target_.ToNativeText().c_str()) != 0) {
        os::DeleteFile(temporary.c_str());
        return false;
    }
    return true;
}

void SafeFileWriter::Discard()
{
    if (!opened_)
        return;
    file_.Close();
    os::DeleteFile(temporary_.ToNativeText().c_str());
    opened_ = false;
}
