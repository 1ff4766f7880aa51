#pragma once
// The instrument files of a written list, by folder, kept up with the list
// as it grows: a driver numbers its programs on from the names the items
// before it wrote into its folder without walking everything written
// before, so that a medium of many items costs each item the same whatever
// came before it.

#include "converter/sources/CSamplerObject.h"
#include "converter/text/UniqueFileNames.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class WrittenPrograms {
public:
    // list: the written files followed, which only grow while this lives
    // (an item may join it anywhere);
    // earlier: the record of what came before them (a run's), which does
    // not grow while this lives. Both outlive this.
    explicit WrittenPrograms(const SamplerObjectList& list, WrittenPrograms* earlier = nullptr);
    WrittenPrograms(const WrittenPrograms&) = delete;
    WrittenPrograms& operator=(const WrittenPrograms&) = delete;

    // Makes names count as taken the file names, without extension, of the
    // instruments written into folder so far (its name compared ignoring
    // case, as the path lookup does), earlier's first and then the list's,
    // as names cut for its reserved size would have taken them one by one
    // in the order written, a file written again taking nothing more.
    // names must not have taken a name yet, and this outlives its takes.
    void TakeInto(std::u16string_view folder, UniqueFileNames& names);

    // The instruments in one folder, in the order written, taken as a
    // UniqueFileNames of the given reserved size takes them.
    const UniqueFileNames& NamesIn(std::u16string_view folder, std::size_t reserved);

private:
    struct Folder {
        std::vector<std::u16string> stems; // in the order written
        // By reserved size: the stems taken so, and how many of them.
        std::map<std::size_t, std::pair<std::unique_ptr<UniqueFileNames>, std::size_t>> names;
    };

    void CatchUp();

    const SamplerObjectList& list_;
    WrittenPrograms* earlier_;
    std::unordered_set<const CSamplerObject*> seen_;
    std::unordered_map<std::u16string, Folder> folders_; // by folded folder (FoldedFileName)
};

// The folder, folded as the path lookup folds names, and the file name
// without extension of an item of a written list that is an instrument
// file; false for any other file.
bool WrittenProgramFile(const CSamplerObject& item, std::u16string& folder, std::u16string& stem);
