#pragma once
// The parts of the patch writer that render into a caller's text: a
// group's filter and modulators, a program's effect section, and stored
// references to temporary samples.
#include "converter/writer/TextBuffer.h"
#include "converter/model/ZoneModel.h"

#include <string>
#include <string_view>

class CVantrel;

// The group's filter module, the module's filter of the zone's type nearest
// in pole count; a zone without a usable filter gives the empty form.
void RenderGroupFilter(CVantrel& writer, TextBuffer& buffer, const CVantrelStruct& zone);
// The insert slot that module takes, -1 when the zone writes none.
int GroupFilterSlot(const CVantrelStruct& zone);
// The engine's normalised cutoff that the patch writes for the zone's
// filter, as the module loads it.
float WrittenCutoff(const CVantrelStruct& zone);
// The engine's normalised cutoff, between 0 and 1 and not held to the
// thousandths the patch writes, at which the filter written for the zone
// reaches the frequency in Hz: the curve that modulations of the cutoff
// move along.
double CutoffPosition(const CVantrelStruct& zone, double hertz);
// The frequency in Hz at which the filter written for the zone has the
// engine's normalised cutoff given (0 to 1).
double CutoffFrequency(const CVantrelStruct& zone, double position);
// The instrument's neutral insert and send chains.
void RenderProgramEffects(const CVantrel& writer, TextBuffer& buffer);
// The percent of the pitch by key that a zone's key tracking leaves out:
// 1 to 99 for a zone that tracks the key only in part, 100 for one whose
// tracking share is 0 and up to 200 for one whose share lies below 0 (down
// to a reversed key), else 0. The module tracks a key fully or not at all;
// a key-position modulator of the group takes the share off again, and the
// zone's tune keeps its root key in place.
int KeyTrackingShortfall(const CVantrelStruct& zone);
// Envelopes, glide, LFOs and external modulations of the zone's group into
// the internal- and external-modulator blocks. May lengthen the zone's
// amplitude release (one-shot zones) and changes its bend range.
void RenderGroupModulators(const CVantrel& writer, CVantrelStruct& zone, TextBuffer& internal, TextBuffer& external);
// Appends to model, byte for byte, every value of the zone that its
// group's body shows (the first line, with the group's index and name, is
// not its body): zones with equal models render equal bodies under equal
// writer state. Left out are the values that only the zone's own text, its
// program or its group's name show, and the zone's voice group, whose
// number the caller adds; of the start criteria only the switches are in,
// for the caller renders every group that has one.
void AppendGroupModel(std::string& model, const CVantrelStruct& zone);
// The stored reference of a sample whose container is the last component
// of folder: index -1 for a plain file, else the sample's row.
std::u16string EncodeSamplePath(std::u16string_view folder, int index, std::u16string_view name);
