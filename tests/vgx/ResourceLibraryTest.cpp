/*
 * Derives a small library of strings from the resource library template and takes it through
 * loading a map, acquiring, releasing, writing the map back and clearing. An acquire creates the
 * object through the overridden factory when the entry has none, and later acquires share it by
 * reference count.
 */
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Module.h"
#include "vgx/src/Resources/ResourceLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A library of texts: the object of an id is its "TXT" resource and the
// flag given on acquiring, as a font library would build its fonts.
class TextLibrary final : public OV::VGX::ResourceLibraryOf<std::string, OV::VGX::WordEntry<std::string>> {
public:
    const char* GetTypeName() const override { return "TM"; }
    int made = 0;

protected:
    std::unique_ptr<std::string> CreateObject(OV::VGX::WordEntry<std::string>&, uint32_t id, int32_t flag) override
    {
        std::unique_ptr<OV::GP::ResourceBinaryReader> reader =
            OV::UIA::GetModule()->OpenResource(int32_t(id), "TXT", 1);
        // Id 4 is in the map but has no text, so its acquire ends here and yields null.
        if (!reader)
            return nullptr;
        ++made;
        char bytes[16] = {};
        // Only the bytes read are kept: "three" gives 5, and flag 42 makes the object "three42".
        size_t got = reader->ReadBytes(bytes, sizeof bytes);
        return std::make_unique<std::string>(std::string(bytes, got) + std::to_string(flag));
    }
};

} // namespace

TEST(ResourceLibrary, WordEntryMapsServeAnyKindOfObject)
{
    ClearModuleResources();
    // Version 3, three entries 9, 3, 4 whose words are ignored.
    std::string map("\x03\0\0\0\x03\0\0\0"
                    "\x09\0\0\0\0\0\0\0"
                    "\x03\0\0\0\x07\0\0\0"
                    "\x04\0\0\0\0\0\0\0",
                    32);
    // The explicit length of 32, 8 for the header and 3 times 8 for the entries, keeps the zero
    // bytes from ending the string.
    SetModuleResource("TM", 10000, map);
    SetModuleResource("TXT", 3, "three");
    TextLibrary library;
    ASSERT_TRUE(library.LoadMap(10000));
    EXPECT_EQ(library.GetEntryCount(), 3u);
    std::string* text = library.Acquire(3, 42);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "three42");
    // The object exists already, so flag 7 has no effect and the text still ends in 42.
    EXPECT_EQ(library.Acquire(3, 7), text);
    EXPECT_EQ(library.made, 1);
    EXPECT_EQ(library.Acquire(4, 0), nullptr);
    // Two acquires succeeded, so the first release reports false and the second, the last, drops
    // the object but keeps the entry.
    EXPECT_FALSE(library.Release(3));
    EXPECT_TRUE(library.Release(3));
    EXPECT_EQ(library.FindEntry(3)->HasObject(), false);

    OV::GP::MemoryStream memory;
    memory.OpenGrowable(OV::GP::StreamModeWrite, 64, 2.0f);
    OV::GP::BinaryWriter writer(&memory);
    // Entries come out by ascending id, 3, 4, 9, not in the order loaded, and the word 7 of entry
    // 3 is written as 0.
    ASSERT_TRUE(library.WriteMap(writer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.Data()), size_t(memory.Tell())),
              std::string("\x03\0\0\0\x03\0\0\0"
                          "\x03\0\0\0\0\0\0\0"
                          "\x04\0\0\0\0\0\0\0"
                          "\x09\0\0\0\0\0\0\0",
                          32));
    library.Clear();
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(library.GetEntryCount(), 0u);
}
