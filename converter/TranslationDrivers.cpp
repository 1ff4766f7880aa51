#include "converter/Translation.h"

TranslationDriver BuiltInDriver(DriverId id)
{
    switch (id) {
    case DriverId::FolderBulk: return ConvertFolderBulk;
    default: return nullptr;
    }
}
