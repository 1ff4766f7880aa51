#pragma once
// What a Script needs of the engine that holds it. The engine implements it;
// a Script reaches its engine only through this, so the script folder stays
// below the engine's.

#include "gp/src/Common/String.h"

#include <cstdint>

class ScriptLexer;

class ScriptHost {
public:
    // The engine's one scanner, shared by every compilation of its scripts
    // one at a time under the scanner's lock.
    virtual ScriptLexer& GetScriptLexer() = 0;
    // Shows a text (at most 255 characters are kept) in the engine's status
    // line and marks it changed for the editor.
    virtual void PostStatusText(const char* text) = 0;

    // What the expressions ask of the engine's events, groups and slices.
    // An engine that holds no such data answers as for an unknown event or
    // group, which is what the defaults give.
    //
    // 0 when no event has that id, else 1..4 by the event list holding it.
    virtual int32_t GetEventStatus(int32_t) const { return 0; }
    // The time scaled by the pitch at which the event's voice (or queued
    // note) of that instrument plays; false, with the time unchanged, when
    // there is neither or the id addresses events by marks.
    virtual bool ScaleTimeByEventPitch(int32_t, int32_t, int32_t time, int32_t* result) const
    {
        *result = time;
        return false;
    }
    // The first group of that exact name, or -1.
    virtual int32_t FindGroupByName(int32_t, const char*) const { return -1; }
    virtual String GetGroupName(int32_t, int32_t) const { return String("<non-existing group>"); }
    // Slices of zone z (negative: the group's reference zone); 0 without.
    virtual int32_t GetSliceCount(int32_t, int32_t, int32_t) const { return 0; }
    // A slice's start and length in microseconds; 0 unless the group plays
    // slices.
    virtual int32_t GetSliceStart(int32_t, int32_t, int32_t) const { return 0; }
    virtual int32_t GetSliceLength(int32_t, int32_t, int32_t) const { return 0; }
    // Of slice loop l of the group's reference zone: its start, its end
    // (start + length) or its count by the field; 0 without the loop, -1
    // when it plays neither until the end nor until release.
    enum SliceLoopField : int32_t { SliceLoopStartField = 0, SliceLoopEndField = 1, SliceLoopCountField = 2 };
    virtual int32_t GetSliceLoopValue(int32_t, int32_t, int32_t, int32_t) const { return 0; }

protected:
    ~ScriptHost() = default;
};
