/*
 * Checks the object that describes one item to a caller of the converter. CSamplerObject owns its
 * strings and starts from defaults, while SamplerObject is the plain struct that callers see.
 * DeliverObjectList turns a list of the former into one array of the latter, passes it to a
 * callback once and then empties the list. The callbacks here must therefore copy what the tests
 * want to look at afterwards.
 */
#include "converter/sources/CSamplerObject.h"
#include "converter/text/TextUtil.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(SamplerObject, DefaultsOfTheConverterAndOfAZeroedRequest)
{
    CSamplerObject item;
    EXPECT_EQ(item.SourcePath, nullptr);
    EXPECT_EQ(item.NameCopy, nullptr);
    // The numbers are joined with OR, so one that is not zero fails the check.
    EXPECT_EQ(item.LocatorP | item.LocatorV | item.LocatorL | item.LocatorS | item.FileType | item.LocatorF, 0);
    EXPECT_EQ(item.Translate, 0);
    EXPECT_EQ(item.FlagH, 1);
    EXPECT_EQ(item.IsFolder, 1);
    EXPECT_EQ(item.FlagR, 0);
    SamplerObject request{};
    EXPECT_EQ(request.FlagH, 0) << "the module zeroes its requests";
    EXPECT_EQ(request.IsFolder, 0);
}

TEST(SamplerObject, FreeingStringsClearsEveryPointerOnce)
{
    CSamplerObject item;
    // The name comes first and the path second, the other way round from the method's own name.
    item.SetPathAndName(u"Name", u"C:\\a\\Name.akp");
    item.DestSamplePath = DuplicateString(u"C:\\out");
    item.FreeStrings();
    for (char16_t* text : {item.SourcePath, item.DisplayName, item.ExtraText, item.DestProgramPath,
                           item.DestSamplePath, item.NameCopy})
        EXPECT_EQ(text, nullptr);
    // A second call must find null pointers, or it would free the same strings twice.
    item.FreeStrings();
}

TEST(SamplerObject, RenamingReplacesTheOldTextsEvenWhenGivenThem)
{
    CSamplerObject item;
    item.SetPathAndName(u"First", u"/a/First.akp");
    // The new path is the object's own string, so it has to be copied before the old one is freed.
    // The next call swaps both texts in the same way.
    item.SetPathAndName(u"Second", item.SourcePath);
    EXPECT_EQ(std::u16string(item.DisplayName), u"Second");
    EXPECT_EQ(std::u16string(item.SourcePath), u"/a/First.akp");
    item.SetPathAndName(item.SourcePath, item.DisplayName);
    EXPECT_EQ(std::u16string(item.DisplayName), u"/a/First.akp");
    EXPECT_EQ(std::u16string(item.SourcePath), u"Second");
}

TEST(SamplerObject, CopiesAreDeep)
{
    CSamplerObject original;
    original.SetPathAndName(u"Bank", u"C:\\lib\\Bank.sf2");
    original.LocatorP = 1;
    original.LocatorF = 6;
    original.Translate = 1;
    original.FlagR = 1;
    CSamplerObject copy;
    // The original has no ExtraText, so the copy must drop its old text and end with null instead
    // of keeping it.
    copy.ExtraText = DuplicateString(u"old");
    copy.CopyFrom(original);
    EXPECT_NE(copy.SourcePath, original.SourcePath);
    EXPECT_EQ(std::u16string(copy.SourcePath), u"C:\\lib\\Bank.sf2");
    EXPECT_EQ(copy.ExtraText, nullptr);
    EXPECT_EQ(copy.LocatorP, 1);
    EXPECT_EQ(copy.LocatorF, 6);
    EXPECT_EQ(copy.Translate, 1);
    EXPECT_EQ(copy.FlagR, 1);
}

struct Received {
    int calls = 0;
    // Starts at -1 so that a delivered count of 0 can be told from no delivery.
    int32_t count = -1;
    const SamplerObject* items = nullptr;
    std::vector<std::string> paths, names, itemNames;
    std::vector<std::ptrdiff_t> strides;
};

// Copies the texts into strings while the array is still there. A null text is recorded as
// "(null)", which keeps it apart from an empty one, and strides holds the distance in bytes
// between neighbouring items.
int Receive(const SamplerObject* items, int32_t count, void* context)
{
    auto& received = *static_cast<Received*>(context);
    ++received.calls;
    received.count = count;
    received.items = items;
    for (int32_t i = 0; i < count; ++i) {
        received.paths.push_back(items[i].SourcePath ? N(items[i].SourcePath) : "(null)");
        received.names.push_back(items[i].DisplayName ? N(items[i].DisplayName) : "(null)");
        received.itemNames.push_back(items[i].NameCopy ? N(items[i].NameCopy) : "(null)");
        if (i > 0)
            received.strides.push_back(reinterpret_cast<const char*>(&items[i]) -
                                       reinterpret_cast<const char*>(&items[i - 1]));
    }
    return 0;
}

TEST(SamplerObject, AnEmptyListIsDeliveredAsNullAndZeroOnce)
{
    SamplerObjectList list;
    Received received;
    DeliverObjectList(list, Receive, &received);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.count, 0);
    EXPECT_EQ(received.items, nullptr);
}

TEST(SamplerObject, ItemsAreDeliveredContiguouslyWithCallerPaths)
{
    // A Windows path arrives in the caller's form, as "/lib/a.akp". In the second row just the
    // part in braces is changed, and "650\PART B" and "Partition B", which have no drive, stay as
    // they are.
    struct Source {
        const char16_t* path;
        const char16_t* name;
        const char16_t* itemName;
    } sources[] = {{u"C:\\lib\\a.akp", u"name", u"C:\\lib"},
                   {u"{C:\\img\\x.iso}\\PART A", nullptr, u"C:\\lib"},
                   {u"650\\PART B", u"name", u"Partition B"}};
    SamplerObjectList list;
    for (const Source& source : sources) {
        auto item = std::make_unique<CSamplerObject>();
        item->SourcePath = DuplicateString(source.path);
        item->DisplayName = DuplicateString(source.name);
        item->NameCopy = DuplicateString(source.itemName);
        list.push_back(std::move(item));
    }
    Received received;
    DeliverObjectList(list, Receive, &received);
    EXPECT_TRUE(list.empty()) << "the list is freed after the callback";
    ASSERT_EQ(received.count, 3);
    EXPECT_EQ(received.strides, (std::vector<std::ptrdiff_t>{sizeof(SamplerObject), sizeof(SamplerObject)}));
    // A callback steps through the array by this size, so a field added to the struct would break
    // callers built with the old one.
    EXPECT_EQ(sizeof(SamplerObject), 88u);
    EXPECT_EQ(received.paths, (std::vector<std::string>{"/lib/a.akp", "{/img/x.iso}\\PART A", "650\\PART B"}));
    EXPECT_EQ(received.names, (std::vector<std::string>{"name", "(null)", "name"}));
    EXPECT_EQ(received.itemNames, (std::vector<std::string>{"/lib", "/lib", "Partition B"}));
}

// This copies the struct with its pointers, not the texts behind them, so just the numbers and
// flags may be read once the delivery is over.
int KeepFirstItem(const SamplerObject* items, int32_t count, void* context)
{
    if (count > 0)
        *static_cast<SamplerObject*>(context) = items[0];
    return 0;
}

TEST(SamplerObject, ANumberOrFlagOfAnItemIsNeverReplacedByADefault)
{
    // The elements handed over start from the defaults (has children and
    // convertible set), so cleared flags must be copied like every number.
    auto item = std::make_unique<CSamplerObject>();
    // A negative number must arrive as it is and not be taken for one that was never set.
    item->LocatorP = -1;
    item->LocatorV = 2;
    item->LocatorL = 3;
    item->LocatorS = 4;
    item->FileType = 206;
    item->LocatorF = 6;
    item->Translate = 1;
    item->FlagH = 0;
    item->IsFolder = 0;
    item->FlagR = 1;
    SamplerObjectList list;
    list.push_back(std::move(item));
    // Starts zeroed, so the two cleared flags would match even without a delivery; the numbers
    // that are not zero show that the item was copied.
    SamplerObject received{};
    DeliverObjectList(list, KeepFirstItem, &received);
    EXPECT_EQ(std::vector<int32_t>({received.LocatorP, received.LocatorV, received.LocatorL, received.LocatorS,
                                    received.FileType, received.LocatorF}),
              std::vector<int32_t>({-1, 2, 3, 4, 206, 6}));
    EXPECT_EQ(std::vector<int>({received.Translate, received.FlagH, received.IsFolder, received.FlagR}),
              std::vector<int>({1, 0, 0, 1}));
}

} // namespace
