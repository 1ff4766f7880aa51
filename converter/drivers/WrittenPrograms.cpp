#include "converter/drivers/WrittenPrograms.h"

#include "converter/files/PathUtil.h"
#include "converter/sources/FileTypes.h"
#include "converter/text/FileNameCase.h"

WrittenPrograms::WrittenPrograms(const SamplerObjectList& list, WrittenPrograms* earlier)
    : list_(list), earlier_(earlier)
{
}

void WrittenPrograms::CatchUp()
{
    // Drivers add their files at the front of the list, in the places of
    // their own list, or at its end: what is new lies at the two ends,
    // unless something was added in between, which a walk of the whole
    // list then finds.
    std::size_t front = 0, back = list_.size();
    while (front < back && !seen_.contains(list_[front].get()))
        ++front;
    while (back > front && !seen_.contains(list_[back - 1].get()))
        --back;
    const bool ends = front + (list_.size() - back) == list_.size() - seen_.size();
    const auto add = [&](const CSamplerObject& item) {
        std::u16string folder, stem;
        if (seen_.insert(&item).second && WrittenProgramFile(item, folder, stem))
            folders_[folder].stems.push_back(stem);
    };
    if (!ends)
        front = back = list_.size();
    for (std::size_t i = 0; i < front; ++i)
        add(*list_[i]);
    for (std::size_t i = back; i < list_.size(); ++i)
        add(*list_[i]);
}

const UniqueFileNames& WrittenPrograms::NamesIn(std::u16string_view folder, std::size_t reserved)
{
    CatchUp();
    Folder& own = folders_[FoldedFileName(PathUtil::AddTrailingSeparator(folder))];
    auto& [names, taken] = own.names[reserved];
    if (!names) {
        names = std::make_unique<UniqueFileNames>(reserved);
        if (earlier_) {
            const UniqueFileNames& before = earlier_->NamesIn(folder, reserved);
            names->CountAsTaken([&before, count = before.Count()](const std::u16string& folded) {
                return before.TookBefore(folded, count);
            });
        }
    }
    // A file written twice holds its name once: the next program of that
    // name is numbered from the files there are.
    for (; taken < own.stems.size(); ++taken)
        names->Hold(own.stems[taken]);
    return *names;
}

void WrittenPrograms::TakeInto(std::u16string_view folder, UniqueFileNames& names)
{
    const UniqueFileNames& written = NamesIn(folder, names.Reserved());
    names.CountAsTaken([&written, count = written.Count()](const std::u16string& folded) {
        return written.TookBefore(folded, count);
    });
}

bool WrittenProgramFile(const CSamplerObject& item, std::u16string& folder, std::u16string& stem)
{
    if (!IsVantrelFileType(item.FileType))
        return false;
    const std::u16string path = item.SourcePath ? item.SourcePath : u"";
    folder = FoldedFileName(PathUtil::GetFolder(path));
    stem = PathUtil::RemoveExtension(PathUtil::GetFileName(path));
    return true;
}
