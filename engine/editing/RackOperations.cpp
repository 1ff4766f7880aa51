// The engine's operations on the rack and on whole instruments: names and
// descriptive information, the save paths made from the names, stepping
// through the patch files of a folder, empty banks, deleting and unloading.
// Those that load patch files live beside the loader (formats/).
#include "engine/core/Engine.h"

#include "engine/core/EditorBusy.h"
#include "engine/model/Group.h"
#include "engine/core/GuiServices.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/ResultCode.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr std::size_t AuthorLimit = 8;
constexpr std::size_t UrlLimit = 85;

// The instrument at a rack address 0..8191; null for an empty program and
// for every other address (the output section's among them).
Instrument* RackInstrument(const InstrumentRack& rack, int32_t address)
{
    return address >= 0 && address < InstrumentRack::AddressLimit ? rack.GetInstrument(address) : nullptr;
}

InstrumentSlot* RackSlot(const InstrumentRack& rack, int32_t slot)
{
    return slot >= 0 && slot < InstrumentRack::SlotCount ? rack.GetSlot(slot) : nullptr;
}

bool HasText(const String& text) { return text.Text() != nullptr && text.Text()[0] != 0; }

// A file in the folder named after the object. The name is one component
// whatever it holds, with the characters a file name may not hold replaced;
// the extension is added behind the whole name, so that "Bass 1.1" and
// "Bass 1.2" do not both become "Bass 1.vqi".
Path SavePath(const Path& folder, const String& name, const char* fallback, const char* extension)
{
    Path file = Path::ConstructFromText(HasText(name) ? name : String(fallback), false);
    file.SanitizeComponentNames(false);
    if (extension != nullptr)
        file.AppendExtension(String(extension), -1);
    Path path = folder;
    if (!path.Append(file))
        return file;
    return path;
}

String UpperExtension(const Path& path)
{
    String extension = path.GetExtension();
    if (extension.Text() != nullptr)
        extension.MakeUpper();
    return extension;
}

bool SameText(const String& a, const String& b)
{
    return std::strcmp(a.Text() != nullptr ? a.Text() : "", b.Text() != nullptr ? b.Text() : "") == 0;
}

} // namespace

// --- Names and descriptive information ---

void Engine::SetMultiName(const char* text)
{
    MarkModified(-1);
    rack.name = String(text);
}

void Engine::SetInstrumentName(int32_t address, const char* text)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (Instrument* instrument = RackInstrument(rack, address))
        instrument->name = String(text);
}

String Engine::GetInstrumentName(int32_t address) const
{
    const Instrument* instrument = RackInstrument(rack, address);
    return instrument != nullptr && HasText(instrument->name) ? instrument->name : String("Empty Instrument");
}

void Engine::SetGroupName(int32_t address, int32_t group, const char* text)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = MarkModified(address);
    if (Group* named = instrument != nullptr ? instrument->GetGroup(group) : nullptr)
        named->name = String(text);
}

void Engine::SetInstrumentIconIndex(int32_t address, int32_t index)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (Instrument* instrument = RackInstrument(rack, address))
        instrument->catIconIdx = index;
}

void Engine::SetInstrumentCredits(int32_t address, const char* credits, const char* author)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = RackInstrument(rack, address);
    if (instrument == nullptr)
        return;
    if (credits != nullptr)
        instrument->instrumentCredits = String(credits);
    if (author != nullptr) {
        instrument->instrumentAuthor = String(author);
        instrument->instrumentAuthor.Truncate(AuthorLimit);
    }
}

void Engine::SetInstrumentInfo(int32_t address, const char* url, int16_t category1, int16_t category2,
                               int16_t category3)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = RackInstrument(rack, address);
    if (instrument == nullptr)
        return;
    if (url != nullptr) {
        instrument->instrumentURL = String(url);
        instrument->instrumentURL.Truncate(UrlLimit);
    }
    if (category1 >= 0)
        instrument->instrumentCat1 = category1;
    if (category2 >= 0)
        instrument->instrumentCat2 = category2;
    if (category3 >= 0)
        instrument->instrumentCat3 = category3;
}

// --- Save paths ---

Path Engine::GetInstrumentFilePath(int32_t address, bool withExtension) const
{
    int32_t slot = address / InstrumentRack::ProgramCount;
    const InstrumentSlot* holder = RackSlot(rack, slot);
    const Instrument* instrument = RackInstrument(rack, address);
    return SavePath(holder != nullptr ? holder->GetPatchPath() : Path(), instrument != nullptr ? instrument->name : String(),
                    "Empty Instrument", withExtension ? "vqi" : nullptr);
}

Path Engine::GetBankFilePath(int32_t slot, bool withExtension) const
{
    const InstrumentSlot* holder = RackSlot(rack, slot);
    if (holder == nullptr || holder->state != SlotMultiProgram)
        return Path();
    return SavePath(holder->GetPatchPath(), holder->name, "Empty Bank", withExtension ? "vqb" : nullptr);
}

Path Engine::GetMultiFilePath(bool withExtension) const
{
    return SavePath(lastPatchPath, rack.name, "Empty Multi", withExtension ? "vqm" : nullptr);
}

// --- Stepping through a folder ---

Path Engine::FindPatchFileInFolder(const Path& current, bool forward) const
{
    PathKind kind = current.GetKind();
    if ((kind != PathKind::FileSystem && kind != PathKind::ThroughContainer) || current.IsEmpty() ||
        !current.IsAbsolute() || !PathExists(current))
        return Path();
    String type = UpperExtension(current);
    if (!SameText(type, String("VQI")) && !SameText(type, String("VQM")) && !SameText(type, String("VQB")))
        return Path();
    DirectoryScanner scanner;
    if (scanner.Open(current.GetFolder(), false, false, false, false) != ResultOk)
        return Path();
    std::vector<Path> files;
    int32_t position = -1;
    while (scanner.Next() == ResultOk) {
        const Path& entry = scanner.GetCurrentPath();
        if (scanner.IsFolder() || entry.IsEmpty() || !SameText(UpperExtension(entry), type))
            continue;
        if (position < 0 && entry.Equals(current))
            position = int32_t(files.size());
        files.push_back(entry);
    }
    if (files.empty())
        return Path();
    int32_t count = int32_t(files.size());
    const Path* found = nullptr;
    if (forward)
        found = position >= 0 && position + 1 < count ? &files[std::size_t(position + 1)] : &files.front();
    else
        found = position > 0 ? &files[std::size_t(position - 1)] : &files.back();
    if (found->IsEmpty() || found->Equals(current))
        return Path();
    return *found;
}

// --- New instruments and banks ---

int32_t Engine::AddEmptyBank()
{
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        InstrumentSlot* slot = rack.GetSlot(s);
        if (slot->state != SlotEmpty)
            continue;
        // Note dispatch reads the slot's state.
        lock.Enter();
        for (float& level : rack.auxSendLevel[s])
            level = 0.0f;
        rack.ActivateSlot(s);
        // The bank keeps the settings it was made with when a patch is
        // loaded into it.
        slot->readParameters = false;
        lock.Leave();
        MarkModified(-1);
        PostStatusText("");
        return s;
    }
    return -1;
}

// --- Removing ---

int32_t Engine::DeleteInstrument(int32_t address)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (RackInstrument(rack, address) == nullptr)
        return 0;
    int32_t slotIndex = address / InstrumentRack::ProgramCount;
    InstrumentSlot* slot = rack.GetSlot(slotIndex);
    {
        EditorBusy busyEditor(*this);
        MarkModified(-1);
        {
            SuspensionScope suspended(*this, slotIndex);
            // A slot of one instrument is emptied by the removal itself; it
            // then returns to the settings of a new slot.
            bool single = slot->state == SlotSingleProgram;
            rack.RemoveInstrument(address, false);
            UpdateActiveModulesFlag();
            if (single) {
                // The editor reads the slots' states under the engine lock.
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
                slot->Reset();
            }
            RebuildAutomationLookup(slotIndex, true);
        }
        ForgetEditedSlot(slotIndex);
    }
    PostStatusText("");
    return 0;
}

int32_t Engine::UnloadSlot(int32_t slotIndex)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    InstrumentSlot* slot = RackSlot(rack, slotIndex);
    if (slot == nullptr)
        return 0;
    {
        EditorBusy busyEditor(*this);
        MarkModified(-1);
        {
            SuspensionScope suspended(*this, slotIndex);
            rack.ClearSlot(slotIndex);
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
                slot->Reset();
            }
            UpdateActiveModulesFlag();
        }
        ForgetEditedSlot(slotIndex);
    }
    PostStatusText("");
    return 0;
}

void Engine::ForgetEditedSlot(int32_t slotIndex)
{
    // The key displays and the editor's focus are read by the blocks.
    lock.Enter();
    std::memset(keyStates, 0, sizeof keyStates);
    if (rack.editedAddress >= 0 && rack.editedAddress / InstrumentRack::ProgramCount == slotIndex)
        rack.editedAddress = -1;
    lock.Leave();
}
