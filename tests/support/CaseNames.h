#pragma once
// Names for the cases of a parameterised suite, so that each test keeps one
// name from run to run: GoogleTest and CTest take letters, digits and
// underscores.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// A name generator that names each case after its `name` field, with every
// other character than a letter or a digit made an underscore.
struct NameFieldOfCase {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};
