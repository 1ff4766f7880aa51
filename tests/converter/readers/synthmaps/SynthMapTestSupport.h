#pragma once
// What the sample map tests share: a python script that starts with the map
// writer and model of fluxora_maps.py and FOLDER naming the test's scratch
// folder, and the model's zone lines read back per map.

#include "tests/converter/ConverterTestSupport.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

inline std::string SynthMapScript(const ScratchFolder& folder, const std::string& body)
{
    return "import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/synthmaps')\n"
           "from fluxora_maps import *\nFOLDER = '" +
           folder.Os() + "'\n" + body;
}

// "map <name>" lines, each followed by "zone <n>" and that zone's lines.
inline std::map<std::string, std::vector<std::vector<std::string>>> ModelMapZones(const std::string& model)
{
    std::map<std::string, std::vector<std::vector<std::string>>> maps;
    std::vector<std::vector<std::string>>* zones = nullptr;
    std::istringstream lines(model);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("map "))
            zones = &maps[line.substr(4)];
        else if (line.starts_with("zone "))
            zones->emplace_back();
        else if (zones && !zones->empty())
            zones->back().push_back(line);
    }
    return maps;
}
