#pragma once
// The browser's folder tree in a scrolling form (form 7): the tree and, at
// its left while a view shows it, a column of check boxes with one box per
// shown node.

#include "VantrelUI/browser/CheckColumnForm.h"
#include "VantrelUI/browser/CheckColumnSubFormCtrl.h"

#include <cstdint>

class TreeControlEx;

namespace OV::VGX {
struct TreeNode;
}

constexpr int32_t TreeFormId = 7;

class TreeForm : public CheckColumnForm {
public:
    static OV::VGX::Form* Create() { return new TreeForm; }

    // The tree's content width (and the column's right edge while it
    // shows) by its shown rows; the column takes their count and height.
    void FitToContent() override;
    // Scrolls so that the node is centred vertically, when its row shows;
    // nothing but the fitting for a node inside a closed branch, and
    // nothing at all without a node.
    void ScrollToNode(const OV::VGX::TreeNode* node);

    TreeControlEx* GetTree() const;

protected:
    void LayOut(OV::UIA::Size size) override;
};

class TreeSubFormCtrl : public CheckColumnSubFormCtrl<TreeForm> {
public:
    static OV::VGX::Control* Create() { return new TreeSubFormCtrl; }
};
