/*
 * Runs a script text editor whose messages feed the engine's slot data. Messages from an editor
 * store its text through StoreEditorText, while Apply goes through CheckScript first and stores
 * the text as applied only if that returns true. Refresh works the other way: it takes the slot
 * choice from the model, rebinds the private script and loads title, status and source into the
 * controls. shownSlot ties these paths together, so it has to be current before the status, the
 * editor or the private script is used.
 */
#include "VantrelUI/panels/ScriptEditModule.h"

#include "VantrelUI/controls/MultiLineTextEdit.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/ParameterCalls.h"
#include "engine/core/EditorBusy.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "gp/src/Files/ScriptSlot.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <optional>
#include <string>

namespace {

void ShowAndEnable(OV::VGX::Control* control, bool shown)
{
    // FindControl and the casts in Realize can leave null, so callers pass controls on without
    // testing them first.
    if (control == nullptr)
        return;
    control->SetVisible(shown);
    control->SetEnabled(shown);
}

} // namespace

void ScriptEditModule::BindCheckScript()
{
    // Has to run again whenever the address or the shown slot changes, because the private script
    // is bound to that pair; SetEditAddress and Refresh both do so. Without an engine it is bound
    // to a null host.
    Engine* engine = GetEngine();
    check_.Bind(engine != nullptr ? engine->GetScriptHost() : nullptr, editAddress, shownSlot);
}

void ScriptEditModule::SetEditAddress(int32_t address)
{
    ScriptPanel::SetEditAddress(address);
    BindCheckScript();
}

void ScriptEditModule::Realize()
{
    FormController::Realize();
    // The base class is realized on every call, but the listeners and the selectable entry below
    // must be added once only.
    if (realized_)
        return;
    realized_ = true;
    for (int32_t k = 0; k < TabCount; ++k) {
        // Slot k sits at control 1 + k, so slot 4 is control 5. A control that is absent or of
        // another type leaves null here, which is why later uses test the pointer.
        editors_[k] = dynamic_cast<MultiLineTextEdit*>(FindControl(FirstEditor + k));
        if (MultiLineTextEdit* editor = editors_[k]) {
            editor->AddListener(this);
            editor->focusable = false;
            editor->SetFontId(TextFont);
            editor->SetSecondFontId(CommentFont);
            ShowAndEnable(editor, false);
        }
    }
    statusLine_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(StatusLine));
    if (statusLine_ != nullptr)
        statusLine_->focusable = false;
    title_ = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(TitleField));
    for (int32_t id : {ApplyButton, LockButton, TitleField})
        if (OV::VGX::Control* control = FindControl(id)) {
            control->AddListener(this);
            control->focusable = false;
        }
    light_ = dynamic_cast<OV::VGX::LevelMonitorControl*>(FindControl(NotAppliedLight));
    if (light_ != nullptr)
        light_->focusable = false;
    if (GuiContext* context = GetContext())
        context->AddSelectable(this);
}

MultiLineTextEdit* ScriptEditModule::GetEditor(int32_t slot) const
{
    return slot >= 0 && slot < TabCount ? editors_[slot] : nullptr;
}

void ScriptEditModule::SetHidden(bool hidden)
{
    // Hiding takes effect at once, but clearing the flag shows nothing by itself: the shown slot's
    // editor reappears at the next Refresh.
    hidden_ = hidden;
    if (hidden)
        for (MultiLineTextEdit* editor : editors_)
            ShowAndEnable(editor, false);
}

String ScriptEditModule::EditorText(int32_t slot) const
{
    const MultiLineTextEdit* editor = GetEditor(slot);
    std::string text = editor != nullptr ? editor->Text() : std::string();
    // The empty test must come first, as back() needs at least one character. "a" becomes "a\n",
    // "a\n" stays as it is, and an empty text or a missing editor gives "\n".
    if (text.empty() || text.back() != '\n')
        text += '\n';
    return String(text.c_str());
}

void ScriptEditModule::ShowStatus(const char* text)
{
    // Kept per slot so that Refresh can put the right message back after a change of tab. The
    // index is not tested here, so shownSlot must lie within 0 to TabCount - 1.
    status_[shownSlot] = String(text);
    if (statusLine_ != nullptr)
        statusLine_->SetText(text != nullptr ? text : "");
}

void ScriptEditModule::StoreEditorText(int32_t slot)
{
    // The last argument is the applied mark: false here, true in ApplyScript. The slot comes from
    // the caller, since the message may concern an editor other than the shown one.
    if (Engine* engine = GetEngine())
        engine->SetScriptSource(editAddress, slot, EditorText(slot).Text(), false);
}

bool ScriptEditModule::CheckScript()
{
    check_.ClearProgram();
    check_.Compile(EditorText(shownSlot).Text());
    // Copied out before check_ is cleared again, so the steps below do not depend on what
    // ClearProgram leaves in it.
    const String error = check_.errorText;
    const String warning = check_.warningText;
    const int32_t errorLine = check_.errorLine;
    const int32_t warningLine = check_.warningLine;
    check_.ClearProgram();

    MultiLineTextEdit* editor = GetEditor(shownSlot);
    if (error.Length() != 0 || warning.Length() != 0) {
        const bool isError = error.Length() != 0;
        if (editor != nullptr)
            editor->SetHighlightLine((isError ? errorLine : warningLine) - 1);
        ShowStatus((isError ? error : warning).Text());
        return false;
    }
    if (editor != nullptr) {
        editor->SetHighlightLine(-1);
        editor->ClearModified();
    }
    ShowStatus(AppliedStatus);
    return true;
}

void ScriptEditModule::ApplyScript()
{
    // CheckScript has already shown the message and marked the line, so a failure needs nothing
    // more here and the slot is not marked as applied.
    if (!CheckScript())
        return;
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    engine->SetScriptSource(editAddress, shownSlot, EditorText(shownSlot).Text(), true);
    // Undo steps are recorded for addresses from 0 up; a negative address gets none. With a GUI
    // context the step goes through its parameter calls, otherwise straight to the engine.
    if (editAddress >= 0) {
        if (GuiContext* context = GetContext())
            context->GetParameterCalls().RecordUndoStep(*engine, editAddress, ScriptUndoStep, 0, 0);
        else
            engine->RecordUndoStep(editAddress, ScriptUndoStep, 0, 0);
    }
    // Narrowed to 16 bits as the notifications carry it; ScriptModule::OnNotify narrows its own
    // address the same way before comparing.
    const int16_t address = int16_t(editAddress);
    PostNotification(&address, false);
}

void ScriptEditModule::SetPassword()
{
    String entered;
    {
        // Busy while the dialog is up, so that no notice of a load on
        // another thread rebuilds the views and deletes this panel.
        std::optional<EditorBusy> busy;
        if (Engine* engine = GetEngine())
            busy.emplace(*engine);
        // Cancelling returns from inside the block: the optional's destructor ends the busy state
        // and the slot's password is not written.
        if (!AskPassword(false, entered))
            return;
    }
    if (Engine* engine = GetEngine())
        engine->SetScriptPassword(editAddress, shownSlot, entered.Text() != nullptr ? entered.Text() : "");
}

bool ScriptEditModule::OnControlMessage(int32_t id, int32_t, void* data)
{
    // Controls 1 to 5 map to slots 0 to 4, so id 3 stores slot 2. A mouse event only selects the
    // panel; any other message, one without a record included, stores the text.
    if (id >= FirstEditor && id < FirstEditor + TabCount) {
        const auto* record = static_cast<const MultiLineTextEditEvent*>(data);
        if (record != nullptr && record->fromMouse)
            SetSelected(true);
        else
            StoreEditorText(id - FirstEditor);
        return true;
    }
    switch (id) {
    case TitleField:
        if (Engine* engine = GetEngine())
            engine->SetScriptDescription(editAddress, shownSlot, title_ != nullptr ? title_->GetText().c_str() : "");
        return true;
    case LockButton:
        SetPassword();
        return true;
    case ApplyButton:
        ApplyScript();
        return true;
    default:
        return false;
    }
}

void ScriptEditModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read, its slot choice too), the panel skips its turn
    // for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Must precede the rest: the private script, status line, title and editor below are all
    // picked by this value.
    shownSlot = GetModelScriptSlot();
    BindCheckScript();
    if (statusLine_ != nullptr)
        statusLine_->SetText(status_[shownSlot].Text() != nullptr ? status_[shownSlot].Text() : "");
    const ScriptSlot* slot = GetSlotData(shownSlot);
    if (title_ != nullptr)
        title_->SetText(slot != nullptr && slot->description.Text() != nullptr ? slot->description.Text() : "");
    // At most one editor ends up visible, and none while hidden_ is set.
    for (int32_t k = 0; k < TabCount; ++k)
        ShowAndEnable(editors_[k], k == shownSlot && !hidden_);
    // Reloading does not lose unapplied edits, because StoreEditorText has already written them to
    // the slot's source.
    if (MultiLineTextEdit* editor = GetEditor(shownSlot))
        editor->SetText(slot != nullptr ? slot->sourceText.Text() : nullptr);
}

bool ScriptEditModule::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick) {
        for (MultiLineTextEdit* editor : editors_)
            if (editor != nullptr)
                editor->SetReadOnly(!IsSelected());
        // The slot is the instrument's, which a load on another thread may
        // free: while a load holds the lock the light keeps its state, and
        // the next tick shows the slot's.
        Engine* engine = GetEngine();
        std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(engine);
        const ScriptSlot* slot = nullptr;
        // The order matters: the instrument is looked up only once no load holds the lock, and the
        // slot is read only if that instrument exists. A negative address skips the lookup. If
        // slot stays null, the light is left alone.
        if (engine != nullptr && !LoadHeld(loading) && (editAddress < 0 || engine->HasInstrument(editAddress)))
            slot = GetSlotData(shownSlot);
        if (light_ != nullptr && slot != nullptr)
            light_->SetLevel(slot->touchedButNotApplied ? 1 : 0);
    }
    return ScriptPanel::OnEvent(code, data);
}
