/*
 * Keeps an ordered record of written files with two indexes beside it: one by folded path, one by
 * digest. The indexes store places in the path list, and a file goes by the place where it was
 * first recorded. Add logs what it changed, so that Forget can undo records one by one from the
 * newest back. EarlierFileOfSample uses the digest index to find candidates and then narrows them
 * by name, by earlier use and by the caller's own check.
 */
#include "converter/samples/WrittenSamples.h"

#include "converter/files/PathUtil.h"
#include "converter/text/FileNameCase.h"

#include <algorithm>

void WrittenSamples::Add(std::u16string path, uint64_t digest)
{
    // An existing entry is left alone here, so its first place never moves when the path is
    // recorded again.
    const auto [entry, added] = files_.try_emplace(FoldedFileName(path), Entry{paths_.size(), digest});
    paths_.push_back(std::move(path));
    const bool listed = added || entry->second.digest != digest;
    // The old digest must be saved before it is overwritten below. A path recorded with digest 1
    // and then 2 stays listed under both, while its entry says 2.
    changes_.push_back({added, listed, entry->second.digest});
    if (!listed)
        return;
    entry->second.digest = digest;
    byDigest_[digest].push_back(entry->second.first);
}

void WrittenSamples::Forget(std::size_t count)
{
    while (paths_.size() > count) {
        const Change change = changes_.back();
        const auto entry = files_.find(FoldedFileName(paths_.back()));
        if (change.listed) {
            std::vector<std::size_t>& places = byDigest_[entry->second.digest];
            // The last place is the right one only because later records have already been undone;
            // undoing in another order would remove another file's place.
            places.pop_back();
            if (places.empty())
                byDigest_.erase(entry->second.digest);
        }
        if (change.added)
            files_.erase(entry);
        else
            entry->second.digest = change.previous;
        changes_.pop_back();
        paths_.pop_back();
    }
}

bool WrittenSamples::Holds(std::u16string_view path, std::size_t before) const
{
    const auto found = files_.find(FoldedFileName(path));
    // The first place is the lowest one the path has, so comparing it alone is enough.
    return found != files_.end() && found->second.first < before;
}

std::vector<std::u16string> WrittenSamples::FilesMaybeHolding(uint64_t digest, std::size_t before) const
{
    std::vector<std::size_t> places;
    // A place stays listed where its file was recorded before; the entry
    // says what the file holds now.
    const auto take = [&](std::size_t place) {
        const Entry& entry = files_.at(FoldedFileName(paths_[place]));
        if (place < before && entry.digest == digest)
            places.push_back(place);
    };
    if (const auto found = byDigest_.find(digest); found != byDigest_.end())
        std::for_each(found->second.begin(), found->second.end(), take);
    std::sort(places.begin(), places.end());
    // A file recorded with digests 1, 2 and 1 again is listed twice under 1.
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<std::u16string> files;
    for (const std::size_t place : places)
        files.push_back(paths_[place]);
    return files;
}

bool WrittenSamples::MayHold(std::u16string_view path, uint64_t digest) const
{
    const auto found = files_.find(FoldedFileName(path));
    // A path not in the record answers true, since nothing is known against it.
    return found == files_.end() || found->second.digest == digest;
}

std::u16string EarlierFileOfSample(const WrittenSamples& record, std::size_t before, uint64_t digest,
                                   std::u16string_view base, std::u16string_view separator,
                                   std::u16string_view extension, std::unordered_set<std::u16string>& used,
                                   const std::function<bool(const std::u16string&)>& holds)
{
    const std::u16string own = FoldedFileName(base), end = FoldedFileName(extension);
    const std::u16string mark = FoldedFileName(separator);
    for (const std::u16string& file : record.FilesMaybeHolding(digest, before)) {
        const std::u16string folded = FoldedFileName(file);
        // The length test keeps base and extension from overlapping, which would make the length
        // of the middle part below wrap around.
        if (folded.size() < own.size() + end.size() || !folded.starts_with(own) || !folded.ends_with(end))
            continue;
        const std::u16string_view number =
            std::u16string_view(folded).substr(own.size(), folded.size() - own.size() - end.size());
        // With base KICK, separator "-" and extension .wav, KICK.wav and KICK-2.wav pass, but
        // KICK-.wav and KICK-A.wav do not.
        const bool named = number.empty() || (number.size() > mark.size() && number.starts_with(mark) &&
                                              std::all_of(number.begin() + mark.size(), number.end(),
                                                          [](char16_t c) { return c >= u'0' && c <= u'9'; }));
        const std::u16string stem = FoldedFileName(PathUtil::RemoveExtension(PathUtil::GetFileName(file)));
        // The caller's check comes last, so it runs only for files whose name fits and whose stem
        // is still free.
        if (named && !used.contains(stem) && holds(file)) {
            used.insert(stem);
            return file;
        }
    }
    return {};
}
