#pragma once
// What the information box of the file views says about a selected row,
// read from the file itself: for a sample its channels, rate, resolution,
// length and size; for a patch its format, creator, total sample size,
// content library and object counts, from its 170-byte header in either
// byte order (or the first-generation header).

#include <cstdint>
#include <string>

struct FileRowData;

struct BrowserRowInfo {
    std::string title;
    // 0 none, 1 a patch, 2 a sample, 1000 + n an instrument of library
    // picture n.
    int32_t icon = 0;
    std::string description;
    std::string webAddress;
};

// A sample of the browser's kinds, or an audio file outside the
// converter's locations.
bool IsSampleRow(const FileRowData& row);

// Null: "nothing selected". Rows of other kinds than samples and patches
// say nothing.
BrowserRowInfo DescribeBrowserRow(const FileRowData* row);

// The description of a patch file's first 170 bytes: a header of the
// current format in either byte order, else a first-generation header;
// null for a header that could not be read.
BrowserRowInfo DescribePatchHeader(const unsigned char* header, const std::string& title);
