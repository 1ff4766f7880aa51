#pragma once
// The root of every running processing object of the engine: effects,
// filters, equalisers, modulators and play cursors. Objects are taken from the
// engine memory heap, constructed in place, and destroyed through the virtual
// destructor by the slot that holds them, which then returns the memory.

#include <cstdint>
#include <new>
#include <utility>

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

    // Constructs a copy of this object in memory (GetObjectSize bytes): the
    // copy a voice runs of a group's object. It keeps the settings, the
    // running state and every pointer of the original, allocates nothing and
    // is never destroyed on its own (the voice drops its memory whole).
    virtual DspObject* CloneInto(void* memory) const = 0;
    // The byte size of the object's class: what its slot allocates and what
    // a voice reserves for its copy.
    virtual int32_t GetObjectSize() const = 0;

    // Module class id: category << 16 | kind << 8 | subtype; -1 until the
    // owner sets it.
    int32_t classId = -1;
    bool bypass = false;
    // The instance serial: the group rebuild numbers every object it creates
    // (1, 2, 3 … within one engine); a voice's copy keeps the serial of the
    // object it was copied from. -1 until numbered.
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

// The base through which every concrete class derives, directly or through
// its class's own bases: it gives the class its copy and its size. The copy
// is the class's copy constructor run in place, and comes back as the type
// the base's CloneInto names.
template <typename Leaf, typename Base>
class ModuleClass : public Base {
public:
    using Base::Base;
    using CloneResult = decltype(std::declval<const Base&>().CloneInto(nullptr));

    CloneResult CloneInto(void* memory) const override
    {
        return new (memory) Leaf(static_cast<const Leaf&>(*this));
    }
    int32_t GetObjectSize() const override { return int32_t(sizeof(Leaf)); }
};
