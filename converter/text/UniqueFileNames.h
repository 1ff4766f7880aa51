#pragma once
// The file names one conversion hands out, so that two sources of equal
// names (presets, programs, instruments, samples in one folder) never
// write the same file.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

class UniqueFileNames {
public:
    // reserved: the UTF-8 bytes of an extension the caller appends to each
    // answer later, which must fit beside it.
    explicit UniqueFileNames(std::size_t reserved = 0);

    // stem + extension, or, when this conversion took that name already
    // (ignoring case as the path lookup does, FoldedFileName), stem + " n" +
    // extension with the first number n
    // it did not take. The last component of stem is cut where the whole
    // name would pass the file systems' limit, before the number is added,
    // so that names which meet only once cut still get one each. The
    // answer is taken from then on.
    std::u16string Take(std::u16string_view stem, std::u16string_view extension = {});

private:
    std::size_t limit_;
    std::unordered_set<std::u16string> taken_;
};
