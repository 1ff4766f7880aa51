#pragma once
// The source editor of the script slot panel: one text editor per slot, of
// which the shown slot's is visible, a title field, Apply, a light that
// shows an edited but not applied text, a status line and "Lock with
// Password". Every edit goes into the slot's source at once, marked as not
// applied; Apply hands the text to the engine only when a private compile
// finds neither error nor warning, and otherwise shows the first of them
// and marks its line.

#include "VantrelUI/panels/ScriptPanel.h"
#include "gp/src/Text/String.h"
#include "script/Script.h"

#include <cstdint>

namespace OV::VGX {
class LabelControl;
class LevelMonitorControl;
class TextEditControl;
}
class MultiLineTextEdit;

class ScriptEditModule final : public ScriptPanel {
public:
    static OV::VGX::Form* Create() { return new ScriptEditModule; }

    static constexpr int32_t Form = 156;
    // The editors of slots 0..4 are controls 1..5.
    static constexpr int32_t FirstEditor = 1;
    static constexpr int32_t NotAppliedLight = 6;
    static constexpr int32_t TitleField = 16;
    static constexpr int32_t LockButton = 21;
    static constexpr int32_t StatusLine = 23;
    static constexpr int32_t ApplyButton = 26;
    static constexpr int32_t TextFont = 29;
    static constexpr int32_t CommentFont = 30;
    static constexpr const char* AppliedStatus = "script updated (no errors)";
    static constexpr int32_t ScriptUndoStep = 21;

    void SetEditAddress(int32_t address) override;
    void Realize() override;
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t code, void* data) override;
    // Timer ticks: keys reach the editors only while the panel is the
    // selected one, and the light follows the shown slot's flag.
    bool OnEvent(int32_t code, void* data) override;

    // The slot's editor text into its source, not applied.
    void StoreEditorText(int32_t slot);
    // The private compile of the shown slot's text: true without error and
    // warning; the status line tells either way.
    bool CheckScript();
    void ApplyScript();
    // Asks for a new password (twice) and stores it unless cancelled.
    void SetPassword();

    MultiLineTextEdit* GetEditor(int32_t slot) const;
    const String& GetStatus(int32_t slot) const { return status_[slot]; }
    // Set while the slot panel keeps the editor closed: no editor shows.
    void SetHidden(bool hidden);
    bool IsHidden() const { return hidden_; }

private:
    // The editor's text, ending in a line feed.
    String EditorText(int32_t slot) const;
    void ShowStatus(const char* text);
    void BindCheckScript();

    bool realized_ = false;
    Script check_;
    String status_[TabCount];
    bool hidden_ = false;
    MultiLineTextEdit* editors_[TabCount] = {};
    OV::VGX::LabelControl* statusLine_ = nullptr;
    OV::VGX::TextEditControl* title_ = nullptr;
    OV::VGX::LevelMonitorControl* light_ = nullptr;
};
