/*
 * Table tests for picking the next preset number and for parsing stored text. Each NextCase gives
 * the stored last index and the numbers in use, and the parameterised test compares
 * NextPresetNumber's answer with the expected one. The remaining tests cover full ranges at the
 * top and the parsers' limits.
 */
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "case_names.h"
#include "preset_values.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint32 kMax = std::numeric_limits<qint32>::max();

// The expected number is the larger of last index and highest key, plus one: index 1 with keys 1
// and 7 gives 8. Text that does not parse counts as absent. When a key already sits at kMax, the
// lowest free number is expected instead.
struct NextCase {
    const char* what;
    QString lastIndex;
    QList<qint32> used;
    std::optional<qint32> next;
};

// What ctest lists for each row.
void PrintTo(const NextCase& c, std::ostream* os) { *os << c.what; }

class NextPresetNumberTest : public ::testing::TestWithParam<NextCase> {};

TEST_P(NextPresetNumberTest, NoStoredNumberBlocksSaving) {
    const NextCase& c = GetParam();
    EXPECT_EQ(presets::NextPresetNumber(c.lastIndex, c.used), c.next) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NextPresetNumberTest,
    ::testing::Values(
        NextCase{"empty store", QString(), {}, 1}, NextCase{"absent (default 0)", u"0"_s, {}, 1},
        NextCase{"usual", u"3"_s, {1, 3}, 4},
        NextCase{"after deleting the last preset the number is not reused", u"3"_s, {1}, 4},
        NextCase{"LastIndex behind the keys", u"1"_s, {1, 7}, 8},
        NextCase{"LastIndex missing while keys exist", QString(), {2, 5}, 6},
        NextCase{"spaces around the number", u" 4 "_s, {}, 5},
        NextCase{"not a number", u"abc"_s, {2}, 3}, NextCase{"hexadecimal", u"0x10"_s, {}, 1},
        NextCase{"negative", u"-5"_s, {}, 1},
        NextCase{"beyond 32 bits", u"99999999999999999999"_s, {3}, 4},
        NextCase{"largest number left", u"2147483646"_s, {}, kMax},
        NextCase{"LastIndex exhausted, keys below", u"2147483647"_s, {1, 9}, 10},
        NextCase{"a key at the very top takes the lowest gap", u"5"_s, {1, 2, 4, kMax}, 3},
        NextCase{"a key at the top and no gap below the keys", u"5"_s, {1, 2, 3, kMax}, 4},
        NextCase{"only the top key", QString(), {kMax}, 1}),
    [](const ::testing::TestParamInfo<NextCase>& param) {
        return case_names::Words(param.param.what);
    });

TEST(NextPresetNumber, KeysCrowdedAtTheTopLeaveTheFirstGap) {
    // The list ends up as 1, 2 and the four highest numbers, so nothing above is free and the
    // first gap is 3.
    QList<qint32> used;
    for (qint32 n = kMax - 3; n <= kMax - 1; ++n) used.append(n);
    used.append(kMax);
    used.prepend(2);
    used.prepend(1);
    EXPECT_EQ(presets::NextPresetNumber(u"7"_s, used), 3);
}

TEST(StoredValues, IntegersAndBooleans) {
    EXPECT_EQ(presets::ParseStoredInt(u" 42 "_s), 42);
    // One above the largest 32-bit value must be refused, not wrapped to a negative number.
    EXPECT_EQ(presets::ParseStoredInt(u"2147483648"_s), std::nullopt);
    EXPECT_EQ(presets::ParseStoredInt(u"1e3"_s), std::nullopt);
    EXPECT_EQ(presets::ParseStoredBool(u"TRUE"_s), true);
    EXPECT_EQ(presets::ParseStoredBool(u"0"_s), false);
    EXPECT_EQ(presets::ParseStoredBool(u"maybe"_s), std::nullopt);
    EXPECT_EQ(presets::CatalogueKeyNumber(u"_12_"_s), 12);
    // A leading zero is refused, so two different keys cannot both stand for number 12.
    EXPECT_EQ(presets::CatalogueKeyNumber(u"_012_"_s), std::nullopt);
    EXPECT_EQ(presets::CatalogueKeyNumber(u"_2147483648_"_s), std::nullopt);
}

}  // namespace
