/*
 * Builds paths that lead through a container file, takes them apart again and recovers them from
 * their display text. MakeContainerMember joins a container path and a member path, and
 * SplitContainerPath and the two getters undo the join. Texts show a container between triple
 * angle brackets, which Parse reads as ordinary names until ResolveContainerMarkers turns them
 * into container components.
 */
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"

#include "tests/gp/Common/PathTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(PathContainers, MemberPathsJoinAndSplit)
{
    Path member;
    ASSERT_TRUE(member.MakeContainerMember(ParsedPath(R"(C:\lib\kit.vqs)"), ParsedPath(R"(Samples\a.wav)")));
    EXPECT_EQ(member.GetKind(), PathKind::ThroughContainer);
    EXPECT_STREQ(member.ToText(WindowsSeparators).Text(), R"(C:\lib\<<<kit.vqs>>>\Samples\a.wav)");
    // A path rebuilt from the same components gives the reference hash, so a hash left over from
    // the content before the join would show here.
    EXPECT_EQ(member.Hash(), Path::FromComponents(member.Components()).Hash());

    // Both outputs start with content because the split has to replace it, not add to it.
    Path container = ParsedPath("stale");
    Path inside = ParsedPath("stale");
    ASSERT_TRUE(member.SplitContainerPath(container, inside));
    EXPECT_TRUE(container.Equals(ParsedPath(R"(C:\lib\kit.vqs)")));
    EXPECT_TRUE(container.IsFile());
    EXPECT_TRUE(inside.Equals(ParsedPath(R"(Samples\a.wav)")));
}

TEST(PathContainers, ContainerWithoutMember)
{
    Path member;
    ASSERT_TRUE(member.MakeContainerMember(ParsedPath(R"(C:\lib\kit.vqs)"), Path()));
    EXPECT_TRUE(member.IsContainerFile());
    EXPECT_STREQ(member.ToText(WindowsSeparators).Text(), R"(C:\lib\<<<kit.vqs>>>\)");
    EXPECT_TRUE(member.GetContainerMemberPath().IsEmpty());
    EXPECT_TRUE(member.GetContainerFilePath().Equals(ParsedPath(R"(C:\lib\kit.vqs)")));
}

TEST(PathContainers, RefusedOrPartialJoins)
{
    Path member = ParsedPath("old");
    EXPECT_FALSE(member.MakeContainerMember(Path(), ParsedPath("a.wav")));
    EXPECT_TRUE(member.IsEmpty());

    ConverterLocation location;
    Path locationPath;
    locationPath.SetConverterLocation(location);
    member = ParsedPath("old");
    EXPECT_FALSE(member.MakeContainerMember(locationPath, ParsedPath("a.wav")));
    EXPECT_TRUE(member.IsEmpty());

    // An absolute member is not appended; callers strip its volume first.
    EXPECT_TRUE(member.MakeContainerMember(ParsedPath(R"(C:\kit.vqs)"), ParsedPath(R"(D:\a.wav)")));
    EXPECT_EQ(Describe(member), "V:C|M:kit.vqs");
}

TEST(PathContainers, OnlyPathsThroughAContainerSplit)
{
    PathComponent root;
    root.kind = ComponentKind::LibraryRoot;
    PathComponent kit;
    kit.kind = ComponentKind::ContainerFile;
    kit.name = u"kit.vqs";
    PathComponent file;
    file.kind = ComponentKind::File;
    file.name = u"a.wav";
    // The third path does hold a container component, yet it starts at a library root and so is
    // refused like the plain file and the empty path. A refused split also empties both outputs.
    for (const Path& path : {ParsedPath(R"(C:\lib\kit.vqs)"), Path(), Path::FromComponents({root, kit, file})}) {
        Path container = ParsedPath("stale");
        Path inside = ParsedPath("stale");
        EXPECT_FALSE(path.SplitContainerPath(container, inside)) << Describe(path);
        EXPECT_TRUE(container.IsEmpty());
        EXPECT_TRUE(inside.IsEmpty());
        EXPECT_TRUE(path.GetContainerFilePath().IsEmpty());
        EXPECT_TRUE(path.GetContainerMemberPath().IsEmpty());
    }
}

TEST(PathContainers, TheFirstContainerDividesNestedOnes)
{
    Path path = ParsedPath(R"(C:\<<<a.vqs>>>\x\<<<b.vqs>>>\c.wav)");
    path.ResolveContainerMarkers();
    // The dividing container ends the first half as a plain file, F, while the later one stays a
    // container, M, in the member half.
    EXPECT_EQ(Describe(path.GetContainerFilePath()), "V:C|F:a.vqs");
    EXPECT_EQ(Describe(path.GetContainerMemberPath()), "D:x|M:b.vqs|F:c.wav");
}

TEST(PathContainers, MarkersInParsedDisplayTexts)
{
    Path original;
    original.MakeContainerMember(ParsedPath(R"(C:\lib\kit.vqs)"), ParsedPath(R"(Samples\a.wav)"));
    Path parsed = ParsedPath(original.GetDisplayText().Text());
    EXPECT_FALSE(parsed.Equals(original));
    parsed.ResolveContainerMarkers();
    EXPECT_TRUE(parsed.Equals(original));

    // A marker needs all three brackets on both sides: "<<<x>>" stays a folder and the five
    // brackets of "<<<>>" stay a file name. Six brackets with nothing between them give a
    // container with an empty name. A trailing separator makes no difference, since folder and
    // file names are both converted.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<<<kit.vqs>>>\)", "M:kit.vqs"},
        {R"(<<>>\)", "D:<<>>"},
        {R"(<<<x>>\)", "D:<<<x>>"},
        {R"(<<<>>)", "F:<<<>>"},
        {R"(<<<x>>>)", "M:x"},
        {R"(<<<>>>\)", "M:"},
    };
    for (const auto& [text, components] : cases) {
        Path path = ParsedPath(text);
        path.ResolveContainerMarkers();
        EXPECT_EQ(Describe(path), components) << text;
        EXPECT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash());
    }
}

} // namespace
