// Drives a multi-line text editor on a form with the module's own fonts
// (no window: the headless window system holds the clipboard) with any
// sequence of typed characters, keys with Shift and Ctrl, mouse presses,
// releases, double clicks and drags, pastes, new texts, marked lines,
// read-only changes, scrolling, blink ticks and paints. After each step the
// line table must add up to the text, every line but the last end with its
// one newline, the text hold only tabs, newlines and characters from 32
// on, the content height follow the lines, and the caret and the selection
// lie inside the text (no selection is an anchor of -1 and a length of 0).
//
// Each step is one byte naming the action and the bytes it reads after it.

#include "VantrelUI/controls/MultiLineTextEdit.h"
#include "gp/src/Screen/RectNodePool.h"
#include "platform/window/HeadlessConnection.h"
#include "resources/ModuleResources.h"
#include "uia/src/graphics/Image.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The script editor's fonts: text and comments.
constexpr int32_t TextFont = 29, CommentFont = 30;
constexpr OV::UIA::Rect EditorRect{10, 10, 210, 110};

class FuzzModule final : public OV::UIA::Module {
public:
    bool OnOpen() override { return true; }
    void OnClose(bool) override {}
};

struct Bench {
    Bench()
    {
        if (OV::GP::InitRegions() != 1)
            std::abort();
        auto headless = std::make_unique<window::HeadlessConnection>();
        screen = headless.get();
        OV::UIA::SetNativeConnection(std::move(headless));
        static char handle = 0;
        OV::UIA::Module::SetInstance(&handle);
        module.SetResources(ModuleResourceTable());
        if (!module.Open() || !resources.Open(1, 1))
            std::abort();
        if (!image.Resize(240, 130, true))
            std::abort();
    }

    FuzzModule module;
    window::HeadlessConnection* screen = nullptr;
    OV::VGX::ResourceContainer resources;
    OV::UIA::Image image;
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

// Reads the input a byte at a time; 0 past its end.
struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Bytes()
    {
        std::size_t count = Byte();
        std::string bytes;
        while (count-- > 0 && More())
            bytes += char(Byte());
        return bytes;
    }
};

void Check(const MultiLineTextEdit& editor)
{
    const std::string& text = editor.Text();
    const int64_t length = int64_t(text.size());
    const auto& lines = editor.LineTable();
    if (lines.empty())
        std::abort();
    int64_t sum = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int64_t entry = lines[k];
        const bool last = k + 1 == lines.size();
        if (entry < (last ? 0 : 1) || sum + entry > length)
            std::abort();
        for (int64_t i = sum; i < sum + entry; ++i)
            if ((text[std::size_t(i)] == '\n') != (!last && i == sum + entry - 1))
                std::abort();
        sum += entry;
    }
    if (sum != length)
        std::abort();
    for (char c : text)
        if (uint8_t(c) < 32 && c != '\t' && c != '\n')
            std::abort();
    const int32_t caret = editor.GetCaret();
    if (caret < 0 || caret > length)
        std::abort();
    const int32_t anchor = editor.GetSelectionAnchor(), selected = editor.GetSelectionLength();
    if (anchor < 0 ? anchor != -1 || selected != 0
                   : anchor > length || selected == 0 || anchor + selected < 0 || anchor + selected > length)
        std::abort();
    if (editor.GetContentWidth() < 0 || editor.GetContentHeight() != int32_t(lines.size()) * editor.LineHeight())
        std::abort();
    int32_t width = -1, height = -1;
    const_cast<MultiLineTextEdit&>(editor).GetContentSize(width, height);
    if (width != editor.GetContentWidth() + MultiLineTextEdit::ScrollRoomX ||
        height != editor.GetContentHeight() + MultiLineTextEdit::ScrollRoomY)
        std::abort();
}

constexpr int32_t Keys[] = {'A', 'C', 'V', 'X', 'Z', OV::UIA::KeyHome, OV::UIA::KeyEnd, OV::UIA::KeyLeft,
                            OV::UIA::KeyRight, OV::UIA::KeyUp, OV::UIA::KeyDown, OV::UIA::KeyDelete,
                            OV::UIA::KeyBackspace, OV::UIA::KeyEnter, OV::UIA::KeyTab, OV::UIA::KeyPageDown};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Bench& bench = TheBench();
    bench.screen->EmptyClipboard();
    OV::VGX::Form form;
    form.SetResourceContainer(&bench.resources);
    form.SetSize({240, 130});
    form.Realize();
    auto* editor = new MultiLineTextEdit;
    editor->SetRect(EditorRect);
    editor->SetVisible(true);
    editor->SetEnabled(true);
    form.AddControl(editor);
    editor->SetFontId(TextFont);
    editor->SetSecondFontId(CommentFont);
    // As the owner does: the fonts first, then the text, which measures.
    editor->SetText("");

    Input input{data, size};
    while (input.More()) {
        switch (input.Byte() % 11) {
        case 0: {
            OV::UIA::CharEvent typed{input.Byte()};
            editor->OnEvent(OV::UIA::EventCharTyped, &typed);
            break;
        }
        case 1: {
            OV::UIA::KeyEvent key{};
            const uint8_t which = input.Byte();
            key.keyCode = uint32_t(Keys[which % std::size(Keys)]) | (which & 0x40 ? uint32_t(OV::UIA::ShiftFlag) : 0) |
                          (which & 0x80 ? uint32_t(OV::UIA::CtrlFlag) : 0);
            key.firstPress = 1;
            editor->OnEvent(OV::UIA::EventKeyDown, &key);
            break;
        }
        case 2: {
            // Anywhere on the form, the bars included.
            const int32_t x = input.Byte(), y = input.Byte() / 2;
            const uint8_t kind = input.Byte();
            OV::UIA::MouseButtonEvent mouse{x, y, 0, 1 << (kind % 3), 1 + (kind / 3) % 3};
            editor->OnEvent(OV::UIA::EventMouseButton, &mouse);
            break;
        }
        case 3: {
            OV::UIA::MouseMoveEvent move{input.Byte() * 2 - 200, input.Byte() - 60, 0};
            editor->OnEvent(OV::UIA::EventMouseMove, &move);
            break;
        }
        case 4: {
            const std::string offered = input.Bytes();
            bench.screen->SetForeignClipboardText(offered);
            OV::UIA::KeyEvent paste{};
            paste.keyCode = 'V' | uint32_t(OV::UIA::CtrlFlag);
            editor->OnEvent(OV::UIA::EventKeyDown, &paste);
            break;
        }
        case 5:
            editor->SetText(input.Bytes().c_str());
            break;
        case 6:
            editor->SetHighlightLine(int32_t(input.Byte()) - 2);
            break;
        case 7:
            editor->SetReadOnly(!editor->IsReadOnly());
            break;
        case 8:
            editor->SetScrollOffset(-int32_t(input.Byte()) * 8, -int32_t(input.Byte()) * 8);
            break;
        case 9:
            editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
            break;
        case 10:
            editor->Draw(bench.image);
            break;
        }
        Check(*editor);
    }
    editor->Draw(bench.image);
    return 0;
}
