#pragma once
// What the base library needs of the converter library's binding: the one
// module-wide entry through which the library is called, and the options
// record that accompanies every call. The sample layer loads the library and
// sets the entry; the preferences fill the import switches.

#include "converter/interface/SamplerObject.h"

// The converter's GetSamplerObject; null while the library is not loaded.
extern GetSamplerObjectFunction ConverterEntry;

// The import preferences the conversion options are made from, with their
// defaults until the preferences are loaded.
struct ImportPreferences {
    bool importLimitFNames31 = false;
    bool importWriteAbsPaths = false;
    bool importMapBulkSamples = true;
    bool importDistKeySW = false;
    bool importSamplesAsAIF = false;
};

extern ImportPreferences ConverterImportPreferences;

// A fresh options record: all zero, then the fixed settings (words 8, 9, 13)
// and the import switches (words 1, 5, 6, 10, 17) as the preferences are now.
void InitConversionOptionsFromPreferences(ConversionOptions& options);
