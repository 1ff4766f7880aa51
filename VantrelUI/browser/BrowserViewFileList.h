#pragma once
// The base of the browser views that show a tree of places above a list of
// what the selected place holds (the Files and Database views): the tree,
// the list and the information box stacked between two bars the user
// drags, the list refilled from the tree selection with a ".." row first,
// the place the view remembers and the path it reveals in the tree on the
// next timer tick, the list's type-ahead and arrow keys, its clicks and
// double clicks, and rows dragged out of it.
//
// What the tree holds and how its nodes get children belongs to the
// derived views; every node's user data is a path the derived view owns.

#include "VantrelUI/browser/BrowserRowInfo.h"
#include "VantrelUI/browser/BrowserView.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "gp/src/Paths/Path.h"
#include "uia/src/windows/DragDrop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BrowserPreviewSubForm;
class ListControlEx;
class ListSubFormCtrl;
class TreeControlEx;
class TreeSubFormCtrl;

namespace OV::VGX {
struct TreeNode;
struct ListNotification;
struct TreeNotification;
} // namespace OV::VGX

// What a list row other than ".." stands for.
struct FileRowData {
    Path path;
    int32_t userValue = 0;
    int16_t kind = 0;
};

// The payload of a drag of list rows: the paths and kinds of the rows
// selected when it began, in row order. The drag's data points to the
// items, as every file drop target reads them.
class FileDragData : public OV::UIA::DragData {
public:
    BrowserDragItems items;
};

class BrowserViewFileList : public BrowserView {
public:
    // Control ids of the view's form.
    static constexpr int32_t InfoBoxId = 1, TreeHostId = 2, TreeFrameId = 4, ListFrameId = 5, InfoFrameId = 6,
                             PreviewId = 7, ListHostId = 8, BarAId = 12, BarBId = 15;
    // The smallest height a dragged bar leaves the tree, list or box.
    static constexpr int32_t SmallestPane = 32;

    BrowserViewFileList() = default;
    ~BrowserViewFileList() override = default;

    bool OnEvent(int32_t code, void* data) override;
    void SetSize(OV::UIA::Size size) override;
    void Realize() override;
    void ApplyPreferences() override;
    bool OnMouseMove(int32_t x, int32_t y, bool shift, bool control) override;
    bool OnMouseDown(int32_t x, int32_t y, bool shift, bool control) override;
    bool OnMouseUp(int32_t x, int32_t y, bool shift, bool control) override;
    // The tree's and the list's events; other controls are ignored.
    bool OnControlMessage(int32_t controlId, int32_t message, void* data) override;

    // Rebuilds the list from the tree selection: ".." and the entries of
    // every selected place, the remembered file selected and centred.
    void RefillFileList();
    // Deletes every row with what it stands for.
    void ClearFileList();
    // Every node under the root released and removed.
    void ClearTree();
    // Opens and populates the nodes along the way to the path (a folder, or
    // the folder of a file), selects the node of that folder and answers
    // it; null when no node matches.
    OV::VGX::TreeNode* FindTreeNodeForPath(const Path& target, OV::VGX::TreeNode* node, int32_t depth);
    // The ".." step: the parent of the first selected node found below the
    // node (the root for null) becomes the selection.
    void SelectParentNode(OV::VGX::TreeNode* node);
    // The paths of the open nodes, depth first, a closed node ending its
    // branch.
    void CollectOpenFolders(OV::VGX::TreeNode* node, std::vector<Path>& paths);
    // Populates and opens the nodes on the way to the target.
    void OpenAlongPath(OV::VGX::TreeNode* node, const Path& target);
    bool ShowsForeignFormats() const;
    // Type-ahead on letters and digits, Up and Down; nothing with Shift or
    // Control held or while the view is not the selected one.
    bool HandleKey(int32_t code, bool shift, bool control);
    void StartFileDrag();
    // The "QuickSearch Database" dialog, then the engine's rebuild of the
    // database with the kinds chosen (its second answer skips the scan).
    // Callers let go of what the tree and list hold of the database first.
    void UpdateSearchDatabase();

    // Lists a file-system folder or a folder inside a container file, the
    // node's path; a file path lists its folder.
    void ListFolder(void* nodeData);
    // Lists a converter location: programs and containers, then samples.
    void ListConverterFolder(const Path& path);
    // One line in the log when a listing of the place left entries out
    // (past the listing array's capacity); nothing when none.
    static void LogLeftOut(const Path& place, int32_t leftOut);
    // Appends one row; its size and write time sort by their whole values.
    void AddFileRow(const Path& path, const std::string& name, int32_t kind, int64_t size, uint32_t writeTimeHigh,
                    uint32_t writeTimeLow, const std::string* dateText, int32_t userValue);
    // Both icon indices of a node as a node of that icon, by whether the
    // derived view gives it children.
    void SetTreeNodeIcons(OV::VGX::TreeNode* node, int32_t index);

    // What a row stands for; null for ".." and rows out of range.
    FileRowData* GetRowData(int32_t row) const;
    ListControlEx* GetList() const;
    // The preview strip; null when the form has none.
    BrowserPreviewSubForm* GetPreview() const;
    TreeControlEx* GetTree() const;
    const FileDragData& GetDragPayload() const { return dragPayload_; }
    const Path& GetPendingReveal() const { return pendingReveal_; }
    void SetPendingReveal(const Path& path) { pendingReveal_ = path; }
    bool ViewChanged() const { return viewChanged_; }
    void ClearViewChanged() { viewChanged_ = false; }
    int32_t GetTreeHeight() const { return treeHeight_; }
    int32_t GetInfoHeight() const { return infoHeight_; }
    // What the information box shows of the selected row.
    const BrowserRowInfo& GetFileInfo() const { return fileInfo_; }

protected:
    virtual bool IsFlatView() { return false; }
    virtual void OnTreeCheckBoxClicked(int32_t) {}
    virtual void OnListCheckBoxClicked(int32_t) {}
    virtual void BuildRoots() = 0;
    virtual Path GetNodePath(void* nodeData) = 0;
    virtual bool HasChildren(void* nodeData) = 0;
    // Null: the whole tree.
    virtual void ReleaseNodeData(OV::VGX::TreeNode* node) = 0;
    virtual void PopulateNode(OV::VGX::TreeNode* node) = 0;
    virtual void OnNodeClosed(OV::VGX::TreeNode*) {}
    virtual void ClearRememberedFolder();
    virtual void RememberFolder(const Path&) {}
    virtual void FillCustomList() {}
    // 0 a plain folder, 2 left out, anything else a folder of the second
    // kind.
    virtual int32_t ClassifySubfolder(void*, const Path&) { return 0; }
    virtual bool AcceptFile(void*, const Path&) { return true; }
    virtual void ArrangeLayout();
    virtual bool IsInfoVisible() = 0;
    // The information box follows the selected row (null: none); with
    // preview the row's sample is being auditioned already.
    virtual void ShowFileInfo(const FileRowData* row, bool preview);

    // Set by the derived view's constructor: where it keeps its remembered
    // place (a folder or a file).
    Path* rememberedLocation_ = nullptr;
    bool showsForeignFormats_ = false;

private:
    void OnTreeEvent(int32_t message, OV::VGX::TreeNotification* event);
    void OnListEvent(int32_t message, OV::VGX::ListNotification* event);
    void OnListClick(const OV::VGX::ListNotification& event);
    void OnTimerTick();
    void ComputeContentRect();
    void SelectRow(int32_t row);
    OV::VGX::TreeNode* FirstSelectedNode();

    int32_t revealCountdown_ = 0;
    bool viewChanged_ = false;
    FileDragData dragPayload_;
    Path pendingReveal_;
    std::vector<std::unique_ptr<FileRowData>> rowData_;
    BrowserRowInfo fileInfo_;

    bool setUp_ = false;
    ListSubFormCtrl* listHost_ = nullptr;
    TreeSubFormCtrl* treeHost_ = nullptr;
    OV::VGX::Control* infoBox_ = nullptr;
    OV::VGX::Control* listFrame_ = nullptr;
    OV::VGX::Control* treeFrame_ = nullptr;
    OV::VGX::Control* infoFrame_ = nullptr;
    OV::VGX::Control* barA_ = nullptr;
    OV::VGX::Control* barB_ = nullptr;
    OV::VGX::Control* preview_ = nullptr;
    int32_t previewRightMargin_ = 0;
    int32_t topMargin_ = 0;
    int32_t bottomMargin_ = 0;
    OV::UIA::Rect content_;
    int32_t treeHeight_ = 0;
    int32_t infoHeight_ = 0;
    bool draggingA_ = false;
    bool draggingB_ = false;
};
