#pragma once
// The converter's host folder (where it reads "vconvert.ini" and starts its
// logs) pointed at a folder of one test's own while an object of this
// lives, and back at the one before when it goes: a log the converter
// starts later never makes again a folder the test has removed.

#include <string>

class ConverterHostFolder {
public:
    // Makes the folder and, unless ini is empty, writes it as the folder's
    // "vconvert.ini".
    explicit ConverterHostFolder(const std::string& folder, const std::string& ini = "");
    ~ConverterHostFolder();
    ConverterHostFolder(const ConverterHostFolder&) = delete;
    ConverterHostFolder& operator=(const ConverterHostFolder&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};
