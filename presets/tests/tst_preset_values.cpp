#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "case_names.h"
#include "preset_values.h"

namespace {

constexpr qint32 kMax = std::numeric_limits<qint32>::max();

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
        NextCase{"empty store", QString(), {}, 1}, NextCase{"absent (default 0)", "0", {}, 1},
        NextCase{"usual", "3", {1, 3}, 4},
        NextCase{"after deleting the last preset the number is not reused", "3", {1}, 4},
        NextCase{"LastIndex behind the keys", "1", {1, 7}, 8},
        NextCase{"LastIndex missing while keys exist", QString(), {2, 5}, 6},
        NextCase{"spaces around the number", " 4 ", {}, 5}, NextCase{"not a number", "abc", {2}, 3},
        NextCase{"hexadecimal", "0x10", {}, 1}, NextCase{"negative", "-5", {}, 1},
        NextCase{"beyond 32 bits", "99999999999999999999", {3}, 4},
        NextCase{"largest number left", "2147483646", {}, kMax},
        NextCase{"LastIndex exhausted, keys below", "2147483647", {1, 9}, 10},
        NextCase{"a key at the very top takes the lowest gap", "5", {1, 2, 4, kMax}, 3},
        NextCase{"a key at the top and no gap below the keys", "5", {1, 2, 3, kMax}, 4},
        NextCase{"only the top key", QString(), {kMax}, 1}),
    [](const ::testing::TestParamInfo<NextCase>& param) {
        return case_names::Words(param.param.what);
    });

TEST(NextPresetNumber, KeysCrowdedAtTheTopLeaveTheFirstGap) {
    QList<qint32> used;
    for (qint32 n = kMax - 3; n <= kMax - 1; ++n) used.append(n);
    used.append(kMax);
    used.prepend(2);
    used.prepend(1);
    EXPECT_EQ(presets::NextPresetNumber("7", used), 3);
}

TEST(StoredValues, IntegersAndBooleans) {
    EXPECT_EQ(presets::ParseStoredInt(" 42 "), 42);
    EXPECT_EQ(presets::ParseStoredInt("2147483648"), std::nullopt);
    EXPECT_EQ(presets::ParseStoredInt("1e3"), std::nullopt);
    EXPECT_EQ(presets::ParseStoredBool("TRUE"), true);
    EXPECT_EQ(presets::ParseStoredBool("0"), false);
    EXPECT_EQ(presets::ParseStoredBool("maybe"), std::nullopt);
    EXPECT_EQ(presets::CatalogueKeyNumber("_12_"), 12);
    EXPECT_EQ(presets::CatalogueKeyNumber("_012_"), std::nullopt);
    EXPECT_EQ(presets::CatalogueKeyNumber("_2147483648_"), std::nullopt);
}

}  // namespace
