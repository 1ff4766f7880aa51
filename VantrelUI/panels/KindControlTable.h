#pragma once
// The table of a kind's own controls, as the effect and modulator panels
// give it: each row's control looked up once on the panel's form, shown
// from its parameter in table order, and a committed change written back
// to its parameter, each by the row's kind. The panel decides when: while
// its slot holds what the kind shows, and what comes around it.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class FormController;

namespace OV::VGX {
class Control;
}

enum class EffectControlKind { Knob, Switch, Menu, Fader, Label };

// One control of a kind's form, in the order Refresh shows them. A knob's
// unit mark is the one character its caption button shows (null for none).
struct EffectControl {
    int32_t id;
    EffectControlKind kind;
    const char* unitMark = nullptr;
};

class KindControlTable {
public:
    explicit KindControlTable(std::span<const EffectControl> rows);

    // Each row's control of the panel's form, when it is of the row's kind,
    // handed to listen and kept, a knob then given its unit mark; rows of
    // faders and labels only withFadersAndLabels.
    void Adopt(FormController& panel, const std::function<void(OV::VGX::Control&)>& listen,
               bool withFadersAndLabels);
    // Every kept control in table order read from its parameter (a fader
    // its value only; a label nothing).
    void Refresh(FormController& panel) const;
    // The committed change of the first kept control of the id written to
    // its parameter; false when none is kept or it is a label.
    bool Write(FormController& panel, int32_t id, void* record) const;
    // The kept control of the id, null when the form lacks it.
    OV::VGX::Control* Find(int32_t id) const;

private:
    const std::span<const EffectControl> rows_;
    // Parallel to the rows; null where the form lacks the control.
    std::vector<OV::VGX::Control*> controls_;
};
