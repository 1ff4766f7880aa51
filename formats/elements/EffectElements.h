#pragma once
// The effect slot element (V2_Effect) with its chains, and the kind elements
// that store each effect's parameter block. A slot is written with its
// slot-level settings and exactly one kind element, which names the slot's
// effect type; reading takes the type from the kind element's tag alone.
//
// Writers write the fixed version of their element and answer 1 (the filter
// answers 0 when its type has no name and it wrote nothing); readers apply
// the pairs whose names are their keys and answer how many they took.

#include "engine/modules/EffectSlot.h"

#include <cstdint>

class File;
class Path;
class XmlAttributeList;

// The effect type of a kind element's tag (ModuleKindTag); -1 for a tag that
// names no effect kind.
int32_t EffectTypeOfKindTag(int32_t tag);
// Whether the slot is written: it exists and holds an effect whose kind
// element can be written (a type of the table, and for a filter a subtype
// with a name). Any other slot would make a document the reader refuses.
bool IsWritableEffect(const EffectSlot* slot);

// pathMode, baseFolder and libraryId go to the convolution's impulse file.
int WriteXml(const EffectSlot& slot, File& file, int32_t index, int level, int32_t pathMode, const Path& baseFolder,
             int32_t libraryId);
// kind is the slot's one kind element; baseFolder and libraryId resolve the
// convolution's impulse file. Every value is then held to its range
// (HoldEffectValues).
int32_t ReadXml(EffectSlot& slot, const XmlAttributeList& effect, const XmlAttributeList& kind, const Path& baseFolder,
                int32_t libraryId);

// The kind elements.
int WriteXml(const CompressorParams& block, File& file, int level);
int32_t ReadXml(CompressorParams& block, const XmlAttributeList& pairs);
int WriteXml(const LimiterParams& block, File& file, int level);
int32_t ReadXml(LimiterParams& block, const XmlAttributeList& pairs);
int WriteXml(const GainerParams& block, File& file, int level);
int32_t ReadXml(GainerParams& block, const XmlAttributeList& pairs);
int WriteXml(const InverterParams& block, File& file, int level);
int32_t ReadXml(InverterParams& block, const XmlAttributeList& pairs);
int WriteXml(const ShaperParams& block, File& file, int level);
int32_t ReadXml(ShaperParams& block, const XmlAttributeList& pairs);
int WriteXml(const LoFiParams& block, File& file, int level);
int32_t ReadXml(LoFiParams& block, const XmlAttributeList& pairs);
int WriteXml(const StereoParams& block, File& file, int level);
int32_t ReadXml(StereoParams& block, const XmlAttributeList& pairs);
int WriteXml(const DistortionParams& block, File& file, int level);
int32_t ReadXml(DistortionParams& block, const XmlAttributeList& pairs);
int WriteXml(const SendLevelsParams& block, File& file, int level);
int32_t ReadXml(SendLevelsParams& block, const XmlAttributeList& pairs);
int WriteXml(const DelayParams& block, File& file, int level);
int32_t ReadXml(DelayParams& block, const XmlAttributeList& pairs);
int WriteXml(const ChorusParams& block, File& file, int level);
int32_t ReadXml(ChorusParams& block, const XmlAttributeList& pairs);
int WriteXml(const FlangerParams& block, File& file, int level);
int32_t ReadXml(FlangerParams& block, const XmlAttributeList& pairs);
int WriteXml(const PhaserParams& block, File& file, int level);
int32_t ReadXml(PhaserParams& block, const XmlAttributeList& pairs);
int WriteXml(const ReverbParams& block, File& file, int level);
int32_t ReadXml(ReverbParams& block, const XmlAttributeList& pairs);
// Answers 0, writing nothing, for a subtype without a type name.
int WriteXml(const FilterParams& block, File& file, int level);
int32_t ReadXml(FilterParams& block, const XmlAttributeList& pairs);
// The type name of a filter subtype; null when it has none.
const char* FilterTypeName(int32_t subtype);
int WriteXml(const SurroundPannerParams& block, File& file, int level);
// Speaker and source counts are held to 0 .. 16; a known layout preset then
// replaces the speakers read.
int32_t ReadXml(SurroundPannerParams& block, const XmlAttributeList& pairs);
int WriteXml(const ConvolutionSettings& block, File& file, int level, int32_t pathMode, const Path& baseFolder,
             int32_t libraryId);
int32_t ReadXml(ConvolutionSettings& block, const XmlAttributeList& pairs, const Path& baseFolder, int32_t libraryId);
