// The IRC element: the convolution's settings, flags, envelope and the path
// of its impulse-response file, stored by the save's path mode and resolved
// again against the patch's folder or content library when read.
#include "formats/elements/EffectElements.h"

#include "formats/elements/EffectKeys.h"
#include "formats/elements/PatchPaths.h"
#include "formats/xml/XmlLines.h"

#include <cstring>
#include <string>

namespace {

constexpr uint16_t ConvolutionVersion = 0x50;
constexpr int32_t BlockSizeLimit = 1024;
constexpr int32_t DefaultBlockSize = 256;

// The settings being read and the impulse file's text kept for after the
// walk.
struct ConvolutionReading {
    ConvolutionSettings& settings;
    const char* irFile = nullptr;
};

ConvolutionSettings& XmlFields(ConvolutionReading& reading) { return reading.settings; }

bool ReadIrFile(ConvolutionReading& r, int32_t, const char* value)
{
    r.irFile = value;
    return true;
}

bool ReadEnvelopeTime(ConvolutionReading& r, int32_t index, const char* value)
{
    StoreXmlReal(r.settings.envTime[index], value);
    return true;
}

bool ReadEnvelopeLevel(ConvolutionReading& r, int32_t index, const char* value)
{
    StoreXmlReal(r.settings.envLevel[index], value);
    return true;
}

std::string PointKey(const char* prefix, int i) { return prefix + std::to_string(i); }

const XmlKeyTable<ConvolutionReading>& Keys()
{
    using C = ConvolutionSettings;
    using R = ConvolutionReading;
    static const XmlKeyTable<R> keys([] {
        std::vector<XmlKeyTable<R>::Key> list{
            {"version", &VersionKey<&C::version>},
            {"irFile", &ReadIrFile},
            {"sampleRateDecFactor", &RealKey<&C::sampleRateDecFactor>},
            {"convolutionBlockSize", &IntegerKey<&C::convolutionBlockSize>},
            {"preDelay", &RealKey<&C::preDelay>},
            {"lengthRatio_ER", &RealKey<&C::lengthRatio_ER>},
            {"freqHighPass_ER", &RealKey<&C::freqHighPass_ER>},
            {"freqLowPass_ER", &RealKey<&C::freqLowPass_ER>},
            {"lengthRatio_LR", &RealKey<&C::lengthRatio_LR>},
            {"freqHighPass_LR", &RealKey<&C::freqHighPass_LR>},
            {"freqLowPass_LR", &RealKey<&C::freqLowPass_LR>},
            {"er_lr_XPoint", &RealKey<&C::er_lr_XPoint>},
            {"reverse", &BoolKey<&C::reverse>},
            {"autoGain", &BoolKey<&C::autoGain>},
            {"preserveLengthIR", &BoolKey<&C::preserveLengthIR>},
            {"bypassLatencyCompensation", &BoolKey<&C::bypassLatencyCompensation>},
            {"envActive", &BoolKey<&C::envActive>},
        };
        for (int i = 0; i < ConvolutionSettings::EnvelopePointCount; ++i) {
            list.push_back({PointKey("envTime_", i), &ReadEnvelopeTime, i});
            list.push_back({PointKey("envLevel_", i), &ReadEnvelopeLevel, i});
        }
        return list;
    }());
    return keys;
}

bool IsBlockSize(const XmlAttribute& pair) { return std::strcmp(pair.name, "convolutionBlockSize") == 0; }

// The last block size entry decides. Consecutive block size entries go in
// pairs from the first: the second of a pair is read as a real truncated
// toward zero, so the last entry is read so exactly when its run is even.
void ReadTrailingBlockSize(ConvolutionSettings& c, const XmlAttributeList& pairs)
{
    for (std::size_t last = pairs.pairs.size(); last-- > 0;) {
        if (!IsBlockSize(pairs.pairs[last]))
            continue;
        std::size_t run = 1;
        while (run <= last && IsBlockSize(pairs.pairs[last - run]))
            ++run;
        if (run % 2 == 0)
            StoreXmlTruncatedReal(c.convolutionBlockSize, pairs.pairs[last].value);
        return;
    }
}

} // namespace

int WriteXml(const ConvolutionSettings& c, File& file, int level, int32_t pathMode, const Path& baseFolder,
             int32_t libraryId)
{
    const Path& preferred = c.irFileForSave.IsEmpty() ? c.irFile : c.irFileForSave;
    WriteXmlKindHead(file, level, "IRC", ConvolutionVersion);
    // A slot without a response stores the empty path in every mode: beside
    // the patch, the folder joined with no file name would name the
    // "IR Samples" folder itself, and the load would take it for the file.
    WriteXmlPath(file, level + 1, "irFile",
                 preferred.IsEmpty() ? Path()
                                     : PathForMode(c.irFile, preferred, pathMode, baseFolder, "IR Samples", libraryId));
    WriteXmlReal(file, level + 1, "sampleRateDecFactor", c.sampleRateDecFactor);
    WriteXmlInteger(file, level + 1, "convolutionBlockSize", c.convolutionBlockSize);
    WriteXmlReal(file, level + 1, "preDelay", c.preDelay);
    WriteXmlReal(file, level + 1, "lengthRatio_ER", c.lengthRatio_ER);
    WriteXmlReal(file, level + 1, "freqHighPass_ER", c.freqHighPass_ER);
    WriteXmlReal(file, level + 1, "freqLowPass_ER", c.freqLowPass_ER);
    WriteXmlReal(file, level + 1, "lengthRatio_LR", c.lengthRatio_LR);
    WriteXmlReal(file, level + 1, "freqHighPass_LR", c.freqHighPass_LR);
    WriteXmlReal(file, level + 1, "freqLowPass_LR", c.freqLowPass_LR);
    WriteXmlReal(file, level + 1, "er_lr_XPoint", c.er_lr_XPoint);
    WriteXmlBool(file, level + 1, "reverse", c.reverse);
    WriteXmlBool(file, level + 1, "autoGain", c.autoGain);
    WriteXmlBool(file, level + 1, "preserveLengthIR", c.preserveLengthIR);
    WriteXmlBool(file, level + 1, "bypassLatencyCompensation", c.bypassLatencyCompensation);
    WriteXmlBool(file, level + 1, "envActive", c.envActive);
    for (int i = 0; i < ConvolutionSettings::EnvelopePointCount; ++i) {
        WriteXmlReal(file, level + 1, PointKey("envTime_", i).c_str(), c.envTime[i]);
        WriteXmlReal(file, level + 1, PointKey("envLevel_", i).c_str(), c.envLevel[i]);
    }
    WriteXmlKindEnd(file, level, "IRC");
    return 1;
}

int32_t ReadXml(ConvolutionSettings& c, const XmlAttributeList& pairs, const Path& baseFolder, int32_t libraryId)
{
    ConvolutionReading reading{c};
    int32_t taken = Keys().ApplyPairs(reading, pairs);
    ReadTrailingBlockSize(c, pairs);
    if (reading.irFile != nullptr)
        c.irFile = ResolveStoredPath(reading.irFile, baseFolder, libraryId);
    if (c.convolutionBlockSize < 0)
        c.convolutionBlockSize = DefaultBlockSize;
    else if (c.convolutionBlockSize >= BlockSizeLimit)
        c.convolutionBlockSize = BlockSizeLimit;
    return taken;
}
