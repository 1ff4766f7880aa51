#pragma once
// What the kit tests share: a writer that keeps one line per zone it is
// handed, in the terms of the kit mapping, and kit texts written by hand.

#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <string>
#include <vector>

// One zone as a line: sample row and file name, keys, velocities, root,
// coarse and fine tune, key tracking and its amount, reverse, level, pan,
// one-shot, loop mode, the amplitude envelope's intensity and sustain, the
// pitch envelope's switch and intensity, velocity to volume, the bend
// ranges, then each modulation slot as source:destination:amount.
std::string KitZoneLine(const CVantrelStruct& zone);

class KitZoneRecorder : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    int AddSample(CVantrelStruct& zone) override
    {
        lines.push_back(KitZoneLine(zone));
        paths.push_back(zone.samplePath);
        return 2;
    }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 2; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 2; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override {}
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override {}

    std::vector<std::string> lines;
    std::vector<std::u16string> paths;
};

// A layer element and a cell element around its layers.
std::string KitLayerText(const std::string& file, int low = 0, int high = 127);
std::string KitCellText(const std::string& attributes, const std::string& layers);
// A whole kit around its cells.
std::string KitDocument(const std::string& cells);
