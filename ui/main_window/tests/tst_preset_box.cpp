/*
 * Drives a PresetBox on its own, without a window around it, through its own calls and through key
 * events sent to the box or its typing field. Each test builds a fresh box, fills it, and puts
 * QSignalSpy objects on Click and Change to count what the box raises. Three things are followed
 * together: the entries, the selected index (-1 for none) and the text shown, which may differ
 * from the selected entry. Spies are connected after any setup that would raise signals of its
 * own, so the counts cover just the step under test.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "preset_box.h"
#include "typing.h"

using namespace Qt::StringLiterals;

using ui::PresetBox;

class TestPresetBox : public QObject {
    Q_OBJECT

private slots:
    void addingKeepsTextAndSelection();
    void addingManyAtOnceKeepsTextAndSelection_data();
    void addingManyAtOnceKeepsTextAndSelection();
    void typingClearsSelectionAndRaisesChange();
    void selectingShowsTheEntryText();
    void keyboardSelectionRaisesClick();
    void enterDoesNotAddTheName();
    void removingKeepsTextAndShiftsSelection_data();
    void removingKeepsTextAndShiftsSelection();
};

namespace {
// Adds through AddItem one name at a time; AddItems, the batch call, has its own test.
void Fill(PresetBox& box, const QStringList& names) {
    for (const QString& n : names) box.AddItem(n);
}
}  // namespace

void TestPresetBox::addingKeepsTextAndSelection() {
    PresetBox box;
    // Connected before Fill, so a Click raised by adding would be counted.
    QSignalSpy clicks(&box, &PresetBox::Click);
    Fill(box, {QStringLiteral("Анна"), QStringLiteral("Борис")});
    QCOMPARE(box.ListCount(), 2);
    QCOMPARE(box.Text(), QString());
    QCOMPARE(box.ListIndex(), -1);
    QCOMPARE(clicks.count(), 0);
}

void TestPresetBox::addingManyAtOnceKeepsTextAndSelection_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("typed");
    QTest::newRow("into an empty list") << QStringList() << -1 << QString();
    QTest::newRow("into an empty list, a name typed") << QStringList() << -1 << "Вера";
    QTest::newRow("after a selected entry") << QStringList{u"a"_s, u"b"_s} << 1 << QString();
    QTest::newRow("after entries, none selected") << QStringList{u"a"_s, u"b"_s} << -1 << u"Вера"_s;
}

void TestPresetBox::addingManyAtOnceKeepsTextAndSelection() {
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    QFETCH(QString, typed);
    PresetBox box;
    Fill(box, before);
    box.setListIndex(selected);
    // Text is typed just in rows with no selection: typing clears the selection, and the index is
    // compared with selected further down.
    if (!typed.isEmpty()) TypeText(box.lineEdit(), typed);
    const QString shown = box.Text();
    QSignalSpy clicks(&box, &PresetBox::Click);
    QSignalSpy changes(&box, &PresetBox::Change);
    // The batch holds a duplicate and an empty name, and both must become entries of their own:
    // after a and b the list has 6 entries, not 4 or 5.
    const QStringList added{QStringLiteral("Анна"), QStringLiteral("Анна"), QString(),
                            QStringLiteral("Борис")};
    box.AddItems(added);
    box.AddItems(QStringList());
    QCOMPARE(box.ListCount(), before.size() + added.size());
    for (int i = 0; i < box.ListCount(); ++i) QCOMPARE(box.List(i), (before + added).at(i));
    QCOMPARE(box.Text(), shown);
    QCOMPARE(box.ListIndex(), selected);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(changes.count(), 0);
    // The keyboard goes on from the selected entry (or the first one), not from elsewhere.
    QTest::keyClick(&box, Qt::Key_Down);
    // With b selected at 1, Down goes to 2, the first added name. With none selected the step
    // counts from entry 0, so it lands on 1.
    const int next = selected >= 0 ? selected + 1 : 1;
    QCOMPARE(box.ListIndex(), next);
    QCOMPARE(box.Text(), box.List(next));
    // findText returns the first match, and this name was added last, so it must be found at the
    // end.
    QCOMPARE(box.findText(QStringLiteral("Борис")), box.ListCount() - 1);
}

void TestPresetBox::typingClearsSelectionAndRaisesChange() {
    PresetBox box;
    Fill(box, {QStringLiteral("Анна")});
    box.setListIndex(0);
    QSignalSpy changes(&box, &PresetBox::Change);
    // Starts at 0, the index selected before typing, so -1 can come just from the handler. It
    // shows that the selection is already cleared when Change is raised, which matters to handlers
    // that read ListIndex.
    int indexSeen = 0;
    connect(&box, &PresetBox::Change, this, [&] { indexSeen = box.ListIndex(); });
    TypeText(box.lineEdit(), QStringLiteral("Я"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(indexSeen, -1);
    QCOMPARE(box.Text(), QStringLiteral("АннаЯ"));
    QCOMPARE(box.ListCount(), 1);
}

void TestPresetBox::selectingShowsTheEntryText() {
    PresetBox box;
    Fill(box, {QStringLiteral("Анна"), QStringLiteral("Борис")});
    QSignalSpy clicks(&box, &PresetBox::Click);
    QString textSeen;
    // Reads the text inside the handler: the entry's text must be in place before Click is raised.
    connect(&box, &PresetBox::Click, this, [&] { textSeen = box.Text(); });
    box.setListIndex(1);
    QCOMPARE(textSeen, QStringLiteral("Борис"));
    // Edited to another letter case, then selected again: the entry's own text comes back.
    QTest::keyClick(box.lineEdit(), Qt::Key_A, Qt::ControlModifier);
    TypeText(box.lineEdit(), QStringLiteral("БОРИС"));
    box.setListIndex(1);
    QCOMPARE(box.Text(), QStringLiteral("Борис"));
    QCOMPARE(box.ListIndex(), 1);
    QCOMPARE(clicks.count(), 2);
    box.setListIndex(5);  // out of range: nothing happens
    // Dropping the selection leaves the text as it was and raises no Click.
    box.setListIndex(-1);
    QCOMPARE(box.ListIndex(), -1);
    QCOMPARE(box.Text(), QStringLiteral("Борис"));
    QCOMPARE(clicks.count(), 2);
    // Selected by code for the catalogue, which loads the preset itself: no Click.
    QVERIFY(box.Select(0));
    QCOMPARE(box.ListIndex(), 0);
    QCOMPARE(box.Text(), QStringLiteral("Анна"));
    // With two entries, 2 is one past the end: Select returns false and keeps the current
    // selection.
    QVERIFY(!box.Select(2));
    QCOMPARE(box.ListIndex(), 0);
    QCOMPARE(clicks.count(), 2);
}

void TestPresetBox::keyboardSelectionRaisesClick() {
    PresetBox box;
    Fill(box, {QStringLiteral("Анна"), QStringLiteral("Борис")});
    box.setListIndex(0);
    QSignalSpy clicks(&box, &PresetBox::Click);
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(box.ListIndex(), 1);
    QCOMPARE(box.Text(), QStringLiteral("Борис"));
}

void TestPresetBox::enterDoesNotAddTheName() {
    PresetBox box;
    Fill(box, {QStringLiteral("Анна")});
    TypeText(box.lineEdit(), QStringLiteral("Вера"));
    // An editable QComboBox by default adds the typed text to its list on Return; here the list
    // must stay as it was.
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    QCOMPARE(box.ListCount(), 1);
    QCOMPARE(box.Text(), QStringLiteral("Вера"));
}

void TestPresetBox::removingKeepsTextAndShiftsSelection_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("the selected one") << 1 << 1 << -1;
    // Of a, b, c with b selected at 1, removing a moves b to 0, and the index must follow it.
    QTest::newRow("one before it") << 1 << 0 << 0;
    QTest::newRow("one after it") << 1 << 2 << 1;
    QTest::newRow("out of range") << 1 << 7 << 1;
}

void TestPresetBox::removingKeepsTextAndShiftsSelection() {
    QFETCH(int, selected);
    QFETCH(int, removed);
    QFETCH(int, selectedAfter);
    PresetBox box;
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    Fill(box, names);
    box.setListIndex(selected);
    box.RemoveItem(removed);
    QCOMPARE(box.ListIndex(), selectedAfter);
    // The text stays even when the selected entry itself was removed: b is still shown while the
    // index is -1.
    QCOMPARE(box.Text(), names.at(selected));
    if (selectedAfter >= 0) QCOMPARE(box.List(selectedAfter), names.at(selected));
}

QTEST_MAIN(TestPresetBox)
#include "tst_preset_box.moc"
