// A click on a list's column title with 2,000 and 10,000 rows of file-like
// names in a scrambled order: the list sorts its rows by passes of
// neighbour swaps until one swaps nothing, so the time grows with the
// square of the rows; the numbers are kept to see that cost. Every click
// starts from the same order, sorted descending. No window is involved.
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

struct SortedList {
    explicit SortedList(int32_t count)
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
        for (size_t i = 0; i < names.size(); ++i)
            list->GetRow(int32_t(i))->texts[0] = names[i];
        list->columns[0].sortDirection = 1;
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
};

void ListHeaderClickSort(benchmark::State& state)
{
    SortedList sorted(int32_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        sorted.Scramble();
        state.ResumeTiming();
        sorted.ClickTitle();
        benchmark::DoNotOptimize(sorted.list->GetRow(0));
    }
    if (sorted.list->columns[0].sortDirection != -1 ||
        sorted.list->GetRow(0)->texts[0] < sorted.list->GetRow(sorted.list->GetRowCount() - 1)->texts[0])
        state.SkipWithError("the click did not sort the rows descending");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ListHeaderClickSort)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
