/*
 * Turns calls and their arguments into bytes and plays them back in the order they were added. Add
 * measures a call, numbers its attribute names, reserves one stretch of memory and fills it; Next
 * decodes from a read position that moves through the chunks. Chunks and the name table share one
 * byte count, which is held against the room passed with each call. Writing and reading have to
 * agree on the layout byte for byte, since nothing in the record marks where a call ends.
 */
#include "formats/loader/XmlPatchTape.h"

#include <cstring>
#include <new>

// A call's bytes: the call, its number (a context, an output or an element
// call), the texts of a head, each with its zero byte, and for an element a
// byte whose bits say which of its four lists it has, then each list's tag,
// its count of pairs and its pairs (the name's number, the value's text).
// Numbers are in the machine's own order: the record never leaves the load.

namespace {

constexpr std::size_t ChunkSize = 65'536;

// The texts the head of a call has.
int TextCount(XmlPatchTape::Call call)
{
    // Add and Next both take the layout from here, so a wrong count would shift everything read
    // after that call. Add measures this many arguments with strlen, so none of them may be null.
    switch (call) {
    case XmlPatchTape::BeginBank: return 2;
    case XmlPatchTape::BeginRackSlot: return 4;
    case XmlPatchTape::BeginInstrument:
    case XmlPatchTape::BeginGroup:
    case XmlPatchTape::BeginZone: return 3;
    case XmlPatchTape::BeginPreset: return 1;
    default: return 0;
    }
}

bool HasNumber(XmlPatchTape::Call call)
{
    return call == XmlPatchTape::Push || call == XmlPatchTape::BeginOutput || call == XmlPatchTape::Apply;
}

const XmlAttributeList* ListOf(const void* item) { return static_cast<const XmlAttributeList*>(item); }

uint8_t* Put(uint8_t* at, const void* bytes, std::size_t n)
{
    // Numbers follow texts of any length and so land on unaligned addresses; they are copied
    // bytewise here and in Get, not through a cast pointer.
    std::memcpy(at, bytes, n);
    return at + n;
}

uint8_t* PutText(uint8_t* at, const char* text) { return Put(at, text, std::strlen(text) + 1); }

template <typename Number>
Number Get(const uint8_t*& at)
{
    Number n;
    std::memcpy(&n, at, sizeof n);
    at += sizeof n;
    return n;
}

const char* GetText(const uint8_t*& at)
{
    const char* text = reinterpret_cast<const char*>(at);
    at += std::strlen(text) + 1;
    return text;
}

} // namespace

int32_t XmlPatchTape::NameNumber(const char* name, std::size_t room)
{
    // The elements of one kind list their names in one order: the name that
    // followed the last one the time before is tried first.
    if (lastName_ != NoName) {
        uint16_t guess = followers_[lastName_];
        if (guess != NoName && std::strcmp(texts_[guess], name) == 0)
            return lastName_ = guess;
    }
    uint16_t number;
    auto known = numbers_.find(std::string_view(name));
    if (known != numbers_.end()) {
        number = known->second;
    } else {
        // The text, its string, the table's node with its bucket, its
        // entries by number: the table's memory is the record's too.
        const std::size_t cost = std::strlen(name) + 1 + sizeof(std::string) + 4 * sizeof(void*) + sizeof(uint16_t) +
            sizeof(const char*) + sizeof(uint16_t);
        // Testing cost against room first keeps the unsigned room - cost from wrapping round to a
        // huge value. The -1 makes Add give up on the call.
        if (names_.size() >= MostNames || cost > room || bytes_ > room - cost)
            return -1;
        // The table's key and the pointer in texts_ both refer to this stored string, so names_
        // must not move its strings when it grows.
        const std::string& text = names_.emplace_back(name);
        number = uint16_t(names_.size() - 1);
        numbers_.emplace(std::string_view(text), number);
        texts_.push_back(text.c_str());
        followers_.push_back(NoName);
        bytes_ += cost;
    }
    // The link is overwritten with the latest order. For the names a, b, a, b, the second a is
    // looked up and linked behind b; the second b is then found by the guess alone.
    if (lastName_ != NoName)
        followers_[lastName_] = number;
    return lastName_ = number;
}

uint8_t* XmlPatchTape::Reserve(std::size_t n, std::size_t room)
{
    // A call is never split over two chunks, so Next can read it through one pointer. With 60
    // bytes left, a call of 100 opens a new chunk and the 60 stay unused; a call of 70,000 bytes
    // gets a chunk of exactly that size.
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < n) {
        std::size_t size = n > ChunkSize ? n : ChunkSize;
        // The whole chunk counts at once, not just the part in use, so a room under 65,536 bytes
        // refuses even the first call.
        if (bytes_ + size > room)
            return nullptr;
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
        if (!bytes)
            return nullptr;
        chunks_.push_back({std::move(bytes), size, 0});
        bytes_ += size;
    }
    Chunk& chunk = chunks_.back();
    uint8_t* at = chunk.bytes.get() + chunk.used;
    chunk.used += n;
    return at;
}

bool XmlPatchTape::Add(std::size_t room, Call call, int32_t number, const void* a, const void* b, const void* c,
                       const void* d)
{
    const void* items[4] = {a, b, c, d};
    const int texts = TextCount(call);
    std::size_t size = 1 + (HasNumber(call) ? sizeof(int32_t) : 0);
    for (int i = 0; i < texts; ++i)
        size += std::strlen(static_cast<const char*>(items[i])) + 1;
    pairs_.clear();
    // An element with one list of one pair whose value is "0.5" takes 1 + 4 + 1 bytes, then 4 + 4
    // for tag and count, then 2 + 4 for the pair: 20 in all.
    if (call == Apply) {
        size += 1;
        for (const void* item : items)
            if (const XmlAttributeList* list = ListOf(item)) {
                size += sizeof(int32_t) + sizeof(uint32_t);
                for (const XmlAttribute& pair : list->pairs) {
                    int32_t name = NameNumber(pair.name, room);
                    // No byte of the call has been written yet, so the record still ends with a
                    // whole call; names numbered so far stay in the table and stay counted.
                    if (name < 0)
                        return false;
                    std::size_t length = std::strlen(pair.value) + 1;
                    pairs_.push_back({uint16_t(name), length});
                    size += sizeof(uint16_t) + length;
                }
            }
    }
    uint8_t* at = Reserve(size, room);
    if (at == nullptr)
        return false;
    *at++ = uint8_t(call);
    if (HasNumber(call))
        at = Put(at, &number, sizeof number);
    for (int i = 0; i < texts; ++i)
        at = PutText(at, static_cast<const char*>(items[i]));
    if (call != Apply)
        return true;
    // The first and third list give 1 + 4 = 5. A list without pairs still sets its bit and comes
    // back empty, not null.
    uint8_t present = 0;
    for (int i = 0; i < 4; ++i)
        present |= uint8_t(items[i] != nullptr ? 1 << i : 0);
    *at++ = present;
    const RecordedPair* recorded = pairs_.data();
    for (const void* item : items)
        if (const XmlAttributeList* list = ListOf(item)) {
            uint32_t count = uint32_t(list->pairs.size());
            at = Put(at, &list->tag, sizeof list->tag);
            at = Put(at, &count, sizeof count);
            for (const XmlAttribute& pair : list->pairs) {
                at = Put(at, &recorded->name, sizeof recorded->name);
                at = Put(at, pair.value, recorded->length);
                ++recorded;
            }
        }
    return true;
}

bool XmlPatchTape::Next(Played& played)
{
    // The end of a chunk is its used count, not its size, as the tail may never have been filled.
    while (readChunk_ < chunks_.size() && readAt_ == chunks_[readChunk_].used) {
        ++readChunk_;
        readAt_ = 0;
    }
    if (readChunk_ == chunks_.size())
        return false;
    const uint8_t* start = chunks_[readChunk_].bytes.get() + readAt_;
    const uint8_t* at = start;
    played.call = Call(*at++);
    played.number = HasNumber(played.call) ? Get<int32_t>(at) : 0;
    const int texts = TextCount(played.call);
    for (int i = 0; i < 4; ++i)
        played.texts[i] = i < texts ? GetText(at) : nullptr;
    for (XmlAttributeList*& list : played.lists)
        list = nullptr;
    if (played.call == Apply) {
        const uint8_t present = *at++;
        for (int i = 0; i < 4; ++i) {
            if ((present & (1 << i)) == 0)
                continue;
            // The same four lists serve every call, so what played points to holds only until the
            // next call of Next; the texts themselves lie in the chunks and the name table until
            // Clear.
            XmlAttributeList& list = lists_[i];
            list.tag = Get<int32_t>(at);
            const uint32_t count = Get<uint32_t>(at);
            list.pairs.clear();
            for (uint32_t p = 0; p < count; ++p) {
                const uint16_t name = Get<uint16_t>(at);
                list.pairs.push_back({texts_[name], GetText(at)});
            }
            played.lists[i] = &list;
        }
    }
    readAt_ += std::size_t(at - start);
    return true;
}

void XmlPatchTape::Clear()
{
    chunks_.clear();
    names_.clear();
    numbers_.clear();
    texts_.clear();
    followers_.clear();
    // This indexes followers_, which is now empty, so a number left over would read outside it at
    // the next name.
    lastName_ = NoName;
    for (XmlAttributeList& list : lists_)
        list.pairs = {};
    pairs_ = {};
    bytes_ = 0;
    readChunk_ = readAt_ = 0;
}
