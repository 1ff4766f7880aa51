// A content library's information pages in a host form of the tests (FRM
// 193), against a library made here: the description and copyright are
// read from the library's information container (behind a patch header or
// not) before its plain "Info" files, UTF-16 and narrow texts read alike,
// an empty or missing description shows "???" and a missing copyright
// nothing; damaged containers (a member past the end, sizes near 4 GB)
// show "???" and allocate nothing large; the link pages take their
// captions from the library's name and their addresses from the host's
// keyed texts.
#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/frame/GuiClassTable.h"
#include "VantrelUI/frame/library/LibraryAboutPages.h"
#include "VantrelUI/frame/library/LibraryInfoFiles.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/MonolithFormat.h"
#include "formats/containers/MonolithWriter.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Files/PatchHeader.h"
#include "platform/os/Utf8.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ExternalTools.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace LibraryInfoTesting {

constexpr int32_t LibraryId = 7;

// The host form of the tests: the library and the links it shows.
class TestHost final : public OV::VGX::Form, public LibraryInfoHost {};

// Writes each UTF-16 unit low byte first after the bytes FF FE, so U+2013 becomes 13 20 and "x"
// becomes 78 00. With terminated set, two zero bytes follow as a 16-bit terminator.
std::string Utf16WithMark(const std::string& utf8, bool terminated)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : os::Utf8ToUtf16(utf8)) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return terminated ? bytes + std::string(2, '\0') : bytes;
}

// The information files of the library: those of its container (none: no
// container) and the plain files of its "Info" folder.
struct LibraryFiles {
    // An empty optional writes no container at all, while an empty map writes one whose "Info"
    // folder has no members.
    std::optional<std::map<std::string, std::string>> members;
    std::map<std::string, std::string> plain;
    bool patchHeader = false;
};

struct LibraryPages : public WidgetTesting::HeadlessLayer {
    void SetUp() override
    {
        HeadlessLayer::SetUp();
        // Control types and form classes are registered before a form is loaded, as ShowPage
        // builds its forms from resources and then finds their controls by id and class.
        OV::VGX::RegisterBuiltinControlTypes();
        RegisterFormsAndControls();
        // Each type has a folder of records whose file names are the numeric resource ids.
        // std::stoi throws for a name that does not begin with a number, so other files must stay
        // out of these folders.
        const std::string records = VANTREL_RESOURCE_RECORDS;
        for (const char* type : {"PM", "PICTURE", "FM", "FNT", "TTFd", "FRM"})
            for (const auto& file : std::filesystem::directory_iterator(records + "/" + type))
                SetModuleResource(type, std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
        ASSERT_TRUE(resources.Open(1, 1));
        // The reader in place is kept before another is installed, so that TearDown can put it
        // back for the tests that follow.
        keptReader = GetMonolithReader();
        InstallMonolithReader();
        folder = scratch.Path() + "/Strings Library";
        // The library is handed over to the global list, and Write finds it there by its id. The
        // folder set here is only a first value: the tests call Write, which replaces it, before
        // they show a page.
        auto library = std::make_unique<ContentLibraryEntry>();
        library->id = LibraryId;
        library->name = "Strings";
        library->version = "1.3";
        library->SetFolder(NativeFolder(folder));
        GetContentLibraries().Add(std::move(library));
    }
    void TearDown() override
    {
        // The window goes first because it was given raw pointers to the host form and to the
        // resource container. The container is closed only when both window and host are gone.
        window.reset();
        host.reset();
        resources.Close();
        ReleaseContentLibraries();
        SetMonolithReader(keptReader);
        HeadlessLayer::TearDown();
    }

    std::string ContainerPath() const { return folder + "/Strings_info.vqx"; }

    // In a folder of its own each time, as the containers' directories are
    // cached by their paths.
    void Write(const LibraryFiles& files)
    {
        // The counter is raised before use, so the first call writes to "Strings Library 1". The
        // library entry is moved to the same folder, or the pages would still look in the previous
        // one.
        folder = scratch.Path() + "/Strings Library " + std::to_string(++written);
        GetContentLibraries().Find(LibraryId)->SetFolder(NativeFolder(folder));
        std::filesystem::create_directories(folder + "/Info");
        for (const auto& [name, bytes] : files.plain)
            WriteBytes(folder + "/Info/" + name, bytes);
        if (!files.members)
            return;
        // The writer is given its members as paths of files on disk, so each text is first written
        // to a folder beside "Info". That folder is removed once the container is complete, which
        // leaves a member's bytes in the container alone.
        std::filesystem::create_directories(folder + "/members");
        MonolithWriter writer;
        MonolithFolderNode* info = writer.root.AddFolder(u"Info");
        for (const auto& [name, bytes] : *files.members) {
            WriteBytes(folder + "/members/" + name, bytes);
            info->AddFile(MonolithKindFile, os::Utf8ToUtf16(name), NativePath(folder + "/members/" + name));
        }
        unsigned char header[ContainerFileHeader::Size];
        ContainerFileHeader patch;
        patch.InitInstrument();
        patch.Write(header);
        // An ASSERT in a helper leaves the helper and not the test that called it: after a failure
        // here the test goes on, without a usable container.
        ASSERT_TRUE(writer.WriteContainer(NativePath(ContainerPath()), files.patchHeader ? header : nullptr,
                                          sizeof header));
        std::filesystem::remove_all(folder + "/members");
    }

    // The size field of the container's entry of the member, whose bytes
    // are these.
    void SetMemberSize(const std::string& bytes, uint32_t size)
    {
        std::string container = ReadBytes(ContainerPath());
        // The member is found by its contents, so the bytes must not be empty and must not occur
        // earlier in the file. Its entry header lies directly before the data, with the 32-bit
        // size 14 bytes into it. A patch header in front does not matter, as the position is
        // counted back from the data and not from the start of the file.
        size_t data = container.find(bytes);
        ASSERT_NE(data, std::string::npos);
        const size_t field = data - MonolithFileHeaderSize + 14;
        uint32_t stored;
        std::memcpy(&stored, container.data() + field, 4);
        // Comparing the stored number with the true length shows that the offset hits the size
        // field. Otherwise the test could overwrite another part of the entry and still see a
        // damaged container.
        ASSERT_EQ(stored, bytes.size()) << "the entry's size field, in this machine's byte order";
        std::memcpy(container.data() + field, &size, 4);
        WriteBytes(ContainerPath(), container);
    }

    // The host form with the page of the class and form in its page area.
    LibraryAboutPage* ShowPage(const char* formClass, int32_t formId, int32_t libraryId = LibraryId)
    {
        // The old window is dropped before its host form is replaced, as it holds a raw pointer to
        // it. A page returned by an earlier call must not be used after the next one.
        window.reset();
        host = std::make_unique<TestHost>();
        // Library and links are set on the host before a page exists, since a page takes its texts
        // from the host. A test therefore has to fill keyedTexts before it calls ShowPage.
        host->libraryId = libraryId;
        host->keyedTexts = keyedTexts;
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        EXPECT_EQ(window->GetManager()->AddFormFromResource(host.get(), 193, true), 1u);
        auto* area = dynamic_cast<LibraryAboutPageSubFormCtrl*>(host->FindControl(1));
        // These checks are EXPECT because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a pointer. The null area is handled by hand, and the
        // callers check the page they get.
        EXPECT_NE(area, nullptr);
        if (area == nullptr)
            return nullptr;
        area->SetFormClassName(formClass);
        area->SetFormId(formId);
        LibraryAboutPage* page = area->GetPage();
        EXPECT_NE(page, nullptr) << formClass;
        EXPECT_EQ(page != nullptr ? page->host : nullptr, host.get());
        return page;
    }

    // A control that is missing or of another class gives a marker text, so a wrong id shows up as
    // a readable mismatch and not as a crash on a null pointer.
    static std::string Label(OV::VGX::Form& page, int32_t id)
    {
        auto* label = dynamic_cast<OV::VGX::LabelControl*>(page.FindControl(id));
        return label != nullptr ? label->item.GetText() : "(no label)";
    }
    static std::string Field(OV::VGX::Form& page, int32_t id)
    {
        auto* field = dynamic_cast<OV::VGX::TextEditControl*>(page.FindControl(id));
        return field != nullptr ? field->GetText() : "(no field)";
    }
    static OV::VGX::SwitchControl* LinkSwitch(OV::VGX::Form& page, int32_t id)
    {
        return dynamic_cast<OV::VGX::SwitchControl*>(page.FindControl(id));
    }

    ScratchFolder scratch;
    std::string folder;
    int written = 0;
    MonolithReader* keptReader = nullptr;
    OV::VGX::ResourceContainer resources;
    std::vector<std::pair<String, String>> keyedTexts;
    // Declared after the resources and before the window, as members are destroyed in reverse
    // order: window, host, then the container.
    std::unique_ptr<TestHost> host;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window;
};

} // namespace LibraryInfoTesting

using LibraryInfoTesting::LibraryFiles;
using LibraryInfoTesting::LibraryPages;

TEST_F(LibraryPages, TheAboutPageReadsTheContainerBeforeThePlainFiles)
{
    // The same text in two encodings: the accented letter is C3 A9 in UTF-8 and E9 in
    // Windows-1252, the dash E2 80 93 and 96. The fields are expected to show the narrow form, so
    // the UTF-16 cases built from the first string expect the second.
    const std::string cafe = "Caf\xC3\xA9 strings \xE2\x80\x93 solo"; // UTF-8
    const std::string cafeNarrow = "Caf\xE9 strings \x96 solo";        // Windows-1252
    struct Case {
        const char* what;
        LibraryFiles files;
        std::string description, copyright;
    } cases[] = {
        {"member and plain file: the member",
         {std::map<std::string, std::string>{{"LibDescription.txt", "From the container"},
                                             {"LibCopyright.txt", "(c) member"}},
          {{"LibDescription.txt", "From the folder"}, {"LibCopyright.txt", "(c) folder"}}},
         "From the container", "(c) member"},
        {"behind a 170-byte patch header",
         {std::map<std::string, std::string>{{"LibDescription.txt", "Behind the header"}}, {}, true},
         "Behind the header", ""},
        {"a container without the member: the plain file",
         {std::map<std::string, std::string>{{"LibCopyright.txt", "(c) member"}},
          {{"LibDescription.txt", "From the folder"}}},
         "From the folder", "(c) member"},
        {"no container", {std::nullopt, {{"LibDescription.txt", "Plain only"}}}, "Plain only", ""},
        {"narrow", {std::nullopt, {{"LibDescription.txt", cafeNarrow}}}, cafeNarrow, ""},
        {"UTF-16 as the narrow one",
         {std::nullopt, {{"LibDescription.txt", LibraryInfoTesting::Utf16WithMark(cafe, true)}}}, cafeNarrow, ""},
        // The odd last byte is a character whose high half is zero.
        {"UTF-16 member without terminator, odd length",
         {std::map<std::string, std::string>{
              {"LibDescription.txt", LibraryInfoTesting::Utf16WithMark(cafe, false) + "x"}},
          {}},
         cafeNarrow + "x", ""},
        {"UTF-16 of the mark and one byte", {std::nullopt, {{"LibDescription.txt", "\xFF\xFEx"}}}, "x", ""},
        {"an empty description", {std::nullopt, {{"LibDescription.txt", ""}, {"LibCopyright.txt", "(c)"}}}, "???", "(c)"},
        {"an empty member",
         {std::map<std::string, std::string>{{"LibDescription.txt", ""}}, {{"LibDescription.txt", "unused"}}},
         "???", ""},
        {"neither", {std::nullopt, {}}, "???", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.files);
        LibraryAboutPage* page = ShowPage("LibraryAboutPage1", 195);
        ASSERT_NE(page, nullptr);
        // Name and version come from the library entry made in SetUp and not from the information
        // files, so they are the same in each case.
        EXPECT_EQ(Label(*page, 28), "Strings");
        EXPECT_EQ(Label(*page, 31), "1.3");
        EXPECT_EQ(Field(*page, 38), c.description);
        EXPECT_EQ(Field(*page, 30), c.copyright);
    }
}

TEST_F(LibraryPages, DamagedContainersShowNoDescriptionAndAllocateNothingLarge)
{
    const std::string text = "A description of the library";
    const std::map<std::string, std::string> members = {{"LibDescription.txt", text}};
    // The text has 28 bytes, so the stored sizes are 29, 4124 and two values just below 4 GB. The
    // first is a single byte too many; the last two would wrap a 32-bit sum of the member's offset
    // and size.
    for (uint32_t size : {uint32_t(text.size()) + 1, uint32_t(text.size()) + 4096, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        // Written anew for each size, because SetMemberSize expects to find the true size in the
        // entry.
        Write({members, {}, true});
        SetMemberSize(text, size);
        ResetLargestAllocation();
        LibraryAboutPage* page = ShowPage("LibraryAboutPage1", 195);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Field(*page, 38), "???");
        // The bound is 2 MiB and not a few bytes because the measured span covers the whole of
        // ShowPage, with its window and forms. A buffer of the claimed size would far exceed it in
        // the last two cases.
        EXPECT_LT(LargestAllocation(), 1L << 21);
    }
}

TEST_F(LibraryPages, TextsAreReadOnlyAsFarAsTheFileAndTheLimitReach)
{
    Write({std::nullopt, {{"LibDescription.txt", "0123456789"}}});
    const Path path = NativePath(folder + "/Info/LibDescription.txt");
    // Offsets and sizes against the ten bytes of the file. From offset 4 six bytes are left, so a
    // size of 0xFFFFFFF0 gives "456789"; at offset 10, and far beyond the end, nothing is left and
    // the text is empty.
    struct Case {
        uint32_t offset, size;
        std::string text;
    } cases[] = {
        {0, 10, "0123456789"}, {4, 3, "456"}, {4, 0xFFFFFFF0u, "456789"}, {10, 5, ""}, {0xFFFFFF00u, 0xFFu, ""},
    };
    for (const Case& c : cases) {
        ResetLargestAllocation();
        String text = ReadLibraryInfoText(path, c.offset, c.size);
        // An empty String may hold a null pointer, from which a std::string must not be built.
        EXPECT_EQ(std::string(text.Text() != nullptr ? text.Text() : ""), c.text) << c.offset << " " << c.size;
        EXPECT_LT(LargestAllocation(), 4096L) << c.offset << " " << c.size;
    }
    // A plain text beyond the limit: its first MiB.
    WriteBytes(folder + "/Info/LibDescription.txt", std::string(3 << 20, 'x'));
    // The location carries the file's full size of 3145728 bytes; the cut to LibraryInfoTextLimit
    // happens in the read. The allocation bound of 3 MiB shows that the file is not loaded whole
    // and shortened afterwards.
    const LibraryInfoLocation location = LocateLibraryInfoFile(LibraryInfoTesting::LibraryId, "LibDescription.txt");
    EXPECT_EQ(location.size, 3u << 20);
    ResetLargestAllocation();
    String text = ReadLibraryInfoText(location.path, location.offset, location.size);
    EXPECT_EQ(std::strlen(text.Text()), size_t(LibraryInfoTextLimit));
    EXPECT_LT(LargestAllocation(), 3L << 20);
    // A file that does not open: empty.
    String none = ReadLibraryInfoText(NativePath(folder + "/Info/none.txt"), 0, 10);
    EXPECT_TRUE(none.Text() == nullptr || *none.Text() == 0);
}

TEST_F(LibraryPages, WithoutLibraryTheAboutPageKeepsItsFormTexts)
{
    // The plain text belongs to library 7, so seeing it on one of these pages would mean that the
    // id was ignored.
    Write({std::nullopt, {{"LibDescription.txt", "Plain"}}});
    // With an id of zero or below the page leaves the form's own texts alone. A positive id that
    // is not in the list, 99 below, does replace them.
    for (int32_t id : {0, -3}) {
        LibraryAboutPage* page = ShowPage("LibraryAboutPage1", 195, id);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Label(*page, 28), "<Library_Title>") << id;
        EXPECT_EQ(Label(*page, 31), "1.0") << id;
        EXPECT_EQ(Field(*page, 38), "") << id;
    }
    // A library not installed: no name, no version, no texts.
    LibraryAboutPage* page = ShowPage("LibraryAboutPage1", 195, 99);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Label(*page, 28), "");
    EXPECT_EQ(Label(*page, 31), "???");
    EXPECT_EQ(Field(*page, 38), "???");
    EXPECT_EQ(Field(*page, 30), "");
}

TEST_F(LibraryPages, LinksAndCaptionsComeFromTheKeyedTextsAndTheLibrarysName)
{
    // Two pairs have the key "tab1_readme", and the first one counts, as page 1 expects its
    // address below.
    keyedTexts = {{"tab1_readme", "file:///readme.pdf"},     {"tab2_softupgrade", "https://up.example/"},
                  {"tab4_ov_forum", "https://forum.example/"}, {"tab4_lib_forum", "https://strings.example/forum"},
                  {"tab5_lib_faq", String()},                  {"tab1_readme", "second pair, never read"},
                  {"tab1_README", "another key"}};
    struct Link {
        int32_t id;
        const char* caption; // null: the form's own
        const char* address;
    };
    struct Case {
        const char* formClass;
        int32_t formId;
        const char* title;
        std::vector<Link> links;
    } cases[] = {
        {"LibraryAboutPage1", 195, "Strings", {{33, nullptr, "file:///readme.pdf"}}},
        {"LibraryAboutPage2", 196, "Strings updates", {{34, nullptr, "https://up.example/"}}},
        {"LibraryAboutPage4", 198, "Strings forum",
         {{34, "Enter Strings forum", "https://strings.example/forum"}, {35, nullptr, "https://forum.example/"}}},
        // A null text is an empty address; a key not listed one blank.
        {"LibraryAboutPage5", 199, "Strings support",
         {{35, "Strings online FAQ", ""}, {34, "Strings support", " "}}},
    };
    // No information files are needed here; the call only gives the library a fresh folder.
    Write({std::nullopt, {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formClass);
        LibraryAboutPage* page = ShowPage(c.formClass, c.formId);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetResourceId(), c.formId);
        EXPECT_EQ(Label(*page, 28), c.title);
        for (const Link& link : c.links) {
            OV::VGX::SwitchControl* button = LinkSwitch(*page, link.id);
            ASSERT_NE(button, nullptr) << link.id;
            EXPECT_EQ(button->url, link.address) << link.id;
            // The action is checked for the empty and the blank address too: a link without a
            // target is still a switch that opens an address.
            EXPECT_EQ(button->actionType, uint32_t(OV::VGX::SwitchOpenUrl)) << link.id;
            if (link.caption != nullptr) {
                EXPECT_EQ(button->item.GetText(), link.caption) << link.id;
            }
        }
    }
    // An unknown library: empty names in the texts, the links as before.
    LibraryAboutPage* page = ShowPage("LibraryAboutPage4", 198, 99);
    ASSERT_NE(page, nullptr);
    // With an empty name the fixed words stay as they are, spaces included: " forum" begins with
    // one and "Enter  forum" has two in a row.
    EXPECT_EQ(Label(*page, 28), " forum");
    EXPECT_EQ(LinkSwitch(*page, 34)->item.GetText(), "Enter  forum");
    EXPECT_EQ(LinkSwitch(*page, 35)->url, "https://forum.example/");
}
