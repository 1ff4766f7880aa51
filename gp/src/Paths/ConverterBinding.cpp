/*
 * Holds the converter's entry pointer and the import preferences, and builds the options record
 * for a call from those preferences.
 */
#include "gp/src/Paths/ConverterBinding.h"

GetSamplerObjectFunction ConverterEntry = nullptr;

ImportPreferences ConverterImportPreferences;

void InitConversionOptionsFromPreferences(ConversionOptions& options)
{
    // Clearing the whole record first keeps words from an earlier use out of the new options.
    options = ConversionOptions{};
    const ImportPreferences& preferences = ConverterImportPreferences;
    options.words[1] = preferences.importLimitFNames31 ? 1 : 0;
    options.words[5] = preferences.importWriteAbsPaths ? 1 : 0;
    options.words[6] = preferences.importMapBulkSamples ? 1 : 0;
    options.words[8] = 36;
    options.words[9] = 96;
    options.words[10] = preferences.importDistKeySW ? 1 : 0;
    options.words[13] = 2000;
    options.words[17] = preferences.importSamplesAsAIF ? 1 : 0;
}
