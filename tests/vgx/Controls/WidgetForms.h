#pragma once
// Forms of the library's own controls compiled by the resource tools with
// the module's own control schemas, a form realized over pictures and fonts
// made in the test, and mouse records to drive it.

#include "tests/support/Commands.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "uia/src/windows/EventCodes.h"

#include <dirent.h>

#include <map>
#include <string>

namespace WidgetTesting {

// The FRM records of the form sources, compiled with every schema of the
// module's forms folder.
inline std::map<int, std::string> CompileWithModuleSchemas(const std::map<std::string, std::string>& forms,
                                                           const std::string& pictures, const std::string& fonts)
{
    std::map<std::string, std::string> sources = forms;
    const std::string folder = VANTREL_SOURCE_DIR "/resources/forms";
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 7 && name.substr(name.size() - 7) == ".schema")
                sources[name] = ReadBytes(folder + "/" + name);
        }
        closedir(dir);
    }
    return FormTesting::CompileForms(sources, pictures, fonts);
}

inline OV::UIA::MouseButtonEvent Button(int32_t x, int32_t y, int32_t action, int32_t button = 1)
{
    return {x, y, 0, button, action};
}

} // namespace WidgetTesting
