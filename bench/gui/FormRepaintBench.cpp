// A form of 1024 x 768 with 200 controls in a grid, each a text panel of
// its own colour, painted into a back buffer: the whole form, and the area
// of one control made dirty; once by the form alone, once through a window
// manager (its regions, rectangle limit and overlay pass included). No
// window is involved; the numbers are kept to see regressions.
#include "gp/src/Screen/RectNodePool.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/TextPanelItem.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/WindowManager.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Width = 1024;
constexpr int Height = 768;
constexpr int Columns = 20;
constexpr int Rows = 10;

class Tile : public OV::VGX::Control {
public:
    explicit Tile(uint32_t colour)
    {
        look.SetMode(OV::VGX::PanelColour);
        look.SetColor(colour);
    }
    void Draw(OV::UIA::Image& image) override
    {
        look.Draw(image, GetRect(), 0, image.IsClipping() ? image.GetClipRect() : GetRect(), nullptr, false);
    }
    OV::VGX::TextPanelItem look;
};

struct Painting {
    Painting()
    {
        OV::GP::InitRegions();
        buffer.Resize(Width, Height, true);
        form.SetSize({Width, Height});
        form.Realize();
        const int w = Width / Columns, h = Height / Rows;
        for (int i = 0; i < Columns * Rows; ++i) {
            auto* tile = new Tile(0xFF000000u | uint32_t(i) * 0x010305u);
            int x = i % Columns * w, y = i / Columns * h;
            tile->SetRect({x + 1, y + 1, x + w - 1, y + h - 1});
            tile->SetId(i);
            form.AddControl(tile);
        }
    }
    ~Painting() { OV::GP::ExitRegions(); }
    void Paint()
    {
        if (form.GetDirtyArea(area, 0))
            form.PaintControls(buffer, area);
    }

    OV::UIA::Image buffer;
    OV::VGX::Form form;
    OV::GP::Region area;
};

void FormFullRepaint(benchmark::State& state)
{
    Painting painting;
    for (auto _ : state) {
        painting.form.SetDirtyFlag();
        painting.Paint();
        benchmark::DoNotOptimize(painting.buffer.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(FormFullRepaint);

void FormOneControlRepaint(benchmark::State& state)
{
    Painting painting;
    painting.Paint();
    OV::VGX::Control* one = painting.form.GetControls()[Columns * Rows / 2];
    for (auto _ : state) {
        one->Invalidate(0);
        painting.Paint();
        benchmark::DoNotOptimize(painting.buffer.GetPixels());
    }
}
BENCHMARK(FormOneControlRepaint);

// The same form placed in a window manager without a host window.
struct Managed : Painting {
    Managed()
    {
        manager.AddForm(&form, 0, 0, Width, Height, true);
        manager.Paint(manager.GetBackBuffer(), false);
    }
    ~Managed() { manager.RemoveAllForms(); }
    OV::VGX::WindowManager manager;
};

void WindowManagerFullRepaint(benchmark::State& state)
{
    Managed managed;
    for (auto _ : state) {
        managed.manager.Paint(managed.manager.GetBackBuffer(), false);
        benchmark::DoNotOptimize(managed.manager.GetBackBuffer().GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(WindowManagerFullRepaint);

void WindowManagerOneControlRepaint(benchmark::State& state)
{
    Managed managed;
    OV::VGX::Control* one = managed.form.GetControls()[Columns * Rows / 2];
    for (auto _ : state) {
        one->Invalidate(0);
        managed.manager.Paint(managed.manager.GetBackBuffer(), true);
        benchmark::DoNotOptimize(managed.manager.GetBackBuffer().GetPixels());
    }
}
BENCHMARK(WindowManagerOneControlRepaint);

} // namespace
