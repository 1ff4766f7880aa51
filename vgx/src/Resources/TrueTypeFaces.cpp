#include "vgx/src/Resources/TrueTypeFaces.h"

#include "uia/src/windows/Module.h"

#include <cstring>
#include <limits>

namespace OV::VGX {

namespace {

constexpr uint32_t QuestionMark = 63;
constexpr uint32_t FaceIdMask = 0xFFFFFF;
constexpr int32_t MaxPixelSize = 255;

// One FreeType library serves every face; the living face data libraries
// decide how long it lives. The GUI thread is the only one that reaches it.
FT_Library freeType = nullptr;
int32_t faceDataLibraries = 0;

// The glyph slot's bitmap as coverage bytes, rows top first; false for a
// pixel mode other than grey levels or one bit per pixel.
bool CopyCoverage(const FT_Bitmap& bitmap, TrueTypeGlyph& glyph)
{
    bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    if (!gray && bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return false;
    size_t stride = size_t(bitmap.pitch < 0 ? -int64_t(bitmap.pitch) : bitmap.pitch);
    if (stride < (gray ? bitmap.width : (bitmap.width + 7) / 8))
        return false;
    glyph.width = int32_t(bitmap.width);
    glyph.rows = int32_t(bitmap.rows);
    glyph.coverage.assign(size_t(bitmap.width) * bitmap.rows, 0);
    // An empty row has no bytes to copy, and its buffers may be null.
    if (bitmap.width == 0)
        return true;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // A negative pitch stores the bottom row first.
        const unsigned char* from = bitmap.buffer + stride * (bitmap.pitch < 0 ? bitmap.rows - 1 - row : row);
        unsigned char* to = glyph.coverage.data() + size_t(row) * bitmap.width;
        if (gray)
            std::memcpy(to, from, bitmap.width);
        else
            for (unsigned column = 0; column < bitmap.width; ++column)
                to[column] = (from[column / 8] >> (7 - column % 8) & 1) ? 255 : 0;
    }
    return true;
}

} // namespace

uint32_t TrueTypeFaceKey(uint32_t faceId, int32_t pixelSize)
{
    if (faceId == 0 || faceId > FaceIdMask || pixelSize < 1 || pixelSize > MaxPixelSize)
        return 0;
    return faceId | uint32_t(pixelSize) << 24;
}

TrueTypeFace::~TrueTypeFace() { FT_Done_Face(face_); }

const TrueTypeGlyph* TrueTypeFace::Lookup(uint32_t code)
{
    uint16_t key = uint16_t(code);
    auto found = glyphs_.find(key);
    if (found != glyphs_.end())
        return &found->second;
    // A code without a glyph of its own would load the face's empty box.
    if (FT_Get_Char_Index(face_, key) != 0 && FT_Load_Char(face_, key, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot slot = face_->glyph;
        TrueTypeGlyph glyph;
        glyph.advance = slot->advance.x;
        glyph.top = slot->bitmap_top;
        glyph.left = slot->bitmap_left;
        if (CopyCoverage(slot->bitmap, glyph))
            return &glyphs_.emplace(key, std::move(glyph)).first->second;
    }
    return key == QuestionMark ? nullptr : Lookup(QuestionMark);
}

TrueTypeFaceDataLibrary::TrueTypeFaceDataLibrary()
{
    if (faceDataLibraries++ == 0 && FT_Init_FreeType(&freeType) != 0)
        freeType = nullptr;
}

TrueTypeFaceDataLibrary::~TrueTypeFaceDataLibrary()
{
    if (--faceDataLibraries == 0 && freeType != nullptr) {
        FT_Done_FreeType(freeType);
        freeType = nullptr;
    }
}

FT_Library TrueTypeFaceDataLibrary::GetFreeType() const { return freeType; }

std::unique_ptr<TrueTypeFaceData> TrueTypeFaceDataLibrary::CreateObject(TrueTypeFaceDataEntry&, uint32_t id, int32_t)
{
    OV::UIA::Module* module = OV::UIA::GetModule();
    if (module == nullptr || id > uint32_t(std::numeric_limits<int32_t>::max()))
        return nullptr;
    std::unique_ptr<OV::GP::ResourceBinaryReader> reader =
        module->OpenResource(int32_t(id), GetTypeName(), OV::GP::LeastSignificantFirst);
    if (!reader)
        return nullptr;
    OV::GP::Stream* stream = reader->GetStream();
    stream->Seek(0, OV::GP::SeekFromEnd);
    int64_t size = stream->Tell();
    stream->Seek(0, OV::GP::SeekFromStart);
    // FreeType takes the size as a signed long; a face is far smaller.
    if (size <= 0 || size > std::numeric_limits<int32_t>::max())
        return nullptr;
    auto data = std::make_unique<TrueTypeFaceData>();
    data->bytes.resize(size_t(size));
    if (reader->ReadBytes(data->bytes.data(), data->bytes.size()) != data->bytes.size())
        return nullptr;
    return data;
}

bool TrueTypeSizeLibrary::Release(uint32_t key)
{
    TrueTypeFaceEntry* entry = FindEntryOf(key);
    // Only an opened face holds a user of its data: a face that could not
    // be opened let go of it at once.
    bool opened = entry != nullptr && entry->HasObject();
    bool last = ResourceLibrary::Release(key);
    if (opened && last)
        faceData_.Release(key & FaceIdMask);
    return last;
}

std::unique_ptr<TrueTypeFace> TrueTypeSizeLibrary::CreateObject(TrueTypeFaceEntry&, uint32_t key, int32_t)
{
    uint32_t faceId = key & FaceIdMask;
    FT_UInt pixelSize = key >> 24;
    if (faceId == 0 || pixelSize == 0 || faceData_.GetFreeType() == nullptr)
        return nullptr;
    TrueTypeFaceData* data = faceData_.Acquire(faceId, 0);
    FT_Face face = nullptr;
    if (data != nullptr &&
        FT_New_Memory_Face(faceData_.GetFreeType(), data->bytes.data(), FT_Long(data->bytes.size()), 0, &face) == 0 &&
        FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 && FT_Set_Pixel_Sizes(face, pixelSize, 0) == 0)
        return std::make_unique<TrueTypeFace>(face, int32_t(pixelSize));
    if (face != nullptr)
        FT_Done_Face(face);
    faceData_.Release(faceId);
    return nullptr;
}

} // namespace OV::VGX
