// Reads arbitrary bytes as the quick-search database: the load with its
// deferred sample records, the deferred records read, searches over what
// was read, and a save of it. Nothing may be read outside the file.

#include "formats/containers/QuickSearchDatabase.h"
#include "fuzz/SampleFuzzFolder.h"
#include "VantrelUI/base/Preferences.h"

#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    static const bool installed = [] {
        Path folder;
        folder.SetFromNativeText((SampleFuzzFolder() + "/").c_str());
        GetPreferences().SetInstallDir(folder);
        return true;
    }();
    (void)installed;
    std::ofstream(SampleFuzzFolder() + "/QuickAccess.db", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    QuickSearchDatabase* database = QuickSearchDatabase::Create();
    database->Load();
    database->SearchPatches(String("a"), String(""), 0, 0, QuickSearchInstrumentBit);
    database->FindFirstMarkedFolder();
    database->Save();
    database->LoadSampleEntries();
    database->SearchSamples(String(""), 0, 1000, 0xFFFF, 0xFF, 0xFF);
    database->FindFirstMarkedFolder();
    QuickSearchDatabase::Destroy();
    return 0;
}
