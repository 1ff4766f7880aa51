/*
 * Turns mouse presses on an 85-key form into queued engine notes and mirrors the engine's state
 * back onto the same controls. GetTargetAddress chooses the instrument, packed as slot times
 * ProgramCount plus program, and both directions start from it. Control messages go through
 * OnControlMessage and OnKey to the engine's queue, while each timer tick runs FollowEngine, which
 * reads held keys, the key map and wheel values. The per-key followsEngine_ flags and the two
 * wheel-held flags keep the tick from overwriting what the mouse is holding. Realize has to run
 * first, since it fills the control pointers that the other methods test for null.
 */
#include "VantrelUI/rack/KeyboardModule.h"

#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"
#include "engine/core/PendingNoteEntry.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

constexpr int32_t ValueChanged = 100001;
constexpr int32_t MidiKeyCount = 128;
constexpr int32_t KeysPerOctave = 12;
// Key map entries: a zone plays the key, a key-switch range covers it.
constexpr uint8_t ZoneKey = 1;
constexpr uint8_t SwitchRangeKey = 2;

// The cause code decides what data points to, so the cast is made only for a mouse button event.
// Any other cause gives null, which callers take as "not a mouse action".
const OV::UIA::MouseButtonEvent* MouseOf(uint32_t cause, void* data)
{
    return cause == uint32_t(OV::UIA::EventMouseButton) ? static_cast<const OV::UIA::MouseButtonEvent*>(data)
                                                          : nullptr;
}

// A left press, or a left double-click, which presses too.
bool IsLeftPress(const OV::UIA::MouseButtonEvent& mouse)
{
    // OnKey and the pitch wheel treat every mouse event that fails this test as the end of the
    // press.
    return mouse.button == 1 && (mouse.action == 1 || mouse.action == 3);
}

// The lowest program a slot holds, -1 for none.
int32_t FirstProgram(const InstrumentSlot& slot)
{
    // min_element on an empty range returns end, which must not be dereferenced.
    if (slot.usedPrograms.empty())
        return -1;
    return *std::min_element(slot.usedPrograms.begin(), slot.usedPrograms.end());
}

// The stored preference is clamped on every read, so an out-of-range value cannot push KeyOf past
// the MIDI range: the highest result is 12 * 3 + 84 = 120, within the 128-entry arrays
// FollowEngine indexes.
int32_t OctaveShift() { return std::clamp(GetPreferences().kbOffsetOct.load(), 0, KeyboardModule::HighestOctaveShift); }

} // namespace

// Position is the key index in semitones and the value is the form's control id. The ids 4 to 88
// each occur once, so they never collide with the octave switches, the label or the wheels. For
// example, control 11 is index 1, which plays MIDI key 25 at octave shift 2.
const int32_t KeyboardModule::KeyControlIds[KeyCount] = {
    4,  11, 5,  12, 6,  7,  13, 8,  14, 9,  15, 10, 16, 65, 17, 66, 18, 19, 67, 22, 68, 20,
    64, 21, 38, 70, 39, 71, 40, 41, 72, 42, 73, 37, 69, 43, 45, 75, 46, 76, 47, 48, 77, 49,
    78, 44, 74, 50, 52, 80, 53, 81, 54, 55, 82, 56, 83, 51, 79, 57, 23, 85, 24, 86, 25, 26,
    87, 27, 88, 28, 84, 29, 30, 59, 31, 60, 32, 33, 61, 34, 62, 35, 63, 36, 58,
};

// The flag array has no initializer in the class, so without this fill the first tick would read
// indeterminate values.
KeyboardModule::KeyboardModule() { std::fill(std::begin(followsEngine_), std::end(followsEngine_), uint8_t(1)); }

int32_t KeyboardModule::KeyOf(int32_t index) { return KeysPerOctave * OctaveShift() + index; }

int32_t KeyboardModule::KeyIndexOf(int32_t controlId)
{
    const int32_t* end = KeyControlIds + KeyCount;
    const int32_t* found = std::find(KeyControlIds, end, controlId);
    return found != end ? int32_t(found - KeyControlIds) : -1;
}

int32_t KeyboardModule::VelocityAt(int32_t d, int32_t h)
{
    // A height of 0 is raised to 1 to avoid dividing by zero. Halfway up, r is 0.5, so (0.75 * 1.1
    // - 0.05) * 126 = 97.65, which truncates to 97 and becomes 98. The bottom gives 133 and the
    // top -5 before the clamp.
    const double r = double(d) / double(std::max(h, 1));
    // Loud at the bottom, soft at the top, with a little headroom at both
    // ends so that the edges reach the limits.
    const double scaled = ((1.0 - r * r) * 1.1 - 0.05) * 126.0;
    return int32_t(std::clamp(std::trunc(scaled) + 1.0, 1.0, 127.0));
}

int32_t KeyboardModule::GetTargetAddress() const
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return -1;
    InstrumentRack& rack = engine->rack;
    // In the mini view the shown slot wins over the edited address. A single-program slot is
    // addressed by program 0, a multi-program slot by its lowest used program; a slot in another
    // state, or without programs, falls through to the choices below.
    if (GetPreferences().v2PMiniView) {
        const int32_t s = engine->shownSlot;
        const InstrumentSlot* slot = s >= 0 && s < InstrumentRack::SlotCount ? rack.GetSlot(s) : nullptr;
        if (slot != nullptr && slot->state == SlotSingleProgram)
            return s * InstrumentRack::ProgramCount;
        if (slot != nullptr && slot->state == SlotMultiProgram && FirstProgram(*slot) >= 0)
            return s * InstrumentRack::ProgramCount + FirstProgram(*slot);
    }
    if (rack.editedAddress >= 0)
        return rack.editedAddress;
    // The shown slot is taken here whatever its state, so the search below runs only when no slot
    // is shown.
    if (engine->shownSlot >= 0)
        return engine->shownSlot * InstrumentRack::ProgramCount;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* slot = rack.GetSlot(s);
        if (slot != nullptr && slot->state != SlotEmpty && FirstProgram(*slot) >= 0)
            return s * InstrumentRack::ProgramCount + FirstProgram(*slot);
    }
    return -1;
}

void KeyboardModule::Realize()
{
    FormController::Realize();
    if (realized_)
        return;
    // The base Realize runs on every call, but the listeners must be added only once, or one key
    // press could be reported several times.
    realized_ = true;
    auto listen = [this](OV::VGX::Control* control) {
        if (control == nullptr)
            return;
        control->AddListener(this);
        control->focusable = false;
    };
    for (int32_t i = 0; i < KeyCount; ++i) {
        // A missing control, or one of another type, leaves a null entry, which FollowEngine and
        // OnKey skip.
        keys_[i] = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(KeyControlIds[i]));
        listen(keys_[i]);
    }
    listen(FindControl(OctaveUpSwitch));
    listen(FindControl(OctaveDownSwitch));
    modulationWheel_ = dynamic_cast<OV::VGX::SelectorControl*>(FindControl(ModulationWheel));
    listen(modulationWheel_);
    pitchWheel_ = dynamic_cast<OV::VGX::SelectorControl*>(FindControl(PitchWheel));
    listen(pitchWheel_);
    octaveLabel_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(OctaveLabel));
    if (octaveLabel_ != nullptr)
        octaveLabel_->focusable = false;
    if (pitchWheel_ != nullptr)
        pitchWheel_->SetValue(0.0f);
    Refresh();
}

void KeyboardModule::Refresh()
{
    if (DeferRefreshWhileHidden() || octaveLabel_ == nullptr)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "+%d oct", int(OctaveShift()));
    octaveLabel_->SetText(text);
}

bool KeyboardModule::OnEvent(int32_t code, void* data)
{
    // Returning true here also keeps the event from the base class, so a hidden keyboard does not
    // poll the engine.
    if (host != nullptr && !host->IsVisible())
        return true;
    if (code == OV::UIA::EventTimerTick)
        FollowEngine(GetTargetAddress());
    return FormController::OnEvent(code, data);
}

void KeyboardModule::FollowEngine(int32_t target)
{
    Engine* engine = GetEngine();
    if (target < 0 || engine == nullptr) {
        // With nothing to follow, every key is released and uncoloured, including one the mouse
        // holds. SetPressed is called only for keys this method lit itself.
        for (int32_t i = 0; i < KeyCount; ++i) {
            if (keys_[i] == nullptr)
                continue;
            if (shownPressed_[i] != 0)
                keys_[i]->SetPressed(false);
            shownPressed_[i] = 0;
            keys_[i]->SetValue(PlainKey);
        }
        return;
    }
    // Integer division drops the program part: the key map and the wheel values are read per slot.
    const int32_t slot = target / InstrumentRack::ProgramCount;
    uint8_t held[MidiKeyCount];
    engine->GetKeyStates(held, false);
    for (int32_t i = 0; i < KeyCount; ++i) {
        // A key under the mouse is skipped, since the engine may not yet report its queued note
        // and the tick would then lift the key.
        if (keys_[i] == nullptr || followsEngine_[i] == 0)
            continue;
        const bool down = held[KeyOf(i)] >= 1;
        // shownPressed_ remembers the last state sent, so a key is touched only when the state
        // changes.
        if (down != (shownPressed_[i] != 0))
            keys_[i]->SetPressed(down);
        shownPressed_[i] = down ? 1 : 0;
    }
    if (GetPreferences().showMappingOnMasterKB) {
        uint8_t map[MidiKeyCount];
        engine->GetSlotKeyMap(slot, map);
        for (int32_t j = 0; j < KeyCount; ++j) {
            if (keys_[j] == nullptr)
                continue;
            switch (map[KeyOf(j)]) {
            case 0:
                keys_[j]->SetValue(PlainKey);
                break;
            case ZoneKey:
                keys_[j]->SetValue(MappedKey);
                break;
            case SwitchRangeKey:
                keys_[j]->SetValue(KeySwitchKey);
                break;
            // An unknown map value leaves the key's present colour alone.
            default:
                break;
            }
        }
    }
    float modulation = 0.0f, bend = 0.0f;
    engine->GetSlotWheelValues(slot, modulation, bend);
    if (modulationWheel_ != nullptr && !modulationHeld_)
        modulationWheel_->SetValue(modulation);
    if (pitchWheel_ != nullptr && !pitchHeld_)
        pitchWheel_->SetValue(bend);
}

bool KeyboardModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message != ValueChanged)
        return false;
    const int32_t target = GetTargetAddress();
    Engine* engine = GetEngine();
    Preferences& preferences = GetPreferences();
    const bool aimed = preferences.v2PMiniView;
    switch (id) {
    case OctaveUpSwitch:
        // The step starts from the clamped shift, so a stored 7 reads as 3, stays 3 on a step up
        // and becomes 2 on a step down.
        preferences.kbOffsetOct = std::min(OctaveShift() + 1, HighestOctaveShift);
        Refresh();
        return false;
    case OctaveDownSwitch:
        preferences.kbOffsetOct = std::max(OctaveShift() - 1, 0);
        Refresh();
        return false;
    case ModulationWheel:
    case PitchWheel: {
        const auto* change = static_cast<const OV::VGX::SelectorNotification*>(record);
        OV::VGX::SelectorControl* wheel = id == ModulationWheel ? modulationWheel_ : pitchWheel_;
        if (change == nullptr || wheel == nullptr)
            return false;
        const OV::UIA::MouseButtonEvent* mouse = MouseOf(change->cause, change->causeData);
        if (id == ModulationWheel) {
            // Only mouse button events change the held flag; value changes with another cause
            // leave it as it was, so the tick stays off the wheel until the button event that ends
            // the hold.
            if (mouse != nullptr)
                modulationHeld_ = mouse->button == 1 && mouse->action != 2;
            if (target >= 0 && engine != nullptr)
                engine->QueueNoteEvent(target, PendingModulation, int32_t(wheel->GetValue() * 127.0f), false);
            return false;
        }
        // The wheel springs back to 0 when the press ends. This must come before the value is read
        // below, so that the release queues a centred bend.
        if (mouse != nullptr) {
            pitchHeld_ = IsLeftPress(*mouse);
            if (!pitchHeld_)
                wheel->SetValue(0.0f);
        }
        if (target >= 0 && engine != nullptr)
            engine->QueueNoteEvent(target, PendingPitchBend, int32_t(wheel->GetValue() * 8191.0f), aimed);
        return false;
    }
    default:
        break;
    }
    const int32_t index = KeyIndexOf(id);
    if (index >= 0 && target >= 0)
        OnKey(index, target, record);
    return false;
}

void KeyboardModule::OnKey(int32_t index, int32_t target, const void* record)
{
    const auto* change = static_cast<const OV::VGX::SwitchNotification*>(record);
    const OV::UIA::MouseButtonEvent* mouse = change != nullptr ? MouseOf(change->cause, change->causeData) : nullptr;
    Engine* engine = GetEngine();
    if (mouse == nullptr || engine == nullptr || keys_[index] == nullptr)
        return;
    const bool aimed = GetPreferences().v2PMiniView;
    if (IsLeftPress(*mouse)) {
        // Following stops before the note is queued and resumes only with the release below.
        followsEngine_[index] = 0;
        const OV::UIA::Rect rect = keys_[index]->GetRect();
        // y grows downwards, so bottom minus y is the height of the press above the key's lower
        // edge. VelocityAt never returns 0, which keeps a press distinct from the release, queued
        // with velocity 0.
        engine->QueueNoteEvent(target, KeyOf(index), VelocityAt(rect.bottom - mouse->y, rect.Height()), aimed);
        return;
    }
    engine->QueueNoteEvent(target, KeyOf(index), 0, aimed);
    followsEngine_[index] = 1;
}

OV::VGX::Form* KeyboardModuleSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    // The base returns a plain Form, so the cast finds the keyboard before handing it this
    // control. OnEvent asks the host for visibility; without a host it acts as if visible.
    if (auto* keyboard = dynamic_cast<KeyboardModule*>(form))
        keyboard->host = this;
    return form;
}
