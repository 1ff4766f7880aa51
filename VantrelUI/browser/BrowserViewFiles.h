#pragma once
// The browser's Files view: a tree of the computer (the user's desktop and
// documents folders, the drives and, while foreign formats show, the
// devices and libraries the converter opens) over the selected folder's
// files. Ten remembered folders (quick jumps) of which one is current, each
// lockable; a View menu with the drive and format switches and the quick
// jumps; rescans that keep what was open and selected, after a drive comes
// or goes and, when asked, when an open folder changed. Its Import button
// converts the selected foreign objects, its eject button ejects the disc
// of the selected drive.

#include "VantrelUI/browser/BrowserViewFileList.h"
#include "VantrelUI/browser/FolderItemArray.h"
#include "gp/src/Paths/Drives.h"
#include "gp/src/Paths/Path.h"

#include <cstdint>
#include <vector>

class ConverterLocation;

namespace OV::VGX {
struct TreeNode;
}

// What a node of the Files tree (other than its root) stands for, with
// the folder's last-write time when the node was made (0 and 0 for what is
// no plain file-system path).
struct FolderNodeData {
    Path path;
    uint32_t writeTimeHigh = 0;
    uint32_t writeTimeLow = 0;
};

class BrowserViewFiles : public BrowserViewFileList, private OV::GP::DriveListener {
public:
    static constexpr int32_t ViewMenuId = 3, EjectButtonId = 11, RescanButtonId = 18, InfoSwitchId = 19,
                             ImportButtonId = 24;
    // View menu item ids.
    static constexpr int32_t ShowNetworkItem = 0, ShowRemovableItem = 1, ShowForeignItem = 2, QuickJumpItem = 1000,
                             LockItem = 1010;
    static constexpr int32_t QuickJumpCount = 10;
    // The converter enumerations' buffer: the listings stop at its size.
    static constexpr int32_t FolderBufferCapacity = 2048;
    // Timer messages between two looks for changed folders.
    static constexpr int32_t AutoRescanPeriod = 4;

    static OV::VGX::Form* Create() { return new BrowserViewFiles; }

    BrowserViewFiles();
    ~BrowserViewFiles() override;

    void Refresh() override {}
    void Realize() override;
    // The tree is built when an editor window first shows the view (its
    // first timer tick) and rebuilt by every call after that: a module
    // running without a window never lists drives or asks the converter.
    void ApplyPreferences() override;
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t controlId, int32_t message, void* data) override;

    // Rebuilds the tree: nodes that are still there keep their open and
    // selected states, the list is filled again, the scroll stays.
    void Rescan();
    void BuildViewMenu();
    // A drive arrived or went: the tree is rescanned unless the editor is
    // loading files dropped onto it or the tree is not built yet.
    void OnVolumeChange();
    // Converts the selected foreign objects into the destination folders,
    // after the batch import dialog; refusals are message boxes.
    void ImportSelection();
    // Ejects the medium of the drive selected in the tree; true when it
    // went. Without a drive selected a message asks for one.
    bool EjectSelectedDisc();

    // The tree icon of a converter location by its object kind.
    static int32_t ConverterIconFor(const ConverterLocation& location);
    static int32_t ConverterIconForKind(int32_t objectKind);
    // The quick-jump slot shown as current.
    static int32_t CurrentSlot();

protected:
    void BuildRoots() override;
    Path GetNodePath(void* nodeData) override;
    bool HasChildren(void* nodeData) override;
    void ReleaseNodeData(OV::VGX::TreeNode* node) override;
    void PopulateNode(OV::VGX::TreeNode* node) override;
    void OnNodeClosed(OV::VGX::TreeNode* node) override;
    void RememberFolder(const Path& path) override;
    bool IsInfoVisible() override;

private:
    void OnDriveChange(int event, const OV::GP::DriveInfo& drive) override;
    // True when it added children or handled the node.
    bool Populate(OV::VGX::TreeNode* node);
    void PopulateRoot(OV::VGX::TreeNode* root);
    bool PopulateConverterNode(OV::VGX::TreeNode* node);
    // A child with its own data: the path (its write time when plain) and
    // the icon; sorted by label below the root, appended at the root.
    OV::VGX::TreeNode* AddChild(OV::VGX::TreeNode* parent, const std::string& label, const Path& path, int32_t icon,
                                bool sorted);
    // Whether an open folder of the subtree changed since its node was
    // made (or went).
    bool HasChangedFolder(OV::VGX::TreeNode* node);
    void OnViewMenu(int32_t itemId);
    // The current quick-jump slot moves to slot, which the view reveals.
    void SelectQuickJump(int32_t slot);
    OV::VGX::TreeNode* FirstSelectedTreeNode();

    FolderItemArray folders_;
    int32_t tickCount_ = 0;
    bool setUp_ = false;
    bool shown_ = false;
};
