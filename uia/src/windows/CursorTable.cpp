/*
 * Turns cursor kinds into handles, from the system's standard shapes or from pictures in the
 * module's resources. LoadCursorTable reads the pictures and registers the presenter that shows a
 * kind in all bound windows. Native cursors are made only when first asked for and are tied to the
 * generation of the connection they were made on, so a replaced connection gets new ones.
 */
#include "uia/src/windows/CursorTable.h"

#include "gp/src/Screen/CursorScope.h"

#include "uia/src/graphics/Image.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "uia/src/windows/StandardCursors.h"

#include <array>
#include <memory>
#include <optional>

namespace OV::UIA {

namespace {

constexpr int32_t FirstModuleKind = 8;
constexpr int32_t ModuleCursorCount = 3;

struct ModuleCursor {
    std::unique_ptr<Image> picture;
    int32_t hotX = 0, hotY = 0;
    // The native cursor and the connection it was made on (0: none).
    window::CursorId made = 0;
    uint64_t madeOn = 0;
};

std::array<ModuleCursor, ModuleCursorCount> moduleCursors;

// Kinds without a standard shape answer nothing, which sends GetTableCursor on to the module's own
// cursors.
std::optional<window::PointerShape> StandardShape(int32_t kind)
{
    switch (kind) {
    case 1: return window::PointerShape::Arrow;
    case 2: return window::PointerShape::SizeNwSe;
    case 3: return window::PointerShape::SizeNeSw;
    case 4: return window::PointerShape::SizeNs;
    case 5: return window::PointerShape::SizeWe;
    case 6: return window::PointerShape::SizeAll;
    case 7: return window::PointerShape::Cross;
    case 11: return window::PointerShape::Wait;
    default: return std::nullopt;
    }
}

// The hot spot comes first in the record, then the picture. The cursor is written only after every
// check has passed, so a failure leaves it as it was.
bool ReadCursor(int32_t id, ModuleCursor& cursor)
{
    Module* module = GetModule();
    std::unique_ptr<OV::GP::ResourceBinaryReader> reader =
        module != nullptr ? module->OpenResource(id, "CURSOR", 1) : nullptr;
    if (reader == nullptr)
        return false;
    int32_t hotX = reader->ReadUInt16();
    int32_t hotY = reader->ReadUInt16();
    auto picture = std::make_unique<Image>();
    if (!picture->ReadTGA(*reader, true))
        return false;
    // The window system takes a hot spot inside the picture only.
    if (hotX >= picture->GetWidth() || hotY >= picture->GetHeight())
        return false;
    cursor.picture = std::move(picture);
    cursor.hotX = hotX;
    cursor.hotY = hotY;
    return true;
}

void Forget(ModuleCursor& cursor)
{
    window::Connection* connection = FindNativeConnection();
    // The id belongs to the connection it was made on; after a replacement it must not be freed on
    // the new one.
    if (cursor.made != 0 && connection != nullptr && cursor.madeOn == GetNativeConnectionGeneration())
        connection->FreeCursor(cursor.made);
    cursor = {};
}

CursorHandle ModuleCursorHandle(ModuleCursor& cursor)
{
    if (cursor.picture == nullptr)
        return 0;
    window::Connection* connection = GetNativeConnection();
    if (connection == nullptr)
        return 0;
    // Made once per connection generation. A result of 0 is remembered as well, so a failed
    // creation is not tried again until the connection is replaced.
    if (cursor.madeOn != GetNativeConnectionGeneration()) {
        const Image& picture = *cursor.picture;
        cursor.made = connection->CreateCursor(picture.GetPixels(), picture.GetWidth(), picture.GetHeight(),
                                               cursor.hotX, cursor.hotY);
        cursor.madeOn = GetNativeConnectionGeneration();
    }
    return cursor.made;
}

// The window system has no cursor of a whole program: the kind is shown in
// every window of the layer, and the arrow gives each its own back.
class WindowsCursor final : public CursorPresenter {
public:
    void ShowCursor(int32_t kind) override
    {
        window::Connection* connection = FindNativeConnection();
        if (connection == nullptr)
            return;
        for (NativeWindowPeerBase* peer : BoundPeers()) {
            // For the arrow each window may show a different cursor; a handle of 0 is passed on as
            // no cursor.
            CursorHandle cursor = kind == CursorArrow ? peer->GetCursor() : GetTableCursor(kind);
            connection->SetCursor(peer->GetHandle(), cursor != 0 ? NativeCursor(*connection, cursor) : 0);
        }
    }
};

WindowsCursor windowsCursor;

} // namespace

void LoadCursorTable()
{
    // A repeated load first frees the native cursors of the previous one.
    ReleaseCursorTable();
    // Records 500, 501 and 502 fill kinds 8, 9 and 10. A failed one is emptied and the others
    // still load.
    for (int32_t i = 0; i < ModuleCursorCount; ++i)
        if (!ReadCursor(FirstModuleCursor + i, moduleCursors[size_t(i)]))
            moduleCursors[size_t(i)] = {};
    SetCursorPresenter(&windowsCursor);
}

void ReleaseCursorTable()
{
    // The presenter goes first, so that no scope asks for a cursor while the table is being
    // emptied.
    SetCursorPresenter(nullptr);
    for (ModuleCursor& cursor : moduleCursors)
        Forget(cursor);
}

CursorHandle GetTableCursor(int32_t kind)
{
    if (std::optional<window::PointerShape> shape = StandardShape(kind))
        return GetStandardCursor(*shape);
    // Kind 9 takes entry 1. Kind 11 lies beyond this range but was answered above as a standard
    // shape.
    if (kind >= FirstModuleKind && kind < FirstModuleKind + ModuleCursorCount)
        return ModuleCursorHandle(moduleCursors[size_t(kind - FirstModuleKind)]);
    return 0;
}

CursorHandle GetWidgetCursor(int32_t kind)
{
    if (kind == FirstModuleKind + 2)
        return GetStandardCursor(window::PointerShape::Hand);
    return GetTableCursor(kind);
}

} // namespace OV::UIA
