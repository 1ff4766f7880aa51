// A click on a list's column title with 2,000 and 10,000 rows of file-like
// names in a scrambled order, sorted descending; every click starts from
// the same order. Plain: the names alone. File list: a sizes column as the
// browser fills it, every row with a sort key but the first, the parent
// folder's row, which has neither key nor text. Folders: one row in fifty
// a folder whose name begins the names of files ("Sample 12" beside
// "Sample 12345.wav"), the parent's row first. Key only: every row keyed,
// one in eight with no text (a folder's or an empty file's size). Edited
// keys: the file list with one row in a hundred whose key an edit cleared,
// so that keyed and unkeyed rows meet in one stretch. No window is
// involved.
#include "gp/src/Screen/RectNodePool.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Framework/Form.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

enum class Rows { Plain, FileList, Folders, KeyOnly, EditedKeys };

struct SortedList {
    SortedList(int32_t count, Rows kind) : kind(kind), parentRow(kind == Rows::FileList || kind == Rows::Folders)
    {
        OV::GP::InitRegions();
        form.SetSize({400, 300});
        form.Realize();
        list = new OV::VGX::ListControl;
        list->SetRect({0, 0, 400, 300});
        list->columns[0].width = 200;
        form.AddControl(list);
        // A fixed scramble: the same names in the same order every run.
        uint32_t state = 12345;
        for (int32_t i = 0; i < count; ++i) {
            state = state * 1103515245u + 12345u;
            char name[32];
            std::snprintf(name, sizeof name, "Sample %05u.wav", unsigned(state >> 8) % 100000u);
            names.push_back(name);
            if (kind == Rows::Folders && i % 50 == 25)
                names.back().resize(7 + (state >> 4) % 5);
            list->AddRow();
        }
        list->Layout();
    }
    ~SortedList()
    {
        form.RemoveAllControls();
        form.ClearDirty();
        OV::GP::ExitRegions();
    }
    void Scramble()
    {
        for (size_t i = 0; i < names.size(); ++i) {
            OV::VGX::ListRow* row = list->GetRow(int32_t(i));
            const bool parent = parentRow && i == 0;
            row->texts[0] = parent ? (kind == Rows::Folders ? ".." : std::string()) : names[i];
            const bool keyed = kind == Rows::FileList || kind == Rows::KeyOnly || (kind == Rows::EditedKeys && i % 100 != 50);
            row->sortKeys[0] = keyed && !parent ? names[i].substr(7, 5) : std::string();
            if (kind == Rows::KeyOnly && i % 8 == 3)
                row->texts[0].clear();
        }
        list->columns[0].sortDirection = 1;
    }
    // Whether the rows after the parent's row run descending, by their keys
    // where the rows have them.
    bool Descending() const
    {
        const OV::VGX::ListRow* first = list->GetRow(parentRow && kind != Rows::Folders ? 1 : 0);
        const OV::VGX::ListRow* last = list->GetRow(list->GetRowCount() - 1);
        if (kind == Rows::KeyOnly)
            return first->sortKeys[0] >= last->sortKeys[0];
        return first->texts[0] >= last->texts[0];
    }
    void ClickTitle()
    {
        const OV::UIA::Rect& view = list->GetViewRect();
        OV::UIA::MouseButtonEvent press{view.left + 10, view.top + 2, 0, 1, 1};
        list->HandleEvent(OV::UIA::EventMouseButton, &press);
        OV::UIA::MouseButtonEvent release{view.left + 10, view.top + 2, 0, 1, 2};
        list->HandleEvent(OV::UIA::EventMouseButton, &release);
    }

    OV::VGX::Form form;
    OV::VGX::ListControl* list = nullptr;
    std::vector<std::string> names;
    const Rows kind;
    const bool parentRow;
};

void SortByHeaderClicks(benchmark::State& state, Rows kind)
{
    SortedList sorted(int32_t(state.range(0)), kind);
    for (auto _ : state) {
        state.PauseTiming();
        sorted.Scramble();
        state.ResumeTiming();
        sorted.ClickTitle();
        benchmark::DoNotOptimize(sorted.list->GetRow(0));
    }
    if (sorted.list->columns[0].sortDirection != -1 || !sorted.Descending())
        state.SkipWithError("the click did not sort the rows descending");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ListHeaderClickSort(benchmark::State& state) { SortByHeaderClicks(state, Rows::Plain); }
BENCHMARK(ListHeaderClickSort)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void FileListHeaderClickSort(benchmark::State& state) { SortByHeaderClicks(state, Rows::FileList); }
BENCHMARK(FileListHeaderClickSort)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void FoldersHeaderClickSort(benchmark::State& state) { SortByHeaderClicks(state, Rows::Folders); }
BENCHMARK(FoldersHeaderClickSort)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void KeyOnlyHeaderClickSort(benchmark::State& state) { SortByHeaderClicks(state, Rows::KeyOnly); }
BENCHMARK(KeyOnlyHeaderClickSort)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void EditedKeysHeaderClickSort(benchmark::State& state) { SortByHeaderClicks(state, Rows::EditedKeys); }
BENCHMARK(EditedKeysHeaderClickSort)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
