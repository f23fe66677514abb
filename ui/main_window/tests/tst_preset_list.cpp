// The main window's preset list drops down looking as a plain list view of the same names
// does, whatever their number and widths, though its rows are all laid out as high as the
// first.
#include <QAbstractItemView>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <utility>

#include "form1.h"
#include "preset_box.h"
#include "presets.h"
#include "sqlite_store.h"
#include "window_test_support.h"

namespace {

// Names of unequal widths, one wider than the list, another of a single letter.
QString Name(int n) {
    switch (n % 4) {
        case 0:
            return QStringLiteral("Ж%1").arg(n);
        case 1:
            return QStringLiteral("Константинопольский-Щербаков %1 (очень длинное имя)").arg(n);
        case 2:
            return QStringLiteral("i%1").arg(n);
        default:
            return QStringLiteral("Анна Ли %1").arg(n);
    }
}

// The popup as it first appears, and once the event loop has run.
std::pair<QImage, QImage> DroppedDown(ui::PresetBox& box) {
    box.showPopup();
    QWidget* popup = box.view()->window();
    const QImage first = popup->grab().toImage();
    if (!QTest::qWaitForWindowExposed(popup)) return {};
    QTest::qWait(50);
    const QImage settled = popup->grab().toImage();
    box.hidePopup();
    QTest::qWait(10);
    return {first, settled};
}

}  // namespace

class TestPresetList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::testing::ConfigureForTests(); }
    void looksAsAPlainList_data();
    void looksAsAPlainList();
};

void TestPresetList::looksAsAPlainList_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::newRow("3, the wide one selected") << 3 << 1;
    QTest::newRow("10, none selected") << 10 << -1;
    QTest::newRow("10000, none selected") << 10000 << -1;
    QTest::newRow("1000, one in the first hundred") << 1000 << 57;
    QTest::newRow("1000, one far down") << 1000 << 741;
    QTest::newRow("10000, the last") << 10000 << 9999;
}

void TestPresetList::looksAsAPlainList() {
    QFETCH(int, count);
    QFETCH(int, selected);
    QTemporaryDir dir;
    ui::Form1 form(std::make_unique<presets::SqliteStore>(dir.path()));
    auto* box = form.findChild<ui::PresetBox*>(QStringLiteral("Combo2"));
    QStringList names;
    for (int n = 0; n < count; ++n) names.append(Name(n));
    box->AddItems(names);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (selected >= 0) box->Select(selected);
    auto* list = qobject_cast<QListView*>(box->view());
    QVERIFY(list);
    QVERIFY(list->uniformItemSizes());
    const auto [quickFirst, quick] = DroppedDown(*box);
    QVERIFY(!quick.isNull());

    list->setUniformItemSizes(false);
    const auto [plainFirst, plain] = DroppedDown(*box);
    QVERIFY(quickFirst == plainFirst);
    // Both pictures, for a person to look at.
    if (!qEnvironmentVariableIsEmpty("LUMETRA_UI_SHOTS")) {
        quick.save(qEnvironmentVariable("LUMETRA_UI_SHOTS") +
                   QStringLiteral("/quick-%1-%2.png").arg(count).arg(selected));
        plain.save(qEnvironmentVariable("LUMETRA_UI_SHOTS") +
                   QStringLiteral("/plain-%1-%2.png").arg(count).arg(selected));
    }
    QCOMPARE(quick.size(), plain.size());
    QVERIFY(quick == plain);
}

QTEST_MAIN(TestPresetList)
#include "tst_preset_list.moc"
