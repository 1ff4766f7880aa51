/*
 * Keeps the module's single plug-in group and its lazily built list of effect types. NewPlugIn
 * creates the group, GetKitGroup hands it out and DeleteKitGroup destroys it, all under one mutex.
 * The pointer handed out is used outside that lock, so callers must be done with it before the
 * group is deleted.
 */
#include "platform/rtas/EffectGroup.h"

#include "platform/rtas/HostServices.h"
#include "platform/rtas/KitError.h"
#include "platform/rtas/PlugInKitTable.h"

#include <mutex>
#include <new>

namespace {

std::mutex groupMutex;
CProcessGroupInterface* kitGroup = nullptr;
bool moduleOption = false;
bool failNextCreation = false;

} // namespace

CEffectGroupMIDI::~CEffectGroupMIDI()
{
    for (CEffectType* type : types_)
        delete type;
}

void CEffectGroupMIDI::SetModuleOption(bool on) { moduleOption = on; }

bool CEffectGroupMIDI::GetModuleOption() { return moduleOption; }

void CEffectGroupMIDI::DefineGroupName(const char* name, uint32_t version)
{
    name_ = name != nullptr ? name : "";
    version_ = version;
}

void CEffectGroupMIDI::DefineManufacturerName(const char* text, uint32_t identifier)
{
    manufacturer_ = text != nullptr ? text : "";
    manufacturerId_ = identifier;
}

void CEffectGroupMIDI::EnsureEffectTypes()
{
    if (typesCreated_)
        return;
    // Set before the call, so that a CreateEffectTypes which asks for the types itself does not
    // recurse.
    typesCreated_ = true;
    CreateEffectTypes();
}

int32_t CEffectGroupMIDI::GetNumEffectTypes()
{
    EnsureEffectTypes();
    return int32_t(types_.size());
}

CEffectType* CEffectGroupMIDI::GetEffectType(int32_t index)
{
    EnsureEffectTypes();
    return index >= 0 && size_t(index) < types_.size() ? types_[size_t(index)] : nullptr;
}

CProcessGroupInterface* GetKitGroup()
{
    std::lock_guard<std::mutex> guard(groupMutex);
    return kitGroup;
}

void DeleteKitGroup()
{
    std::lock_guard<std::mutex> guard(groupMutex);
    if (kitGroup != nullptr)
        NoteKitGroupDeleted();
    delete kitGroup;
    kitGroup = nullptr;
}

void FailNextKitGroupCreation()
{
    std::lock_guard<std::mutex> guard(groupMutex);
    failNextCreation = true;
}

extern "C" int16_t NewPlugIn(int32_t)
{
    // Held while CreatePlugInGroup runs. The mutex is not recursive, so the plug-in must not call
    // GetKitGroup from there.
    std::lock_guard<std::mutex> guard(groupMutex);
    if (kitGroup != nullptr)
        return 0;
    if (failNextCreation) {
        failNextCreation = false;
        return int16_t(KitErrorFailed);
    }
    try {
        kitGroup = CreatePlugInGroup();
    } catch (const CDAEError& error) {
        // Exceptions become codes here so that none leaves the C entry point; kitGroup stays null,
        // and a later call can try again.
        return int16_t(error.GetErrorCode());
    } catch (...) {
        return int16_t(KitErrorFailed);
    }
    return kitGroup != nullptr ? 0 : int16_t(KitErrorNoGroup);
}
