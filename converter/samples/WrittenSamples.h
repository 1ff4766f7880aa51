#pragma once
// The sample files one request wrote so far, and those of the earlier
// requests of its run into shared folders: whole paths in the order
// written, each with a digest of the bytes written to it. The files of one sample are found by its digest and a path by its
// folded name without walking the record, so that a medium of many items
// sharing samples costs each sample the same whatever came before it.

#include "converter/text/TextUtil.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class WrittenSamples {
public:
    // A file written (or found holding) the bytes of this digest
    // (SampleFileDigest).
    void Add(std::u16string path, uint64_t digest);

    // Every path recorded, in order, as often as it was recorded.
    const TextList& Paths() const { return paths_; }
    std::size_t Count() const { return paths_.size(); }

    // Whether path (as the path lookup folds names) is among the first
    // `before` paths recorded.
    bool Holds(std::u16string_view path, std::size_t before) const;
    // The distinct files among the first `before` paths recorded that were
    // last recorded with this digest, in the order first recorded. The
    // bytes on disk decide.
    std::vector<std::u16string> FilesMaybeHolding(uint64_t digest, std::size_t before) const;
    // Whether the file at path may hold the bytes of this digest: false
    // only when it was last recorded with another.
    bool MayHold(std::u16string_view path, uint64_t digest) const;

    // Forgets every path recorded from place `count` on, as if it had never
    // been recorded: files taken back from disk no longer hold their names.
    void Forget(std::size_t count);

private:
    struct Entry {
        std::size_t first;  // its place in paths_ when first recorded
        uint64_t digest;    // of its bytes when last recorded
    };

    // What one Add changed, so that Forget can undo it.
    struct Change {
        bool added;        // the path's entry was made
        bool listed;       // a first place joined byDigest_[digest]
        uint64_t previous; // the entry's digest before
    };

    TextList paths_;
    std::vector<Change> changes_;                                     // one per path
    std::unordered_map<std::u16string, Entry> files_;               // by folded path
    std::unordered_map<uint64_t, std::vector<std::size_t>> byDigest_; // first places
};

// The file among the record's first `before` paths, whose folded stem is
// not in used, that an earlier item wrote of the same sample (the bytes of
// digest, as holds confirms): named base (folder and stem) and extension,
// or base, separator and a number; empty when there is none. The stem of
// the file found joins used, so that one item takes each file once.
std::u16string EarlierFileOfSample(const WrittenSamples& record, std::size_t before, uint64_t digest,
                                   std::u16string_view base, std::u16string_view separator,
                                   std::u16string_view extension, std::unordered_set<std::u16string>& used,
                                   const std::function<bool(const std::u16string&)>& holds);
