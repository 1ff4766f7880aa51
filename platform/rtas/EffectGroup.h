#pragma once
// The kit's plug-in group: what the host learns about the module (name,
// version, maker, options) and its effect types, each of which creates the
// processes of one stem format. The module's NewPlugIn builds the one group
// of the module through CreatePlugInGroup, which the plug-in defines.

#include <cstdint>
#include <string>
#include <vector>

class CEffectProcessMIDI;

// Makes a new process; null when it cannot be made.
using ProcessFactory = CEffectProcessMIDI* (*)();

class CEffectType {
public:
    CEffectType(uint32_t identifier, uint32_t signature, int32_t category)
        : identifier_(identifier), signature_(signature), category_(category)
    {
    }
    CEffectType(const CEffectType&) = delete;
    CEffectType& operator=(const CEffectType&) = delete;
    virtual ~CEffectType() = default;

    void DefineTypeNames(const char* name) { name_ = name != nullptr ? name : ""; }
    void DefinePageTableResource(const char* name) { pageTable_ = name != nullptr ? name : ""; }
    void DefineStemFormats(int32_t input, int32_t output)
    {
        inputStemFormat_ = input;
        outputStemFormat_ = output;
    }
    void AddGestalt(int32_t code) { capabilities_.push_back(code); }
    void DefineTypeOption(int32_t option) { typeOption_ = option; }
    void DefineProcessFactory(ProcessFactory factory) { factory_ = factory; }

    uint32_t GetIdentifier() const { return identifier_; }
    uint32_t GetSignature() const { return signature_; }
    int32_t GetCategory() const { return category_; }
    const std::string& GetName() const { return name_; }
    const std::string& GetPageTableResource() const { return pageTable_; }
    int32_t GetInputStemFormat() const { return inputStemFormat_; }
    int32_t GetOutputStemFormat() const { return outputStemFormat_; }
    const std::vector<int32_t>& GetGestalts() const { return capabilities_; }
    int32_t GetTypeOption() const { return typeOption_; }
    ProcessFactory GetProcessFactory() const { return factory_; }

private:
    uint32_t identifier_;
    uint32_t signature_;
    int32_t category_;
    std::string name_;
    std::string pageTable_;
    int32_t inputStemFormat_ = 1;
    int32_t outputStemFormat_ = 1;
    std::vector<int32_t> capabilities_;
    int32_t typeOption_ = 0;
    ProcessFactory factory_ = nullptr;
};

class CEffectTypeRTAS final : public CEffectType {
public:
    using CEffectType::CEffectType;
};

// The channels of a stem format: 0 mono, 1 stereo.
inline int32_t StemFormatChannels(int32_t format) { return format == 0 ? 1 : 2; }

class CProcessGroupInterface {
public:
    virtual ~CProcessGroupInterface() = default;
    virtual int32_t GetNumEffectTypes() = 0;
    // Null for an index outside the list.
    virtual CEffectType* GetEffectType(int32_t index) = 0;
};

class CEffectGroupMIDI : public CProcessGroupInterface {
public:
    CEffectGroupMIDI() = default;
    CEffectGroupMIDI(const CEffectGroupMIDI&) = delete;
    CEffectGroupMIDI& operator=(const CEffectGroupMIDI&) = delete;
    ~CEffectGroupMIDI() override;

    // A kit-wide option the kit's processes test.
    static void SetModuleOption(bool on);
    static bool GetModuleOption();

    void DefineGroupName(const char* name, uint32_t version);
    void DefineManufacturerName(const char* text, uint32_t identifier);
    void AddGroupGestalt(int32_t option) { groupOptions_.push_back(option); }
    // Takes over the effect type.
    void AddEffectType(CEffectType* type) { types_.push_back(type); }

    // The kit asks the plug-in for its effect types when the host first
    // wants them.
    int32_t GetNumEffectTypes() override;
    CEffectType* GetEffectType(int32_t index) override;

    const std::string& GetGroupName() const { return name_; }
    uint32_t GetGroupVersion() const { return version_; }
    const std::string& GetManufacturerName() const { return manufacturer_; }
    uint32_t GetManufacturerID() const { return manufacturerId_; }
    const std::vector<int32_t>& GetGroupGestalts() const { return groupOptions_; }

protected:
    virtual void CreateEffectTypes() = 0;

private:
    void EnsureEffectTypes();

    std::string name_;
    uint32_t version_ = 0;
    std::string manufacturer_;
    uint32_t manufacturerId_ = 0;
    std::vector<int32_t> groupOptions_;
    std::vector<CEffectType*> types_;
    bool typesCreated_ = false;
};

// Defined by the plug-in: a new group, or null.
CProcessGroupInterface* CreatePlugInGroup();

// The group NewPlugIn made; null before and after.
CProcessGroupInterface* GetKitGroup();
// Deletes the group NewPlugIn made, under the kit's lock, and forgets it.
void DeleteKitGroup();
// For the tests of a failed open: the next NewPlugIn makes no group and
// answers the kit's failure.
void FailNextKitGroupCreation();

extern "C" {
// The kit's creation entry: builds the module's group unless it exists.
// Answers 0, or the kit's error code when no group could be made.
int16_t NewPlugIn(int32_t argument);
}
