#pragma once
// The browser's "Database" tab: the quick-search database instead of the
// disk. The tree holds the database's folders under "<quick access>", the
// list the entries of the selected folder, or of all folders at once in the
// flat list. A view mode chooses what is shown: everything of the kinds
// switched on ("all"), one of the user-named favourite views, one of the
// three quickload lists, or the result of the last search. The mode number
// is also the attribute bit of the records that it stands for.
//
// In "all" and the quickload lists a column of check boxes beside the tree
// and the list shows and changes the mode's bit of each folder and entry;
// the View menu copies the entries shown into a favourite view or a
// quickload list.

#include "VantrelUI/browser/BrowserViewFileList.h"

#include <cstdint>
#include <functional>
#include <vector>

struct QuickSearchEntry;
struct QuickSearchFolder;

namespace OV::VGX {
class ButtonMenu;
class SwitchControl;
class TextEditControl;
} // namespace OV::VGX

// Form resource of the view.
constexpr int32_t DatabaseViewFormId = 122;

class BrowserViewFavourites final : public BrowserViewFileList {
public:
    static constexpr int32_t NameFrame = 3, NameField = 10, SearchButton = 11, MultisSwitch = 13, BanksSwitch = 14,
                             InstrumentsSwitch = 16, SamplesSwitch = 17, RebuildButton = 18, InfoSwitch = 19,
                             ViewMenu = 22;
    static constexpr int32_t AllMode = 23, InstrumentsQuickload = 28, BanksQuickload = 29, MultisQuickload = 30,
                             SearchResultMode = 31;
    static constexpr int32_t CopyItemBase = 10000, FlatViewItem = 20000;
    // The most entries the flat list shows.
    static constexpr int32_t FlatViewLimit = 1000;
    // Tree icons of a folder holding entries shown, and of one that does
    // not.
    static constexpr int32_t HoldingIcon = 16, PassingIcon = 22;

    static OV::VGX::Form* Create() { return new BrowserViewFavourites; }

    // A stored search result is not restored: "all" instead, as for any
    // stored mode outside the modes.
    BrowserViewFavourites();
    ~BrowserViewFavourites() override;

    void Realize() override;
    void Refresh() override {}
    // The file list view's rebuild, then the remembered folder selected:
    // the top folders are whole paths, found by what they hold rather than
    // one step at a time from a root.
    void ApplyPreferences() override;
    // The check boxes are recomputed on the timer tick after a change.
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t controlId, int32_t message, void* data) override;

    int32_t GetMode() const;
    bool ShowsMultis() const;
    bool ShowsBanks() const;
    bool ShowsInstruments() const;
    bool ShowsSamples() const;
    // "all" and the quickload lists keep their members by check box.
    bool ShowsCheckBoxes() const;

    // The View menu: "all", the favourite views in use, the quickload lists
    // and the search result, one checked; "copy selection to" and "flat
    // view". A mode without its item falls back to "all".
    void BuildViewMenu();
    void ApplyViewMode();
    void ShowViewName();
    void SetFlatView(bool flat);
    // The entries the flat list would show; above the limit the flat view
    // is refused and turned off.
    int32_t CheckFlatViewSize();
    void FullRefresh();
    // The tree's boxes from the node down (the root for null), and the
    // list's for the folder listed (null: the flat list).
    void UpdateTreeCheckBoxes(OV::VGX::TreeNode* node);
    void UpdateListCheckBoxes(QuickSearchFolder* folder);
    bool CheckBoxRefreshRequested() const { return refreshRequested_; }

    bool IsFlatView() override;
    void OnTreeCheckBoxClicked(int32_t row) override;
    void OnListCheckBoxClicked(int32_t row) override;

protected:
    void BuildRoots() override;
    Path GetNodePath(void* nodeData) override;
    bool HasChildren(void* nodeData) override;
    void ReleaseNodeData(OV::VGX::TreeNode*) override {}
    void PopulateNode(OV::VGX::TreeNode* node) override;
    void RememberFolder(const Path& path) override;
    void FillCustomList() override;
    int32_t ClassifySubfolder(void* nodeData, const Path& path) override;
    bool AcceptFile(void* nodeData, const Path& path) override;
    void ArrangeLayout() override;
    bool IsInfoVisible() override;

private:
    // The attribute bits of the kinds shown.
    uint32_t ShownKinds() const;
    bool IsListMode() const;
    bool IsVisibleSubfolder(const QuickSearchFolder& folder) const;
    bool HoldsShownEntries(const QuickSearchFolder& folder) const;
    bool ListsInFlatView(const QuickSearchEntry& entry) const;
    QuickSearchFolder* FindVisibleSubfolder(QuickSearchFolder& folder, const Path& path) const;
    void SetMode(int32_t mode);
    void OnViewMenu(int32_t item);
    void OnSearch();
    void OnKindSwitch();
    void RebuildDatabase();
    void StyleKindSwitches();
    void RequestCheckBoxRefresh() { refreshRequested_ = true; }
    // The row of a node in the tree's check column; -1 when it shows none.
    int32_t TreeRowOf(const OV::VGX::TreeNode* node) const;
    OV::VGX::TreeNode* FindNodeAtRow(OV::VGX::TreeNode* node, int32_t row) const;
    // Opens the nodes down to the folder's node and selects it.
    OV::VGX::TreeNode* RevealFolder(const Path& folder);
    // The folder's node alone selected, scrolled to and listed; false when
    // the tree has no node for it.
    bool SelectFolder(const Path& folder);
    QuickSearchEntry* RowEntry(int32_t row, QuickSearchFolder* folder) const;
    void FlatEntries(const std::function<void(QuickSearchFolder&, QuickSearchEntry&)>& each);

    bool setUp_ = false;
    OV::VGX::SwitchControl* rebuildButton_ = nullptr;
    OV::VGX::SwitchControl* searchButton_ = nullptr;
    OV::VGX::SwitchControl* infoSwitch_ = nullptr;
    OV::VGX::SwitchControl* kindSwitches_[4] = {};
    OV::VGX::ButtonMenu* viewMenu_ = nullptr;
    OV::VGX::TextEditControl* nameField_ = nullptr;
    OV::VGX::Control* nameFrame_ = nullptr;
    int32_t nameFrameRightMargin_ = 0;
    bool lastFlatView_ = false;
    // The entries of the flat list's rows, by the rows' user values less 1.
    std::vector<QuickSearchEntry*> flatEntries_;
    bool refreshRequested_ = false;
};
