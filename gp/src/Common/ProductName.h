#pragma once
// The product's name, where the program names itself to the user.

inline constexpr const char ProductName[] = "Vantrel2";
