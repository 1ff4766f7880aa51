#pragma once
// The dialect the converter's settings ask the writer for, and the level at
// which that dialect's groups play: what a zone's level is written against.
#include "converter/writer/TextBuffer.h"

// The dialect that "Vantrel2" in the converter's settings selects.
PatchDialect WrittenDialect();

// The level, in decibels on the writer's scale of 6 dB per doubling, of
// every group written in the dialect: the current dialect writes a group
// at half volume, the first generation at full volume.
constexpr int WrittenGroupLevel(PatchDialect dialect) { return dialect == CurrentDialect ? -6 : 0; }
