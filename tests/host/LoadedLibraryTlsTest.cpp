// The libraries loaded at run time keep their thread-local block aligned to
// 64 bytes: a block malloc places 16 bytes past a page boundary makes the
// address sanitizer's leak check die at the process's exit.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The alignment of the library's thread-local segment; nullopt when it has
// none. Fails the test when the file is no 64-bit ELF file.
std::optional<uint64_t> ThreadLocalAlignment(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    file.read(reinterpret_cast<char*>(&header), sizeof header);
    if (!file || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr)) {
        ADD_FAILURE() << path << " is no 64-bit ELF file";
        return std::nullopt;
    }
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    file.seekg(std::streamoff(header.e_phoff));
    file.read(reinterpret_cast<char*>(segments.data()), std::streamsize(segments.size() * sizeof(Elf64_Phdr)));
    if (!file) {
        ADD_FAILURE() << path << ": program headers cut short";
        return std::nullopt;
    }
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_TLS)
            return segment.p_align;
    return std::nullopt;
}

TEST(LoadedLibraryTls, EachLibraryLoadedAtRunTimeAlignsItsThreadLocalBlockTo64Bytes)
{
    for (const char* path : {VANTREL_MODULE_PATH, VANTREL_CONVERTER_PATH}) {
        SCOPED_TRACE(path);
        std::optional<uint64_t> alignment = ThreadLocalAlignment(path);
        ASSERT_TRUE(alignment.has_value()) << "no thread-local segment";
        EXPECT_GE(*alignment, 64u);
    }
}

} // namespace
