/*
 * Keeps a caret, a selection and a scroll position in step with a text that the caller owns and
 * passes in for each step. The editing steps use the offsets as string positions without checking
 * them, so HoldCaretInside has to run first whenever the text may have changed elsewhere or no
 * caret is set. The selection is stored as an anchor and an end in either order, and
 * SelectionRange sorts them before anything is erased or copied. OnLineKey builds on the same
 * deleting and extending steps that can be called directly.
 */
#include "vgx/src/Fields/LineEdit.h"

#include "gp/src/Text/String.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/TextClipboard.h"

#include <algorithm>

namespace OV::VGX {

std::pair<int32_t, int32_t> LineEdit::SelectionRange(bool relative) const
{
    int32_t start = std::min(selectionAnchor, selectionEnd);
    int32_t end = std::max(selectionAnchor, selectionEnd);
    if (relative)
        return {start - firstVisible, end - firstVisible};
    return {start, end};
}

void LineEdit::SelectAll(int32_t length)
{
    selectionAnchor = 0;
    selectionEnd = length;
    caret = 0;
}

// Call this before the caret moves, because the anchor takes the old caret, and call
// ExtendSelectionToCaret with the same shift afterwards. Between the two, a fresh anchor stands
// beside an end of -1, which HasSelection already counts as a selection.
void LineEdit::BeginSelectionExtend(bool shift)
{
    if (!shift)
        ClearSelection();
    else if (selectionAnchor < 0)
        selectionAnchor = caret;
}

void LineEdit::ExtendSelectionToCaret(bool shift)
{
    if (shift)
        selectionEnd = caret;
}

void LineEdit::HoldCaretInside(const std::string& text)
{
    const int32_t length = int32_t(text.size());
    // As an unsigned number -1 becomes the largest value, so one comparison catches both an unset
    // caret and one past the end.
    if (uint32_t(caret) > uint32_t(length))
        caret = length;
    // A text replaced from outside may have left the selection beyond it.
    selectionAnchor = std::min(selectionAnchor, length);
    // Taking the smaller value leaves -1 as none. When both offsets lay beyond the text they
    // become equal, and the selection is gone.
    selectionEnd = std::min(selectionEnd, length);
}

void LineEdit::DeleteSelection(std::string& text, bool singleLine)
{
    if (!HasSelection())
        return;
    auto [start, end] = SelectionRange();
    text.erase(size_t(start), size_t(end - start));
    // The selection offsets are still the old ones here; the callers clear them afterwards, as Cut
    // and OnLineKey do.
    caret = start;
    if (singleLine && start < firstVisible)
        firstVisible = start;
}

void LineEdit::ReplaceSelection(std::string& text, char character, bool singleLine)
{
    if (!HasSelection())
        return;
    auto [start, end] = SelectionRange();
    // A selection holds at least one byte, so the count cannot go negative. With 1 to 4 selected
    // in "abcdef" and X typed, two bytes go from offset 2, leaving "abef", then offset 1 is
    // overwritten: "aXef", caret 2.
    text.erase(size_t(start) + 1, size_t(end - start - 1));
    text[size_t(start)] = character;
    caret = start + 1;
    if (singleLine && caret < firstVisible)
        firstVisible = caret;
}

void LineEdit::Type(std::string& text, char character, bool singleLine)
{
    if (HasSelection()) {
        ReplaceSelection(text, character, singleLine);
        ClearSelection();
        return;
    }
    text.insert(size_t(caret), 1, character);
    ++caret;
}

bool LineEdit::Copy(const std::string& text) const
{
    if (!HasSelection())
        return false;
    auto [start, end] = SelectionRange();
    OV::UIA::CopyTextToClipboard(text.substr(size_t(start), size_t(end - start)).c_str());
    return true;
}

bool LineEdit::Cut(std::string& text, bool singleLine)
{
    if (!Copy(text))
        return false;
    DeleteSelection(text, singleLine);
    ClearSelection();
    return true;
}

bool LineEdit::Paste(std::string& text, bool singleLine, bool dropHighBytes)
{
    String pasted;
    if (!OV::UIA::IsClipboardTextAvailable() || !OV::UIA::PasteTextFromClipboard(pasted))
        return false;
    std::string bytes = pasted.Text() != nullptr ? pasted.Text() : "";
    // The cast is needed because char may be signed, and bytes above 127 would then compare as
    // negative.
    if (dropHighBytes)
        std::erase_if(bytes, [](char byte) { return static_cast<unsigned char>(byte) > 127; });
    // An empty paste still removes the selection, for instance when every byte was dropped.
    if (HasSelection()) {
        auto [start, end] = SelectionRange();
        text.erase(size_t(start), size_t(end - start));
        text.insert(size_t(start), bytes);
        caret = start + int32_t(bytes.size());
        ClearSelection();
        if (singleLine && caret < firstVisible)
            firstVisible = caret;
    } else if (!bytes.empty()) {
        text.insert(size_t(caret), bytes);
        caret += int32_t(bytes.size());
    }
    return true;
}

std::optional<bool> LineEdit::OnLineKey(std::string& text, int32_t key, bool shift)
{
    const int32_t length = int32_t(text.size());
    // Left at the start and Right at the end: only an unshifted press does
    // something, dropping the selection.
    auto atEnd = [&]() {
        if (!shift)
            ClearSelection();
        return true;
    };
    switch (key) {
    case OV::UIA::KeyBackspace:
        if (HasSelection()) {
            DeleteSelection(text, true);
            ClearSelection();
        } else if (caret > 0) {
            // The caret steps back first, so that it is the offset of the byte to erase and is
            // already right afterwards.
            --caret;
            text.erase(size_t(caret), 1);
        }
        return true;
    case OV::UIA::KeyDelete:
        if (HasSelection()) {
            DeleteSelection(text, true);
            ClearSelection();
        } else if (caret < length) {
            text.erase(size_t(caret), 1);
        }
        return true;
    case OV::UIA::KeyHome:
        if (caret > 0) {
            BeginSelectionExtend(shift);
            caret = 0;
            ExtendSelectionToCaret(shift);
        } else if (!shift) {
            ClearSelection();
        }
        return true;
    case OV::UIA::KeyEnd:
        if (caret < length) {
            BeginSelectionExtend(shift);
            caret = length;
            ExtendSelectionToCaret(shift);
            return true;
        }
        // At the end of the text the key counts as taken only if it drops a selection; Home at the
        // start is always taken.
        if (shift || !HasSelection())
            return false;
        ClearSelection();
        return true;
    case OV::UIA::KeyLeft:
        if (caret == 0)
            return atEnd();
        BeginSelectionExtend(shift);
        --caret;
        ExtendSelectionToCaret(shift);
        return true;
    case OV::UIA::KeyRight:
        if (caret >= length)
            return atEnd();
        BeginSelectionExtend(shift);
        ++caret;
        ExtendSelectionToCaret(shift);
        return true;
    default:
        return std::nullopt;
    }
}

} // namespace OV::VGX
