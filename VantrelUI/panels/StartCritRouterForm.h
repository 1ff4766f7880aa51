#pragma once
// One start-criteria row of the group editor: the criterion menu, the
// criterion's fields in a sub-form chosen by the criterion, and the
// operator joining the row to the next. Its row is its module slot.

#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class InstEditSubFormCtrl;

namespace OV::VGX {
class ButtonMenu;
class Control;
}

constexpr int32_t StartCritRouterFormId = 32;

class StartCritRouterForm final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new StartCritRouterForm; }

    static constexpr int32_t SubFormHost = 16;
    static constexpr int32_t CriterionMenu = 23;
    static constexpr int32_t OperatorFrame = 25;
    static constexpr int32_t OperatorMenu = 26;

    // The criterion's form and class; a mode outside 0..5 shows the form of
    // none.
    static int32_t SubFormIdOf(int32_t mode);
    static const char* SubFormClassOf(int32_t mode);

    void Realize() override;
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // The row here, in the sub-form host and in the sub-form it holds.
    void SetRow(int32_t row);

    InstEditSubFormCtrl* GetSubFormHost() const { return host_; }

private:
    bool realized_ = false;
    InstEditSubFormCtrl* host_ = nullptr;
    OV::VGX::ButtonMenu* criterion_ = nullptr;
    OV::VGX::ButtonMenu* operator_ = nullptr;
    OV::VGX::Control* operatorFrame_ = nullptr;
};
