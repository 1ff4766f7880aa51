#pragma once
// What the parser reported of a document, in order: the list contexts, the
// heads and closing tags, and the finished elements with their lists. A
// load records the whole document first and applies it only when all of it
// was sound, without reading the text again; the values stay in the
// scanner's arena until the load ends.

#include "formats/xml/XmlAttributes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class XmlPatchReceiver;

class XmlPatchTape {
public:
    enum Call : int32_t {
        Push,
        Pop,
        BeginBank,
        EndBank,
        BeginRackSlot,
        EndRackSlot,
        BeginInstrument,
        EndInstrument,
        BeginGroup,
        EndGroup,
        BeginZone,
        EndZone,
        BeginPreset,
        BeginOutput,
        Apply,
    };

    XmlPatchTape() = default;
    XmlPatchTape(const XmlPatchTape&) = delete;
    XmlPatchTape& operator=(const XmlPatchTape&) = delete;
    ~XmlPatchTape() { Clear(); }

    // number: a context kind, an output index or an element kind; texts
    // (of heads) or lists (of an element, which the tape then owns).
    void Add(Call call, int32_t number = 0, const void* a = nullptr, const void* b = nullptr,
             const void* c = nullptr, const void* d = nullptr);
    // Makes the calls in order; the lists go with them.
    void Replay(XmlPatchReceiver& receiver);
    // Forgets every call and destroys the lists not handed over.
    void Clear();
    // About the memory the record holds: its entries and their lists.
    std::size_t Bytes() const { return bytes_; }

private:
    struct Entry {
        Call call;
        int32_t number;
        const void* items[4];
    };

    std::vector<Entry> entries_;
    std::size_t bytes_ = 0;
};
