#include "gp/src/Streams/BinaryReader.h"
#include "platform/os/Resources.h"
#include "uia/src/windows/Module.h"

#include <gtest/gtest.h>

#include <string>

// The module, once loaded, finds its own resources under its handle by type
// and id, as the widget library will look for them.
TEST(ModuleResources, TheModuleFindsItsResourcesByTypeAndId)
{
    OV::UIA::Module* module = OV::UIA::GetModule();
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->GetInstance(), nullptr);
    struct Expected {
        const char* type;
        int id;
    };
    const Expected expected[] = {{"PICTURE", 580}, {"PICTURE", 664}, {"PICTURE", 304}, {"PICTURE", 669},
                                 {"PICTURE", 472}, {"PICTURE", 473}, {"PICTURE", 772}, {"PICTURE", 988},
                                 {"CURSOR", 500},  {"CURSOR", 502},  {"PM", 1},        {"PM", 10000},
                                 {"FM", 1},        {"FM", 10000},    {"FNT", 1},       {"FNT", 45},
                                 {"FNT", 10008},   {"TTFd", 1}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.type) + " " + std::to_string(e.id));
        const os::Resource* found = os::FindResource(module->GetInstance(), e.id, e.type);
        ASSERT_NE(found, nullptr);
        EXPECT_GT(found->size, 0u);
    }
    EXPECT_EQ(os::FindResource(module->GetInstance(), 46, "FNT"), nullptr);

    // The font maps list fonts 1 to 45 and the five of the second map.
    for (auto [map, count] : {std::pair{1, 45u}, std::pair{10000, 5u}}) {
        auto reader = module->OpenResource(map, "FM", OV::GP::LeastSignificantFirst);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->ReadInt32(), 3);
        EXPECT_EQ(reader->ReadUInt32(), count);
    }
    // A TrueType face is a whole font file.
    auto face = module->OpenResource(1, "TTFd", OV::GP::LeastSignificantFirst);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->ReadUInt32(), 0x00000100u);
}
