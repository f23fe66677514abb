#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// A whole number of years with the matching Russian word: "1 год", "2 года", "5 лет".
std::string AgeString(std::int16_t agenum);

std::string MassCaption(int kg);                           // "65 кг"
std::string PressureCaption(int systolic, int diastolic);  // "110 / 80"
std::string TimeCaption(int seconds);                      // "10 сек"

// The leading, optionally signed, decimal integer of a caption ("20 лет" -> 20,
// "-38 лет" -> -38). Leading spaces and tabs are skipped; a caption without a number gives 0;
// numbers beyond the int range saturate.
int LeadingNumber(std::string_view caption);

}  // namespace core
