/*
 * Fills the global SystemInfo record from uname, the locale variables and the CPUID instruction.
 * ReadProcessorIdentity only collects raw register values and IdentifyProcessor only interprets
 * them, so the interpretation also works on an identity built by hand. ReadSystemInfo runs it all
 * and answers 0, with the record untouched, when uname fails.
 */
#include "gp/src/Common/SystemInfo.h"

#include <cpuid.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace OV::GP {

SystemInfoRecord SystemInfo;

namespace {

struct Registers {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Registers Cpuid(uint32_t leaf)
{
    Registers r;
    __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

void CopyRegisters(char* out, const Registers& r)
{
    // The brand text runs through the registers in this order, unlike the vendor text, which goes
    // EBX, EDX, ECX.
    std::memcpy(out, &r.eax, 4);
    std::memcpy(out + 4, &r.ebx, 4);
    std::memcpy(out + 8, &r.ecx, 4);
    std::memcpy(out + 12, &r.edx, 4);
}

// Intel architecture processor class from family and model.
int32_t ProcessorClassOf(int32_t family, int32_t model, int32_t current)
{
    switch (family) {
    case 1:
    case 2:
        // These families keep the class already recorded.
        return current;
    case 3:
        return 1;
    case 4:
        return 2;
    case 5:
        return 3;
    case 6:
        return model == 9 || model == 13 ? 6 : 4;
    case 15:
        return 5;
    default:
        return 4;
    }
}

} // namespace

ProcessorIdentity ReadProcessorIdentity()
{
    ProcessorIdentity id;
    Registers leaf0 = Cpuid(0);
    id.maximumLeaf = leaf0.eax;
    std::memcpy(id.vendor, &leaf0.ebx, 4);
    std::memcpy(id.vendor + 4, &leaf0.edx, 4);
    std::memcpy(id.vendor + 8, &leaf0.ecx, 4);
    if (id.maximumLeaf != 0) {
        Registers leaf1 = Cpuid(1);
        id.leaf1Ecx = leaf1.ecx;
        id.leaf1Edx = leaf1.edx;
    }
    id.maximumExtendedLeaf = Cpuid(0x80000000).eax;
    // The answer counts as a highest extended leaf only above 0x80000000; otherwise no extended
    // leaf is read.
    if (id.maximumExtendedLeaf > 0x80000000) {
        // The second test means leaf <= maximumExtendedLeaf. Each leaf gives 16 characters, so
        // 0x80000003 fills the brand from offset 16.
        for (uint32_t leaf = 0x80000002; leaf <= 0x80000004 && id.maximumExtendedLeaf > leaf - 1; ++leaf)
            CopyRegisters(id.brand + 16 * (leaf - 0x80000002), Cpuid(leaf));
        id.extendedEdx = Cpuid(0x80000001).edx;
    }
    return id;
}

void IdentifyProcessor(const ProcessorIdentity& id, uint32_t& featureFlags, uint32_t& extendedFlags,
                       std::string& name)
{
    featureFlags = 0;
    extendedFlags = 0;
    if (id.maximumLeaf != 0) {
        if (id.leaf1Edx & (1u << 23))
            featureFlags |= FeatureMmx;
        if (id.leaf1Edx & (1u << 25))
            featureFlags |= FeatureSse;
        if (id.leaf1Edx & (1u << 26))
            featureFlags |= FeatureSse2;
        if (id.leaf1Ecx & (1u << 0))
            featureFlags |= FeatureSse3;
        if (id.leaf1Edx & (1u << 28))
            extendedFlags |= ExtendedHyperThreading;
    }
    if (id.maximumExtendedLeaf > 0x80000000) {
        // The 3DNow bit is ignored on Intel processors. All 12 vendor characters are compared, so
        // no terminator is needed for it.
        if ((id.extendedEdx & (1u << 31)) && std::strncmp(id.vendor, "GenuineIntel", 12) != 0)
            featureFlags |= Feature3DNow;
        if (id.extendedEdx & (1u << 29))
            extendedFlags |= ExtendedLongMode;
        if (id.extendedEdx & (1u << 20))
            extendedFlags |= ExtendedNoExecute;
    }
    // The brand is preferred, without its leading padding blanks; the vendor text stands in when
    // there is none.
    if (id.brand[0] != 0) {
        const char* brand = id.brand;
        while (*brand == ' ')
            ++brand;
        name = brand;
    } else if (id.vendor[0] != 0) {
        name = id.vendor;
    } else {
        name = "<Unkown>";
    }
}

void IdentifyProcessor(uint32_t& featureFlags, uint32_t& extendedFlags, std::string& name)
{
    IdentifyProcessor(ReadProcessorIdentity(), featureFlags, extendedFlags, name);
}

int32_t LanguageCodeOfLocale(const char* locale)
{
    // Also covers the locale "C", and makes reading locale[2] below valid, as it is at worst the
    // terminator.
    if (!locale || std::strlen(locale) < 2)
        return 5;
    static constexpr struct {
        const char* prefix;
        int32_t code;
    } languages[] = {{"en", 0}, {"fr", 1}, {"de", 2}, {"ja", 3}, {"es", 4}};
    for (const auto& language : languages)
        if (std::strncmp(locale, language.prefix, 2) == 0 && (locale[2] == 0 || locale[2] == '_' ||
                                                              locale[2] == '.' || locale[2] == '@'))
            return language.code;
    return 5;
}

int32_t NtFamilyOsCode(int32_t major, int32_t minor)
{
    // From major version 5 on only the minor version counts: 4.19 gives 5, 6.0 gives 6 and 6.8
    // gives 7.
    if (major < 5)
        return 5;
    return minor == 0 ? 6 : 7;
}

int ReadSystemInfo()
{
    utsname name;
    if (::uname(&name) != 0)
        return 0;
    int major = 0, minor = 0;
    // Reads only the leading numbers: "6.8.0-45-generic" gives 6 and 8. A release that does not
    // start with a number leaves both at 0, which gives code 5.
    std::sscanf(name.release, "%d.%d", &major, &minor);
    SystemInfo.osCode = NtFamilyOsCode(major, minor);
    SystemInfo.osMajorVersion = major;
    SystemInfo.osMinorVersion = minor;

    // The POSIX order of precedence for messages; an empty variable counts as unset. With none
    // set, the null pointer gives language code 5.
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
        locale = std::getenv("LC_MESSAGES");
    if (!locale || !*locale)
        locale = std::getenv("LANG");
    SystemInfo.languageCode = LanguageCodeOfLocale(locale);

    // Without leaf 1 the registers stay zero, so family 0 falls to the default class 4.
    Registers leaf1 = Cpuid(0).eax != 0 ? Cpuid(1) : Registers{};
    // Only the four-bit base fields are used. An EAX of 0x306A9 gives family 6, model 10 and
    // stepping 9, hence class 4 and revision 0xA09.
    int32_t family = (leaf1.eax >> 8) & 0xF;
    int32_t model = (leaf1.eax >> 4) & 0xF;
    SystemInfo.processorClass = ProcessorClassOf(family, model, SystemInfo.processorClass);
    SystemInfo.processorRevision = (model << 8) | (leaf1.eax & 0xF);
    // Counts the processors online now, which can be fewer than those configured.
    SystemInfo.processorCount = static_cast<int32_t>(::sysconf(_SC_NPROCESSORS_ONLN));
    IdentifyProcessor(SystemInfo.featureFlags, SystemInfo.extendedFlags, SystemInfo.processorName);
    return 1;
}

} // namespace OV::GP
