/*
 * Translates between file-type codes, extensions and display names using fixed tables and no
 * stored state. The extension list works by position: a code selects its entry, and an extension's
 * place in the list gives back its code. The reverse lookup first consults a table of exceptions,
 * so the two directions are not exact inverses. The small predicates group codes or extensions
 * that callers treat alike.
 */
#include "converter/sources/FileTypes.h"

#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Entry i belongs to code 192 + i. ".ins", ".fxp" and ".svd" appear twice;
// ".ksQ" keeps its capital, so no lower-cased extension finds it.
constexpr std::u16string_view DefaultExtensions =
    u".efe|.efa|.ede|.eda|.ins|.gkh|.wav|.aif|.s|.p|.gig|.bnk|.seermusic|.img|.sf2|.ak3|.ak1|.esi|"
    u".eos|.rol|.krz|.k25|.k26|.ksQ|.kmp|.ksf|.sd2|.dls|.sou|.map|.e4b|.s3p|.prg|.exs||.ins|.rex|.acd|"
    u".sd|.sdf|.akp|.akm|.rx2|.a3k|.a4k|.svd|.svp|.pgm|.snd||||||||||.fxb|.fxp|.gsp|.prf|||.sth|.sti|"
    u".stw|.sts||||.kit|.out|.sdk|.mlt|.vsb|.vsp|.vbp|.uty|.vqi|.vqm|.fxp|.sp|.uds|.e3b|.e3x|.sxt|"
    u".w2v|.s1m|.txt|.94b||.404|.dr8|.tti|.vsl|.syi|||.dat|.m5p|||||||.art|.dp8|||.exb||.svd|.em1|||"
    u".ebl||||||||||||||||||||||.pcg|.m5m|.vqs||||||||||.ds8|.qvd|.sfz|.mv0||.scg|.scm|.mp3||||||"
    u".wusiksnd|.wfi|||||||.zgr|.si1|.aiff||||||.afi|.afp|.afs|.vqb|.w7v|||.klc|.dwv||.xml|.ind|.cmb";

bool OneOf(FileType code, std::initializer_list<FileType> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool OneOf(std::u16string_view text, std::initializer_list<std::u16string_view> texts)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

std::u16string GetDefaultExtensionList() { return std::u16string(DefaultExtensions); }

std::u16string GetFileTypeExtension(FileType code)
{
    if (code < FirstFileKind || code > LastFileKind)
        return {};
    // An entry's position is its code, so the split has to keep empty entries: 198 - 192 = 6
    // selects ".wav". Adding or removing an entry in the middle of the list would shift the code
    // of each entry after it.
    TextList entries;
    TextUtil::SplitAndTrim(DefaultExtensions, u"|", entries);
    return entries[static_cast<std::size_t>(code - FirstFileKind)];
}

FileType FileTypeFromExtension(std::u16string_view extension)
{
    // Checked in this order before the list; the list's first match follows.
    static constexpr struct {
        // Entries must be lower case with their dot, as they are compared with the lower-cased
        // input.
        std::u16string_view extension;
        FileType code;
    } Explicit[] = {
        {u".wav", 198}, {u".aif", 199}, {u".aiff", 199}, {u".snd", 240}, {u".pgm", 239}, {u".s", 201},
        {u".exb", 303}, {u".exs", 225}, {u".ins", 227},  {u".in", 227},  {u".sd2", 218}, {u".s3p", 223},
        {u".sp", 223},  {u".gig", 202}, {u".fxp", 251},  {u".akp", 232}, {u".kit", 263}, {u".m5p", 292},
        {u".m5m", 292}, {u".sf2", 206}, {u".p", 200},    {u".sts", 200}, {u".prg", 223}, {u".rex", 228},
        {u".rx2", 234}, {u".krz", 212}, {u".k25", 212},  {u".k26", 212}, {u".sxt", 278}, {u".ebl", 303},
        {u".txt", 281},
    };
    const std::u16string lower = TextUtil::ToLower(extension);
    // Must come before the list search, where an empty text would match the first empty entry and
    // return that entry's code.
    if (lower.empty())
        return 0;
    // These override the list's positions. ".ins" gives 227 although the list has it first at 192
    // + 4 = 196, and ".k25" and ".k26" both fold into 212, the code of ".krz".
    for (const auto& entry : Explicit)
        if (entry.extension == lower)
            return entry.code;
    TextList entries;
    TextUtil::SplitAndTrim(DefaultExtensions, u"|", entries);
    // For a repeated extension without an explicit code the earlier position wins: ".svd" gives
    // 192 + 45 = 237.
    auto found = std::find(entries.begin(), entries.end(), lower);
    return found == entries.end() ? 0 : FirstFileKind + static_cast<FileType>(found - entries.begin());
}

bool IsKurzweilFileType(FileType code) { return code >= 212 && code <= 214; }
// Compares exactly, as do the other extension tests here: the caller passes the extension in lower
// case with its dot, since ".KRZ" would not match.
bool IsKurzweilExtension(std::u16string_view extension) { return OneOf(extension, {u".krz", u".k25", u".k26"}); }
bool IsUnityFileType(FileType code) { return code == 275; }
// 303 is the code that FileTypeFromExtension gives to both ".exb" and ".ebl", so either one counts
// as a bank.
bool IsEmuBankFileType(FileType code) { return OneOf(code, {209, 210, 303}); }
bool IsPulsarFileType(FileType code) { return code == 200 || code == 259; }
bool IsPulsarExtension(std::u16string_view extension) { return OneOf(extension, {u".p", u".sts"}); }
bool IsMesaFileType(FileType code) { return code == 223 || code == 224; }
bool IsMesaExtension(std::u16string_view extension) { return OneOf(extension, {u".s3p", u".prg"}); }
bool IsAkaiProgramFileType(FileType code) { return code == 207 || code == 208; }
bool IsVantrelFileType(FileType code) { return OneOf(code, {271, 272, 333, 334}); }
bool IsRecycleFileType(FileType code) { return code == 228 || code == 234; }
bool IsSampleFileType(FileType code) { return OneOf(code, {198, 199, 201, 217, 218, 229, 240, 309, 350, 369}); }

std::u16string GetCdTypeName(std::u16string_view path, FileType code)
{
    std::u16string_view name;
    switch (code) {
    case 8: name = u"Akai MPC CD"; break;
    case 9: name = u"Synclavier CD"; break;
    case 10: name = u"Akai CD"; break;
    case 11: name = u"Emu CD"; break;
    case 12: name = u"Ensoniq CD"; break;
    case 13: name = u"Kurzweil CD"; break;
    case 14: name = u"Roland CD"; break;
    case 15: name = u"Mac HFS CD"; break;
    case 16: name = u"Yamaha CD"; break;
    case 24:
    case 25: name = u"Fairlight CD"; break;
    case 26: name = u"Roland S-5x CD"; break;
    case 27: name = u"Emulator II CD"; break;
    case 352: name = u"WaveFrame CD"; break;
    default: return {};
    }
    // A path starting with a digit is a drive number and takes the name as it is. Otherwise the
    // last two characters are cut, so each name above must end in "CD": "Akai CD" becomes "Akai ",
    // and its remaining space separates it from "Virtual Drive".
    if (StartsWithDigit(path))
        return std::u16string(name);
    // An image given as a device reference keeps its file between braces.
    return TextUtil::Left(static_cast<int>(name.size()) - 2, name) + u"Virtual Drive (" +
           PathUtil::GetFileName(TextUtil::BraceContent(path)) + u")";
}
