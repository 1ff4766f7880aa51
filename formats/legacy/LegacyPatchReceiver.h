#pragma once
// What the first-generation grammar drives while it reads a document: the
// error report, the string stack and pairs of element content, the open
// and close notifications of banks, programs, groups, zones and presets,
// the hand-over of finished elements and the drum-kit notifications. The
// loader is one; tests record the calls of another.

#include "formats/legacy/LegacyElementKinds.h"
#include "formats/legacy/LegacyPatchTokens.h"
#include "formats/legacy/LegacyValueList.h"

#include <cstdint>

class LegacyPatchScanner;

// Where a finished element belongs.
enum LegacyElementLevel : int32_t {
    LegacyLevelGroup = 0,
    LegacyLevelZone = 1,
    LegacyLevelProgram = 2,
    LegacyLevelBank = 3,
    LegacyLevelPreset = 4,
    LegacyLevelAutomation = 5,
};

class LegacyPatchReceiver {
public:
    // "parse error" or "parser stack overflow".
    virtual void ReportParseError(const char* text) = 0;

    virtual void PushString(const char* text) = 0;
    // The top text as the value, the next as the name.
    virtual LegacyValuePair* MakePair() = 0;
    // A new list holding the pair (empty for a null pair).
    virtual LegacyValueList* CreateList(LegacyValuePair* pair) = 0;

    virtual void OpenBank() = 0;
    virtual void CloseBank() = 0;
    virtual void OpenProgram() = 0;
    virtual void CloseProgram() = 0;
    virtual void OpenGroup() = 0;
    virtual void CloseGroup() = 0;
    virtual void OpenZone() = 0;
    virtual void CloseZone() = 0;
    virtual void OpenModulePreset() = 0;
    // A finished element and its content (null for an empty form).
    virtual void AddElement(int32_t level, int32_t kind, LegacyValueList* list) = 0;

    // Drum kits: the kit (with or without its volume attribute), a slot with
    // its attribute pairs, and a sample layer.
    virtual void BeginKit(bool volumeGiven) = 0;
    virtual void EndKit() = 0;
    virtual void BeginKitSlot(LegacyValueList* attributes) = 0;
    virtual void EndKitSlot() = 0;
    virtual void BeginKitLayer() = 0;
    virtual void AddKitLayer() = 0;
    // The same notifications under the names of the grammar's other form.
    void OpenKit(bool volumeGiven) { BeginKit(volumeGiven); }
    void CloseKit() { EndKit(); }
    void OpenSampleSlot(LegacyValueList* attributes) { BeginKitSlot(attributes); }
    void CloseSampleSlot() { EndKitSlot(); }
    void OpenKitSample() { BeginKitLayer(); }
    void CloseKitSample() { AddKitLayer(); }

protected:
    ~LegacyPatchReceiver() = default;
};

// Parses one document from the scanner's tokens into the receiver: 0
// accepted, 1 abandoned after a syntax error, 2 when the parser's stack
// would pass 1000 entries. The tokens are taken from the scanner itself,
// with no call through the receiver, as they are the most frequent call.
int ParseLegacyPatch(LegacyPatchScanner& scanner, LegacyPatchReceiver& receiver);
