#pragma once
// The clipboard of the user's session without a display: every format is
// registered by name, and the block of each format lives as one file named
// after it in a folder of the user's ("$XDG_RUNTIME_DIR/Orvale/clipboard",
// else "clipboard" below the settings root). Every process of the user that
// registers the same names therefore sees the same blocks. A block is
// written to a temporary file that is then renamed over the old one, and a
// session holds the folder's lock file with flock for its whole length
// (shared to read, exclusive to change), so that a reader sees either the
// blocks of one copy or those of the next, never a mixture.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace clipboard {

// The number of a format name: the same number for the same name within the
// process, 0 for a name that cannot name a file (empty, longer than 64
// characters, or with a character outside letters, digits, '_', '-' and
// '.', or starting with '.').
uint32_t RegisterFormat(const std::string& name);
// The name a number was registered with; empty for an unknown number.
std::string FormatName(uint32_t format);
// The folder that holds the blocks; empty when none can be found.
std::string Folder();

// The clipboard held open. Every result is 0 or an errno value.
class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Creates the folder when needed and takes its lock: exclusive when the
    // session is to change the clipboard, shared to read it.
    int Open(bool change);
    // Removes the block of every format.
    int Empty();
    // Places the block of a registered format, replacing the earlier one.
    int SetData(uint32_t format, std::span<const uint8_t> block);
    // The block of a registered format: ENOENT without one, EFBIG (and no
    // bytes) for one longer than limit.
    int GetData(uint32_t format, std::vector<uint8_t>& block, size_t limit) const;
    // Releases the lock.
    void Close();

private:
    std::string folder_;
    int lock_ = -1;
    bool change_ = false;
};

} // namespace clipboard
