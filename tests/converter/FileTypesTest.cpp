/*
 * Checks the tables that link file kind codes, extensions and medium names, in both directions.
 * One text of code and extension pairs serves as the reference: the forward test compares each
 * position with it, and the backward test looks up each of its extensions and applies a short list
 * of exceptions. The predicates and medium names are tried over a range wider than the valid
 * codes, so a code accepted by mistake fails as surely as one left out.
 */
#include "converter/sources/FileTypes.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// The file kinds that have a default extension; every other code from 192
// to 384 has an empty position.
const char* const KindsWithExtensions =
    "192 .efe 193 .efa 194 .ede 195 .eda 196 .ins 197 .gkh 198 .wav 199 .aif 200 .s 201 .p 202 .gig 203 .bnk "
    "204 .seermusic 205 .img 206 .sf2 207 .ak3 208 .ak1 209 .esi 210 .eos 211 .rol 212 .krz 213 .k25 214 .k26 "
    "215 .ksQ 216 .kmp 217 .ksf 218 .sd2 219 .dls 220 .sou 221 .map 222 .e4b 223 .s3p 224 .prg 225 .exs "
    "227 .ins 228 .rex 229 .acd 230 .sd 231 .sdf 232 .akp 233 .akm 234 .rx2 235 .a3k 236 .a4k 237 .svd "
    "238 .svp 239 .pgm 240 .snd 250 .fxb 251 .fxp 252 .gsp 253 .prf 256 .sth 257 .sti 258 .stw 259 .sts "
    "263 .kit 264 .out 265 .sdk 266 .mlt 267 .vsb 268 .vsp 269 .vbp 270 .uty 271 .vqi 272 .vqm 273 .fxp "
    "274 .sp 275 .uds 276 .e3b 277 .e3x 278 .sxt 279 .w2v 280 .s1m 281 .txt 282 .94b 284 .404 285 .dr8 "
    "286 .tti 287 .vsl 288 .syi 291 .dat 292 .m5p 299 .art 300 .dp8 303 .exb 305 .svd 306 .em1 309 .ebl "
    "331 .pcg 332 .m5m 333 .vqs 343 .ds8 344 .qvd 345 .sfz 346 .mv0 348 .scg 349 .scm 350 .mp3 "
    "356 .wusiksnd 357 .wfi 364 .zgr 365 .si1 366 .aiff 372 .afi 373 .afp 374 .afs 375 .vqb 376 .w7v "
    "379 .klc 380 .dwv 382 .xml 383 .ind 384 .cmb";

// Reads pairs until extraction fails, so a malformed entry would end the table early. Codes
// without an extension are simply absent from the map.
std::map<int, std::string> ExtensionsByCode()
{
    std::map<int, std::string> table;
    std::istringstream in(KindsWithExtensions);
    int code;
    std::string extension;
    while (in >> code >> extension)
        table[code] = extension;
    return table;
}

TEST(FileTypes, EveryPositionOfTheExtensionList)
{
    const auto table = ExtensionsByCode();
    // Guards the reference text itself: a dropped or doubled code would change the count and
    // weaken the checks that follow.
    ASSERT_EQ(table.size(), 114u);
    std::string list;
    for (int code = FirstFileKind; code <= LastFileKind; ++code) {
        const std::string expected = table.count(code) ? table.at(code) : "";
        EXPECT_EQ(N(GetFileTypeExtension(code)), expected) << code;
        // Empty positions keep their separators, so 225, 226 and 227 give ".exs||.ins". Without
        // them each later extension would move to a lower code.
        list += (code > FirstFileKind ? "|" : "") + expected;
    }
    EXPECT_EQ(N(GetDefaultExtensionList()), list);
    // The first four codes are gaps inside the range, 191 and 385 lie just outside it, and 0 and
    // -1 are far below. All must give an empty text and not a neighbour's extension.
    for (int code : {226, 254, 326, 352, 191, 385, 0, -1})
        EXPECT_EQ(N(GetFileTypeExtension(code)), "") << code;
}

TEST(FileTypes, EveryExtensionOfTheListMapsBack)
{
    // The explicit steps win over the list; a doubled entry maps to its
    // first position, and the one entry with a capital is never found.
    const std::map<std::string, int> explicitCodes = {
        {".s", 201},   {".p", 200},    {".sts", 200},  {".prg", 223}, {".sp", 223},  {".m5m", 292},
        {".k25", 212}, {".k26", 212},  {".ebl", 303},  {".aiff", 199}, {".ins", 227}, {".fxp", 251},
        {".svd", 237}, {".ksQ", 0},
    };
    for (const auto& [code, extension] : ExtensionsByCode()) {
        const int expected = explicitCodes.count(extension) ? explicitCodes.at(extension) : code;
        EXPECT_EQ(FileTypeFromExtension(U(extension)), expected) << extension;
    }
    struct Case {
        std::u16string_view extension;
        FileType code;
    } cases[] = {{u".WAV", 198}, {u".Rx2", 234}, {u".in", 227}, {u".AIFF", 199}, {u".m5P", 292},
                 {u".KSQ", 0},  {u".zzz", 0},   {u"", 0},       {u"wav", 0},     {u".", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FileTypeFromExtension(c.extension), c.code) << N(c.extension);
}

TEST(FileTypes, KindPredicates)
{
    // Each member list is complete: the loop below requires true for the codes in it and false for
    // every other code from -1 to 400.
    struct Case {
        bool (*predicate)(FileType);
        std::vector<FileType> members;
    } cases[] = {
        {IsKurzweilFileType, {212, 213, 214}},
        {IsUnityFileType, {275}},
        {IsEmuBankFileType, {209, 210, 303}},
        {IsPulsarFileType, {200, 259}},
        {IsMesaFileType, {223, 224}},
        {IsAkaiProgramFileType, {207, 208}},
        {IsVantrelFileType, {271, 272, 333, 334}},
        {IsRecycleFileType, {228, 234}},
        {IsSampleFileType, {198, 199, 201, 217, 218, 229, 240, 309, 350, 369}},
    };
    for (const Case& c : cases)
        for (FileType code = -1; code <= 400; ++code)
            EXPECT_EQ(c.predicate(code), std::find(c.members.begin(), c.members.end(), code) != c.members.end())
                << code;
    EXPECT_TRUE(IsKurzweilExtension(u".k26"));
    EXPECT_FALSE(IsKurzweilExtension(u".K26")) << "extensions are passed lower-cased";
    EXPECT_TRUE(IsPulsarExtension(u".sts"));
    // The extension tests do not simply follow the codes. Kind 200 belongs to this group and has
    // .s as its default extension, yet .s is refused here, because as an extension it stands for
    // 201. In the same way .sp maps to 223 but is not accepted below.
    EXPECT_FALSE(IsPulsarExtension(u".s"));
    EXPECT_TRUE(IsMesaExtension(u".prg"));
    EXPECT_FALSE(IsMesaExtension(u".sp"));
}

TEST(FileTypes, CdNamesOfEveryMediumCode)
{
    const std::map<int, std::string> names = {
        {8, "Akai MPC CD"},      {9, "Synclavier CD"}, {10, "Akai CD"},   {11, "Emu CD"},
        {12, "Ensoniq CD"},      {13, "Kurzweil CD"},  {14, "Roland CD"}, {15, "Mac HFS CD"},
        {16, "Yamaha CD"},       {24, "Fairlight CD"}, {25, "Fairlight CD"}, {26, "Roland S-5x CD"},
        {27, "Emulator II CD"},  {352, "WaveFrame CD"}};
    for (int code = -1; code <= 400; ++code) {
        // A code without a name gives an empty text for all three path forms, even when the path
        // is an image.
        const bool named = names.count(code);
        const std::string name = named ? names.at(code) : "";
        EXPECT_EQ(N(GetCdTypeName(u"650", code)), name) << code;
        // An image, as a file path or as a device reference in braces, is a
        // virtual drive named after its file.
        const std::string image = named ? name.substr(0, name.size() - 2) + "Virtual Drive (x.iso)" : "";
        EXPECT_EQ(N(GetCdTypeName(u"C:\\images\\x.iso", code)), image) << code;
        EXPECT_EQ(N(GetCdTypeName(u"{C:\\images\\x.iso}", code)), image) << code;
    }
}

} // namespace
