#pragma once
// Rendering pieces of a group's modulators: the freely shaped envelope, the
// names of modulation sources and targets, modulation tables and curve
// inversion, placeholder elements, and the pitch and level conversions.
#include "converter/writer/TextBuffer.h"
#include "converter/model/ZoneModel.h"

#include <string>
#include <string_view>
#include <vector>

class CVantrel;

// The start of a flexible envelope element (its closing tag is the
// caller's) from a copy of the envelope, normalised to start from silence.
void RenderFlexEnvelope(const CVantrel& writer, TextBuffer& buffer, CEnv envelope);
// The points of the flexible envelope RenderFlexEnvelope writes whose times
// are the segments of the stage (a CEnv::Stage), in order; none where the
// envelope names no such stage.
std::vector<int> FlexStagePoints(const CEnv& envelope, int stage);
// kind 0 names a source, kind 1 a target; controller receives the MIDI
// controller a source stands for (0 when none).
std::u16string ModulationName(int kind, int code, int& controller);
// A whole "ModTable" element from the slot's breakpoints, or from its
// table where the reader gave it whole.
void RenderModTablePoints(TextBuffer& buffer, const CMod& modulation);
// A table curve that starts at 0 from position 0 is mirrored (127 - value)
// and the intensity negated; answers whether it was. A table the reader gave
// whole stays as it is.
bool InvertModCurve(CMod& modulation, float& intensity);
void WriteEmptyElement(TextBuffer& buffer, std::u16string_view name, std::u16string_view version);
void WriteEmptyIndexedElement(TextBuffer& buffer, std::u16string_view name, int index, std::u16string_view version);
// 2.718282 ^ (ln 2 x cents / 1200), within 0.5 .. 2.0.
double CentsToPitchRatio(double cents);
// 2.718282 ^ (ln 2 x decibels / 6), unlimited.
double DecibelsToAmplitude(double decibels);
// The text between the first pair of double quotes after the first
// occurrence of name; empty when there is none.
std::u16string ExtractQuotedValue(std::u16string_view text, std::u16string_view name);
