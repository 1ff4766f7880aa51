#pragma once
// The file names one conversion hands out, so that two sources of equal
// names (presets, programs, instruments, samples in one folder) never
// write the same file.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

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

    // Counts as taken the name of a file there is: stem + extension cut as
    // Take cuts it, never numbered, so that a file counted again, or under
    // a longer name that its cut makes the same, still holds one name.
    void Hold(std::u16string_view stem, std::u16string_view extension = {});

    // Counts as taken, too, every folded name (FoldedFileName) for which
    // taken answers true: the names an earlier record holds, seen without
    // copying them in. Set before the first Take.
    void CountAsTaken(std::function<bool(const std::u16string&)> taken);

    // Whether the folded name was among the first `count` names this took,
    // or is one CountAsTaken counts: the record as it stood after count
    // takes, whatever it took since.
    bool TookBefore(const std::u16string& folded, std::size_t count) const;
    std::size_t Count() const { return taken_.size(); }
    std::size_t Reserved() const { return reserved_; }

private:
    std::size_t reserved_;
    std::size_t limit_;
    std::unordered_map<std::u16string, std::size_t> taken_; // folded name: its place among the takes
    std::function<bool(const std::u16string&)> earlier_;
};
