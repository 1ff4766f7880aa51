#pragma once
// What the EXS24 tests share: a python script that starts with the
// instrument writer and model of exs_instruments.py and FOLDER naming the
// test's scratch folder.

#include "tests/converter/ConverterTestSupport.h"

#include <string>

inline std::string ExsScript(const ScratchFolder& folder, const std::string& body)
{
    return "import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/exs')\n"
           "from exs_instruments import *\nFOLDER = '" +
           folder.Os() + "'\n" + body;
}
