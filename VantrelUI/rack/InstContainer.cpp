/*
 * Joins the shared full-size slot view with a table of the slot's programs. Realize collects the
 * controls once, and the other methods check those pointers because any of them may be missing
 * from the form. Timer ticks watch for a changed program, notifications for the slot redraw header
 * and table, and the delete keys act on the current program. SetCollapsed moves the bottom line
 * and derives the view's height from it, using the line's place as Realize recorded it.
 */
#include "VantrelUI/rack/InstContainer.h"

#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/rack/InstTableSubForm.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Text/String.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"

namespace {

// Ties enabled to visible, so a folded table is disabled as well as hidden. Null is passed over,
// which lets SetCollapsed run with controls missing.
void ShowControl(OV::VGX::Control* control, bool shown)
{
    if (control == nullptr)
        return;
    control->SetVisible(shown);
    control->SetEnabled(shown);
}

} // namespace

// Null until Realize has found the control, and also when the form inside is of another class, so
// callers test the result each time.
InstTableSubForm* InstContainer::GetTable() const
{
    return table_ != nullptr ? dynamic_cast<InstTableSubForm*>(table_->GetForm()) : nullptr;
}

void InstContainer::Realize()
{
    RealizeFull();
    if (realized_)
        return;
    // RealizeFull runs on every call, the rest only once: a second pass would add the listeners
    // again and could record the bottom line's collapsed place as its expanded one.
    realized_ = true;
    auto take = [this](int32_t id, bool listen) {
        OV::VGX::Control* control = FindControl(id);
        if (control != nullptr) {
            control->focusable = false;
            if (listen)
                control->AddListener(this);
        }
        return control;
    };
    headerPanel_ = take(HeaderPanel, false);
    tablePanel_ = take(TablePanel, false);
    bottomLine_ = take(BottomLine, false);
    tableFrame_ = take(TableFrame, false);
    table_ = dynamic_cast<OV::VGX::SubFormControl*>(take(TableControl, true));
    corner_ = take(CornerLabel, false);
    if (headerPanel_ != nullptr)
        headerPanel_->SetVisible(true);
    if (InstTableSubForm* table = GetTable()) {
        table->SetHostView(this);
        table->Layout();
    }
    // Kept before any folding moves the line; SetCollapsed(false) puts it back from this copy.
    if (bottomLine_ != nullptr)
        bottomLineRect_ = bottomLine_->GetRect();
    program_ = dynamic_cast<OV::VGX::LabelControl*>(take(ProgramLabel, false));
    name_ = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(NameField));
    // The field shows the current program's name; it is no place to edit it.
    if (name_ != nullptr)
        name_->SetReadOnly(true);
    next_ = dynamic_cast<OV::VGX::SwitchControl*>(take(NextSwitch, true));
    previous_ = dynamic_cast<OV::VGX::SwitchControl*>(take(PreviousSwitch, true));
    Register(4);
    if (GuiContext* context = GetContext())
        context->AddSelectable(this);
}

void InstContainer::FillTable()
{
    InstTableSubForm* table = GetTable();
    Engine* engine = GetEngine();
    if (table == nullptr || engine == nullptr || editAddress < 0)
        return;
    String text;
    for (int32_t n = 0; n < InstrumentRack::ProgramCount; ++n) {
        // Addresses run slot by slot, ProgramCount to each, so program n of slot 2 is 2 *
        // ProgramCount + n. The text counts from one: n = 4 reads "005 - name".
        const int32_t address = Slot() * InstrumentRack::ProgramCount + n;
        if (engine->HasInstrument(address)) {
            const String name = engine->GetInstrumentName(address);
            text.Format("%03d - %s", n + 1, name.Text() != nullptr ? name.Text() : "");
        } else {
            text.Format("%03d -", n + 1);
        }
        if (OV::VGX::LabelControl* cell = table->GetCell(n))
            cell->SetText(text.Text());
    }
    table->Recolour();
}

void InstContainer::Refresh()
{
    // A readout of the slot's output and programs, which a load on another
    // thread gives again or frees: while a load holds the lock the view
    // skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Stands after the lock because the fill reads instrument names, and before the hidden check
    // so that a hidden view gets its texts too. The flag starts true and is not set again, so
    // later fills come from OnNotify.
    if (tableRefillPending_) {
        FillTable();
        tableRefillPending_ = false;
    }
    if (DeferRefreshWhileHidden())
        return;
    RefreshFull();
    if (editAddress < 0 || GetEngine() == nullptr)
        return;
    ShowBankProgram(program_, name_);
    // The switch follows the slot's own tableOpen state, so it also shows a change made elsewhere.
    if (edit_ != nullptr)
        if (const InstrumentSlot* holder = GetEngine()->rack.GetSlot(Slot()))
            edit_->SetValue(holder->tableOpen ? 1 : 0);
}

void InstContainer::OnNotify(const int16_t* address, int32_t)
{
    // The sign test has to precede the division: -1 / ProgramCount truncates to 0 and would pass
    // for slot 0.
    if (editAddress < 0 || *address < 0 || *address / InstrumentRack::ProgramCount != Slot())
        return;
    Refresh();
    FillTable();
}

bool InstContainer::OnDeleteKey()
{
    Engine* engine = GetEngine();
    if (engine == nullptr || editAddress < 0)
        return false;
    // A negative answer means the current program holds no instrument; otherwise it is the
    // program's number within the slot, made into a full address for the delete below.
    const int32_t program = OccupiedCurrentProgram();
    if (program < 0) {
        // An empty current program: the key removes the whole slot, with
        // the question when any of its programs has undo steps.
        OnKey();
        return true;
    }
    engine->DeleteInstrument(Slot() * InstrumentRack::ProgramCount + program);
    PostNotification(nullptr, true);
    return true;
}

bool InstContainer::OnEvent(int32_t code, void* data)
{
    if (!IsHostVisible())
        return true;
    if (code == OV::UIA::EventKeyDown && data != nullptr && IsSelected()) {
        const auto* key = static_cast<const OV::UIA::KeyEvent*>(data);
        // Only the bits under KeyNumberMask are compared. When OnDeleteKey declines, for want of
        // an engine or an address, the key goes on to HandleTickFull like any other event.
        const int32_t number = int32_t(key->keyCode) & OV::UIA::KeyNumberMask;
        if ((number == OV::UIA::KeyDelete || number == OV::UIA::KeyBackspace) && OnDeleteKey())
            return true;
    }
    if (code == OV::UIA::EventTimerTick)
        WatchBankProgram();
    return HandleTickFull(code, data);
}

bool InstContainer::OnControlMessage(int32_t id, int32_t message, void* record)
{
    // The bank's handler sees every message, even one the full-size handler took, but the answer
    // returned is the full-size handler's alone.
    const bool handled = OnControlEventFull(id, message, record);
    OnBankControlEvent(id, message);
    return handled;
}

OV::UIA::Size InstContainer::SetCollapsed(bool collapsed)
{
    collapsed_ = collapsed;
    if (bottomLine_ != nullptr) {
        OV::UIA::Rect line = bottomLineRect_;
        if (collapsed) {
            const int32_t top = headerPanel_ != nullptr ? headerPanel_->GetRect().bottom : 0;
            line = {0, top, bottomLineRect_.Width(), top + bottomLineRect_.Height()};
        }
        bottomLine_->SetRect(line);
    }
    for (OV::VGX::Control* control : {tablePanel_, tableFrame_})
        if (control != nullptr)
            control->SetVisible(!collapsed);
    ShowControl(table_, !collapsed);
    ShowControl(corner_, !collapsed);
    if (remove_ != nullptr)
        remove_->SetPicture(collapsed ? CollapsedRemovePicture : ExpandedRemovePicture);
    // Must follow the move of the line, whose new bottom sets the height. Without a bottom line
    // the height comes to 1.
    const OV::UIA::Size size{GetSize().width, (bottomLine_ != nullptr ? bottomLine_->GetRect().bottom : 0) + 1};
    SetSize(size);
    if (InstTableSubForm* table = GetTable())
        table->Layout();
    SetDirtyFlag();
    return size;
}
