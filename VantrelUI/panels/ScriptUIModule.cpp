#include "VantrelUI/panels/ScriptUIModule.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/StepEditor.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ValueEditSubForm.h"
#include "engine/core/Engine.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The knob forms: the panel's, and the performance view's unless it is the
// highlighted one, which keeps the panel's knob on its own background.
constexpr int32_t KnobForm = 115;
constexpr int32_t PerformanceKnobForm = 194;
constexpr int32_t HighlightedKnobPicture = 884;
constexpr int32_t ButtonPicture = 323;
constexpr int32_t MenuPicture = 324;
constexpr int32_t FramePicture = 350;
constexpr int32_t LineFramePicture = 349;
constexpr int32_t PerformanceLineFramePicture = 989;
constexpr int32_t CaptionFont = 15;
constexpr int32_t LitCaptionFont = 26;
constexpr int32_t LabelFont = 17;
constexpr int32_t TallLabelFont = 16;
constexpr int32_t TableFont = 2;
constexpr uint32_t FramedPanel = 3;
// Frames and single-cell widgets.
constexpr int32_t CellWidgetWidth = 87;
constexpr int32_t CellWidgetHeight = 18;

// Widgets are made kind after kind in this order.
constexpr int32_t CreationOrder[ScriptControlKindCount] = {ScriptControlLabel, ScriptControlKnob, ScriptControlButton,
                                                       ScriptControlValueEdit, ScriptControlMenu, ScriptControlTable};
// And shown in this one.
constexpr int32_t ShowOrder[ScriptControlKindCount] = {ScriptControlLabel, ScriptControlKnob, ScriptControlValueEdit,
                                                   ScriptControlButton, ScriptControlMenu, ScriptControlTable};
// A changed widget is searched for in this one.
constexpr int32_t EventOrder[] = {ScriptControlKnob, ScriptControlValueEdit, ScriptControlButton, ScriptControlMenu, ScriptControlTable};

// The unit marks of the knob fonts, by unit code 1..5.
const char* UnitGlyph(int32_t unit)
{
    static const char glyphs[5][2] = {{char(0xAE), 0}, {char(0xAF), 0}, {char(0xB0), 0}, {char(0xB2), 0},
                                      {char(0xB3), 0}};
    return unit >= 1 && unit <= 5 ? glyphs[unit - 1] : "";
}

OV::UIA::Rect MakeRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    OV::UIA::Rect rect;
    rect.left = left;
    rect.top = top;
    rect.right = left + width;
    rect.bottom = top + height;
    return rect;
}

OV::UIA::Rect Shrunk(const OV::UIA::Rect& rect)
{
    OV::UIA::Rect inner = rect;
    inner.left += 2;
    inner.top += 2;
    inner.right -= 2;
    inner.bottom -= 2;
    return inner;
}

void StyleSwitch(OV::VGX::SwitchControl& control, int32_t picture, int32_t topInset, uint32_t action)
{
    control.SetPanelMode(FramedPanel);
    control.SetPicture(picture);
    control.SetFont(CaptionFont);
    control.SetLeftInset(6);
    control.SetTopInset(topInset);
    control.SetRightInset(0);
    control.SetBottomInset(2);
    control.SetHoverFrames(true);
    control.SetPressedFrames(true);
    control.SetToggle(true);
    control.SetActionType(action);
}

} // namespace

ScriptUIModule::ScriptUIModule() { presetFolder = Path::ConstructFromText(String("scripts"), true); }

ScriptUIModule::~ScriptUIModule() = default;

OV::VGX::Control* ScriptUIModule::GetWidget(int32_t kind, int32_t index) const
{
    if (kind < 0 || kind >= ScriptControlKindCount || index < 0 || index >= ScriptControlsPerKind)
        return nullptr;
    return widgets_[kind][index];
}

ScriptUIModule::Counts ScriptUIModule::ReadCounts()
{
    Counts counts;
    if (Engine* engine = GetEngine())
        for (int32_t kind = 0; kind < ScriptControlKindCount; ++kind)
            counts.n[kind] =
                std::clamp(engine->GetScriptControlCount(editAddress, shownSlot, kind), 0, ScriptControlsPerKind);
    return counts;
}

int32_t ScriptUIModule::Field(int32_t kind, int32_t index, int32_t field, int32_t element)
{
    int32_t value = 0;
    if (Engine* engine = GetEngine())
        engine->GetScriptControlProperty(&value, editAddress, shownSlot, kind, index, field, element);
    return value;
}

bool ScriptUIModule::Flag(int32_t kind, int32_t index, int32_t field)
{
    // Flags come as one byte into the 32-bit location, which starts at 0.
    uint8_t byte = 0;
    int32_t value = Field(kind, index, field);
    std::memcpy(&byte, &value, 1);
    return byte != 0;
}

std::string ScriptUIModule::Text(int32_t kind, int32_t index, int32_t field, int32_t element)
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return {};
    const String text = engine->GetScriptControlText(editAddress, shownSlot, kind, index, field, element);
    return text.Text() != nullptr ? std::string(text.Text()) : std::string();
}

void ScriptUIModule::ReadRange(int32_t kind, int32_t index, int32_t& minimum, int32_t& maximum, int32_t& ratio)
{
    minimum = Field(kind, index, 12);
    maximum = Field(kind, index, 13);
    if (maximum < minimum)
        std::swap(minimum, maximum);
    ratio = Field(kind, index, 14);
    // A ratio of 0 or below divides nothing: the number is shown as it is.
    if (ratio <= 0)
        ratio = 1;
}

int32_t ScriptUIModule::LayoutGrid()
{
    const Counts counts = ReadCounts();
    std::array<std::vector<DeclaredPlace>, ScriptControlKindCount> declared;
    for (int32_t kind = 0; kind < ScriptControlKindCount; ++kind)
        for (int32_t i = 0; i < counts.n[kind]; ++i) {
            DeclaredPlace place;
            place.column = Field(kind, i, 2);
            place.row = Field(kind, i, 3);
            place.hidden = Flag(kind, i, 4);
            if (kind == ScriptControlLabel || kind == ScriptControlTable) {
                place.width = Field(kind, i, 5);
                place.height = Field(kind, i, 6);
            }
            declared[kind].push_back(place);
        }
    return grid_.Layout(declared);
}

void ScriptUIModule::RemoveWidgets()
{
    for (int32_t id : createdIds_)
        DeleteControl(id);
    createdIds_.clear();
    widgets_ = {};
}

OV::VGX::Control* ScriptUIModule::MakeWidget(int32_t kind)
{
    switch (kind) {
    case ScriptControlLabel: {
        auto* label = new OV::VGX::TextEditControl;
        label->SetPanelMode(0);
        label->SetFont(LabelFont);
        label->SetLeftInset(5);
        label->SetTopInset(0);
        label->SetRightInset(0);
        label->SetBottomInset(0);
        label->SetReadOnly(true);
        return label;
    }
    case ScriptControlKnob: {
        auto* knob = new ComboKnob;
        knob->SetFormId(performanceStyle && !highlighted ? PerformanceKnobForm : KnobForm);
        return knob;
    }
    case ScriptControlButton: {
        auto* button = new OV::VGX::SwitchControl;
        StyleSwitch(*button, ButtonPicture, 0, OV::VGX::SwitchNotifyOnRelease);
        return button;
    }
    case ScriptControlValueEdit:
        return new ValueEditEx;
    case ScriptControlMenu: {
        auto* menu = new OV::VGX::ButtonMenu;
        StyleSwitch(*menu, MenuPicture, -1, OV::VGX::SwitchNoAction);
        return menu;
    }
    default: {
        auto* table = new StepEditor;
        table->textBackgroundColour = 0xff181818;
        table->centreLineColour = 0xffeeeeee;
        table->barColour = 0xffd9dee0;
        table->font.id = TableFont;
        return table;
    }
    }
}

void ScriptUIModule::CreateControls()
{
    const Counts counts = ReadCounts();
    active = LayoutGrid() == heightLevel;
    if (!IsActiveVariant())
        return;
    RemoveWidgets();
    int32_t nextId = FirstWidgetId;
    int32_t framed = 0;
    for (int32_t kind : CreationOrder)
        for (int32_t i = 0; i < counts.n[kind]; ++i) {
            if (Flag(kind, i, 4))
                continue;
            OV::VGX::Control* widget = MakeWidget(kind);
            widget->SetId(nextId);
            createdIds_.push_back(nextId++);
            AddControl(widget);
            if (kind == ScriptControlKnob && highlighted)
                static_cast<ComboKnob*>(widget)->SetBackgroundPicture(HighlightedKnobPicture);
            if (kind != ScriptControlLabel)
                widget->AddListener(this);
            widgets_[kind][i] = widget;
            if (kind != ScriptControlKnob)
                ++framed;
        }
    std::vector<OV::VGX::Control*> frames;
    for (int32_t f = 0; f < framed; ++f) {
        auto* frame = new OV::VGX::LabelControl;
        frame->SetPanelMode(FramedPanel);
        frame->SetPicture(FramePicture);
        frame->SetId(nextId);
        createdIds_.push_back(nextId++);
        AddControl(frame);
        frames.push_back(frame);
    }
    PlaceWidgets(frames);
}

void ScriptUIModule::PlaceWidgets(std::vector<OV::VGX::Control*>& frames)
{
    size_t nextFrame = 0;
    auto takeFrame = [&](const OV::UIA::Rect& rect) -> OV::VGX::LabelControl* {
        if (nextFrame >= frames.size())
            return nullptr;
        OV::VGX::Control* frame = frames[nextFrame++];
        frame->SetRect(rect);
        return static_cast<OV::VGX::LabelControl*>(frame);
    };
    for (int32_t x = 0; x < ScriptGrid::Size; ++x)
        for (int32_t y = 0; y < ScriptGrid::Size; ++y) {
            const int32_t code = grid_.Cell(x, y);
            const int32_t kind = ScriptGrid::KindOf(code);
            const int32_t i = ScriptGrid::IndexOf(code);
            OV::VGX::Control* widget = GetWidget(kind, i);
            if (widget == nullptr)
                continue;
            const int32_t left = gridX + CellWidth * x;
            const int32_t top = gridY + CellHeight * y;
            const OV::UIA::Rect cell = MakeRect(left, top, CellWidgetWidth, CellWidgetHeight);
            switch (kind) {
            case ScriptControlKnob: {
                auto* knob = static_cast<ComboKnob*>(widget);
                // A new knob takes the size of its knob form.
                OV::UIA::Size size{knob->GetRect().right - knob->GetRect().left,
                                   knob->GetRect().bottom - knob->GetRect().top};
                if (const OV::VGX::Form* form = knob->GetForm(); form != nullptr && size.width == 0)
                    size = form->GetSize();
                knob->SetRect(MakeRect(left, top, size.width, size.height));
                int32_t minimum, maximum, ratio;
                ReadRange(kind, i, minimum, maximum, ratio);
                knob->SetRange(Text(kind, i, 0).c_str(), minimum, maximum, float(ratio));
                knob->SetValue(0.0f);
                char text[64];
                std::snprintf(text, sizeof text, knob->GetValueFormat().c_str(), double(minimum) / ratio);
                knob->SetValueText(text);
                if (y + 1 < ScriptGrid::Size)
                    grid_.ClearCell(x, y + 1);
                break;
            }
            case ScriptControlTable:
            case ScriptControlLabel: {
                const int32_t w = Field(kind, i, 5);
                const int32_t h = Field(kind, i, 6);
                const OV::UIA::Rect rect = MakeRect(left, top, CellWidth * w - 5, CellHeight * h - 3);
                OV::VGX::LabelControl* frame = takeFrame(rect);
                widget->SetRect(Shrunk(rect));
                if (kind == ScriptControlTable) {
                    auto* table = static_cast<StepEditor*>(widget);
                    const int32_t range = Field(kind, i, 16);
                    table->stepCount = Field(kind, i, 15);
                    tableRanges_[i] = range < 0 ? -range : range;
                    table->valueRange = tableRanges_[i];
                    table->bipolar = range < 0;
                    table->Invalidate(0);
                } else {
                    auto* label = static_cast<OV::VGX::TextEditControl*>(widget);
                    if (h <= 1) {
                        if (frame != nullptr)
                            frame->SetPicture(performanceStyle ? PerformanceLineFramePicture : LineFramePicture);
                    } else {
                        label->SetFont(TallLabelFont);
                        label->SetMultiLine(true);
                        label->SetTopInset(2);
                        label->SetLeftInset(4);
                    }
                    std::string text = Text(kind, i, 1);
                    label->SetText((text.empty() ? Text(kind, i, 0) : text).c_str());
                    if (h > 1)
                        label->SetScrollOffset(0, -1000000);
                }
                for (int32_t bx = x; bx < std::min(x + w, ScriptGrid::Size); ++bx)
                    for (int32_t by = y; by < std::min(y + h, ScriptGrid::Size); ++by)
                        grid_.ClearCell(bx, by);
                break;
            }
            case ScriptControlValueEdit: {
                takeFrame(cell);
                widget->SetRect(Shrunk(cell));
                auto* field = static_cast<ValueEditEx*>(widget);
                int32_t minimum, maximum, ratio;
                ReadRange(kind, i, minimum, maximum, ratio);
                field->SetRange(Text(kind, i, 0).c_str(), minimum, maximum, float(ratio));
                break;
            }
            default:
                takeFrame(cell);
                widget->SetRect(Shrunk(cell));
                static_cast<OV::VGX::SwitchControl*>(widget)->SetText(Text(kind, i, 0).c_str());
                break;
            }
        }
}

void ScriptUIModule::BuildControls(bool rebuild)
{
    shownSlot = GetModelScriptSlot();
    if (shownSlot < 0)
        return;
    if (DeferRefreshWhileHidden())
        return;
    if (rebuild)
        CreateControls();
    for (int32_t kind : ShowOrder)
        for (int32_t i = 0; i < ScriptControlsPerKind; ++i)
            if (widgets_[kind][i] != nullptr)
                ShowValue(kind, i);
}

void ScriptUIModule::ShowValue(int32_t kind, int32_t i)
{
    OV::VGX::Control* widget = widgets_[kind][i];
    switch (kind) {
    case ScriptControlLabel: {
        const std::string text = Text(kind, i, 1);
        static_cast<OV::VGX::TextEditControl*>(widget)->SetText((text.empty() ? Text(kind, i, 0) : text).c_str());
        break;
    }
    case ScriptControlKnob: {
        auto* knob = static_cast<ComboKnob*>(widget);
        int32_t minimum, maximum, ratio;
        ReadRange(kind, i, minimum, maximum, ratio);
        knob->SetRange(Text(kind, i, 0).c_str(), minimum, maximum, float(ratio));
        const int32_t value = Field(kind, i, 1);
        knob->SetValue(ScriptKnobPosition(value, minimum, maximum));
        const std::string label = Text(kind, i, 7);
        if (label.empty())
            knob->fixedValueText.reset();
        else
            knob->fixedValueText = label;
        char text[64];
        std::snprintf(text, sizeof text, knob->GetValueFormat().c_str(), double(value) / ratio);
        knob->SetValueText(text);
        knob->SetCaption(UnitGlyph(Field(kind, i, 8)));
        break;
    }
    case ScriptControlValueEdit: {
        auto* field = static_cast<ValueEditEx*>(widget);
        int32_t minimum, maximum, ratio;
        ReadRange(kind, i, minimum, maximum, ratio);
        field->SetRange(Text(kind, i, 0).c_str(), minimum, maximum, float(ratio));
        ValueEditSubForm* form = field->GetFieldForm();
        if (form != nullptr && form->box != nullptr &&
            (form->box->editState == OV::VGX::ValueIdle || form->alwaysUpdate))
            form->box->SetValue(OV::VGX::ControlValue(double(Field(kind, i, 1)) / ratio), false, 0, nullptr, false);
        break;
    }
    case ScriptControlButton: {
        auto* button = static_cast<OV::VGX::SwitchControl*>(widget);
        button->SetText(Text(kind, i, 0).c_str());
        const bool on = Flag(kind, i, 1);
        button->SetState(on ? 1 : 0);
        button->SetFont(on ? LitCaptionFont : CaptionFont);
        break;
    }
    case ScriptControlMenu: {
        auto* button = static_cast<OV::VGX::ButtonMenu*>(widget);
        OV::VGX::PopupMenu& menu = button->GetMenu();
        const int32_t count = std::max(Field(kind, i, 9), 0);
        // Items are built once per count: a script that renames items
        // without changing their number keeps the texts shown.
        if (int32_t(menu.GetItemCount()) != count) {
            menu.RemoveAllItems();
            for (int32_t k = 0; k < count; ++k)
                menu.AppendItem(Text(kind, i, 10, k).c_str(), nullptr, Field(kind, i, 11, k));
        }
        if (count > 0) {
            const int32_t index = std::clamp(Field(kind, i, 1), 0, count - 1);
            // By index: items may share a value.
            menu.SelectItemByIndex(index);
            button->UpdateCaption();
        }
        break;
    }
    default: {
        auto* table = static_cast<StepEditor*>(widget);
        const int32_t columns = std::clamp(Field(kind, i, 15), 0, StepEditor::MaxSteps);
        for (int32_t j = 0; j < columns; ++j)
            table->values[j] = ScriptTableBar(Field(kind, i, 1, j), tableRanges_[i]);
        table->Invalidate(0);
        break;
    }
    }
}

bool ScriptUIModule::OnControlEvent(int32_t id, int32_t code, void*)
{
    if (code != ValueChanged)
        return false;
    Engine* engine = GetEngine();
    for (int32_t kind : EventOrder)
        for (int32_t i = 0; i < ScriptControlsPerKind; ++i) {
            OV::VGX::Control* widget = widgets_[kind][i];
            if (widget == nullptr || widget->GetId() != id)
                continue;
            if (engine == nullptr)
                return true;
            auto send = [&](int32_t value, int32_t element) {
                engine->SetScriptControlValue(editAddress, shownSlot, kind, i, value, element);
            };
            int32_t minimum, maximum, ratio;
            switch (kind) {
            case ScriptControlKnob:
                ReadRange(kind, i, minimum, maximum, ratio);
                send(ScriptKnobValue(static_cast<ComboKnob*>(widget)->GetValue(), minimum, maximum), 0);
                break;
            case ScriptControlValueEdit: {
                ReadRange(kind, i, minimum, maximum, ratio);
                ValueEditSubForm* form = static_cast<ValueEditEx*>(widget)->GetFieldForm();
                if (form == nullptr || form->box == nullptr)
                    return true;
                send(ScriptFieldValue(form->box->value.ToDouble(), ratio), 0);
                break;
            }
            case ScriptControlButton:
                send(static_cast<OV::VGX::SwitchControl*>(widget)->GetState() != 0 ? 1 : 0, 0);
                break;
            case ScriptControlMenu:
                send(static_cast<OV::VGX::ButtonMenu*>(widget)->GetMenu().GetSelectedIndex(), 0);
                break;
            default: {
                auto* table = static_cast<StepEditor*>(widget);
                const int32_t columns = std::clamp(Field(kind, i, 15), 0, StepEditor::MaxSteps);
                for (int32_t j = 0; j < columns; ++j)
                    send(ScriptTableValue(table->values[j], tableRanges_[i]), j);
                break;
            }
            }
            engine->TriggerScriptControl(editAddress, shownSlot, kind, i);
            return true;
        }
    return false;
}
