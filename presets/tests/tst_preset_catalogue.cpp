/*
 * Drives the preset catalogue as a user would, by typing names and clicking buttons on a fake
 * window, then checks the window, the messages and the stored settings. A session ties window,
 * catalogue and store to one directory, so a second session on that directory acts as a restart or
 * as another running copy. The store keeps names under numbered keys such as _1_ beside LastIndex,
 * and the inputs in a section of their own per name. Each test, and each data row, starts on a new
 * directory. Inputs are set after typing an existing name, since typing it loads its record over
 * them.
 */
#include <signal.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "fake_host.h"
#include "preset_catalogue.h"
#include "sqlite_store.h"

using namespace Qt::StringLiterals;

using namespace presets;

namespace {

// One run of the program on the store's file, with a few helpers to read and damage it.
struct Session : presets_testing::Run {
    using Run::Run;

    // Typing comes first because the save takes its name from the box. If the name is already
    // listed, typing it also loads its record, so inputs set before this call can be replaced by
    // the stored ones.
    void SaveAs(const QString& name) {
        Type(name);
        catalogue.Command2_Click();
    }
    QString Get(const QString& section, const QString& key) const {
        return store.GetSetting(kSettingsAppName, section, key, QStringLiteral("<none>"));
    }
    QString Catalogue(const QString& key) const { return Get(kPresetsSection, key); }
    // A preset's record lives in a subsection of the catalogue's section named after the preset,
    // so a name containing a backslash lands one level deeper.
    QString Record(const QString& name, const QString& key) const {
        return Get(kPresetsSection + u'\\' + name, key);
    }
    // Writes to the store directly, past the catalogue, so this session's catalogue isn't told of
    // the change. Tests that need the value listed open another session afterwards. A failed
    // QVERIFY here marks the test as failed but returns only from this helper, and the calling
    // test runs on.
    void Put(const QString& section, const QString& key, const QString& value) {
        QVERIFY(store.SaveSetting(kSettingsAppName, section, key, value));
    }

    // Another name for the base's form, not a copy: what a test sets here is what the catalogue
    // sees.
    presets_testing::FakeHost& window = form;
};

// Writes fail for any user, root included, while this lives.
class DiskFull {
public:
    // SIGXFSZ must be ignored before the limit drops. By default that signal ends the process when
    // a write exceeds the file size limit; ignored, the write fails with EFBIG and the store can
    // report it.
    DiskFull() {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Only the soft limit becomes zero. The hard limit stays as it was, since an unprivileged
        // process couldn't raise it again and the destructor's restore would fail.
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // Lets files grow again as the scope ends. The limit covers the whole process, so tests keep
    // the scope down to the one click that must fail and do their checks after it.
    ~DiskFull() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    // The limits found on entry, both soft and hard. They are read before anything is changed, and
    // the destructor puts them back.
    rlimit saved_{};
};

// Ends with the opening quote of the preset's name, so a test can check just the start of the
// message, or append the name and the reason to check all of it.
const QString kSaveFailedStart = QStringLiteral("Не удалось сохранить установки '");

}  // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot whose name ends in
// _data supplies the rows for the slot it is named after. A row runs the test function from its
// start, so it gets its own directory. Helpers stay outside the slots section, or they would be
// taken for tests.
class TestPresetCatalogue : public QObject {
    Q_OBJECT

private slots:
    void emptyStoreShowsNothingToDo();
    void buttonsFollowTheTypedName_data();
    void buttonsFollowTheTypedName();
    void typingAnExistingNameInAnotherCaseLoadsIt();
    void savedPresetHasExactlyTheInputKeys();
    void femalePresetSwitchesTheSex();
    void recordWithBothOptionsFalseKeepsTheSex();
    void missingKeysLeaveInputsUnchanged();
    void unusableStoredValuesAreIgnored_data();
    void unusableStoredValuesAreIgnored();
    void saveThreeDeleteSecondRestart();
    void deletingTheLastPresetKeepsLastIndex();
    void deleteAnsweredNoChangesNothing();
    void savingTheSameNewNameTwice();
    void damagedLastIndex_data();
    void damagedLastIndex();
    void deletingAPresetKeepsThePresetsNestedInIt();
    void failedSaveIsReportedAndLeavesNoTrace_data();
    void failedSaveIsReportedAndLeavesNoTrace();
    void failedDeleteIsReportedAndKeepsThePreset();
    void oneSessionAgreesWithAFreshOne();
    void changesBeneathTheCatalogueAreNotOverwritten_data();
    void changesBeneathTheCatalogueAreNotOverwritten();
    void aNameStoredTwiceIsOnePreset();

private:
    // Owns the directory of the running test. QTemporaryDir removes it from disk when destroyed,
    // so it has to outlive the sessions opened on it.
    std::unique_ptr<QTemporaryDir> current_;
    // Replaces the previous directory, which is deleted along with its store. Call it once per
    // test and keep the path, or take it from current_ for later sessions; a second call would
    // pull the files from under the open ones.
    QString Fresh() {
        current_ = std::make_unique<QTemporaryDir>();
        return current_->path();
    }
};

// With nothing stored and nothing typed there is neither a name to save under nor a preset to
// delete, so both buttons must be off from the start.
void TestPresetCatalogue::emptyStoreShowsNothingToDo() {
    Session s(Fresh());
    QCOMPARE(s.window.box.ListCount(), 0);
    QCOMPARE(s.window.box.Text(), QString());
    QVERIFY(!s.SaveEnabled());
    QVERIFY(!s.DeleteEnabled());
}

// The store holds "Анна" in each row. "Анна2" has that name as its beginning but must still count
// as new, so the match is on the whole name. Spaces alone are no name, while spaces around a new
// name don't prevent saving it.
void TestPresetCatalogue::buttonsFollowTheTypedName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("del");
    QTest::newRow("spaces only") << QStringLiteral("   ") << false << false;
    QTest::newRow("new name") << QStringLiteral("Вера") << true << false;
    QTest::newRow("new name with spaces") << QStringLiteral("  Вера ") << true << false;
    QTest::newRow("existing name") << QStringLiteral("Анна") << false << true;
    QTest::newRow("existing name, longer") << QStringLiteral("Анна2") << true << false;
}

void TestPresetCatalogue::buttonsFollowTheTypedName() {
    QFETCH(QString, typed);
    QFETCH(bool, save);
    QFETCH(bool, del);
    const QString dir = Fresh();
    // This session lasts for the one statement. The next one therefore learns of "Анна" from the
    // store and not from anything kept in memory.
    Session(dir).SaveAs(QStringLiteral("Анна"));
    Session s(dir);
    s.Type(typed);
    QCOMPARE(s.SaveEnabled(), save);
    QCOMPARE(s.DeleteEnabled(), del);
}

// The match ignores case, and the box then takes the stored spelling. That matters because the
// record's section is built from the name: the current section must read "Анна Ли" and not what
// was typed.
void TestPresetCatalogue::typingAnExistingNameInAnotherCaseLoadsIt() {
    const QString dir = Fresh();
    {
        Session first(dir);
        first.window.in.slider[2] = 47;
        first.window.in.checks[5] = true;
        first.SaveAs(QStringLiteral("Анна Ли"));
    }
    Session s(dir);
    s.Type(QStringLiteral("аННА лИ"));
    QCOMPARE(s.window.box.ListIndex(), 0);
    QCOMPARE(s.window.box.Text(), QStringLiteral("Анна Ли"));
    QCOMPARE(s.catalogue.CurrentPresetSection(), QStringLiteral("Lumetra\\Presets\\Анна Ли"));
    QCOMPARE(s.window.in.slider[2], 47);
    QVERIFY(s.window.in.checks[5]);
    // One refresh for the whole load, carrying the six sliders from position 2 on. The 47 is the
    // changed one and the other five are the values the window starts with, so the refresh must
    // come after the inputs are filled in.
    QCOMPARE(s.window.refreshed.size(), 1);
    QCOMPARE(s.window.refreshed.last(), (QList<int>{47, 65, 11, 8, 10, 3}));
    QVERIFY(!s.SaveEnabled());
    QVERIFY(s.DeleteEnabled());
}

// Pins down the stored layout, because records already on disk depend on it: which keys a record
// has, which input goes to which key, and how numbers, marks and options are written as text.
void TestPresetCatalogue::savedPresetHasExactlyTheInputKeys() {
    Session s(Fresh());
    presets_testing::FakeHost& w = s.window;
    w.in.health = 3;
    w.in.checks[0] = true;
    w.in.checks[3] = true;
    w.in.checks[26] = true;
    // The first two entries are fillers so that the array can be indexed by slider position, which
    // starts at 2. Slider 2 gets 33 and slider 7 gets 12.
    const int values[] = {0, 0, 33, 70, 14, 9, 45, 12};
    for (std::size_t i = 2; i <= 7; ++i) w.in.slider[i] = values[i];
    s.SaveAs(QStringLiteral("Пётр"));
    QCOMPARE(w.information, QStringList{QStringLiteral("Установки 'Пётр' сохранены.")});
    QCOMPARE(s.catalogue.CurrentPresetSection(), QStringLiteral("Lumetra\\Presets\\Пётр"));

    // Expects 36 keys in all: C7, the 27 from C8 to C34, and eight more. Comparing the whole list
    // also catches a key too many, which reading known keys one by one would miss.
    QStringList expected{QStringLiteral("C7")};
    for (int p = 8; p <= 34; ++p) expected.append(u'C' + QString::number(p));
    for (int p : {37, 38, 39, 40, 51, 52, 53, 54}) expected.append(u'C' + QString::number(p));
    QStringList keys =
        s.store.ChildKeys(kSettingsAppName, QStringLiteral("Lumetra\\Presets\\Пётр"));
    // Both lists are sorted as text, where C10 comes before C7. The order itself is of no
    // interest, it only has to be the same on both sides.
    keys.sort();
    expected.sort();
    QCOMPARE(keys, expected);

    // The checks are stored backwards: check i goes to key 34 - i. The marked ones, 0, 3 and 26,
    // must therefore turn up as "1" in C34, C31 and C8, and the other 24 as "0". Marks at both
    // ends and one near the start would expose a reversed or shifted mapping.
    for (int i = 0; i < 27; ++i) {
        const bool marked = i == 0 || i == 3 || i == 26;
        QCOMPARE(s.Record(QStringLiteral("Пётр"), u'C' + QString::number(34 - i)),
                 marked ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Sliders 2 and 3 go to C53 and C54, while sliders 4 to 7 go to C37 to C40, so 33 and 70 end
    // up apart from 14, 9, 45 and 12. The sex takes two keys with opposite values: C51 is True for
    // female and C52 for male.
    const QList<std::pair<const char*, const char*>> fixed{
        {"C7", "3"},      {"C37", "14"},   {"C38", "9"},  {"C39", "45"}, {"C40", "12"},
        {"C51", "False"}, {"C52", "True"}, {"C53", "33"}, {"C54", "70"}};
    for (const auto& [key, value] : fixed)
        QCOMPARE(s.Record(QStringLiteral("Пётр"), QLatin1String(key)), QLatin1String(value));
    QCOMPARE(s.Catalogue(QStringLiteral("_1_")), QStringLiteral("Пётр"));
    QCOMPARE(s.Catalogue(QStringLiteral("LastIndex")), QStringLiteral("1"));
    // Only the positions the window lists as stored inputs are read or written.
    s.Type(QStringLiteral("пётр"));
    QCOMPARE(w.box.ListIndex(), 0);
    QCOMPARE(w.unknownPositions, 0);
}

// Covers both directions of the switch, in the stored options and on loading. The window starts as
// male, so "Мама" must cause a single switch to female and "Папа" then one back.
void TestPresetCatalogue::femalePresetSwitchesTheSex() {
    const QString dir = Fresh();
    {
        Session first(dir);
        first.window.in.female = true;
        first.SaveAs(QStringLiteral("Мама"));
        QCOMPARE(first.Record(QStringLiteral("Мама"), QStringLiteral("C51")),
                 QStringLiteral("True"));
        QCOMPARE(first.Record(QStringLiteral("Мама"), QStringLiteral("C52")),
                 QStringLiteral("False"));
        first.SaveAs(QStringLiteral("Папа"));  // female too: the male one comes next
        first.window.in.female = false;
        // The name is still in the box, so this saves "Папа" a second time, now as male. The later
        // load proves that the second save replaced both options in the record.
        first.catalogue.Command2_Click();
    }
    Session s(dir);
    s.Type(QStringLiteral("Мама"));
    QVERIFY(s.window.in.female);
    QCOMPARE(s.window.sexSwitches, QStringList{QStringLiteral("female")});
    s.Type(QStringLiteral("Папа"));
    QVERIFY(!s.window.in.female);
    QCOMPARE(s.window.sexSwitches.last(), QStringLiteral("male"));
}

// With neither option True the record says nothing about the sex, so loading must not take a False
// in C51 to mean male. Both starting values are tried, since with one of them a wrong switch would
// leave the same result.
void TestPresetCatalogue::recordWithBothOptionsFalseKeepsTheSex() {
    Session s(Fresh());
    s.SaveAs(QStringLiteral("Никто"));
    s.Put(QStringLiteral("Lumetra\\Presets\\Никто"), QStringLiteral("C51"),
          QStringLiteral("False"));
    s.Put(QStringLiteral("Lumetra\\Presets\\Никто"), QStringLiteral("C52"),
          QStringLiteral("False"));
    for (const bool female : {false, true}) {
        s.window.in.female = female;
        // Setting the field directly isn't a switch by the catalogue, so the log is emptied just
        // before loading. Checking that it stays empty also catches a switch to the value already
        // set, which the field alone wouldn't show.
        s.window.sexSwitches.clear();
        s.Type(QStringLiteral("никто"));
        QCOMPARE(s.window.box.ListIndex(), 0);
        QCOMPARE(s.window.in.female, female);
        QVERIFY(s.window.sexSwitches.isEmpty());
    }
}

// Builds a record by hand with just two keys: C53 is slider 2 and C34 is check 0. The inputs whose
// keys are absent are set to unusual values first, so that a reset to some default would be
// noticed.
void TestPresetCatalogue::missingKeysLeaveInputsUnchanged() {
    Session s(Fresh());
    s.Put(kPresetsSection, QStringLiteral("_1_"), QStringLiteral("Часть"));
    s.Put(kPresetsSection, QStringLiteral("LastIndex"), QStringLiteral("1"));
    s.Put(QStringLiteral("Lumetra\\Presets\\Часть"), QStringLiteral("C53"), QStringLiteral("61"));
    s.Put(QStringLiteral("Lumetra\\Presets\\Часть"), QStringLiteral("C34"), QStringLiteral("1"));
    // Opened after the entries were written, so that its catalogue lists "Часть". The first
    // session began on an empty store.
    Session t(current_->path());
    t.window.in.checks[1] = true;
    t.window.in.slider[4] = 20;
    t.window.in.health = 2;
    t.Type(QStringLiteral("Часть"));
    QCOMPARE(t.window.in.slider[2], 61);
    QVERIFY(t.window.in.checks[0]);
    QVERIFY(t.window.in.checks[1]);
    QCOMPARE(t.window.in.slider[4], 20);
    QCOMPARE(t.window.in.health, 2);
    QVERIFY(!t.window.in.female);
}

// A value is applied only when the whole text fits its control. "2.5" isn't rounded to 2, and
// 99999999999 isn't cut down to 32 bits. Checks accept 0 and 1, with spaces around them allowed,
// but not 2 or -1; health turns down 4 and -1. Options take True in whatever case, and -1 as well.
// A slider takes whatever integer fits, even -3.
void TestPresetCatalogue::unusableStoredValuesAreIgnored_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("after");  // the control's value after loading, as stored text
    // Check1(3) is C31 (starts unmarked), Slider4 C37 (11), Combo1 C7 (1), Option1(1) C51.
    QTest::newRow("check 2") << "C31"
                             << "2"
                             << "0";
    QTest::newRow("check -1") << "C31"
                              << "-1"
                              << "0";
    QTest::newRow("check text") << "C31"
                                << "yes"
                                << "0";
    QTest::newRow("check 1 with spaces") << "C31"
                                         << " 1 "
                                         << "1";
    QTest::newRow("slider text") << "C37"
                                 << "abc"
                                 << "11";
    QTest::newRow("slider fraction") << "C37"
                                     << "2.5"
                                     << "11";
    QTest::newRow("slider above 32 bits") << "C37"
                                          << "99999999999"
                                          << "11";
    QTest::newRow("slider empty") << "C37"
                                  << ""
                                  << "11";
    QTest::newRow("slider out of range is applied") << "C37"
                                                    << "-3"
                                                    << "-3";
    QTest::newRow("slider largest") << "C37"
                                    << "2147483647"
                                    << "2147483647";
    QTest::newRow("health 4") << "C7"
                              << "4"
                              << "1";
    QTest::newRow("health -1") << "C7"
                               << "-1"
                               << "1";
    QTest::newRow("health text") << "C7"
                                 << "плохое"
                                 << "1";
    QTest::newRow("health 3") << "C7"
                              << "3"
                              << "3";
    QTest::newRow("option text") << "C51"
                                 << "maybe"
                                 << "False";
    QTest::newRow("option lower case") << "C51"
                                       << "true"
                                       << "True";
    QTest::newRow("option upper case") << "C51"
                                       << "TRUE"
                                       << "True";
    QTest::newRow("option -1") << "C51"
                               << "-1"
                               << "True";
    QTest::newRow("option 0") << "C51"
                              << "0"
                              << "False";
}

// The record holds the single key of the row, so what the control shows afterwards comes from that
// text or, if the text was refused, from the window's starting value.
void TestPresetCatalogue::unusableStoredValuesAreIgnored() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, after);
    Session s(Fresh());
    s.Put(kPresetsSection, QStringLiteral("_1_"), QStringLiteral("X"));
    s.Put(QStringLiteral("Lumetra\\Presets\\X"), key, stored);
    Session t(current_->path());
    t.Type(QStringLiteral("X"));
    // The preset itself must load even when its value is refused; otherwise an unchanged control
    // would prove nothing.
    QCOMPARE(t.window.box.ListIndex(), 0);
    QString actual;
    // Turns the control back into the text form it would be stored in, so one column of expected
    // texts serves checks, sliders, health and options alike.
    if (key == QLatin1String("C31")) actual = t.window.in.checks[3] ? u"1"_s : u"0"_s;
    if (key == QLatin1String("C37")) actual = QString::number(t.window.in.slider[4]);
    if (key == QLatin1String("C7")) actual = QString::number(t.window.in.health);
    if (key == QLatin1String("C51")) actual = t.window.in.female ? u"True"_s : u"False"_s;
    QCOMPARE(actual, after);
}

// A freed number in the middle isn't filled again: after 1, 2 and 3 with 2 deleted, the next
// preset gets 4. The list after a restart must match the one left by the delete.
void TestPresetCatalogue::saveThreeDeleteSecondRestart() {
    const QString dir = Fresh();
    {
        Session s(dir);
        for (const char* name : {"Один", "Два", "Три"}) s.SaveAs(QString::fromUtf8(name));
        s.Type(QStringLiteral("Два"));
        QVERIFY(s.DeleteEnabled());
        s.catalogue.Command3_Click();
        QCOMPARE(s.window.questions,
                 QStringList{QStringLiteral("Вы действительно хотите удалить сохранение 'Два'?")});
        QCOMPARE(s.Entries(), (QStringList{QStringLiteral("Один"), QStringLiteral("Три")}));
        // The deleted name is no longer an entry, so nothing is selected. Save is on and Delete is
        // off, as for a new name, which lets the user store the same inputs again at once.
        QCOMPARE(s.window.box.ListIndex(), -1);
        QVERIFY(s.SaveEnabled());
        QVERIFY(!s.DeleteEnabled());
        QCOMPARE(s.Catalogue(QStringLiteral("_2_")), QStringLiteral("<none>"));
        QVERIFY(
            s.store.ChildKeys(kSettingsAppName, QStringLiteral("Lumetra\\Presets\\Два")).isEmpty());
    }
    Session s(dir);
    QCOMPARE(s.Entries(), (QStringList{QStringLiteral("Один"), QStringLiteral("Три")}));
    s.SaveAs(QStringLiteral("Четыре"));
    QCOMPARE(s.Catalogue(QStringLiteral("_4_")), QStringLiteral("Четыре"));
    QCOMPARE(s.Catalogue(QStringLiteral("LastIndex")), QStringLiteral("4"));
}

// LastIndex records the highest number given out, not the number of presets. With both presets
// gone it stays at 2 and the next one becomes _3_, although no key is left to derive that from.
void TestPresetCatalogue::deletingTheLastPresetKeepsLastIndex() {
    Session s(Fresh());
    s.SaveAs(QStringLiteral("Один"));
    s.SaveAs(QStringLiteral("Два"));
    for (const char* name : {"Один", "Два"}) {
        s.Type(QString::fromUtf8(name));
        s.catalogue.Command3_Click();
    }
    QCOMPARE(s.window.box.ListCount(), 0);
    QCOMPARE(s.Catalogue(QStringLiteral("LastIndex")), QStringLiteral("2"));
    s.SaveAs(QStringLiteral("Три"));
    QCOMPARE(s.Catalogue(QStringLiteral("_3_")), QStringLiteral("Три"));
}

void TestPresetCatalogue::deleteAnsweredNoChangesNothing() {
    Session s(Fresh());
    s.SaveAs(QStringLiteral("Один"));
    s.Type(QStringLiteral("Один"));
    // Answers the question with no. The question must still be asked once, and after it the entry,
    // its record, the selection and both buttons are as they were.
    s.window.answerYes = false;
    s.catalogue.Command3_Click();
    QCOMPARE(s.window.questions.size(), 1);
    QCOMPARE(s.Entries(), QStringList{QStringLiteral("Один")});
    QCOMPARE(s.window.box.ListIndex(), 0);
    QCOMPARE(s.Catalogue(QStringLiteral("_1_")), QStringLiteral("Один"));
    QCOMPARE(s.Record(QStringLiteral("Один"), QStringLiteral("C53")), QStringLiteral("20"));
    QVERIFY(!s.SaveEnabled());
    QVERIFY(s.DeleteEnabled());
}

// Saving a new name adds it to the list but doesn't select it, so Save stays on and a second click
// is possible. That click must replace the preset and not add a twin. The preset moves to a new
// number: _1_ goes, _2_ appears and LastIndex becomes 2, while the list still shows one name.
void TestPresetCatalogue::savingTheSameNewNameTwice() {
    Session s(Fresh());
    s.SaveAs(QStringLiteral("Дважды"));
    QVERIFY(s.SaveEnabled());
    QVERIFY(!s.DeleteEnabled());
    s.window.in.slider[2] = 55;
    s.catalogue.Command2_Click();
    QCOMPARE(s.Entries(), QStringList{QStringLiteral("Дважды")});
    QCOMPARE(s.window.box.Text(), QStringLiteral("Дважды"));
    QCOMPARE(s.window.box.ListIndex(), -1);
    QVERIFY(s.SaveEnabled());
    QVERIFY(!s.DeleteEnabled());
    QCOMPARE(s.Catalogue(QStringLiteral("_1_")), QStringLiteral("<none>"));
    QCOMPARE(s.Catalogue(QStringLiteral("_2_")), QStringLiteral("Дважды"));
    QCOMPARE(s.Catalogue(QStringLiteral("LastIndex")), QStringLiteral("2"));
    QCOMPARE(s.Record(QStringLiteral("Дважды"), QStringLiteral("C53")), QStringLiteral("55"));
    QCOMPARE(s.window.information.size(), 2);
    // A restart reads the numbered keys anew, so a leftover _1_ would show up here even if the
    // running session's list looked right.
    Session again(current_->path());
    QCOMPARE(again.Entries(), QStringList{QStringLiteral("Дважды")});
}

// The store holds the numbers 3 and 7. The next number is one above the larger of LastIndex and
// the highest key: 40000 leads to 40001, while 2 leads to 8. A LastIndex that is negative, no
// number or too large for 32 bits doesn't count, which leaves 7 + 1.
void TestPresetCatalogue::damagedLastIndex_data() {
    QTest::addColumn<QString>("lastIndex");
    QTest::addColumn<QString>("nextKey");  // empty: no number is left
    QTest::newRow("above 16 bits") << "40000"
                                   << "_40001_";
    QTest::newRow("negative") << "-5"
                              << "_8_";
    QTest::newRow("garbage") << "seven"
                             << "_8_";
    QTest::newRow("below the keys") << "2"
                                    << "_8_";
    QTest::newRow("two billion") << "2000000000"
                                 << "_2000000001_";
    QTest::newRow("above 32 bits") << "99999999999"
                                   << "_8_";
    // No stored number blocks saving: past the last one, the next after the highest key.
    QTest::newRow("the last number") << "2147483647"
                                     << "_8_";
}

void TestPresetCatalogue::damagedLastIndex() {
    QFETCH(QString, lastIndex);
    QFETCH(QString, nextKey);
    const QString dir = Fresh();
    {
        Session s(dir);
        s.Put(kPresetsSection, QStringLiteral("LastIndex"), lastIndex);
        s.Put(kPresetsSection, QStringLiteral("_7_"), QStringLiteral("Семь"));
        s.Put(kPresetsSection, QStringLiteral("_3_"), QStringLiteral("Три"));
        // Not catalogue numbers: never listed.
        for (const char* key : {"_0_", "_03_", "_x_", "_-1_", "_99999999999_", "__"})
            s.Put(kPresetsSection, QString::fromLatin1(key), QStringLiteral("чужое"));
    }
    Session s(dir);
    // 7 was written before 3, yet "Три" comes first: a session lists the presets by number and not
    // in the order of writing.
    QCOMPARE(s.Entries(), (QStringList{QStringLiteral("Три"), QStringLiteral("Семь")}));
    s.SaveAs(QStringLiteral("Новый"));
    if (nextKey.isEmpty()) {
        QCOMPARE(s.window.errors.size(), 1);
        QVERIFY(s.window.errors.first().startsWith(kSaveFailedStart));
        QVERIFY(s.window.information.isEmpty());
        QCOMPARE(s.Entries().size(), 2);
        QCOMPARE(s.Catalogue(QStringLiteral("LastIndex")), lastIndex);
    } else {
        QVERIFY(s.window.errors.isEmpty());
        QCOMPARE(s.Catalogue(nextKey), QStringLiteral("Новый"));
        // Takes the underscores off the key, so "_8_" gives "8". The save also repairs the damaged
        // value, and for the last number that means LastIndex goes down from 2147483647 to 8.
        QCOMPARE(s.Catalogue(QStringLiteral("LastIndex")), nextKey.mid(1, nextKey.size() - 2));
    }
    // Deleting walks the same keys.
    s.Type(QStringLiteral("Семь"));
    s.catalogue.Command3_Click();
    QCOMPARE(s.Catalogue(QStringLiteral("_7_")), QStringLiteral("<none>"));
    QVERIFY(!s.Entries().contains(QStringLiteral("Семь")));
}

// A backslash in a name nests its section: the record of "Семья\Мама" lies inside the section of
// "Семья". Deleting the outer preset must therefore remove its own keys only; dropping the section
// with all beneath it would destroy the other preset's inputs.
void TestPresetCatalogue::deletingAPresetKeepsThePresetsNestedInIt() {
    const QString dir = Fresh();
    {
        Session s(dir);
        s.window.in.slider[2] = 40;
        s.SaveAs(QStringLiteral("Семья"));
        // Typing passes through "Семья", which loads it; the inputs are set afterwards.
        s.Type(QStringLiteral("Семья\\Мама"));
        s.window.in.slider[2] = 12;
        s.window.in.female = true;
        s.catalogue.Command2_Click();
        s.window.in.female = false;
        s.Type(QStringLiteral("Семья"));
        s.catalogue.Command3_Click();
        QCOMPARE(s.Entries(), QStringList{QStringLiteral("Семья\\Мама")});
        QVERIFY(s.store.ChildKeys(kSettingsAppName, QStringLiteral("Lumetra\\Presets\\Семья"))
                    .isEmpty());
    }
    // The running list could be right while the nested record is gone, so a new session loads it
    // and looks for the 12 and the female option saved above.
    Session s(dir);
    QCOMPARE(s.Entries(), QStringList{QStringLiteral("Семья\\Мама")});
    s.Type(QStringLiteral("Семья\\Мама"));
    QCOMPARE(s.window.in.slider[2], 12);
    QVERIFY(s.window.in.female);
}

// A new name would add a key, a record and a higher LastIndex. Saving an existing name would also
// move it from _1_ to _2_, so there the removal of the old key has to be undone as well.
void TestPresetCatalogue::failedSaveIsReportedAndLeavesNoTrace_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("new name") << QStringLiteral("Новый");
    QTest::newRow("saved again") << QStringLiteral("Старый");
}

void TestPresetCatalogue::failedSaveIsReportedAndLeavesNoTrace() {
    QFETCH(QString, name);
    const QString dir = Fresh();
    {
        Session s(dir);
        s.window.in.slider[2] = 30;
        s.SaveAs(QStringLiteral("Старый"));
        s.window.in.slider[2] = 80;
        s.Type(name);
        // Taken after typing and before the click, so the comparison below covers just what the
        // failed save did to the list.
        const QStringList entriesBefore = s.Entries();
        {
            DiskFull full;
            s.catalogue.Command2_Click();
        }
        QCOMPARE(s.window.information.size(), 1);  // only the first save's
        // The reason in Russian, as the system gave it: the file may not grow.
        QCOMPARE(s.window.errors,
                 QStringList{kSaveFailedStart + name + QStringLiteral("': файл слишком велик.")});
        QCOMPARE(s.Entries(), entriesBefore);
        // The current section still belongs to the last save that succeeded. Had it moved on to a
        // new name, it would point at a record that doesn't exist.
        QCOMPARE(s.catalogue.CurrentPresetSection(), QStringLiteral("Lumetra\\Presets\\Старый"));
        QCOMPARE(s.Catalogue(QStringLiteral("LastIndex")), QStringLiteral("1"));
        QCOMPARE(s.Catalogue(QStringLiteral("_2_")), QStringLiteral("<none>"));
        // A later successful write must not carry the failed save along.
        s.SaveAs(QStringLiteral("Другой"));
    }
    Session s(dir);
    QCOMPARE(s.Entries(), (QStringList{QStringLiteral("Старый"), QStringLiteral("Другой")}));
    QCOMPARE(s.Catalogue(QStringLiteral("_1_")), QStringLiteral("Старый"));
    QCOMPARE(s.Catalogue(QStringLiteral("_2_")), QStringLiteral("Другой"));
    QCOMPARE(s.Record(QStringLiteral("Старый"), QStringLiteral("C53")), QStringLiteral("30"));
    QCOMPARE(s.Record(QStringLiteral("Новый"), QStringLiteral("C53")), QStringLiteral("<none>"));
}

// A delete that can't be written must change neither side: the entry stays listed and selected,
// and its key and record stay stored. The slider keeps the edited 70 while the record keeps 20, so
// the failure doesn't reload the preset over the user's edits.
void TestPresetCatalogue::failedDeleteIsReportedAndKeepsThePreset() {
    Session s(Fresh());
    s.SaveAs(QStringLiteral("Один"));
    s.Type(QStringLiteral("Один"));
    s.window.in.slider[2] = 70;  // edited after loading: a failed delete keeps it
    {
        DiskFull full;
        s.catalogue.Command3_Click();
    }
    QCOMPARE(s.window.errors.size(), 1);
    QVERIFY(
        s.window.errors.first().startsWith(QStringLiteral("Не удалось удалить сохранение 'Один'")));
    QCOMPARE(s.Entries(), QStringList{QStringLiteral("Один")});
    QCOMPARE(s.window.box.ListIndex(), 0);
    QCOMPARE(s.window.in.slider[2], 70);
    QCOMPARE(s.Catalogue(QStringLiteral("_1_")), QStringLiteral("Один"));
    QCOMPARE(s.Record(QStringLiteral("Один"), QStringLiteral("C53")), QStringLiteral("20"));
}

namespace {
// The catalogue keys and their names, as the store holds them.
QMap<QString, QString> StoredCatalogue(const Session& s) {
    // LastIndex is among these keys too, so the size is one more than the number of stored names.
    // Counting a name in the values tells under how many numbers it is stored, which a session's
    // list can't tell because it shows a repeated name once.
    QMap<QString, QString> out;
    for (const QString& key : s.store.ChildKeys(kSettingsAppName, kPresetsSection))
        out.insert(key, s.Catalogue(key));
    return out;
}
}  // namespace

// The session keeps the catalogue between changes; after each one it must list what a session
// started afresh on the same store lists (new names go to the end of the list, so in another
// order), and give the next preset the number it would.
void TestPresetCatalogue::oneSessionAgreesWithAFreshOne() {
    const QString dir = Fresh();
    Session s(dir);
    // The highest possible number is both recorded and taken, so one above it doesn't exist. New
    // numbers must then come from the gaps, with 2 already in use.
    s.Put(kPresetsSection, QStringLiteral("LastIndex"), QStringLiteral("2147483647"));
    s.Put(kPresetsSection, QStringLiteral("_2147483647_"), QStringLiteral("Последний"));
    s.Put(kPresetsSection, QStringLiteral("_2_"), QStringLiteral("Два"));
    // Opened after the entries are in place, and kept open through all the steps. It is the
    // session under test; the first one just prepares the store.
    Session kept(dir);
    // Makes one change in the kept session, then compares its list with that of a session which
    // has just read the store. Both are sorted because the order may differ. A failed check
    // returns from this lambda only, and the text names the step that went wrong.
    const auto step = [&](const char* what, const std::function<void()>& change) {
        change();
        Session fresh(dir);
        QStringList listed = kept.Entries();
        QStringList read = fresh.Entries();
        listed.sort();
        read.sort();
        QVERIFY2(listed == read, what);
        QVERIFY2(kept.window.errors.isEmpty(), what);
    };
    // Numbers past the last one come from the lowest free ones, in front of the others.
    step("first save", [&] { kept.SaveAs(QStringLiteral("Один")); });
    step("second save", [&] { kept.SaveAs(QStringLiteral("Три")); });
    QCOMPARE(kept.Catalogue(QStringLiteral("_1_")), QStringLiteral("Один"));
    QCOMPARE(kept.Catalogue(QStringLiteral("_3_")), QStringLiteral("Три"));
    step("saved again", [&] {
        kept.Type(QStringLiteral("Один"));
        kept.catalogue.Command2_Click();
    });
    // "Один" still holds 1 while its new number is chosen, and 2 and 3 are taken, so it moves to
    // 4. Its old key is removed by the same save, which frees 1 again.
    QCOMPARE(kept.Catalogue(QStringLiteral("_1_")), QStringLiteral("<none>"));
    QCOMPARE(kept.Catalogue(QStringLiteral("_4_")), QStringLiteral("Один"));
    step("deleted", [&] {
        kept.Type(QStringLiteral("Два"));
        kept.catalogue.Command3_Click();
    });
    step("a save into the freed number", [&] { kept.SaveAs(QStringLiteral("Пять")); });
    // Deleting "Два" freed 2 as well, but 1 is the lowest free number and is used first.
    QCOMPARE(kept.Catalogue(QStringLiteral("_1_")), QStringLiteral("Пять"));
    QCOMPARE(StoredCatalogue(kept).size(), 5);  // four names and LastIndex
}

// The text of a row picks the branch in the test below. The first three rows change the store
// directly, and the others go through a second session with a catalogue of its own.
void TestPresetCatalogue::changesBeneathTheCatalogueAreNotOverwritten_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("an entry added past LastIndex, then a new save") << "added";
    QTest::newRow("an entry renamed, then deleted under its old name") << "renamed";
    QTest::newRow("an entry removed, then saved again") << "removed";
    QTest::newRow("a name saved by another copy, then saved here") << "saved there";
    QTest::newRow("saved again by another copy, then deleted here") << "saved over there";
    QTest::newRow("deleted by another copy, then deleted here") << "deleted there";
    QTest::newRow("deleted by another copy, then saved here") << "deleted there, saved";
}

// Something else writing the store while the window is open (another program, a person with
// a database tool) must not lose what it wrote to a catalogue that had read the store earlier.
void TestPresetCatalogue::changesBeneathTheCatalogueAreNotOverwritten() {
    QFETCH(QString, change);
    const QString dir = Fresh();
    Session s(dir);
    s.SaveAs(QStringLiteral("Один"));
    s.SaveAs(QStringLiteral("Два"));
    // A bare store on the same directory, with no catalogue above it. What it writes reaches the
    // database without the open session being told.
    SqliteStore other(dir);
    const auto put = [&](const char* key, const QString& value) {
        QVERIFY(
            other.SaveSetting(kSettingsAppName, kPresetsSection, QString::fromLatin1(key), value));
    };
    if (change == u"added") {
        // Adds number 3 but leaves LastIndex at 2, the state in which a number worked out from the
        // session's earlier reading would be 3 again. The save has to look at the stored keys and
        // go on to 4.
        put("_3_", QStringLiteral("Чужой"));
        s.SaveAs(QStringLiteral("Новый"));
        QCOMPARE(s.Catalogue(QStringLiteral("_3_")), QStringLiteral("Чужой"));
        QCOMPARE(s.Catalogue(QStringLiteral("_4_")), QStringLiteral("Новый"));
    } else if (change == u"renamed") {
        // The open session still lists "Один" under number 1. Its delete must check which name
        // that key holds now: removing _1_ by number would lose the renamed entry.
        put("_1_", QStringLiteral("Переименован"));
        s.Type(QStringLiteral("Один"));
        s.catalogue.Command3_Click();
        QCOMPARE(s.Catalogue(QStringLiteral("_1_")), QStringLiteral("Переименован"));
        QCOMPARE(s.Catalogue(QStringLiteral("_2_")), QStringLiteral("Два"));
    } else if (change == u"removed") {
        // The entry disappears while the session still lists it. Saving must bring the name back
        // under exactly one number, and leave its neighbour alone.
        QVERIFY(other.DeleteSetting(kSettingsAppName, kPresetsSection, QStringLiteral("_1_")));
        s.Type(QStringLiteral("Один"));
        s.catalogue.Command2_Click();
        QCOMPARE(StoredCatalogue(s).values().count(QStringLiteral("Один")), 1);
        QCOMPARE(s.Catalogue(QStringLiteral("_2_")), QStringLiteral("Два"));
    } else {
        // A second copy of the program on the same store, started after these two saves.
        Session copy(dir);
        if (change == u"saved there") {
            // Different slider values tell the two saves apart. The later one must win with 62,
            // under one number, although this session doesn't know that the name exists by then.
            copy.window.in.slider[2] = 61;
            copy.SaveAs(QStringLiteral("Три"));
            s.window.in.slider[2] = 62;
            s.SaveAs(QStringLiteral("Три"));  // not in this box yet: a new name here
            QCOMPARE(StoredCatalogue(s).values().count(QStringLiteral("Три")), 1);
            QCOMPARE(s.Record(QStringLiteral("Три"), QStringLiteral("C53")), QStringLiteral("62"));
        } else if (change == u"saved over there") {
            // The copy's save moved "Один" from 1 to 3, while this session still remembers 1. The
            // delete has to find the name wherever it is stored now, or the preset would be back
            // at the next start.
            copy.Type(QStringLiteral("Один"));
            copy.catalogue.Command2_Click();  // now under number 3
            s.Type(QStringLiteral("Один"));
            s.catalogue.Command3_Click();
        } else {
            // The preset is already gone when this session acts on it. Deleting it again must pass
            // without an error, and saving it must store it once, like a new one.
            copy.Type(QStringLiteral("Один"));
            copy.catalogue.Command3_Click();
            s.Type(QStringLiteral("Один"));
            if (change == u"deleted there, saved") {
                s.window.box.setListIndex(-1);
                s.catalogue.Command2_Click();
                QCOMPARE(StoredCatalogue(s).values().count(QStringLiteral("Один")), 1);
            } else {
                s.catalogue.Command3_Click();
            }
        }
        QVERIFY(copy.window.errors.isEmpty());
        if (change != u"deleted there, saved") {
            // Deleted here means gone for good, whoever saved it last; and the box agrees.
            if (change != u"saved there") {
                QVERIFY(!StoredCatalogue(s).values().contains(QStringLiteral("Один")));
                QVERIFY(!s.Entries().contains(QStringLiteral("Один")));
            }
            QCOMPARE(s.Catalogue(QStringLiteral("_2_")), QStringLiteral("Два"));
        }
        // What a fresh start lists: every name once.
        Session fresh(dir);
        // Names listed twice would be lost by removeDuplicates and make the two lists differ. The
        // size check after it compares the list with the stored keys, which also finds a name kept
        // under two numbers.
        QStringList listed = fresh.Entries();
        listed.removeDuplicates();
        QCOMPARE(listed, fresh.Entries());
        QCOMPARE(fresh.Entries().size(), StoredCatalogue(s).size() - 1);  // LastIndex besides
    }
    QVERIFY(s.window.errors.isEmpty());
}

// Earlier versions, or two copies before every change was decided in its transaction, could
// leave one name under two numbers: it is still one preset, listed once, saved over and
// deleted whole.
void TestPresetCatalogue::aNameStoredTwiceIsOnePreset() {
    const QString dir = Fresh();
    {
        Session s(dir);
        // "Один" is stored under 2 and 5 with "Два" between them at 3. The list puts it where its
        // first number stands, hence "Один" before "Два".
        s.Put(kPresetsSection, QStringLiteral("LastIndex"), QStringLiteral("5"));
        s.Put(kPresetsSection, QStringLiteral("_2_"), QStringLiteral("Один"));
        s.Put(kPresetsSection, QStringLiteral("_3_"), QStringLiteral("Два"));
        s.Put(kPresetsSection, QStringLiteral("_5_"), QStringLiteral("Один"));
    }
    const QStringList both{QStringLiteral("Один"), QStringLiteral("Два")};
    Session s(dir);
    QCOMPARE(s.Entries(), both);
    s.window.in.slider[2] = 55;
    s.SaveAs(QStringLiteral("Один"));
    QVERIFY(s.window.errors.isEmpty());
    // The save takes the next number after 5 and must remove both old keys. If it dropped one of
    // them, the name would still be stored twice. With only 3 and 6 left, a restart lists "Два"
    // first.
    QCOMPARE(StoredCatalogue(s).values().count(QStringLiteral("Один")), 1);
    QCOMPARE(s.Catalogue(QStringLiteral("_6_")), QStringLiteral("Один"));
    QCOMPARE(Session(dir).Entries(), (QStringList{QStringLiteral("Два"), QStringLiteral("Один")}));
    {
        Session twice(dir);
        // Creates the double again, this time as 6 and 7, to try the delete as well. The session
        // that deletes is opened after this write, so it reads both keys.
        twice.Put(kPresetsSection, QStringLiteral("_7_"), QStringLiteral("Один"));
    }
    Session again(dir);
    QCOMPARE(again.Entries().count(QStringLiteral("Один")), 1);
    again.Type(QStringLiteral("Один"));
    again.catalogue.Command3_Click();
    QVERIFY(again.window.errors.isEmpty());
    QVERIFY(!again.Entries().contains(QStringLiteral("Один")));
    // The list would look right if just one of the two keys were removed, so the store is checked
    // too, and after it a new session, where a key left behind would bring the preset back.
    QVERIFY(!StoredCatalogue(again).values().contains(QStringLiteral("Один")));
    QCOMPARE(Session(dir).Entries(), QStringList{QStringLiteral("Два")});
}

// Supplies main, which creates the application object and runs the slots of the class. As the
// class with Q_OBJECT is declared in a .cpp file, the moc output has to be included here, after
// its definition, for the program to link.
QTEST_MAIN(TestPresetCatalogue)
#include "tst_preset_catalogue.moc"
