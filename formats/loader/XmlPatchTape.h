#pragma once
// What the parser reported of a document, in order: the list contexts, the
// heads and closing tags, and the finished elements with their lists. A
// load records the whole document first and applies it only when all of it
// was sound, without reading the text again.
//
// The record is packed so that an instrument of the engine's most zones
// stays well below the loader's record limit: each call is a run of bytes in
// chunks the tape owns, its texts (head attributes and values) copied in
// with their zero bytes, each pair's name a 16-bit number of the tape's
// table of names, each name's text kept once. What the parser handed
// over is no longer needed once recorded, so the scanner's arena may give
// its values back as it goes.

#include "formats/xml/XmlAttributes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

    // One recorded call as the replay gives it back: its number (a context
    // kind, an output index or an element kind), the texts of a head, and
    // the lists of an element (null where the element has none), which the
    // tape keeps and fills anew for each element.
    struct Played {
        Call call = Push;
        int32_t number = 0;
        const char* texts[4] = {};
        XmlAttributeList* lists[4] = {};
    };

    // The distinct names one record holds at most.
    static constexpr std::size_t MostNames = 65'535;

    XmlPatchTape() = default;
    XmlPatchTape(const XmlPatchTape&) = delete;
    XmlPatchTape& operator=(const XmlPatchTape&) = delete;

    // Records a call with its number and the texts of a head (a, b, …, as
    // many as the head has) or an element's lists (null where it has none),
    // copied; the caller keeps what it gave. False, recording nothing, when
    // the record's memory would pass room bytes, or it would hold more than
    // MostNames names, or memory runs out.
    bool Add(std::size_t room, Call call, int32_t number = 0, const void* a = nullptr, const void* b = nullptr,
             const void* c = nullptr, const void* d = nullptr);
    // The next call of the record from its start, false after the last. The
    // texts it gives live until the record is cleared; its lists until the
    // next call.
    bool Next(Played& played);
    // Forgets every call.
    void Clear();
    // The memory the record holds: its chunks and its table of names.
    std::size_t Bytes() const { return bytes_; }

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> bytes;
        std::size_t size;
        std::size_t used;
    };

    // Room for n contiguous bytes at the end of the record; null when a new
    // chunk would make the record pass room bytes, or memory runs out.
    uint8_t* Reserve(std::size_t n, std::size_t room);
    // The number of the name, entered when new; -1 when the table is full
    // or the new name would make the record pass room bytes.
    int32_t NameNumber(const char* name, std::size_t room);

    std::vector<Chunk> chunks_;
    std::size_t bytes_ = 0;
    static constexpr uint16_t NoName = UINT16_MAX;

    // The names by number, their texts, and the numbers by a view of the
    // texts; the number of the name that came after each the last time,
    // and of the last name numbered.
    std::deque<std::string> names_;
    std::vector<const char*> texts_;
    std::unordered_map<std::string_view, uint16_t> numbers_;
    std::vector<uint16_t> followers_;
    uint16_t lastName_ = NoName;
    // The pairs of the element being recorded: their names' numbers and
    // their values' lengths with the zero byte.
    struct RecordedPair {
        uint16_t name;
        std::size_t length;
    };
    std::vector<RecordedPair> pairs_;
    // Where Next stands.
    std::size_t readChunk_ = 0;
    std::size_t readAt_ = 0;
    XmlAttributeList lists_[4];
};
