#pragma once
// The saved-search slots, carried from run to run in the key
// "Vantrel2\searches": each null or the stored text of a path.

#include "gp/src/Common/String.h"

#include <array>

constexpr int SavedSearchCount = 100;

std::array<String, SavedSearchCount>& SavedSearches();

// Reads the values "%04dspt"; a text without "@" is read as a native path
// and kept in stored form; a missing value leaves its slot as it is. The
// store is open for the product key again afterwards.
void LoadSavedSearches();
// Writes every slot that is not null.
void SaveSavedSearches();
