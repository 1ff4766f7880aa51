#pragma once
// The boundaries an onset detector writes: a growable array of (position,
// value, strength) entries on the C heap. Beyond its reserved room it grows
// one entry at a time.

#include <cstdint>

struct OnsetEntry {
    int32_t position;
    int32_t value;
    float strength;
};

enum OnsetListResult : int32_t {
    OnsetListOk = 0,
    OnsetListNoMemory = 1000001,
    OnsetListAlreadyAllocated = 5000002,
    OnsetListWrongCount = 5000003,
};

class OnsetList {
public:
    OnsetList() = default;
    ~OnsetList();
    OnsetList(const OnsetList&) = delete;
    OnsetList& operator=(const OnsetList&) = delete;

    // Zeroes every allocated entry; no entries in use.
    void Clear();
    // The last n entries move to the front and are all that remain; n is
    // limited to the entries in use.
    void KeepLast(int32_t n);
    // Room for capacity entries in a list without any.
    int32_t Reserve(int32_t capacity);
    // The entries and the room they have.
    int32_t GetEntries(const OnsetEntry*& entries) const;
    int32_t GetCount() const { return count_; }
    // Copies n entries into a list without any (and, when room was asked
    // for, exactly as many as asked).
    int32_t Assign(const OnsetEntry* entries, int32_t n);
    // Adds an entry; a full array grows by one entry. OnsetListNoMemory
    // (nothing added) when it cannot.
    int32_t Append(int32_t position, int32_t value, float strength);
    void RemoveLast();
    // -1 when empty.
    int32_t GetLastPosition() const;
    // -1 outside 0 .. count − 1.
    int32_t GetPosition(int32_t i) const;
    // The position of entry i + 1 minus that of entry i; -1 outside
    // 0 .. count − 2.
    int32_t GetDistanceToNext(int32_t i) const;
    // -1.0 outside 0 .. count − 1.
    float GetStrength(int32_t i) const;
    // From entry i on, the first entry that lies no farther from target
    // than the next one; -1 when the distance shrinks up to the end or i is
    // not below count − 1.
    int32_t FindNearestFrom(int32_t i, int32_t target) const;
    // The first entry j ≥ i beyond the position of entry i plus distance:
    // i becomes j, and the answer is the distance between them; -1 (i kept)
    // when there is none or i lies outside the list.
    int32_t FindNextBeyond(int32_t& i, int32_t distance) const;

private:
    OnsetEntry* entries_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};
