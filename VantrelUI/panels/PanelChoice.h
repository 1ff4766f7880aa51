#pragma once
// Which panel shows which module of the edited instrument: the form and
// form class of an effect by its chain, type and filter subtype, of an
// internal modulator by its kind and subtype. Which router list shows a
// modulation assignment follows the target tag classes of the modulation
// (IsSourceTargetTag, IsAmpTargetTag, IsModuleTargetTag for the insert
// effects, IsModulatorTargetTag).

#include <cstdint>

// The form resource and form class name of a panel; no panel when the
// class name is null.
struct PanelChoice {
    int32_t formId = 0;
    const char* className = nullptr;

    explicit operator bool() const { return className != nullptr; }
};

// The chain an effect sits in.
enum class EffectChain : int32_t { GroupInsert, InstrumentInsert, Send };

// Send Levels takes form 12 while the instrument's send chain holds at most
// this many effects, form 97 with more.
constexpr int32_t SendLevelsSmallLimit = 4;
constexpr int32_t SendLevelsSmallForm = 12;
constexpr int32_t SendLevelsLargeForm = 97;

// occupiedSends counts the send slots holding an effect (Send Levels only).
PanelChoice ChooseEffectPanel(EffectChain chain, int32_t type, int32_t filterSubtype, int32_t occupiedSends);
PanelChoice ChooseModulatorPanel(int32_t kind, int32_t subtype);

constexpr PanelChoice UpDownMixPanel{95, "UpDownMixModule"};
constexpr int32_t RouterRowForm = 36;
constexpr const char* IntModRouterRowClass = "GroupIntModRouterModule";
constexpr const char* ExtModRouterRowClass = "GroupExtModRouterModule";
constexpr int32_t AddModuleRowForm = 29;
