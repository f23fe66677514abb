/*
 * Pins the Russian wording given for common errno values, and the numbered fallback for a code
 * that has no wording of its own.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>

#include "file_error.h"

namespace {

// The name becomes part of the test's name and so must be unique, even where two codes share one
// reason, as EACCES and EPERM do.
struct ReasonCase {
    const char* name;
    int errnum;
    const char* reason;
};

class FileErrorTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(FileErrorTest, NamesTheCommonReasonsInRussian) {
    EXPECT_EQ(core::FileErrorReason(GetParam().errnum), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FileErrorTest,
    testing::Values(ReasonCase{"NoSpace", ENOSPC, "на диске нет места"},
                    ReasonCase{"ReadOnly", EROFS, "диск доступен только для чтения"},
                    ReasonCase{"NoPermission", EACCES, "нет прав доступа"},
                    ReasonCase{"NotPermitted", EPERM, "нет прав доступа"},
                    ReasonCase{"TooLarge", EFBIG, "файл слишком велик"},
                    ReasonCase{"NotAFolder", ENOTDIR, "часть пути не является папкой"},
                    ReasonCase{"AFolder", EISDIR, "это папка, а не файл"},
                    ReasonCase{"Missing", ENOENT, "файл или папка не найдены"}),
    [](const testing::TestParamInfo<ReasonCase>& param_info) {
        return std::string(param_info.param.name);
    });

// The plain test can share the fixture's name because the table's cases run under the prefix
// Reasons/.
TEST(FileErrorTest, AnUnknownCodeIsNamedByNumberNotByTheLocale) {
    // A reason from strerror() would follow this locale; ours must not.
    std::setlocale(LC_ALL, "C");
    // The number itself appears in the text, so a user can still report a code that has no phrase.
    EXPECT_EQ(core::FileErrorReason(99999), "системная ошибка 99999");
    EXPECT_EQ(core::FileErrorReason(ENOSPC), "на диске нет места");
}

}  // namespace
