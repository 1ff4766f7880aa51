#pragma once
// The three chain panels of the instrument editor. The insert chains: the
// edited group's (IFXChainModuleGroup, which edits the instrument's chain
// instead in panel mode 1) and the instrument's (IFXChainModuleInst). Besides what every chain does, an icon dragged
// along the row moves its effect to the insertion position shown by a
// marker between the slots, without an undo step; a group's chain also
// chooses whether it sits before ("Pre Amp") or after ("Post Amp") the
// group's amplifier. The send chain (SFXChainModule) takes only the
// effects that can be sends.

#include "VantrelUI/controls/IFXIcon.h"
#include "VantrelUI/panels/EffectChainPanel.h"

class IFXChainModule : public EffectChainPanel {
public:
    static constexpr int32_t FirstMarkerId = 36;
    static constexpr int32_t MarkerCount = SlotCount + 1;
    static constexpr int32_t PreAmpSwitchId = 21, PostAmpSwitchId = 22;
    // Where a group's insert chain sits: its parameter and the values of
    // the two places.
    static constexpr int32_t ChainPlaceParameter = 211, PreAmpPlace = 8, PostAmpPlace = 6;

    ~IFXChainModule() override;

    // Once: also the markers (hidden) and, in a group's chain, the two
    // place switches.
    void Realize() override;
    // Also the place switches of a group's chain.
    void Refresh() override;
    // While an icon is dragged: moves place the drag image and the marker,
    // a button-1 release ends the drag; both then go on as in every chain.
    bool OnEvent(int32_t code, void* data) override;
    // Also the two place switches.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // The insertion position 0..8 a release would move the dragged effect
    // to; -1 for none.
    int32_t GetDropPosition() const { return dropPosition_; }
    int32_t GetDragSource() const { return dragSource_; }
    OV::VGX::Control* GetMarker(int32_t position) const { return markers_[size_t(position)]; }
    IFXIcon& GetDragImage() { return dragImage_; }

protected:
    IFXChainModule();
    void OnIconPressed(int32_t slot, int32_t x, int32_t y) override;

private:
    void OnDragMove(int32_t x, int32_t y);
    // Its top-left corner at the point (panel coordinates), kept within
    // the window.
    void PlaceDragImage(int32_t x, int32_t y);
    void OnDragRelease();
    void HideMarkers();
    int32_t PositionAt(int32_t x, int32_t y) const;
    bool IconShown(int32_t slot) const;
    void ShowPlace();

    int32_t dragSource_ = -1;
    int32_t dropPosition_ = -1;
    std::array<OV::VGX::Control*, MarkerCount> markers_{};
    OV::VGX::SwitchControl* preAmp_ = nullptr;
    OV::VGX::SwitchControl* postAmp_ = nullptr;
    // A copy of the dragged icon that follows the pointer.
    IFXIcon dragImage_;
};

class IFXChainModuleGroup final : public IFXChainModule {
public:
    static OV::VGX::Form* Create() { return new IFXChainModuleGroup; }
    // The shown group; none (the instrument's chain) in panel mode 1.
    int32_t GetModuleIndex() override { return ReadModuleIndex(panelMode != 1); }
};

class IFXChainModuleInst final : public IFXChainModule {
public:
    static OV::VGX::Form* Create() { return new IFXChainModuleInst; }
    int32_t GetModuleIndex() override { return ReadModuleIndex(false); }
};

// The instrument's send chain: no reordering.
class SFXChainModule final : public EffectChainPanel {
public:
    static OV::VGX::Form* Create() { return new SFXChainModule; }
    int32_t GetModuleIndex() override { return ReadModuleIndex(false); }

private:
    SFXChainModule();
};
