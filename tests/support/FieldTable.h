#pragma once
// Compares a table of named fields with their expected values, reporting
// every mismatch by name.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

struct ExpectedField {
    std::string name;
    double actual;
    double expected;
};

inline void ExpectFields(std::initializer_list<ExpectedField> fields)
{
    for (const ExpectedField& f : fields)
        EXPECT_EQ(f.expected, f.actual) << f.name;
}
