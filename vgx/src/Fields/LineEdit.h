#pragma once
// The caret and selection of an editable text, and the editing steps the
// text field and the value field share: typing over a selection, deleting,
// cut, copy and paste through the desktop's clipboard, and the keys that
// move the caret along one line. Offsets are byte offsets into the text;
// firstVisible is the first character a single line shows, the view
// scrolling by whole characters.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace OV::VGX {

struct LineEdit {
    // -1 while no edit runs.
    int32_t caret = -1;
    int32_t firstVisible = 0;
    // -1 for none; a selection exists when the anchor is set and differs
    // from the end.
    int32_t selectionAnchor = -1;
    int32_t selectionEnd = -1;

    bool HasSelection() const { return selectionAnchor >= 0 && selectionAnchor != selectionEnd; }
    // The smaller and the larger offset (end exclusive), relative to
    // firstVisible when asked.
    std::pair<int32_t, int32_t> SelectionRange(bool relative = false) const;
    void ClearSelection() { selectionAnchor = selectionEnd = -1; }
    // Anchor 0, end at the text's end, caret 0.
    void SelectAll(int32_t length);
    // Without Shift the selection goes; with it, a selection starts at the
    // caret unless one is anchored.
    void BeginSelectionExtend(bool shift);
    void ExtendSelectionToCaret(bool shift);
    // A caret beyond the text (-1 counts as beyond) moves to its end, and so
    // does a selection offset beyond it.
    void HoldCaretInside(const std::string& text);

    // Erases the selection and puts the caret at its start; a single line
    // shows from there when that start was scrolled away.
    void DeleteSelection(std::string& text, bool singleLine);
    // The selection becomes the one character, the caret after it.
    void ReplaceSelection(std::string& text, char character, bool singleLine);
    // Over the selection (then cleared), else at the caret, which follows.
    void Type(std::string& text, char character, bool singleLine);
    // Copy: true with a selection, which goes to the clipboard.
    bool Copy(const std::string& text) const;
    // The selection to the clipboard and out of the text; false without one.
    bool Cut(std::string& text, bool singleLine);
    // The clipboard's text over the selection or at the caret; the bytes go
    // in as they come, line feeds too, except bytes above 127 when asked to
    // drop them. False when the clipboard gave none.
    bool Paste(std::string& text, bool singleLine, bool dropHighBytes);

    // Backspace (5), Delete (21), Home (22), End (23), Left (131) and Right
    // (132) along one line, Shift extending the selection: whether the key
    // was taken, or nothing for any other key.
    std::optional<bool> OnLineKey(std::string& text, int32_t key, bool shift);
};

} // namespace OV::VGX
