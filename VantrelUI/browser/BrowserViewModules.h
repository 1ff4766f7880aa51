#pragma once
// The browser's "Modules" view: every module kind the user can place in an
// instrument, in nine lists chosen by three category switches (Effects,
// Filters, Modulators) and, for Filters and Modulators, a row of four
// sub-category switches. Each fill selects the list's first entry and shows
// its module in the information box under the list; "Info" shows or hides
// that box, and a splitter bar between list and box shares the height.
// The choices are preferences of the whole process; the view shows no
// engine data.

#include "VantrelUI/browser/BrowserView.h"

#include <array>
#include <cstdint>

class BrowserModuleInfoCtrl;
class ModuleListSubFormControl;

namespace OV::VGX {
class Control;
class SwitchControl;
}

// Form resource of the view.
constexpr int32_t BrowserViewModulesForm = 127;

class BrowserViewModules final : public BrowserView {
public:
    static OV::VGX::Form* Create() { return new BrowserViewModules; }

    static constexpr int32_t ListControl = 1;
    static constexpr int32_t RowLabel = 3;
    static constexpr int32_t ListFrame = 4;
    static constexpr int32_t InfoBox = 5;
    static constexpr int32_t InfoFrame = 6;
    static constexpr int32_t SplitterBar = 14;
    static constexpr int32_t InfoSwitch = 32;
    static constexpr std::array<int32_t, 3> CategorySwitches = {31, 11, 13};
    static constexpr std::array<int32_t, 4> SubCategorySwitches = {33, 16, 17, 34};
    static constexpr int32_t HighlightedFont = 15, DimmedFont = 24;
    // The list's height while the box shows, at realize, and the least
    // height either of them keeps while the splitter is dragged.
    static constexpr int32_t InitialListHeight = 300;
    static constexpr int32_t MinimumHeight = 32;
    // Categories.
    static constexpr int32_t Effects = 0, Filters = 1, Modulators = 2;

    // Once: the controls looked up, the margins taken, the remembered
    // category shown and the switches put into the two button rows.
    void Realize() override;
    // The browser view's resize, the layout, the sub-category row's right
    // edge kept at its margin.
    void SetSize(OV::UIA::Size size) override;
    // The switches' actions; never reported handled.
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;
    // Nothing to read from the engine.
    void Refresh() override {}
    // The splitter.
    bool OnMouseDown(int32_t x, int32_t y, bool shift, bool control) override;
    bool OnMouseMove(int32_t x, int32_t y, bool shift, bool control) override;
    bool OnMouseUp(int32_t x, int32_t y, bool shift, bool control) override;

    // The switches from the preferences, the list of the category filled.
    void UpdateCategories();
    void UpdateInfoSwitch();
    // List, splitter and information box placed for the form's size.
    void Layout();

    // The preferences, each held to its range.
    static int32_t Category();
    static int32_t SubCategory(int32_t category);
    // The list kind of the category and sub-category.
    static int32_t ListKind(int32_t category, int32_t subCategory);

    ModuleListSubFormControl* GetListControl() const { return list_; }
    int32_t GetListHeight() const { return listHeight_; }
    bool IsDraggingSplitter() const { return dragging_; }

private:
    // The list's top: below the sub-category row when it shows.
    int32_t ListTop() const;

    OV::VGX::Control* listFrame_ = nullptr;
    OV::VGX::Control* infoFrame_ = nullptr;
    ModuleListSubFormControl* list_ = nullptr;
    BrowserModuleInfoCtrl* infoBox_ = nullptr;
    std::array<OV::VGX::SwitchControl*, 3> categories_{};
    OV::VGX::SwitchControl* info_ = nullptr;
    std::array<OV::VGX::SwitchControl*, 4> subCategories_{};
    OV::VGX::Control* row_ = nullptr;
    int32_t rowRightMargin_ = 0;
    int32_t listLeft_ = 0;
    int32_t listRightMargin_ = 0;
    int32_t listTopWithRow_ = 0;
    int32_t listTopWithoutRow_ = 0;
    int32_t infoBottomMargin_ = 0;
    OV::VGX::Control* splitter_ = nullptr;
    bool dragging_ = false;
    int32_t listHeight_ = InitialListHeight;
    bool lookedUp_ = false;
};
