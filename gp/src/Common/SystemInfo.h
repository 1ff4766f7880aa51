#pragma once
// What the library knows of the machine: operating system, user language and
// processor, read once at start-up.

#include <cstdint>
#include <string>

namespace OV::GP {

enum ProcessorFeature : uint32_t {
    FeatureMmx = 1u << 0,
    FeatureSse = 1u << 1,
    Feature3DNow = 1u << 2,
    FeatureSse2 = 1u << 3,
    FeatureSse3 = 1u << 4,
};

enum ProcessorExtendedFeature : uint32_t {
    ExtendedHyperThreading = 1u << 0,
    ExtendedLongMode = 1u << 1,
    ExtendedNoExecute = 1u << 2,
};

struct SystemInfoRecord {
    int32_t osCode = 0;
    int32_t osMajorVersion = 0;
    int32_t osMinorVersion = 0;
    int32_t languageCode = 5;
    int32_t processorClass = 0;
    int32_t processorRevision = 0;
    int32_t processorCount = 0;
    uint32_t featureFlags = 0;
    uint32_t extendedFlags = 0;
    std::string processorName;
};

extern SystemInfoRecord SystemInfo;

// Answers 1, or 0 when the system information cannot be read.
int ReadSystemInfo();

// The processor identification instruction's view of the processor.
struct ProcessorIdentity {
    uint32_t maximumLeaf = 0;
    char vendor[13] = {};
    uint32_t leaf1Ecx = 0, leaf1Edx = 0;
    uint32_t maximumExtendedLeaf = 0;
    char brand[49] = {};
    uint32_t extendedEdx = 0;
};

// Reads the identification leaves the way the flags need them.
ProcessorIdentity ReadProcessorIdentity();

// Feature flags, extended flags and name from an identity.
void IdentifyProcessor(const ProcessorIdentity& identity, uint32_t& featureFlags, uint32_t& extendedFlags,
                       std::string& name);
void IdentifyProcessor(uint32_t& featureFlags, uint32_t& extendedFlags, std::string& name);

// Language code of a locale name ("de_DE.UTF-8"): 0 English, 1 French,
// 2 German, 3 Japanese, 4 Spanish, 5 anything else.
int32_t LanguageCodeOfLocale(const char* locale);

// OS code of a version (major, minor), as the NT family reports it.
int32_t NtFamilyOsCode(int32_t major, int32_t minor);

} // namespace OV::GP
