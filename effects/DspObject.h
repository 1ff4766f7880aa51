#pragma once
// The root of every running processing object of the engine: effects,
// filters, equalisers, modulators and play cursors. Objects are taken from the
// engine memory heap, constructed in place, and destroyed through the virtual
// destructor by the slot that holds them, which then returns the memory.

#include <cstdint>

class DspObject {
public:
    DspObject() = default;
    DspObject& operator=(const DspObject&) = delete;
    virtual ~DspObject() = default;

    virtual void SetSampleRate(float rate) { sampleRate = rate; }
    virtual void SetRate(float rate) { sampleRate = rate; }
    virtual void CopySettings(const DspObject& other) { bypass = other.bypass; }
    virtual bool IsSameKind(const DspObject& other) const { return classId == other.classId; }
    virtual void Reset() { changed = false; }

    // Module class id: category << 16 | kind << 8 | subtype; -1 until the
    // owner sets it.
    int32_t classId = -1;
    bool bypass = false;
    // Used by the modulator classes; modules leave it untouched.
    int32_t index = -1;
    // The modulation code has written new modulated parameter values; the
    // object's next control period picks them up.
    bool changed = false;
    float sampleRate = 0.0f;
    // The object whose running state per-voice copies follow: itself for the
    // object a group builds, and that object for every copy of it.
    DspObject* master = this;

protected:
    // The per-voice copy: every field as it stands, master included.
    DspObject(const DspObject&) = default;
};
