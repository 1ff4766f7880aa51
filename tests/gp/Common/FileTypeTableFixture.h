#pragma once
// Tests that need the library's file-type table set it up for themselves and
// free it again, unless the library's start-up already did.

#include "gp/src/Common/FileTypes.h"

#include <gtest/gtest.h>

class FileTypeTableTest : public ::testing::Test {
protected:
    void SetUp() override { ownsTable_ = OV::GP::InitFileTypes(); }
    void TearDown() override
    {
        if (ownsTable_)
            OV::GP::ExitFileTypes();
    }

private:
    bool ownsTable_ = false;
};
