#pragma once
// The browser's tree: the widget library's tree with the browser's icons,
// font and colours, which tells its listeners before every redraw (message
// 100201, a zeroed record) so that the form around it can fit its scroll
// area to what the tree now shows. A redraw asked for while that
// notification is under way redraws without telling again.
//
// Its form-resource record is the control part alone: its nodes and looks
// come from code.

#include "vgx/src/Lists/TreeControl.h"

#include <cstdint>

// The tree icon strips, by text size.
constexpr int32_t TreeIconsPicture = 218;
constexpr int32_t LargeTreeIconsPicture = 763;

class TreeControlEx : public OV::VGX::TreeControl {
public:
    static const char* TypeName() { return "TreeControlEx"; }
    static OV::VGX::Control* Create() { return new TreeControlEx; }

    // The icon strip of the preferred text size, font 4, the browser's
    // selection colour and no background.
    TreeControlEx();
    ~TreeControlEx() override = default;

    void Invalidate(uint32_t mask) override;
    bool Read(OV::GP::BinaryReader& reader) override { return Control::Read(reader); }
    bool Write(OV::GP::BinaryWriter& writer) override { return Control::Write(writer); }

private:
    bool notifying_ = false;
};
