/*
 * Checks PresetNames against a plain QStringList. ExpectSame is the shared comparison: size, every
 * entry, lookup, total length and the list form must agree with the model. The first test applies
 * one random sequence of edits to both and compares after each step; the others check that a copy
 * stays independent and that upper-casing works name by name.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <random>

#include "preset_names.h"

namespace {

using presets::PresetNames;

// Names that trip up offsets: empty, one character that is two code units, a NUL, a letter
// whose upper case is longer than itself.
const QStringList kNames{QString(),
                         QStringLiteral("Анна"),
                         QStringLiteral("🙂x"),
                         QString(QStringLiteral("a") + QChar(0) + u'b'),
                         QStringLiteral("straße"),
                         QStringLiteral("Анна"),
                         QString(300, u'ж')};

// ASSERT_EQ leaves only this helper, not the calling test, so a caller that loops has to ask
// HasFailure itself.
void ExpectSame(const PresetNames& names, const QStringList& model) {
    ASSERT_EQ(names.size(), model.size());
    qsizetype characters = 0;
    for (qsizetype i = 0; i < model.size(); ++i) {
        EXPECT_EQ(names.at(i), model.at(i)) << "entry " << i;
        // The model's own indexOf gives the expected result because names may repeat: of two equal
        // entries at 1 and 5, both must answer 1.
        EXPECT_EQ(names.indexOf(model.at(i)), model.indexOf(model.at(i))) << "entry " << i;
        characters += model.at(i).size();
    }
    EXPECT_EQ(names.characters(), characters);
    EXPECT_EQ(names.toList(), model);
    EXPECT_EQ(names.indexOf(u"нет такого"), -1);
}

// Every edit leaves the list as a list of separate strings given the same edits would be.
TEST(PresetNamesTest, EditsAgreeWithAListOfStrings) {
    // The fixed seed repeats the same edits on each run, so a reported step can be reached again.
    std::mt19937 engine(20270104);
    // A position in 0 .. bound - 1.
    const auto random = [&engine](qsizetype bound) {
        return static_cast<qsizetype>(engine() % static_cast<unsigned>(bound));
    };
    PresetNames names;
    QStringList model;
    for (int step = 0; step < 600; ++step) {
        const QString& name = kNames.at(random(kNames.size()));
        switch (random(3)) {
            case 0:
                names.append(name);
                model.append(name);
                break;
            case 1: {
                // One more than the size, since inserting at the end is allowed and an empty list
                // still has position 0.
                const qsizetype at = random(model.size() + 1);
                names.insert(at, name);
                model.insert(at, name);
                break;
            }
            default:
                // An empty list has nothing to remove, and random(0) would divide by zero.
                if (model.isEmpty()) break;
                const qsizetype at = random(model.size());
                names.removeAt(at);
                model.removeAt(at);
                break;
        }
        ExpectSame(names, model);
        if (HasFailure()) FAIL() << "after step " << step;
    }
    EXPECT_EQ(PresetNames::FromList(model), names);
    names.clear();
    ExpectSame(names, {});
}

TEST(PresetNamesTest, ACopyKeepsItsNamesWhenTheOtherChanges) {
    PresetNames names = PresetNames::FromList(kNames);
    const PresetNames copy = names;
    names.removeAt(1);
    names.insert(0, u"Борис");
    names.append(u"Вера");
    ExpectSame(copy, kNames);
}

TEST(PresetNamesTest, UpperCaseNameByName) {
    const PresetNames upper = PresetNames::FromList(kNames).toUpper();
    QStringList expected;
    for (const QString& name : kNames) expected.append(name.toUpper());
    ExpectSame(upper, expected);
    // The six letters of straße become seven, so every name after it starts one unit later than
    // before.
    EXPECT_EQ(upper.at(4), u"STRASSE");
    EXPECT_EQ(upper.indexOf(u"АННА"), 1);
}

}  // namespace
