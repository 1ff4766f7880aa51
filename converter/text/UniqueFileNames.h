#pragma once
// The file names one conversion hands out, so that two sources of equal
// names (presets, programs, instruments, samples in one folder) never
// write the same file.

#include <string>
#include <string_view>
#include <unordered_set>

class UniqueFileNames {
public:
    // stem + extension, or, when this conversion took that name already
    // (ignoring case), stem + " n" + extension with the first number n
    // it did not take. The answer is taken from then on.
    std::u16string Take(std::u16string_view stem, std::u16string_view extension = {});

private:
    std::unordered_set<std::u16string> taken_;
};
