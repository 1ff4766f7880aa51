#pragma once
// The first-generation readers of the effect kinds' parameter blocks, beside
// the XML ones of formats/elements/EffectElements.h, and of a group's send levels and
// a multi's engine options. Keys compare exactly, the last of two equal keys
// wins, an unknown key or enumeration name changes nothing. The slot-level
// keys ("bypass", "outLevel", "returnLevel", "executionOrder") belong to the
// element readers (formats/legacy/LegacyEffectPlacement.h).
//
// The insert kinds' readers store the element's version in their block; the
// send kinds' readers leave it. The time effects reset their tempo sync to
// off at note value 1 first; a note-value key then stores its value and
// switches sync on above 1e-9.

#include "engine/modules/EffectParams.h"
#include "formats/legacy/LegacyEntries.h"

#include <cstdint>

class InstrumentRack;

void ReadLegacy(DelayParams& block, const LegacyEntry* list, uint16_t version);
void ReadLegacy(ChorusParams& block, const LegacyEntry* list, uint16_t version);
void ReadLegacy(FlangerParams& block, const LegacyEntry* list, uint16_t version);
void ReadLegacy(PhaserParams& block, const LegacyEntry* list, uint16_t version);
void ReadLegacy(ReverbParams& block, const LegacyEntry* list, uint16_t version);
// "sampleAndHold" was a 2-pole low-pass; the dialect has no name for the
// types 16 and 17.
void ReadLegacy(FilterParams& block, const LegacyEntry* list, uint16_t version);
// "classic" and "enhanced" only: the dialect had no third model. "makeup"
// has no member.
void ReadLegacy(CompressorParams& block, const LegacyEntry* list, uint16_t version);
void ReadLegacy(InverterParams& block, const LegacyEntry* list, uint16_t version);
void ReadLegacy(ShaperParams& block, const LegacyEntry* list, uint16_t version);
void ReadLegacy(DistortionParams& block, const LegacyEntry* list, uint16_t version);
// Spreads before version 0.70 were 0..1 and become -1..1, read or not.
void ReadLegacy(StereoParams& block, const LegacyEntry* list, uint16_t version);
// Bits (up to 16) and the down-sampling rate (up to 16 kHz) become
// fractions, 1 for nothing or less, read or not; sample and hold is integer.
void ReadLegacy(LoFiParams& block, const LegacyEntry* list, uint16_t version);

// Levels 0..4 of a group's send levels ("delay", "chorus", "flanger",
// "phaser", "reverb"), held to the send levels' range: a level the list
// lacks is 1; 5..7 stay.
void ReadLegacySendLevels(SendLevelsParams& levels, const LegacyEntry* list);
// A legacy multi's output and streaming options are read past: loading one
// keeps the engine's own configuration.
inline void ReadLegacyEngineOptions(InstrumentRack&, const LegacyEntry*, uint16_t) {}
