// Name/value pairs linked as the first-generation loader links them, for
// the readers that take such a chain.
#pragma once

#include "formats/legacy/LegacyEntries.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Owns the texts, the pairs pointing into them and the chain of nodes a reader gets from Head().
// Each vector is complete before addresses into it are taken, so no growth can leave a pointer
// dangling. One extra node of null pointers ends the chain and is all there is for an empty list.
class LegacyPairs {
public:
    LegacyPairs(std::initializer_list<std::pair<std::string, std::string>> entries)
        : LegacyPairs(std::vector<std::pair<std::string, std::string>>(entries))
    {
    }
    explicit LegacyPairs(std::vector<std::pair<std::string, std::string>> entries) : texts_(std::move(entries))
    {
        for (const auto& [name, value] : texts_)
            pairs_.push_back({name.c_str(), value.c_str()});
        nodes_.resize(pairs_.size() + 1, LegacyEntry{nullptr, nullptr});
        for (std::size_t i = 0; i < pairs_.size(); ++i)
            nodes_[i] = {&pairs_[i], &nodes_[i + 1]};
    }
    // A copied chain would still point into the source object's vectors.
    LegacyPairs(const LegacyPairs&) = delete;
    LegacyPairs& operator=(const LegacyPairs&) = delete;
    const LegacyEntry* Head() const { return nodes_.data(); }

private:
    std::vector<std::pair<std::string, std::string>> texts_;
    std::vector<LegacyPair> pairs_;
    std::vector<LegacyEntry> nodes_;
};
