// The escaped names of the old INI file, read back at the import. Which texts are refused
// matters as much as what the others decode to: a file counts as escaped only when every one
// of its names decodes, so a name of the plain layout that decoded by mistake would turn the
// user's preset names into something else.

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "case_names.h"
#include "name_codec.h"

namespace {

struct DecodeCase {
    const char* name;
    QString encoded;
    bool decodes;
    QString decoded;
};

std::string NameOf(const DecodeCase& c) { return c.name; }

class DecodeNameTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeNameTest, ReadsWhatEarlierVersionsWrote) {
    const DecodeCase& c = GetParam();
    const QString untouched = QStringLiteral("untouched");
    QString name = untouched;
    EXPECT_EQ(presets::DecodeName(c.encoded, &name), c.decodes);
    // A refused text leaves the caller's name as it was.
    EXPECT_EQ(name, c.decodes ? c.decoded : untouched) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, DecodeNameTest,
    testing::Values(DecodeCase{"LettersAndDigits", QStringLiteral("LastIndex12"), true,
                               QStringLiteral("LastIndex12")},
                    DecodeCase{"LoneUnderscoreIsEmpty", QStringLiteral("_"), true, QString()},
                    DecodeCase{"DoubledUnderscore", QStringLiteral("__1__"), true,
                               QStringLiteral("_1_")},
                    DecodeCase{"Cyrillic", QStringLiteral("_0410_043D_043D_0430"), true,
                               QStringLiteral("Анна")},
                    DecodeCase{"Punctuation", QStringLiteral("x_002Ey_002Dz_0020_005C"), true,
                               QStringLiteral("x.y-z \\")},
                    DecodeCase{"NulUnit", QStringLiteral("a_0000b"), true,
                               QString(QChar(u'a')) + QChar() + u'b'},
                    DecodeCase{"LoneSurrogate", QStringLiteral("_D800"), true,
                               QString(QChar(char16_t(0xD800)))}),
    case_names::ByNameOf());

INSTANTIATE_TEST_SUITE_P(
    Refused, DecodeNameTest,
    testing::Values(DecodeCase{"Empty", QString(), false, {}},
                    DecodeCase{"PlainPresetKey", QStringLiteral("_1_"), false, {}},
                    DecodeCase{"TrailingUnderscore", QStringLiteral("a_"), false, {}},
                    DecodeCase{"ThreeUnderscores", QStringLiteral("___"), false, {}},
                    DecodeCase{"ShortEscape", QStringLiteral("_041"), false, {}},
                    DecodeCase{"LowerCaseHex", QStringLiteral("_041f"), false, {}},
                    DecodeCase{"NotHex", QStringLiteral("_04G0"), false, {}},
                    DecodeCase{"RawSpace", QStringLiteral("a b"), false, {}},
                    DecodeCase{"RawDot", QStringLiteral("x.y"), false, {}},
                    DecodeCase{"RawCyrillic", QStringLiteral("Анна"), false, {}}),
    case_names::ByNameOf());

}  // namespace
