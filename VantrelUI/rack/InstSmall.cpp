/*
 * Runs a one-line instrument view between its controls and the engine. Realize looks the controls
 * up once, Refresh copies the engine's name for the edit address into the name field, and
 * OnControlMessage carries an edit of that field back. A notification for the view's own address
 * leads to another Refresh. The controls may be absent, so their pointers are tested before use.
 */
#include "VantrelUI/rack/InstSmall.h"

#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/PanelItem.h"
#include "vgx/src/Fields/TextEditControl.h"

namespace {

constexpr int32_t ValueChanged = 100001;

} // namespace

void InstSmall::Realize()
{
    RealizeCommon();
    // The common part runs on each call; what follows runs once, so the name field does not get
    // this view as a listener twice.
    if (realized_)
        return;
    realized_ = true;
    name_ = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(NameField));
    if (name_ != nullptr) {
        name_->focusable = false;
        name_->AddListener(this);
    }
    background_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(BackgroundLabel));
    if (background_ != nullptr)
        background_->focusable = false;
    Register(4);
    // The frame stands 8 pixels inside the left and right edges.
    EnableSelectionFrame(true);
}

void InstSmall::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout of the slot's output and of its instrument, which a load on
    // another thread gives again or frees: while a load holds the lock the
    // view skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    RefreshCommon();
    Engine* engine = GetEngine();
    if (editAddress < 0 || engine == nullptr || !engine->HasInstrument(editAddress))
        return;
    // An instrument without a name text leaves the field showing what it had.
    if (name_ != nullptr)
        if (const String name = engine->GetInstrumentName(editAddress); name.Text() != nullptr)
            name_->SetText(name.Text());
    if (Slot() == engine->shownSlot)
        UpdateSelection(true);
}

void InstSmall::OnNotify(const int16_t* address, int32_t)
{
    if (*address == int16_t(editAddress))
        Refresh();
}

void InstSmall::ApplySlotPicture(int32_t picture)
{
    // Picture 0 is a real picture; only a negative number gives the plain look.
    skinned = picture >= 0;
    if (background_ != nullptr)
        background_->SetPicture(skinned ? SkinnedBackground : PlainBackground);
    SetBackgroundMode(skinned ? OV::VGX::PanelBorderedPicture : OV::VGX::PanelNone);
    if (skinned)
        SetBackgroundPicture(picture);
    if (remove_ != nullptr)
        remove_->SetPicture(skinned ? SkinnedRemovePicture : PlainRemovePicture);
    if (size_ != nullptr)
        size_->SetPicture(skinned ? SkinnedSizePicture : PlainSizePicture);
    SetDirtyFlag();
}

bool InstSmall::OnEvent(int32_t code, void* data)
{
    if (!IsHostVisible())
        return true;
    return HandleTickCompact(code, data);
}

bool InstSmall::OnControlMessage(int32_t id, int32_t message, void* record)
{
    // The common listener runs first and its answer is passed on, except for a name edit, which
    // counts as taken whatever it said.
    const bool handled = OnControlEvent(id, message, record);
    Engine* engine = GetEngine();
    if (message != ValueChanged || editAddress < 0 || engine == nullptr)
        return handled;
    if (id == NameField) {
        engine->SetInstrumentName(editAddress, name_ != nullptr ? name_->GetText().c_str() : "");
        return true;
    }
    if (id == EditSwitch)
        ToggleEditor();
    return handled;
}
