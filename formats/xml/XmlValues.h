#pragma once
// The conversions of patch values, the same for every element reader and
// independent of the process locale:
// - integers are decimal (leading white space, an optional sign, digits up
//   to the first other character; no digits read as 0), taken to 64 bits
//   with saturation and stored as the low bits that fit the field;
// - reals are the C library's decimal (or hexadecimal) reals narrowed to the
//   field; a value that is not finite in its field ("inf", "nan", "1e999"
//   for a float) leaves the field as it was, text that is no number reads 0;
// - booleans are true exactly for "yes";
// - versions are "%hx.%hx", kept as major × 256 + minor.

#include <cstdint>
#include <type_traits>

int64_t ParseXmlInteger(const char* text);
// An index that selects a record: the decimal value held to the 32-bit range,
// so that no larger number stands for a valid index.
int32_t ParseXmlIndex(const char* text);
// False when the value is not a finite double.
bool ParseXmlReal(const char* text, double& value);
bool IsXmlYes(const char* text);
// False unless both numbers parse and major × 256 + minor is not 0; the
// result is then its low 16 bits.
bool ParseXmlVersion(const char* text, uint16_t& version);

template <typename Integer>
void StoreXmlInteger(Integer& field, const char* text)
{
    static_assert(std::is_integral_v<Integer>);
    field = Integer(std::make_unsigned_t<Integer>(uint64_t(ParseXmlInteger(text))));
}

inline void StoreXmlReal(double& field, const char* text)
{
    double value;
    if (ParseXmlReal(text, value))
        field = value;
}

void StoreXmlReal(float& field, const char* text);

inline void StoreXmlBool(bool& field, const char* text) { field = IsXmlYes(text); }
inline void StoreXmlBool(uint8_t& field, const char* text) { field = IsXmlYes(text) ? 1 : 0; }

inline void StoreXmlVersion(uint16_t& field, const char* text)
{
    uint16_t version;
    if (ParseXmlVersion(text, version))
        field = version;
}

// A signed version field (the instrument's) takes the same 16 bits.
inline void StoreXmlVersion(int16_t& field, const char* text)
{
    uint16_t version;
    if (ParseXmlVersion(text, version))
        field = int16_t(version);
}
