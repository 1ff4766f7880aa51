/*
 * Publishes map and picture records as module resources, then takes a resource container through
 * opening, merging, closing and raw reads. The container builds a picture library and a font
 * library from a pair of map ids, with the fonts reaching pictures through the same picture
 * library. Published resources are shared state, so the tests publish before they use a container
 * and clear at their end.
 */
#include "tests/support/Commands.h"
#include "tests/vgx/ModuleResources.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <string>

using OV::VGX::ResourceContainer;

namespace {

std::string Record(const std::string& type, int id)
{
    return ReadBytes(std::string(VANTREL_RESOURCE_RECORDS) + "/" + type + "/" + std::to_string(id));
}

// The module's own maps and one of its pictures.
void PublishModuleMaps()
{
    // A failed ASSERT leaves a test before its final clear, so leftovers are dropped here first.
    ClearModuleResources();
    for (int map : {1, 10000}) {
        SetModuleResource("PM", map, Record("PM", map));
        SetModuleResource("FM", map, Record("FM", map));
    }
    // Only this picture's data is published, which is why the tests acquire 580.
    SetModuleResource("PICTURE", 580, Record("PICTURE", 580));
}

} // namespace

TEST(ResourceContainer, OpensOnTheModulesMapsAndMergesFurtherOnes)
{
    PublishModuleMaps();
    ResourceContainer container;
    ASSERT_TRUE(container.Open(1, 1));
    ASSERT_TRUE(container.IsOpen());
    size_t pictures = container.GetPictureLibrary()->GetEntryCount();
    EXPECT_EQ(container.GetFontLibrary()->GetEntryCount(), 45u);
    EXPECT_EQ(container.GetFontLibrary()->GetPictureLibrary(), container.GetPictureLibrary());
    EXPECT_NE(container.GetPictureLibrary()->Acquire(580, 0), nullptr);
    container.GetPictureLibrary()->Release(580);

    // Open again, even with other maps, changes nothing.
    EXPECT_TRUE(container.Open(10000, 10000));
    EXPECT_EQ(container.GetPictureLibrary()->GetEntryCount(), pictures);
    EXPECT_EQ(container.GetFontLibrary()->GetEntryCount(), 45u);

    // A zero id stands for no map of that kind, so with two zeros there is nothing to merge.
    EXPECT_FALSE(container.AddMaps(0, 0));
    EXPECT_TRUE(container.AddMaps(0, 10000));
    // The second font map raises the count from 45 to 50; the pictures stay as they were because
    // their id was 0.
    EXPECT_EQ(container.GetFontLibrary()->GetEntryCount(), 50u);
    EXPECT_EQ(container.GetPictureLibrary()->GetEntryCount(), pictures);
    EXPECT_TRUE(container.AddMaps(10000, 0));
    EXPECT_GT(container.GetPictureLibrary()->GetEntryCount(), pictures);
    // A map the module lacks fails the merge; the one it has is merged.
    EXPECT_FALSE(container.AddMaps(7, 1));

    EXPECT_TRUE(container.Close());
    EXPECT_FALSE(container.IsOpen());
    EXPECT_EQ(container.GetPictureLibrary(), nullptr);
    EXPECT_EQ(container.GetFontLibrary(), nullptr);
    EXPECT_FALSE(container.Close());
    EXPECT_FALSE(container.AddMaps(1, 1));
    ClearModuleResources();
}

TEST(ResourceContainer, MapZeroGivesEmptyLibrariesAndAMissingMapLeavesItClosed)
{
    PublishModuleMaps();
    ResourceContainer empty;
    ASSERT_TRUE(empty.Open(0, 0));
    EXPECT_EQ(empty.GetPictureLibrary()->GetEntryCount(), 0u);
    EXPECT_EQ(empty.GetFontLibrary()->GetEntryCount(), 0u);
    ClearModuleResources();
    EXPECT_EQ(empty.GetPictureLibrary()->Acquire(580, 0), nullptr);
    EXPECT_TRUE(empty.Close());

    PublishModuleMaps();
    // Map 2 is not published. The first pair fails on the pictures, the second on the fonts
    // although picture map 1 exists, and in both cases neither library may remain.
    for (auto [pictureMap, fontMap] : {std::pair{2, 1}, std::pair{1, 2}}) {
        ResourceContainer container;
        EXPECT_FALSE(container.Open(pictureMap, fontMap));
        EXPECT_FALSE(container.IsOpen());
        EXPECT_EQ(container.GetPictureLibrary(), nullptr);
        EXPECT_EQ(container.GetFontLibrary(), nullptr);
        // A failed open may be tried again.
        EXPECT_TRUE(container.Open(1, 1));
        container.Close();
    }
    ClearModuleResources();
}

TEST(ResourceContainer, ReadsRawResourcesOfTheModule)
{
    PublishModuleMaps();
    ResourceContainer container;
    // The container is not opened here: raw streams come straight from the module.
    auto reader = container.OpenResourceStream(1, ResourceContainer::FontMapType());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ReadInt32(), 3);
    // Id 1 is published under the two map types only, so the lookup has to respect the type as
    // well as the id.
    EXPECT_EQ(container.OpenResourceStream(1, ResourceContainer::FormType()), nullptr);
    EXPECT_STREQ(ResourceContainer::PictureMapType(), "PM");
    ClearModuleResources();
}
