// What the keyboard reaches beside the flat buttons and the About link, and how each route is
// named for screen readers: the preset keys, About and its links, the name question. (That a
// window takes the focus when mapped shows only on a display: the offscreen platform activates
// every window it shows; the program's end-to-end walk checks it without a window manager.)
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "accessible_events.h"
#include "app_info.h"
#include "command.h"
#include "form1.h"
#include "form_about.h"
#include "link_label.h"
#include "preset_box.h"
#include "prompter.h"
#include "sqlite_store.h"
#include "typing.h"
#include "window_helpers.h"
#include "window_test_support.h"

using ui::testing::RecordingPrompter;
using ui::testing::UrlCatcher;

namespace {

QStringList g_said;
void RecordSaid(QObject*, const QString& text) { g_said << text; }

QString Description(QObject* o) {
    return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Description);
}

bool ShowActive(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    return QTest::qWaitForWindowActive(&w);
}

}  // namespace

class TestKeyboardRoutes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::testing::ConfigureForTests(); }
    void init();
    void cleanup();

    void saveWithCtrlS();
    void deleteWithShiftDelete_data();
    void deleteWithShiftDelete();
    void entryChosenWithArrowsIsSaidEveryTime();
    void aboutWithF1();
    void descriptionsNameTheKeys_data();
    void descriptionsNameTheKeys();
    void aboutSaysEverythingAndItsLinksHaveKeys();
    void nameQuestionIsTheFieldsName();

private:
    template <typename T>
    T* Get(const char* name) {
        T* w = form_->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no %s", name);
        return w;
    }
    QLineEdit* Field() { return Get<ui::PresetBox>("Combo2")->lineEdit(); }
    void Type(const QString& text) {
        Field()->setFocus();
        Field()->selectAll();
        QTest::keyClick(Field(), Qt::Key_Delete);
        TypeText(Field(), text);
    }
    void Save(const QString& name) {
        Type(name);
        QTest::keyClick(Field(), Qt::Key_S, Qt::ControlModifier);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ui::Form1> form_;
    RecordingPrompter* prompter_ = nullptr;
};

void TestKeyboardRoutes::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    form_ = std::make_unique<ui::Form1>(std::make_unique<presets::SqliteStore>(dir_->path()));
    auto prompter = std::make_unique<RecordingPrompter>();
    prompter_ = prompter.get();
    form_->setPrompter(std::move(prompter));
    QVERIFY(ShowActive(*form_));
}

void TestKeyboardRoutes::cleanup() {
    form_.reset();
    dir_.reset();
}

void TestKeyboardRoutes::saveWithCtrlS() {
    // Nothing to save under no name: Ctrl+S does what the switched-off button does, nothing.
    QTest::keyClick(Field(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(prompter_->informations, QStringList());
    Save(QStringLiteral("Иван"));
    QCOMPARE(prompter_->informations, QStringList{QStringLiteral("Установки 'Иван' сохранены.")});
    QCOMPARE(Get<ui::PresetBox>("Combo2")->ListCount(), 1);
    // From anywhere in the window, as the button's own shortcut.
    auto* age = Get<QWidget>("Slider2");
    age->setFocus();
    QTest::keyClick(age, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(prompter_->informations.size(), 2);
}

void TestKeyboardRoutes::deleteWithShiftDelete_data() {
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<int>("left");
    QTest::newRow("yes deletes") << true << 1;
    QTest::newRow("no keeps") << false << 2;
}

void TestKeyboardRoutes::deleteWithShiftDelete() {
    QFETCH(bool, answerYes);
    QFETCH(int, left);
    Save(QStringLiteral("Иван"));
    Save(QStringLiteral("Пётр"));
    auto* box = Get<ui::PresetBox>("Combo2");
    // Keys go to the box, which has the focus and hands them to its field.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Up);  // Иван, chosen as a user chooses it
    QCOMPARE(box->ListIndex(), 0);
    prompter_->answerYes = answerYes;
    QTest::keyClick(box, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(prompter_->questions,
             QStringList{QStringLiteral("Вы действительно хотите удалить сохранение 'Иван'?")});
    QCOMPARE(box->ListCount(), left);
    QCOMPARE(box->List(left - 1), QStringLiteral("Пётр"));

    // With nothing chosen there is nothing to delete: the key cuts the text, as in any field.
    Type(QStringLiteral("Новый"));
    QCOMPARE(box->ListIndex(), -1);
    Field()->selectAll();
    QTest::keyClick(box, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(prompter_->questions.size(), 1);
    QCOMPARE(Field()->text(), QString());
    QCOMPARE(box->ListCount(), left);
}

void TestKeyboardRoutes::entryChosenWithArrowsIsSaidEveryTime() {
    Save(QStringLiteral("Иван"));
    Save(QStringLiteral("Пётр"));
    g_said.clear();
    const auto previous = controls::SetDescriptionObserver(&RecordSaid);
    auto* box = Get<ui::PresetBox>("Combo2");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    g_said.clear();
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(box, key);
    controls::SetDescriptionObserver(previous);
    // Told on the typing field, which is where a screen reader has the focus.
    QCOMPARE(g_said, (QStringList{QStringLiteral("Иван"), QStringLiteral("Пётр"),
                                  QStringLiteral("Иван"), QStringLiteral("Пётр")}));
    // A choice the program makes is not said.
    g_said.clear();
    controls::SetDescriptionObserver(&RecordSaid);
    box->setListIndex(0);
    controls::SetDescriptionObserver(previous);
    QCOMPARE(g_said, QStringList());
}

void TestKeyboardRoutes::aboutWithF1() {
    auto* age = Get<QWidget>("Slider2");
    age->setFocus();
    QTest::keyClick(age, Qt::Key_F1);
    QCOMPARE(prompter_->modalWindows, QStringList{QStringLiteral("FormAbout")});
    QCOMPARE(Get<ui::LinkLabel>("Mail_0")->ForeColor(), ui::LinkLabel::kIdleColor);
}

void TestKeyboardRoutes::descriptionsNameTheKeys_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("description");
    QTest::newRow("save") << "Command2"
                          << "Сочетание клавиш: Ctrl+S";
    QTest::newRow("delete") << "Command3"
                            << "Сочетание клавиш: Shift+Del в поле «Сохранения»";
    QTest::newRow("calculate") << "Command1"
                               << "Сочетание клавиш: Ctrl+Enter";
    QTest::newRow("about") << "Mail_0"
                           << "Сочетание клавиш: F1";
    QTest::newRow("preset box")
        << "Combo2"
        << "Ctrl+S сохраняет набор под этим именем, Shift+Del удаляет выбранное сохранение";
}

void TestKeyboardRoutes::descriptionsNameTheKeys() {
    QFETCH(QString, control);
    QFETCH(QString, description);
    QObject* target = Get<QWidget>(control.toLatin1().constData());
    if (auto* box = qobject_cast<QComboBox*>(target)) target = box->lineEdit();
    QCOMPARE(Description(target), description);
}

void TestKeyboardRoutes::aboutSaysEverythingAndItsLinksHaveKeys() {
    ui::FormAbout about;
    const QString said = Description(&about);
    for (const QString& part :
         {ui::AppVersion(), QStringLiteral("Quelvo Programming"), ui::MakerEmail(), ui::MakerSite(),
          QStringLiteral("Ctrl+E"), QStringLiteral("Ctrl+L")})
        QVERIFY2(said.contains(part), qPrintable(said));
    QCOMPARE(Description(about.Command1()),
             QStringLiteral("Сочетание клавиш: ") + ui::ShortcutText(QKeySequence::Close));
    // The maker's line is in the window's description; a screen reader would otherwise say
    // it in place of the description.
    auto* maker = about.findChild<QLabel*>(QStringLiteral("Label5"));
    QVERIFY(maker);
    QVERIFY(QAccessible::queryAccessibleInterface(maker)->state().invisible);

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QVERIFY(ShowActive(about));
    QTest::keyClick(about.Command1(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(about.Command1(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(catcher.opened, (QList<QUrl>{QUrl(ui::MailTarget()), QUrl(ui::SiteTarget())}));
    QCOMPARE(about.Mail(0)->ForeColor(), ui::LinkLabel::kIdleColor);
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // The keyboard still stays on "Ok": the links are in no tab order.
    QTest::keyClick(about.Command1(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), about.Command1());
    // Escape keeps it, the close keys close it.
    QTest::keyClick(about.Command1(), Qt::Key_Escape);
    QVERIFY(about.isVisible());
    QTest::keySequence(about.Command1(), QKeySequence(QKeySequence::Close));
    QTRY_VERIFY(!about.isVisible());
}

void TestKeyboardRoutes::nameQuestionIsTheFieldsName() {
    const QString question = QStringLiteral("Под каким именем?\n(Например, имя.)");
    const QString spoken = QStringLiteral("Под каким именем? (Например, имя.)");
    for (const QStringList& suggestions : {QStringList(), QStringList{QStringLiteral("Иван")}}) {
        QString dialogSays, fieldSays;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialogSays = Description(dialog);
            // The field the dialog gives the focus to as it opens; of an editable box, its typing
            // field, where a screen reader has the focus.
            if (QWidget* field = dialog->focusWidget()) {
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
                if (QAccessibleInterface* inner = iface->focusChild()) iface = inner;
                fieldSays = iface->text(QAccessible::Name);
            }
            dialog->reject();
        });
        ui::Prompter prompter;
        QVERIFY(!prompter.AskText(form_.get(), QStringLiteral("История"), question,
                                  QStringLiteral("Иван"), suggestions));
        QCOMPARE(dialogSays, spoken);
        QCOMPARE(fieldSays, spoken);
    }
}

QTEST_MAIN(TestKeyboardRoutes)
#include "tst_keyboard_routes.moc"
