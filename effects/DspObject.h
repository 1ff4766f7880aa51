#pragma once
// The root of every running processing object of the engine: effects,
// filters, equalisers, modulators and play cursors. Objects are taken from the
// engine memory heap, constructed in place, and destroyed through the virtual
// destructor by the slot that holds them, which then returns the memory.

#include <cstdint>

class DspObject {
public:
    DspObject() = default;
    DspObject(const DspObject&) = delete;
    DspObject& operator=(const DspObject&) = delete;
    virtual ~DspObject() = default;

    virtual void SetSampleRate(float rate) { sampleRate = rate; }
    virtual void SetRate(float rate) { sampleRate = rate; }
    virtual void CopySettings(const DspObject& other) { bypass = other.bypass; }
    virtual bool IsSameKind(const DspObject& other) const { return classId == other.classId; }
    virtual void Reset() { changed = false; }

    // Module class id: category << 16 | kind << 8 | subtype.
    int32_t classId = -1;
    bool bypass = false;
    int32_t index = -1;
    bool changed = false;
    float sampleRate = 0.0f;
    // The object whose running state per-voice copies follow: itself for the
    // object a group builds.
    DspObject* master = this;
};
