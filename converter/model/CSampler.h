#pragma once
// The conversion target every driver hands its results to. The slot order
// is fixed: drivers call the operations through the table.
#include "converter/text/TextUtil.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CVantrelStruct;
struct SamplerObject;

// The written-files table: column 0 a produced file, column 1 the name a
// temporary sample is referenced by (its file name is the row number),
// columns 2 and 3 the driver's own. A row is in use when column 0 is not
// empty.
using FileTableRow = std::array<std::u16string, 4>;
using FileTable = std::vector<FileTableRow>;
constexpr int FileTableRows = 3000;

class CSampler {
public:
    virtual ~CSampler() = default;
    virtual void SetSourceObject(const SamplerObject* request) = 0;
    // Closes the program whose zones were added since the last one; always 2.
    virtual int AddProgram(std::u16string_view folder, std::u16string_view programName, bool writeNow,
                           TextList& writtenPaths) = 0;
    // 1 when the zone is skipped, 2 when it was added.
    virtual int AddSample(CVantrelStruct& zone) = 0;
    // Writes the stored programs as one file; always 2.
    virtual int WriteFile(std::u16string_view folder, std::u16string_view title, TextList& writtenPaths) = 0;
    virtual int SetFileTable(const FileTable& table) = 0;
    virtual int AddFileEntry(std::u16string_view a, std::u16string_view b, std::u16string_view c) = 0;
    virtual int GetFileEntryCount() const = 0;
    virtual void SetUseSampleIndex(const uint8_t* flag) = 0;
    virtual uint8_t UsesSampleIndex() const = 0;
    virtual void SetOutputOption(const int* value) = 0;

    // Other names some drivers use for slots 8 and 9.
    void SetCancelFlag(const uint8_t* flag) { SetUseSampleIndex(flag); }
    uint8_t IsCancelled() const { return UsesSampleIndex(); }
};
