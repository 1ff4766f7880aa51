#pragma once
// What the patch parser tells the object it parses for, in document order:
// the entry into and exit from each list context, the heads and closing
// tags of the main objects, and each finished element with its attribute
// lists. The receiver is the scanner the parser reads its tokens from.

#include "formats/xml/XmlAttributes.h"
#include "formats/xml/XmlPatchScanner.h"

#include <cstdint>

// The list contexts the parser opens while inside an element.
enum ContextKind : int32_t {
    ContextBottom = 0,
    ContextBank = 1,
    ContextRackSlot = 2,
    ContextInstrument = 3,
    ContextGroup = 4,
    ContextZone = 5,
    ContextLoops = 6,
    ContextGroupInsertFx = 7,
    ContextProgramInsertFx = 8,
    ContextProgramSendFx = 9,
    ContextIntModulators = 10,
    ContextExtModulators = 11,
    ContextTargets = 12,
    ContextGroupStart = 13,
    ContextSlices = 14,
    ContextPolyphony = 15,
    ContextPrograms = 16,
    ContextSlots = 17,
    ContextScripts = 18,
    ContextOutputs = 19,
    ContextOutputsNextPlugin = 20,
    ContextAutomation = 21,
};

// The finished elements the parser hands to ApplyElement.
enum ElementKind : int32_t {
    ElementEffect = 1,
    ElementIntMod = 2,
    ElementExtMod = 3,
    ElementPresetModTable = 4,
    ElementStartCriteria = 5,
    ElementPlaybackMode = 6,
    ElementLoop = 7,
    ElementSample = 8,
    ElementParameters = 9,
    ElementSlices = 10,
    ElementVoiceGroup = 11,
    ElementPlayPosOffset = 12,
    ElementLoopOffset = 13,
    ElementOutput = 14,
    ElementScript = 15,
    ElementAutomation = 16,
};

// The tag of a start criteria element written without an index: the loader
// gives it the group's first slot that holds no criteria.
constexpr int32_t UnindexedStartCriteria = -1;

// The tags of the lists of module kinds inside modulator and effect elements.
enum ModuleKindTag : int32_t {
    KindLfo = 17,
    KindEnvelope = 18,
    KindEnvFollow = 19,
    KindArpegg = 20,
    KindGlide = 21,
    KindFilter = 22,
    KindCompressor = 23,
    KindLimiter = 24,
    KindGainer = 25,
    KindInverter = 26,
    KindSurroundPanner = 27,
    KindLoFi = 28,
    KindDistortion = 29,
    KindShaper = 30,
    KindStereo = 31,
    KindChorus = 32,
    KindFlanger = 33,
    KindPhaser = 34,
    KindReverb = 35,
    KindDelay = 36,
    KindSendLevels = 37,
    KindConvolution = 38,
};

class XmlPatchReceiver : public XmlPatchScanner {
public:
    virtual void PushContext(int32_t kind) = 0;
    virtual void PopContext() = 0;
    virtual void BeginBank(const char* name, const char* version) = 0;
    virtual void EndBank() = 0;
    virtual void BeginRackSlot(const char* index, const char* name, const char* type, const char* version) = 0;
    virtual void EndRackSlot() = 0;
    virtual void BeginInstrument(const char* index, const char* name, const char* version) = 0;
    virtual void EndInstrument() = 0;
    virtual void BeginGroup(const char* index, const char* name, const char* version) = 0;
    virtual void EndGroup() = 0;
    virtual void BeginZone(const char* index, const char* groupIdx, const char* version) = 0;
    virtual void EndZone() = 0;
    virtual void BeginPreset(const char* version) = 0;
    // As soon as an Output head's index has been read.
    virtual void BeginOutput(int32_t index) = 0;
    // A finished element; the receiver destroys every list it is given.
    // Lists the element does not have are null.
    virtual void ApplyElement(int32_t kind, XmlAttributeList* list1, XmlAttributeList* list2 = nullptr,
                              XmlAttributeList* list3 = nullptr, XmlAttributeList* list4 = nullptr) = 0;

    // Parses the input: 0 when the document was accepted, 1 after a syntax
    // error, 2 after a stack overflow, both reported first.
    int Parse();
};
