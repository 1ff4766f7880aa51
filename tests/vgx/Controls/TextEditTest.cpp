// The text field under the mouse and the keyboard as the window manager
// delivers them: when an edit starts and ends and what the listeners hear,
// the editing keys of one line and of wrapped lines, the clipboard, and the
// field's records against the resource tools' compiler.
#include "tests/support/Commands.h"
#include "tests/vgx/Controls/FieldBench.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/RecordBytes.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>

using FieldTesting::Bench;
using FieldTesting::FontId;
using OV::VGX::TextEditControl;
using RecordTesting::Bytes;
using Log = std::vector<std::string>;

namespace TextEditTesting {

// These flags are or'ed into the key code handed to Key, as in KeyEnter | Ctrl or KeyHome | Shift
// | Ctrl, so a table row needs only one number for a key and its modifiers.
constexpr uint32_t Shift = OV::UIA::ShiftFlag, Ctrl = OV::UIA::CtrlFlag;
// A selection's anchor and end; -1 for none.
using Selection = std::pair<int32_t, int32_t>;
// Equals the anchor and end a field holds when nothing is selected, so the tables can compare it
// with the raw members.
constexpr Selection None{-1, -1};
using namespace OV::UIA;

// Fixture of the field tests. Field puts a control on the form and Edit brings it into typing,
// with the listeners' log emptied. A field added without an id is found under 7, which is why the
// loops delete control 7 before they build the next one.
class TextFields : public Bench {
protected:
    // A single-line field at (10, 10), 120 × 16, holding the text.
    TextEditControl* Field(const char* text, bool multiLine = false)
    {
        // The four numbers are edges, not a size: left, top, right, bottom. A multi-line field
        // ends at 80 instead of 26 and so is 70 pixels high, which the scrolling test relies on to
        // have more lines than fit.
        auto* field = Add(new TextEditControl, {10, 10, 130, multiLine ? 80 : 26});
        field->SetFont(FontId);
        field->SetText(text);
        field->SetMultiLine(multiLine);
        return field;
    }
    // Starts an edit by a press and release at the text's left.
    void Edit(TextEditControl* field)
    {
        // The text starts one pixel inside the field's left edge at 10, so x = 11 hits the first
        // character and the caret lands at 0. Tests that want it elsewhere press End or set the
        // caret themselves.
        Click(11, 12);
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on with a
        // field that is not typing.
        ASSERT_EQ(field->editState, OV::VGX::EditTyping);
        // Take hands out the log and empties it. What a test takes later was therefore heard after
        // the edit had started.
        recorder.Take();
    }
};

TEST_F(TextFields, RegistersUnderItsTypeName)
{
    // The registry is shared by the whole process. Clearing it first makes sure the name is found
    // because of the registration below, and clearing it at the end leaves no types behind for
    // other tests.
    OV::VGX::ClearControlRegistry();
    OV::VGX::RegisterBuiltinControlTypes();
    OV::VGX::Control* made = OV::VGX::CreateControlByTypeName("TextEdit");
    // The cast gives null both for a name that was not found and for a control of another type, so
    // this one check covers both before made is used.
    ASSERT_NE(dynamic_cast<TextEditControl*>(made), nullptr);
    EXPECT_EQ(made->typeName, "TextEdit");
    EXPECT_TRUE(made->focusable);
    // The control was never put on a form, so the test has to delete it itself.
    delete made;
    OV::VGX::ClearControlRegistry();
}

TEST_F(TextFields, APressStartsSelectingAndItsReleaseSendsTheKeysToTheField)
{
    // Char, Key and Button return whether the event was taken. False means it stays available to
    // others, and the idle field has to answer false here.
    TextEditControl* field = Field("abc");
    EXPECT_FALSE(Char('x')) << "typing while idle is left to others";
    EXPECT_FALSE(Key(KeyLeft));
    EXPECT_EQ(field->GetText(), "abc");

    // Characters of this font are 6 pixels wide: x = 11 + 2 * 6 = 23 is the gap after "ab", so the
    // caret becomes 2. The last argument is the kind of event: 1 is a press, 2 a release and 3 a
    // double click.
    EXPECT_TRUE(Button(11 + 2 * 6, 12, 1));
    EXPECT_EQ(field->editState, OV::VGX::EditSelecting);
    EXPECT_EQ(field->edit.caret, 2);
    // The capture lasts from press to release, so that moves in between reach the field. The
    // release below has to give it back.
    EXPECT_EQ(form.GetCaptureControl(), field);
    EXPECT_TRUE(Button(11 + 2 * 6, 12, 2));
    EXPECT_EQ(field->editState, OV::VGX::EditTyping);
    EXPECT_EQ(form.GetCaptureControl(), nullptr);
    EXPECT_EQ(manager.GetKeyReceiver(), field);
    // Goes in at caret 2, between "ab" and "c", and shows that the press really placed the caret
    // and that characters now reach the field.
    EXPECT_TRUE(Char('x'));
    EXPECT_EQ(field->GetText(), "abxc");
    EXPECT_EQ(recorder.Take(), Log{}) << "a press starts no 100004";

    // Dragging with the button held selects.
    Button(11, 12, 1);
    // The press at 11 anchored the selection at 0. Moving to 11 + 18 = 29 puts its end at 3, and
    // the release keeps the range.
    Move(11 + 3 * 6, 12);
    Button(11 + 3 * 6, 12, 2);
    EXPECT_EQ(field->edit.SelectionRange(), (std::pair<int32_t, int32_t>{0, 3}));
}

TEST_F(TextFields, CommitsAndCancelsTellTheListenersInOrder)
{
    // One way to end an edit, or to leave it running. The function gets the fixture, so a case may
    // send keys, use the mouse, call the manager or change the field. The rest is what must hold
    // afterwards.
    struct Case {
        const char* what;
        bool multiLine;
        std::function<void(TextFields&)> act;
        const char* text;
        // Entries in the order heard. A commit sends 100001 with the new text first and 100005
        // after it, while a cancel sends 100005 alone. The number after the @ is 1100 where a key
        // ended the edit and 0 where the focus loss, a press elsewhere or SetReadOnly did.
        Log heard;
        bool stillEditing;
    };
    const std::string key = std::to_string(EventKeyDown);
    const Case cases[] = {
        {"Return commits a single line", false, [](TextFields& t) { t.Key(KeyEnter); }, "abZ",
         {"100001@1100:abZ", "100005@1100"}, false},
        {"an auto-repeated Return does nothing", false, [](TextFields& t) { t.Key(KeyEnter, false); }, "abZ", {},
         true},
        {"Tab commits", false, [](TextFields& t) { t.Key(KeyTab); }, "abZ", {"100001@1100:abZ", "100005@1100"},
         false},
        {"key 159 commits", false, [](TextFields& t) { t.Key(KeyCommit); }, "abZ",
         {"100001@1100:abZ", "100005@1100"}, false},
        {"Esc cancels: the text of the edit's start comes back", false, [](TextFields& t) { t.Key(KeyEscape); },
         "ab", {"100005@1100"}, false},
        {"a repeated Esc is taken but does nothing", false, [](TextFields& t) { t.Key(KeyEscape, false); }, "abZ",
         {}, true},
        {"losing the focus commits", false,
         [](TextFields& t) { t.manager.HandleEvent(EventFocusLost, nullptr); }, "abZ",
         {"100001@0:abZ", "100005@0"}, false},
        {"a press elsewhere commits", false, [](TextFields& t) { t.Button(180, 100, 1); }, "abZ",
         {"100001@0:abZ", "100005@0"}, false},
        {"Return in a multi-line field types a line feed", true,
         [](TextFields& t) {
             // The key and its character arrive separately. In a multi-line field the key must not
             // commit, and it is the character 13 after it that inserts the line feed.
             t.Key(KeyEnter);
             t.Char('\r');
         },
         "abZ\n", {}, true},
        {"Ctrl+Return commits a multi-line field", true, [](TextFields& t) { t.Key(KeyEnter | Ctrl); }, "abZ",
         {"100001@1100:abZ", "100005@1100"}, false},
        {"turning read-only commits", false, [](TextFields& t) {
             // 7 is the id of the field the loop has just added. The function is given only the
             // fixture, so it looks the control up on the form.
             static_cast<TextEditControl*>(t.form.FindControl(7))->SetReadOnly(true);
         },
         "abZ", {"100001@0:abZ", "100005@0"}, false},
    };
    // Each pass edits "ab" into "abZ" before it acts. A result of "abZ" therefore means the edit
    // was kept, and "ab" means it was thrown away.
    for (const Case& c : cases) {
        TextEditControl* field = Field("ab", c.multiLine);
        Edit(field);
        // Edit left the caret at 0, and without End the letter would give "Zab".
        Key(KeyEnd);
        Char('Z');
        // A second press while editing saves nothing again.
        Click(11 + 6, 12);
        // The second click moved the caret to 1. Back at the end, the line feed of the multi-line
        // case gives "abZ\n" rather than "a\nbZ".
        Key(KeyEnd);
        c.act(*this);
        EXPECT_EQ(field->GetText(), c.text) << c.what;
        // Everything since the edit began is in this log, so it also shows that typing and the
        // second click told the listeners nothing.
        EXPECT_EQ(recorder.Take(), c.heard) << c.what;
        EXPECT_EQ(field->editState != OV::VGX::EditIdle, c.stillEditing) << c.what;
        if (!c.stillEditing) {
            // An ended edit has no caret, which is stored as -1, and the manager no longer sends
            // keys to the field.
            EXPECT_EQ(field->edit.caret, -1) << c.what;
            EXPECT_EQ(manager.GetKeyReceiver(), nullptr) << c.what;
        }
        form.DeleteControl(7);
    }
}

TEST_F(TextFields, DoubleClickAndStartEditingAtSelectAllAndTellTheStart)
{
    TextEditControl* field = Field("hello");
    // A double click goes straight to typing without waiting for a release. It selects all of
    // "hello", 0 to 5, and tells the listeners of the start, which a single press does not do.
    EXPECT_TRUE(Button(20, 12, 3));
    EXPECT_EQ(field->editState, OV::VGX::EditTyping);
    EXPECT_EQ(field->edit.SelectionRange(), (std::pair<int32_t, int32_t>{0, 5}));
    EXPECT_EQ(recorder.Take(), Log{"100004@1000"});
    Button(20, 12, 3);
    EXPECT_EQ(recorder.Take(), Log{}) << "only an idle field starts an edit";
    // Ends the edit so that the field is idle again, since StartEditingAt is tried next. The
    // messages of that commit are dropped to keep them out of the following check.
    Key(KeyEnter);
    recorder.Take();

    // The field covers x from 10 up to but not including 130, and y from 10 up to but not
    // including 26. A point outside is refused and starts nothing.
    EXPECT_FALSE(field->StartEditingAt(5, 12)) << "outside";
    EXPECT_FALSE(field->StartEditingAt(130, 12)) << "the right edge is outside";
    // (129, 25) is the last pixel inside at the lower right. The log holds a single start
    // afterwards, so the two refused calls sent nothing.
    EXPECT_TRUE(field->StartEditingAt(129, 25));
    EXPECT_EQ(recorder.Take(), Log{"100004@0"});
    EXPECT_EQ(field->edit.SelectionRange(), (std::pair<int32_t, int32_t>{0, 5}));
    // With everything selected the caret stands at the front, not at the selection's end. The
    // shared font test further down looks for the caret picture at that place.
    EXPECT_EQ(field->edit.caret, 0);
    EXPECT_EQ(manager.GetKeyReceiver(), field);
}

// Keys still reach a field whose edit goes on under a held button; an edit
// ended there lets go of the mouse, and the release that follows belongs
// to no one.
TEST_F(TextFields, AnEditEndedWhileTheButtonIsHeldReleasesTheMouse)
{
    // One way to end an edit while the button is down. The key cases go through the bench and the
    // others call the field directly. The text is "ab" where the edit is cancelled and "abZ" where
    // it is committed.
    struct Case {
        const char* what;
        std::function<void(TextEditControl&)> end;
        const char* text;
    };
    const Case cases[] = {
        {"Esc", [this](TextEditControl&) { Key(KeyEscape); }, "ab"},
        {"Tab", [this](TextEditControl&) { Key(KeyTab); }, "abZ"},
        {"Return", [this](TextEditControl&) { Key(KeyEnter); }, "abZ"},
        {"turning read-only", [](TextEditControl& field) { field.SetReadOnly(true); }, "abZ"},
        {"ending the edit from outside", [](TextEditControl& field) { field.EndEditing(0, nullptr); }, "abZ"},
        {"cancelling it from outside", [](TextEditControl& field) { field.CancelEditing(); }, "ab"},
    };
    for (const Case& c : cases) {
        TextEditControl* field = Field("ab");
        Edit(field);
        Key(KeyEnd);
        Char('Z');
        // A press during typing goes back to selecting and captures the mouse again without ending
        // the edit, so the Z typed before is still pending when the case acts.
        ASSERT_TRUE(Button(11 + 6, 12, 1));
        ASSERT_EQ(field->editState, OV::VGX::EditSelecting);
        ASSERT_EQ(form.GetCaptureControl(), field);
        c.end(*field);
        EXPECT_EQ(field->editState, OV::VGX::EditIdle) << c.what;
        EXPECT_EQ(field->GetText(), c.text) << c.what;
        EXPECT_EQ(form.GetCaptureControl(), nullptr) << c.what;
        // The field is idle and holds no capture by now. Were this release taken, the field could
        // go back to typing although its edit is over.
        EXPECT_FALSE(Button(11 + 6, 12, 2)) << c.what;
        EXPECT_EQ(field->editState, OV::VGX::EditIdle) << c.what;
        EXPECT_EQ(manager.GetKeyReceiver(), nullptr) << c.what;
        form.DeleteControl(7);
    }

    // Another control's capture is not the field's to release.
    TextEditControl* field = Field("ab");
    // This edit is in its typing state, with no button held, so the field itself has no capture
    // when the other control takes it.
    Edit(field);
    auto* other = Add(new TextEditControl, {10, 40, 130, 56}, 8);
    // The capture concerns the mouse alone. Tab still reaches the first field as the key receiver
    // and ends its edit, and that must not clear a capture held by control 8.
    form.SetMouseCapture(other);
    Key(KeyTab);
    EXPECT_EQ(form.GetCaptureControl(), other);
}

TEST_F(TextFields, ReadOnlyAndIdleFieldsLeaveEventsToOthers)
{
    TextEditControl* field = Field("fixed");
    // No edit is running, so this only changes how later events are treated: neither a press nor a
    // double click is taken or starts an edit.
    field->SetReadOnly(true);
    EXPECT_FALSE(Button(20, 12, 1));
    EXPECT_FALSE(Button(20, 12, 3));
    EXPECT_EQ(field->editState, OV::VGX::EditIdle);
    field->SetReadOnly(false);
    // The fourth argument is the mouse button, and 2 is the right one. The field is editable again
    // here, so the refusal comes from the button and not from read-only.
    EXPECT_FALSE(Button(20, 12, 1, 2)) << "the right button";
    EXPECT_FALSE(Button(20, 12, 2)) << "a release without a press";
}

// Editing a single line: start text, caret, selection, keys → text, caret
// and selection.
TEST_F(TextFields, SingleLineEditingKeys)
{
    // One event of a sequence. A key code of 0 selects the character instead, so characters need
    // no separate list and can be mixed with keys in their order.
    struct Step {
        uint32_t key;      // a key code, or 0 for a character
        uint8_t character; // typed when key is 0
        bool taken;
    };
    // The selection is given as anchor and end, which may run backwards, but expected as start and
    // end in ascending order. An expected start of -1 stands for no selection.
    struct Case {
        const char* what;
        const char* text;
        int32_t caret, anchor, end;
        std::vector<Step> steps;
        const char* result;
        int32_t resultCaret, selectionStart, selectionEnd;
    };
    // In the first row "bcd", 1 to 4, is removed from "abcde", which leaves "ae". The new a goes
    // in at 1 and gives "aae" with the caret at 2. Deleting a selection puts the caret at its left
    // edge whichever way it was made. End is not taken when the caret is at the end already and
    // there is no selection to drop, or when Shift keeps it.
    const Case cases[] = {
        {"typing over a selection", "abcde", 4, 1, 4, {{0, 'a', true}}, "aae", 2, -1, -1},
        {"Backspace at the start changes nothing", "abc", 0, -1, -1, {{KeyBackspace, 0, true}}, "abc", 0, -1, -1},
        {"Delete at the end changes nothing", "abc", 3, -1, -1, {{KeyDelete, 0, true}}, "abc", 3, -1, -1},
        {"Backspace", "abc", 2, -1, -1, {{KeyBackspace, 0, true}}, "ac", 1, -1, -1},
        {"Delete", "abc", 1, -1, -1, {{KeyDelete, 0, true}}, "ac", 1, -1, -1},
        {"Backspace takes a selection", "abcdef", 1, 1, 4, {{KeyBackspace, 0, true}}, "aef", 1, -1, -1},
        {"Delete takes a selection", "abcdef", 4, 4, 1, {{KeyDelete, 0, true}}, "aef", 1, -1, -1},
        {"Shift+Right three times, then Right", "abcdefgh", 2, -1, -1,
         {{KeyRight | Shift, 0, true}, {KeyRight | Shift, 0, true}, {KeyRight | Shift, 0, true}}, "abcdefgh", 5, 2,
         5},
        {"Right without Shift clears and moves", "abcdefgh", 5, 2, 5, {{KeyRight, 0, true}}, "abcdefgh", 6, -1, -1},
        {"Shift+Home selects to the start", "abcd", 3, -1, -1, {{KeyHome | Shift, 0, true}}, "abcd", 0, 0, 3},
        {"Shift+End selects to the end", "abcd", 1, -1, -1, {{KeyEnd | Shift, 0, true}}, "abcd", 4, 1, 4},
        {"End at the end is left to others", "abcd", 4, -1, -1, {{KeyEnd, 0, false}}, "abcd", 4, -1, -1},
        {"Shift+End at the end is left to others", "abcd", 4, 0, 4, {{KeyEnd | Shift, 0, false}}, "abcd", 4, 0, 4},
        {"End at the end clears a selection", "abcd", 4, 0, 4, {{KeyEnd, 0, true}}, "abcd", 4, -1, -1},
        {"Left at the start clears a selection", "abcd", 0, 2, 0, {{KeyLeft, 0, true}}, "abcd", 0, -1, -1},
        {"Shift+Left at the start keeps it", "abcd", 0, 2, 0, {{KeyLeft | Shift, 0, true}}, "abcd", 0, 0, 2},
        {"Home at the start clears a selection", "abcd", 0, 2, 0, {{KeyHome, 0, true}}, "abcd", 0, -1, -1},
        {"Home clears a selection", "abcd", 3, 1, 3, {{KeyHome, 0, true}}, "abcd", 0, -1, -1},
        {"End clears a selection", "abcd", 1, 3, 1, {{KeyEnd, 0, true}}, "abcd", 4, -1, -1},
        {"Shift+Home at the start keeps a selection", "abcd", 0, 2, 0, {{KeyHome | Shift, 0, true}}, "abcd", 0, 0,
         2},
        {"Right at the end", "ab", 2, 0, 2, {{KeyRight, 0, true}}, "ab", 2, -1, -1},
        {"Up and Down are not single-line keys", "ab", 1, -1, -1, {{KeyUp, 0, false}, {KeyDown, 0, false}}, "ab", 1,
         -1, -1},
        {"a control character is swallowed", "ab", 1, -1, -1, {{0, 1, true}, {0, 13, true}, {0, 27, true}}, "ab", 1,
         -1, -1},
        {"bytes above 127 are characters", "ab", 1, -1, -1, {{0, 0xE9, true}, {0, 0x80, true}}, "a\xE9\x80" "b", 3,
         -1, -1},
        {"a keypad Home is Home", "abcd", 3, -1, -1, {{KeyHome | KeypadFlag, 0, true}}, "abcd", 0, -1, -1},
    };
    for (const Case& c : cases) {
        TextEditControl* field = Field(c.text);
        Edit(field);
        // The state is written straight into the running edit, so a case can begin from a caret
        // and a selection that would otherwise take several keys. It has to come after Edit, whose
        // click places the caret itself.
        field->edit.caret = c.caret;
        field->edit.selectionAnchor = c.anchor;
        field->edit.selectionEnd = c.end;
        for (const Step& step : c.steps)
            EXPECT_EQ(step.key != 0 ? Key(step.key) : Char(step.character), step.taken) << c.what;
        EXPECT_EQ(field->GetText(), c.result) << c.what;
        EXPECT_EQ(field->edit.caret, c.resultCaret) << c.what;
        // Without a selection the range has no meaning to compare, so only its absence is checked.
        if (c.selectionStart < 0)
            EXPECT_FALSE(field->edit.HasSelection()) << c.what;
        else
            EXPECT_EQ(field->edit.SelectionRange(), (std::pair<int32_t, int32_t>{c.selectionStart, c.selectionEnd}))
                << c.what;
        form.DeleteControl(7);
    }
}

TEST_F(TextFields, ATextShortenedFromOutsideDuringAnEditKeepsTheCaretAndSelectionInside)
{
    TextEditControl* field = Field("abcdef");
    Edit(field);
    // Caret and selection are valid for the six characters of "abcdef" but lie beyond the two that
    // are left after the next change.
    field->edit.caret = 6;
    field->edit.selectionAnchor = 4;
    field->edit.selectionEnd = 6;
    // Changes the text item below the field, so the field's own SetText does not run and the edit
    // keeps its old positions. The next character has to bring them back inside: the caret goes
    // from 6 to 2, nothing remains selected, and the x lands at 2.
    field->item.SetText("ab");
    EXPECT_TRUE(Char('x'));
    EXPECT_EQ(field->GetText(), "abx");
    EXPECT_EQ(field->edit.caret, 3);
}

TEST_F(TextFields, CutCopyAndPasteGoThroughTheClipboard)
{
    TextEditControl* field = Field("one two");
    Edit(field);
    // Selects "two" while the caret is still at 0 from the click. Copying uses the selection and
    // leaves the text as it is.
    field->edit.selectionAnchor = 4;
    field->edit.selectionEnd = 7;
    EXPECT_TRUE(Key('C' | Ctrl));
    std::string offered;
    ASSERT_TRUE(screen->ReadClipboard(offered));
    EXPECT_EQ(offered, "two");
    EXPECT_EQ(field->GetText(), "one two");

    // Cutting moves the caret to where the selection began, from 0 to 4, ready for the paste that
    // follows.
    EXPECT_TRUE(Key('X' | Ctrl));
    EXPECT_EQ(field->GetText(), "one ");
    EXPECT_EQ(field->edit.caret, 4);
    EXPECT_FALSE(field->edit.HasSelection());

    // The clipboard text is UTF-8 with a two-byte line break, and the field keeps one byte per
    // character. C3 A9 becomes the single byte E9 and CR LF becomes a line feed, so four
    // characters go in at 4 and the caret ends at 8. The line feed is kept although this is a
    // single-line field.
    screen->SetForeignClipboardText("A\r\nB\xC3\xA9");
    EXPECT_TRUE(Key('V' | Ctrl));
    EXPECT_EQ(field->GetText(), "one A\nB\xE9") << "the line break pastes as a line feed alone";
    EXPECT_EQ(field->edit.caret, 8);

    // Pasting over a selection replaces it: "one" gives way to "1", and the caret stands after the
    // inserted text, at 1.
    field->edit.selectionAnchor = 0;
    field->edit.selectionEnd = 3;
    screen->SetForeignClipboardText("1");
    Key('V' | Ctrl);
    EXPECT_EQ(field->GetText(), "1 A\nB\xE9");
    EXPECT_EQ(field->edit.caret, 1);
    EXPECT_FALSE(field->edit.HasSelection());

    // Ctrl+V with nothing to paste and Ctrl+X with nothing selected are still taken by the field,
    // so they do not go on to others.
    screen->EmptyClipboard();
    EXPECT_TRUE(Key('V' | Ctrl));
    EXPECT_EQ(field->GetText(), "1 A\nB\xE9") << "no text on the clipboard changes nothing";
    EXPECT_TRUE(Key('X' | Ctrl));
    EXPECT_EQ(field->GetText(), "1 A\nB\xE9") << "nothing to cut";
}

// Wrapped lines 16 pixels wide (a field of 24 less a border of 3 and an
// inset of 1 each side) without a font, where every character is 8 pixels
// wide: the keys move along display lines, extend or clear the selection
// and delete.
TEST_F(TextFields, MultiLineCaretKeys)
{
    // Worked through on "ab|cd|e": Down from 1 is column 1 of the first line and gives 3 in the
    // second. Down from 3 would be column 1 of "e" and gives 5, the text's end.
    struct Case {
        const char* what;
        const char* text;
        int32_t caret;
        // At a wrap one index has two places: 2 is both the end of "ab" and the start of "cd".
        // This tells which line shows the caret, and with it the line that Home, Up and Down count
        // from. Left and Right may change it alone and leave the index as it was.
        bool atLineEnd;
        uint32_t key;
        int32_t resultCaret;
        bool resultAtLineEnd;
        bool taken;
        // Anchor and end before and after.
        Selection selection = None;
        // Left at its default it means that the key must clear the selection. A case where the
        // selection survives or grows has to say so.
        Selection resultSelection = None;
        // Null: the text stays.
        const char* result = nullptr;
    };
    // Lines of at most two 8-pixel characters: "ab|cd|e" and "x\n|y".
    const Case cases[] = {
        {"Down keeps the column", "abcde", 1, false, KeyDown, 3, false, true},
        {"Down into a shorter last line", "abcde", 3, false, KeyDown, 5, false, true},
        {"Down on the last line", "abcde", 5, false, KeyDown, 5, false, true},
        {"Down to the end of the middle line", "abcde", 2, true, KeyDown, 4, true, true},
        {"Up keeps the column", "abcde", 3, false, KeyUp, 1, false, true},
        {"Up to the end of the upper line", "abcde", 4, true, KeyUp, 2, true, true},
        {"Up on the first line", "abcde", 1, false, KeyUp, 1, false, true},
        {"Home goes to the line's start", "abcde", 3, false, KeyHome, 2, false, true},
        {"Home from a line's end", "abcde", 4, true, KeyHome, 2, false, true},
        {"Ctrl+Home goes to the text's start", "abcde", 3, false, KeyHome | Ctrl, 0, false, true},
        {"End goes to the line's end", "abcde", 2, false, KeyEnd, 4, true, true},
        {"Ctrl+End goes to the text's end", "abcde", 2, false, KeyEnd | Ctrl, 5, false, true},
        {"End at the end is left to others", "abcde", 5, false, KeyEnd, 5, false, false},
        {"Left at a wrap first shows the caret at the upper line's end", "abcde", 2, false, KeyLeft, 2, true, true},
        {"then moves", "abcde", 2, true, KeyLeft, 1, false, true},
        {"Right at a line's end first shows it at the lower line's start", "abcde", 2, true, KeyRight, 2, false,
         true},
        {"Right onto a wrap shows it at the upper line's end", "abcde", 1, false, KeyRight, 2, true, true},
        {"Right within a line", "abcde", 2, false, KeyRight, 3, false, true},
        {"Left over a line feed", "x\ny", 2, false, KeyLeft, 2, true, true},
        {"Right at the end", "abcde", 5, false, KeyRight, 5, false, true},
        // Shift extends the selection across lines from where it was
        // anchored.
        {"Shift+Down selects down to the next line", "abcde", 1, false, KeyDown | Shift, 3, false, true, None,
         {1, 3}},
        {"Shift+Down extends a selection onto the last line", "abcde", 3, false, KeyDown | Shift, 5, false, true,
         {1, 3}, {1, 5}},
        {"Shift+Down to the end of the middle line", "abcde", 2, true, KeyDown | Shift, 4, true, true, None,
         {2, 4}},
        {"Shift+Down on the last line keeps the selection", "abcde", 5, false, KeyDown | Shift, 5, false, true,
         {1, 5}, {1, 5}},
        {"Shift+Up selects up to the line above", "abcde", 3, false, KeyUp | Shift, 1, false, true, None, {3, 1}},
        {"Shift+Up keeps the anchor two lines down", "abcde", 3, false, KeyUp | Shift, 1, false, true, {5, 3},
         {5, 1}},
        {"Shift+Up back over the anchor", "abcde", 5, false, KeyUp | Shift, 3, false, true, {1, 5}, {1, 3}},
        {"Shift+Up on the first line keeps the selection", "abcde", 1, false, KeyUp | Shift, 1, false, true, {3, 1},
         {3, 1}},
        {"Down without Shift clears the selection", "abcde", 3, false, KeyDown, 5, false, true, {1, 3}},
        {"Up without Shift clears the selection", "abcde", 3, false, KeyUp, 1, false, true, {3, 5}},
        {"Shift+PgDn is not a key of the field", "abcde", 1, false, KeyPageDown | Shift, 1, false, false, {0, 1},
         {0, 1}},
        {"Shift+PgUp is not a key of the field", "abcde", 3, false, KeyPageUp | Shift, 3, false, false, {5, 3},
         {5, 3}},
        {"Shift+Home selects to the line's start", "abcde", 3, false, KeyHome | Shift, 2, false, true, None, {3, 2}},
        {"Shift+Ctrl+Home selects to the text's start", "abcde", 3, false, KeyHome | Shift | Ctrl, 0, false, true,
         {4, 3}, {4, 0}},
        {"Shift+End selects to the line's end", "abcde", 2, false, KeyEnd | Shift, 4, true, true, None, {2, 4}},
        {"Shift+Ctrl+End selects to the text's end", "abcde", 1, false, KeyEnd | Shift | Ctrl, 5, false, true, None,
         {1, 5}},
        // Home and End without Shift drop the selection.
        {"Home clears a selection", "abcde", 3, false, KeyHome, 2, false, true, {1, 3}},
        {"Home at the start clears a selection", "abcde", 0, false, KeyHome, 0, false, true, {3, 0}},
        {"Shift+Home at the start keeps it", "abcde", 0, false, KeyHome | Shift, 0, false, true, {3, 0}, {3, 0}},
        {"End clears a selection", "abcde", 2, false, KeyEnd, 4, true, true, {0, 2}},
        {"End at the end clears a selection", "abcde", 5, false, KeyEnd, 5, false, true, {0, 5}},
        {"Shift+End at the end is left to others", "abcde", 5, false, KeyEnd | Shift, 5, false, false, {0, 5},
         {0, 5}},
        // Backspace and Delete with a selection take the selection only.
        {"Backspace takes a selection across lines", "abcde", 4, false, KeyBackspace, 1, false, true, {1, 4}, None,
         "ae"},
        {"Delete takes a selection across lines", "abcde", 1, false, KeyDelete, 1, false, true, {4, 1}, None, "ae"},
        {"Backspace takes a selection at the start", "abcde", 0, false, KeyBackspace, 0, false, true, {0, 2}, None,
         "cde"},
        {"Delete takes a selection at the end", "abcde", 5, false, KeyDelete, 3, false, true, {3, 5}, None, "abc"},
        {"Backspace at a line's end", "abcde", 2, true, KeyBackspace, 1, false, true, None, None, "acde"},
        {"Delete at a line's end", "abcde", 2, true, KeyDelete, 2, false, true, None, None, "abde"},
    };
    // Each pass builds a new field, because a case leaves its text, its caret and its line-end
    // flag changed.
    for (const Case& c : cases) {
        auto* field = Add(new TextEditControl, {0, 0, 24, 60});
        field->SetMultiLine(true);
        field->SetText(c.text);
        // Starts the edit. Caret, flag and selection are set only afterwards because the click
        // sets its own.
        Click(1, 1);
        field->edit.caret = c.caret;
        field->caretAtLineEnd = c.atLineEnd;
        // Assigns the pair to the two members, the anchor first.
        std::tie(field->edit.selectionAnchor, field->edit.selectionEnd) = c.selection;
        EXPECT_EQ(Key(c.key), c.taken) << c.what;
        EXPECT_EQ(field->edit.caret, c.resultCaret) << c.what;
        EXPECT_EQ(field->caretAtLineEnd, c.resultAtLineEnd) << c.what;
        // Compares the raw members instead of the sorted range, so the direction counts: {3, 1}
        // from Shift+Up is not the same as {1, 3}. The anchor has to stay where the selection
        // began.
        EXPECT_EQ((Selection{field->edit.selectionAnchor, field->edit.selectionEnd}), c.resultSelection) << c.what;
        EXPECT_EQ(field->GetText(), c.result != nullptr ? c.result : c.text) << c.what;
        form.DeleteControl(7);
    }
}

// Of the editing keys only Backspace brings the caret's line into view;
// Delete and a Backspace that deletes nothing leave the view where it is.
TEST_F(TextFields, OnlyBackspaceScrollsToTheCaret)
{
    // The caret is put on a line that is scrolled out of view, and the offset after the key tells
    // whether the field went to it.
    struct Case {
        const char* what;
        uint32_t key;
        int32_t caret;
        std::pair<int32_t, int32_t> selection;
        const char* result;
        bool scrolls;
    };
    // Eight lines of 12 pixels, the view scrolled to the last; the caret
    // stands on the second line.
    const char* const text = "1a\n2b\n3c\n4d\n5e\n6f\n7g\n8h";
    // Each line but the last takes three bytes with its line feed, so the second begins at 3 and
    // its b is at 4. Backspace from 5 and Delete from 4 remove the same letter, and the results
    // differ only in the scrolling. The text is 8 * 3 - 1 = 23 bytes long, which makes 23 its end.
    const Case cases[] = {
        {"Backspace", KeyBackspace, 5, {-1, -1}, "1a\n2\n3c\n4d\n5e\n6f\n7g\n8h", true},
        {"Backspace with a selection", KeyBackspace, 5, {4, 5}, "1a\n2\n3c\n4d\n5e\n6f\n7g\n8h", true},
        {"Delete", KeyDelete, 4, {-1, -1}, "1a\n2\n3c\n4d\n5e\n6f\n7g\n8h", false},
        {"Delete with a selection", KeyDelete, 4, {5, 4}, "1a\n2\n3c\n4d\n5e\n6f\n7g\n8h", false},
        {"Backspace at the start", KeyBackspace, 0, {-1, -1}, text, false},
        {"Delete at the end", KeyDelete, 23, {-1, -1}, text, false},
    };
    for (const Case& c : cases) {
        TextEditControl* field = Field(text, true);
        Edit(field);
        // Lines count from 0, so 7 is the last of the eight.
        field->ScrollToLine(7);
        const int32_t bottom = field->GetScrollOffset().y;
        // Offsets grow more negative as the view moves down. At -12 the second line would already
        // be at the top, and a key that scrolls could not be told from one that does not.
        ASSERT_LT(bottom, -12) << "the first two lines are scrolled away";
        field->edit.caret = c.caret;
        std::tie(field->edit.selectionAnchor, field->edit.selectionEnd) = c.selection;
        EXPECT_TRUE(Key(c.key)) << c.what;
        EXPECT_EQ(field->GetText(), c.result) << c.what;
        // Scrolling to the caret's line puts its top, one line of 12 pixels down, at the top of
        // the view, hence -12.
        EXPECT_EQ(field->GetScrollOffset().y, c.scrolls ? -12 : bottom) << c.what;
        form.DeleteControl(7);
    }
}

TEST_F(TextFields, MultiLineTypingAndDeleting)
{
    // No font is set, so characters are 8 pixels wide and two fit on a line, as in the caret key
    // test above.
    auto* field = Add(new TextEditControl, {0, 0, 24, 60});
    field->SetMultiLine(true);
    Click(1, 1);
    Type("ab");
    Char('\r');
    EXPECT_EQ(field->GetText(), "ab\n");
    EXPECT_EQ(field->edit.caret, 3);
    // The second line feed goes in at 3, behind the first, but the caret stays at 3 in front of
    // it. The Backspace below therefore removes the first line feed, at 2, and Delete then takes
    // the remaining one at the same place.
    Char('\r');
    EXPECT_EQ(field->GetText(), "ab\n\n");
    EXPECT_EQ(field->edit.caret, 3) << "after a line feed a new line keeps the caret on the empty line";
    Key(KeyBackspace);
    EXPECT_EQ(field->GetText(), "ab\n");
    EXPECT_EQ(field->edit.caret, 2);
    Key(KeyDelete);
    EXPECT_EQ(field->GetText(), "ab");
    // The caret is at 2, outside the selection. Typing goes by the selection: "a" is replaced by
    // "z", and the caret follows to 1.
    field->edit.selectionAnchor = 0;
    field->edit.selectionEnd = 1;
    Char('z');
    EXPECT_EQ(field->GetText(), "zb");
    EXPECT_EQ(field->edit.caret, 1);
    // Only a new line stays before the line feed typed: letters after a
    // line feed follow one another.
    Key(KeyEnd);
    // From "zb" with the caret at 2 this gives "zb\n" and 3. The letters then move on to 4 and 5.
    Char('\r');
    Type("cd");
    EXPECT_EQ(field->GetText(), "zb\ncd");
    EXPECT_EQ(field->edit.caret, 5);
}

// The field's records: what it writes equals what the tools compile, and
// reads back to the same bytes; the old versions read as they were.
TEST_F(TextFields, RecordsMatchTheFormCompilerAndOldVersionsRead)
{
    // The schema the module's own forms are built with.
    const std::string schema = ReadBytes(VANTREL_SOURCE_DIR "/resources/forms/fields.schema");
    // The first control sets many looks, the second only two flags, so the comparison covers a
    // full record and one made mostly of defaults.
    const char* const source = R"(
form 5
size 200 100
control 3 TextEdit
    rect 4 5 104 25
    look.mode colour
    look.colour 0xFF102030
    look.font 41
    look.halign 1
    look.text "Grüße"
    look.insets 2 3 4 5
    multiLine 1
    password 1
control 4 TextEdit
    rect 0 30 50 50
    readOnly 1
    trimWrappedSpaces 1
)";
    std::map<int, std::string> built = FormTesting::CompileForms({{"text.schema", schema}, {"text.form", source}}, "",
                                                                 "41");
    // The compiled forms are keyed by form id. Checking first matters because built[5] would
    // otherwise quietly create an empty entry.
    ASSERT_EQ(built.count(5), 1u);
    const std::string& bytes = built[5];
    // The two children, each after its head (child version, id, type name,
    // class name).
    const std::string head = Bytes().U32(1).I32(3).Text("TextEdit").Text("").data;
    // Looking for the whole head, not just the type name, tells the two TextEdit children apart by
    // their ids.
    size_t first = bytes.find(head);
    const std::string second = Bytes().U32(1).I32(4).Text("TextEdit").Text("").data;
    size_t next = bytes.find(second);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(next, std::string::npos);
    // The first record runs from behind its head to the next head, the second to the end of the
    // form's bytes. This holds only while control 4 is the last thing in the form.
    const std::string records[] = {bytes.substr(first + head.size(), next - first - head.size()),
                                   bytes.substr(next + second.size())};
    for (const std::string& record : records) {
        TextEditControl field;
        auto read = RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& r) { return field.Read(r); });
        EXPECT_TRUE(read.result);
        // Reading has to use up the record exactly. Stopping short would leave the rest to be
        // taken for whatever follows.
        EXPECT_EQ(read.position, int64_t(record.size()));
        // The bytes compiled by the tools are the measure here, so writer and compiler must agree
        // on every default and on the order of the values, not just on what a reader accepts.
        EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& w) { return field.Write(w); }), record);
    }
    TextEditControl field;
    RecordTesting::ReadFrom(records[0], [&](OV::GP::BinaryReader& r) { return field.Read(r); });
    // The umlaut and the sharp s are one byte each in the field. The literal is split because an e
    // right after \xDF would be read as another hex digit.
    EXPECT_EQ(field.GetText(), "Gr\xFC\xDF" "e");
    EXPECT_TRUE(field.multiLine);
    EXPECT_TRUE(field.password);
    EXPECT_FALSE(field.readOnly);
    EXPECT_EQ(field.item.GetHorizontalAlignment(), 1u);
    EXPECT_EQ(field.item.GetFontId(), 41);

    // The part common to all controls, which comes before the field's own version number. The old
    // records below are joined to it, and its size serves to cut the same part off a compiled
    // record.
    const std::string control = Bytes().U32(6).I32(0).I32(0).I32(60).I32(20).U8(1).U32(0).U32(3).data;
    struct Old {
        const char* what;
        std::string bytes;
        bool result;
        const char* text;
        uint32_t horizontal, vertical;
        bool legacy;
    };
    // In versions 1 to 3 the last two bytes are the horizontal and the vertical alignment, and the
    // 7 in the version 2 row reads as 1. Version 3 has one more number in front of its font, and
    // 41 must still be found behind it. The version 4 row takes the first compiled record without
    // the common part, its version number and its last four bytes, which leaves the item. The cut
    // record lacks just its final byte.
    const Old olds[] = {
        {"version 1", Bytes().U32(1).U32(41).Text("one").U8(1).U8(0).data, true, "one", 1, 0, false},
        {"version 2", Bytes().U32(2).U32(41).U32(701).U32(0x00FF0000).U32(702).Text("two").U8(0).U8(7).data, true,
         "two", 0, 1, true},
        {"version 3", Bytes().U32(3).U32(99).U32(41).Text("three").U8(0).U8(0).data, true, "three", 0, 0, false},
        {"version 4: the item alone",
         Bytes().U32(4).Raw(records[0].substr(control.size() + 4, records[0].size() - control.size() - 8)).data, true,
         "Gr\xFC\xDF" "e", 1, 0, false},
        {"version 0 reads nothing", Bytes().U32(0).data, false, "", 0, 0, false},
        {"a cut old record", Bytes().U32(1).U32(41).Text("one").U8(1).data, false, "", 0, 0, false},
    };
    for (const Old& old : olds) {
        TextEditControl oldField;
        bool result = RecordTesting::ReadFrom(control + old.bytes, [&](OV::GP::BinaryReader& r) {
                          return oldField.Read(r);
                      }).result;
        EXPECT_EQ(result, old.result) << old.what;
        // A failed read promises nothing about the field's contents, so they are not looked at.
        if (!old.result)
            continue;
        EXPECT_EQ(oldField.GetText(), old.text) << old.what;
        EXPECT_EQ(oldField.item.GetFontId(), 41) << old.what;
        EXPECT_EQ(oldField.item.GetHorizontalAlignment(), old.horizontal) << old.what;
        EXPECT_EQ(oldField.item.GetVerticalAlignment(), old.vertical) << old.what;
        // Only version 2 has highlight and caret settings that belong to the font. This field is
        // on no form, so they are still waiting.
        EXPECT_EQ(oldField.legacyFontPending, old.legacy) << old.what;
    }
}

TEST_F(TextFields, AVersionTwoRecordGivesItsFontAnOpaqueHighlightAndCaretColour)
{
    // Behind the version come the font id, the highlight strip, the colour and the caret picture.
    // Both pictures are 0, and the colour's top byte is 0 as well.
    const std::string record = Bytes()
                                   .U32(6).I32(0).I32(0).I32(60).I32(20).U8(1).U32(0).U32(3)
                                   .U32(2).U32(FontId).U32(0).U32(0x00123456).U32(0).Text("x").U8(0).U8(0)
                                   .data;
    auto* field = new TextEditControl;
    ASSERT_TRUE(RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& r) { return field->Read(r); }).result);
    field->SetId(9);
    // Reading alone cannot reach the font. It is attaching the field to the form that passes the
    // settings on, and so the checks on the font come after this.
    form.AddControl(field);
    OV::VGX::Font* font = field->item.GetFont();
    ASSERT_NE(font, nullptr);
    // The record's 0x00123456 has no alpha. It becomes 0xFF123456, and the one colour serves both
    // the highlight background and the caret.
    EXPECT_EQ(font->GetHighlightBackgroundColour(), 0xFF123456u);
    EXPECT_EQ(font->GetCaretColour(), 0xFF123456u);
    // Cleared once the settings have been handed over.
    EXPECT_FALSE(field->legacyFontPending);
}

// An old record's highlight strip and caret picture go to its font, which
// every field of that font shares; a field whose font is not there yet
// keeps them until it is attached with one.
TEST_F(TextFields, AVersionTwoRecordSetsThePicturesOfItsSharedFont)
{
    constexpr uint32_t SharedFont = 44, LateFont = 45, HighlightStrip = 705, CaretPicture = 706;
    constexpr uint32_t Blue = 0xFF0000FF;
    // Highlighted glyphs 12 rows high, two more than the plain ones.
    resources.Pictures().Define(HighlightStrip, LookTesting::GlyphStrip(12, [](int) { return 6; }));
    // Two pixels wide and ten high in a single colour, so the corners checked below show that the
    // whole picture was drawn.
    resources.Pictures().Define(CaretPicture, LookTesting::Drawn(2, 10, [](int32_t, int32_t) { return Blue; }));
    resources.Fonts().Define(SharedFont, FieldTesting::StripId);
    // The same version 2 record for either font, so the only difference between the two parts of
    // the test is whether the font exists when the field is attached.
    auto recordFor = [](uint32_t fontId) {
        return Bytes()
            .U32(6).I32(0).I32(0).I32(60).I32(20).U8(1).U32(0).U32(3)
            .U32(2).U32(fontId).U32(HighlightStrip).U32(0x00123456).U32(CaretPicture).Text("x").U8(0).U8(0)
            .data;
    };
    auto* old = new TextEditControl;
    ASSERT_TRUE(RecordTesting::ReadFrom(recordFor(SharedFont), [&](OV::GP::BinaryReader& r) {
                    return old->Read(r);
                }).result);
    // A field of the same font, set up in code.
    TextEditControl* other = Field("abc");
    other->SetFont(SharedFont);
    // The old record has been read by now but its field is on no form, so the shared font must
    // still be untouched.
    ASSERT_EQ(other->item.GetFont()->GetHighlightGlyphSource(), nullptr);
    old->SetId(9);
    form.AddControl(old);
    EXPECT_FALSE(old->legacyFontPending);
    ASSERT_EQ(old->item.GetFont(), other->item.GetFont()) << "one font object for the id";
    EXPECT_NE(other->item.GetFont()->GetHighlightGlyphSource(), nullptr);

    // The other field draws its selection with the old record's strip and
    // its caret with the old record's picture.
    ASSERT_TRUE(other->StartEditingAt(11, 11));
    // Set by hand so that the caret is in the picture no matter what state it was in.
    other->caretShown = true;
    OV::UIA::Image image;
    FieldTesting::Bench::DrawOn(image, *other);
    // The b is the second glyph, 6 pixels in from 11. Row 11 counted from the text's top exists
    // only in the 12-row highlight strip, since plain glyphs end after 10 rows.
    EXPECT_EQ(image.PixelAt(11 + 6, 11 + 11), FieldTesting::Glyph('b')) << "the highlight strip's lowest row";
    EXPECT_EQ(image.PixelAt(11 + 6, 11 + 12), FieldTesting::Paper) << "no highlight background";
    EXPECT_EQ(image.PixelAt(11, 11), Blue);
    // Together with the pixel before it this gives the opposite corners of the 2 by 10 picture
    // placed at (11, 11), where the caret stands after everything was selected.
    EXPECT_EQ(image.PixelAt(12, 20), Blue);

    // No font of that id yet: the settings wait for one.
    auto* late = new TextEditControl;
    ASSERT_TRUE(RecordTesting::ReadFrom(recordFor(LateFont), [&](OV::GP::BinaryReader& r) {
                    return late->Read(r);
                }).result);
    late->SetId(10);
    form.AddControl(late);
    EXPECT_EQ(late->item.GetFont(), nullptr);
    EXPECT_TRUE(late->legacyFontPending);
    // Drawing has to work without a font and must not use up the waiting settings, which are still
    // expected after the font has been defined.
    FieldTesting::Bench::DrawOn(image, *late);
    resources.Fonts().Define(LateFont, FieldTesting::StripId);
    // Defining the font alone does not reach a field that is already attached. Removing it gives
    // the same object back undeleted, and adding it again looks the font up anew and hands over
    // the settings.
    ASSERT_EQ(form.RemoveControl(10), late);
    form.AddControl(late);
    ASSERT_NE(late->item.GetFont(), nullptr);
    EXPECT_FALSE(late->legacyFontPending);
    EXPECT_NE(late->item.GetFont()->GetHighlightGlyphSource(), nullptr);
    EXPECT_EQ(late->item.GetFont()->GetCaretColour(), 0xFF123456u);
}

TEST(TextFieldRecordDeathTest, AVersionAboveFiveIsFatal)
{
    // The first 6 belongs to the common control part. The last one is the field's own version, one
    // above the highest that is read.
    const std::string record = Bytes().U32(6).I32(0).I32(0).I32(60).I32(20).U8(1).U32(0).U32(3).U32(6).data;
    TextEditControl field;
    // The statement runs in a child process, which must end with exit code 1 and print the
    // message. The test process itself goes on, although such a version stops the program instead
    // of returning false like version 0.
    EXPECT_EXIT(RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& r) { return field.Read(r); }),
                ::testing::ExitedWithCode(1), "Invalid TextEdit control resource version!");
}

} // namespace TextEditTesting
