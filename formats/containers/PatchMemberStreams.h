#pragma once
// Input streams over a patch that may be one member of a container file:
// reads, and the line count of the text, stop where the member's bytes end
// rather than run on into the members behind it. An end of -1 is the end of
// the file.

#include "gp/src/Files/CompressedFile.h"
#include "gp/src/Files/File.h"

#include <cstdint>

// A plain-text member (a kit).
class PatchMemberFile final : public File {
public:
    explicit PatchMemberFile(int64_t end) : end_(end) {}
    uint32_t Read(void* buffer, uint32_t n) override;
    uint32_t CountLines(uint32_t start, uint32_t unused) override;

private:
    int64_t end_;
};

// A compressed member: the compressed bytes end with the member.
class CompressedPatchMember final : public CompressedFile {
public:
    explicit CompressedPatchMember(int64_t end) : end_(end) {}

protected:
    uint32_t RawRead(void* buffer, uint32_t n) override;

private:
    int64_t end_;
};
