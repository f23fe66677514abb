// What the main window tells the user of its presets: each outcome of the catalogue in its
// Russian words, and the window's handlers under another program's lock, each user action
// waiting for it once.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "command.h"
#include "form1.h"
#include "preset_box.h"
#include "preset_texts.h"
#include "presets.h"
#include "sqlite_store.h"
#include "window_test_support.h"

using presets::DeleteOutcome;
using presets::LoadOutcome;
using presets::SaveOutcome;
using presets::StoreFailure;
using ui::Form1;
using ui::testing::RecordingPrompter;

namespace {

// The reason part of a message, without its full stop: the expected texts put it after a colon and
// add the stop themselves.
const QString kBusy = QStringLiteral(
    "файл сохранений занят другой программой; попробуйте ещё раз, когда она его освободит");
const StoreFailure kBusyFailure{StoreFailure::Kind::Busy, 0, {}};
// The second field carries an errno value. ENOSPC gets a message of its own, while 0 with the same
// kind, as in kReadOnly, gives no reason to tell and leads to general advice.
const StoreFailure kNoSpace{StoreFailure::Kind::Unwritable, ENOSPC, {}};
const StoreFailure kReadOnly{StoreFailure::Kind::Unwritable, 0, {}};

// Must name the very file the store uses. sqlite3_open creates a missing file, so with another
// path the lock could be taken on a database the window does not touch.
QString DatabaseFile(const QString& configDir) {
    return configDir + u'/' + presets::kSettingsAppName + u'/' + presets::kSettingsAppName +
           QStringLiteral(".sqlite");
}

}  // namespace

// The two tests work at different levels: texts checks the wording functions with outcomes made by
// hand, and oneWaitPerAction makes a real store fail and checks the same wording as it reaches the
// prompter.
class TestPresetMessages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::testing::ConfigureForTests(); }
    void texts_data();
    void texts();
    void oneWaitPerAction_data();
    void oneWaitPerAction();
};

// The wording functions are called here, while the rows are built, and texts() just compares the
// two strings. An empty expected string means there is nothing to show the user.
void TestPresetMessages::texts_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    const QString name = QStringLiteral("Анна");
    const auto save = [](SaveOutcome::Kind kind, SaveOutcome::Refusal refusal,
                         StoreFailure failure) {
        SaveOutcome o;
        o.kind = kind;
        o.refusal = refusal;
        o.failure = failure;
        return o;
    };
    const auto removal = [](DeleteOutcome::Kind kind, StoreFailure failure) {
        DeleteOutcome o;
        o.kind = kind;
        o.failure = failure;
        return o;
    };
    using Kind = SaveOutcome::Kind;
    using Refusal = SaveOutcome::Refusal;
    QTest::newRow("saved") << ui::PresetSavedText(name)
                           << QStringLiteral("Установки 'Анна' сохранены.");
    QTest::newRow("saved: nothing more to say")
        << ui::PresetSaveFailedText(name, save(Kind::Saved, Refusal::None, {})) << QString();
    QTest::newRow("replaced: nothing more to say")
        << ui::PresetSaveFailedText(name, save(Kind::Replaced, Refusal::None, {})) << QString();
    QTest::newRow("blank name: ignored")
        << ui::PresetSaveFailedText(name, save(Kind::Refused, Refusal::BlankName, {})) << QString();
    QTest::newRow("out of numbers")
        << ui::PresetSaveFailedText(name, save(Kind::Refused, Refusal::OutOfNumbers, {}))
        << QStringLiteral(
               "Не удалось сохранить установки 'Анна': закончились номера для новых "
               "сохранений.");
    QTest::newRow("save: busy") << ui::PresetSaveFailedText(
                                       name, save(Kind::StoreFailed, Refusal::None, kBusyFailure))
                                << QStringLiteral("Не удалось сохранить установки 'Анна': ") +
                                       kBusy + u'.';
    QTest::newRow("save: no space")
        << ui::PresetSaveFailedText(name, save(Kind::StoreFailed, Refusal::None, kNoSpace))
        << QStringLiteral("Не удалось сохранить установки 'Анна': на диске нет места.");
    QTest::newRow("save: refused, no reason worth telling: advice")
        << ui::PresetSaveFailedText(name, save(Kind::StoreFailed, Refusal::None, kReadOnly))
        << QStringLiteral(
               "Не удалось сохранить установки 'Анна'. Проверьте, что на диске есть место и "
               "папка настроек доступна для записи.");
    // A failure left at its defaults must still give a message, since the outcome's kind says the
    // store failed; it gets the same advice as a failure with no error number.
    QTest::newRow("save: nothing said: advice")
        << ui::PresetSaveFailedText(name, save(Kind::StoreFailed, Refusal::None, {}))
        << QStringLiteral(
               "Не удалось сохранить установки 'Анна'. Проверьте, что на диске есть место и "
               "папка настроек доступна для записи.");
    QTest::newRow("delete: the question")
        << ui::PresetDeleteQuestion(name)
        << QStringLiteral("Вы действительно хотите удалить сохранение 'Анна'?");
    QTest::newRow("deleted: nothing to say")
        << ui::PresetDeleteFailedText(name, removal(DeleteOutcome::Kind::Deleted, {})) << QString();
    QTest::newRow("already gone: nothing to say")
        << ui::PresetDeleteFailedText(name, removal(DeleteOutcome::Kind::AlreadyGone, {}))
        << QString();
    QTest::newRow("delete: busy")
        << ui::PresetDeleteFailedText(name, removal(DeleteOutcome::Kind::StoreFailed, kBusyFailure))
        << QStringLiteral("Не удалось удалить сохранение 'Анна': ") + kBusy + u'.';
    QTest::newRow("delete: refused, no reason: advice")
        << ui::PresetDeleteFailedText(name, removal(DeleteOutcome::Kind::StoreFailed, kReadOnly))
        << QStringLiteral(
               "Не удалось удалить сохранение 'Анна'. Проверьте, что папка настроек доступна "
               "для записи.");
    LoadOutcome loaded;
    loaded.loaded = true;
    QTest::newRow("loaded: nothing to say") << ui::PresetLoadFailedText(name, loaded) << QString();
    // Just the failure is filled in; loaded keeps its default.
    LoadOutcome unread;
    unread.failure = kBusyFailure;
    QTest::newRow("load: busy") << ui::PresetLoadFailedText(name, unread)
                                << QStringLiteral("Не удалось загрузить установки 'Анна': ") +
                                       kBusy + u'.';
}

void TestPresetMessages::texts() {
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

void TestPresetMessages::oneWaitPerAction_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("budget");  // the store's wait for a lock, in ms
    for (const char* what : {"save new", "save over", "delete", "load"})
        QTest::newRow(what) << QString::fromLatin1(what) << 300;
    // At the program's own budget, the actions that once waited for it twice.
    QTest::newRow("save over, as the program waits") << "save over" << 3000;
    QTest::newRow("delete, as the program waits") << "delete" << 3000;
}

// Another program holds the store with BEGIN EXCLUSIVE: what the user did comes back after one
// wait for the lock in all, with the message saying why, and the list as it was.
void TestPresetMessages::oneWaitPerAction() {
    QFETCH(QString, what);
    QFETCH(int, budget);
    QTemporaryDir dir;
    const auto open = [&] {
        // The row's budget goes to the store as its wait for a lock, so the time measured below
        // can be compared with it.
        auto form = std::make_unique<Form1>(
            std::make_unique<presets::SqliteStore>(dir.path(), presets::StoreOptions{budget}),
            nullptr);
        form->setPrompter(std::make_unique<RecordingPrompter>());
        return form;
    };
    // Replaces the whole text by key events, as a user would. Each letter is sent as text with
    // Key_unknown, because Cyrillic letters cannot be given to keyClick as a plain char.
    const auto type = [](Form1& form, const QString& name) {
        auto* box = form.findChild<ui::PresetBox*>(QStringLiteral("Combo2"));
        box->lineEdit()->selectAll();
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        for (const QChar ch : name)
            QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
    };
    {
        // Stores one preset before any lock is taken. The window is destroyed at the end of this
        // block, so the next one starts from what the store holds.
        std::unique_ptr<Form1> first = open();
        type(*first, QStringLiteral("Анна"));
        first->Command2_Click();
    }
    std::unique_ptr<Form1> form = open();
    auto* box = form->findChild<ui::PresetBox*>(QStringLiteral("Combo2"));
    // The form takes ownership below; this pointer is kept to read the recorded messages and is
    // good while the form keeps this prompter.
    auto* prompter = new RecordingPrompter;
    form->setPrompter(std::unique_ptr<RecordingPrompter>(prompter));
    if (what == u"save new") {
        type(*form, QStringLiteral("Новый"));
    } else if (what == u"save over") {
        // Stored, but not listed: as a copy of the program that read its list before another
        // copy saved the name has it.
        box->RemoveItem(box->IndexOf(QStringLiteral("Анна")));
        type(*form, QStringLiteral("Анна"));
    } else {
        type(*form, QStringLiteral("Анна"));
        // Typing a listed name in full must select its entry. The load case then sets index 0
        // again, and the error expected below shows that this loads the preset although the index
        // does not change.
        QCOMPARE(box->ListIndex(), 0);
    }
    // Nothing has failed so far, so an error found later belongs to the action done under the
    // lock.
    QVERIFY(prompter->errors.isEmpty());

    sqlite3* holder = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(DatabaseFile(dir.path())).constData(), &holder),
             SQLITE_OK);
    // EXCLUSIVE takes the lock at once, without waiting for a first write. The load case needs
    // readers kept out as well as writers. The window has already read its list by now, so opening
    // it is not held up.
    QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Started once the lock is held, so just the user's action is timed.
    QElapsedTimer timer;
    timer.start();
    if (what.startsWith(u"save"))
        form->Command2_Click();
    else if (what == u"delete")
        form->Command3_Click();
    else
        box->setListIndex(0);
    // Read before the lock is released, so that the release is not counted.
    const qint64 elapsed = timer.elapsed();
    // Released before the checks below: a failing QCOMPARE or QVERIFY returns from the function at
    // once and would leave the lock and the connection open.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    const QString timing = QStringLiteral("%1 ms with a budget of %2 ms").arg(elapsed).arg(budget);
    // The lower bound shows that the store did wait, with a tenth allowed for timer slack; the
    // upper one leaves 700 ms for everything else. A budget of 300 accepts 270 to 999 ms. A budget
    // of 3000 accepts 2700 to 3699 ms, so a second full wait, about 6000 ms in all, falls well
    // outside.
    QVERIFY2(elapsed >= budget * 9 / 10 && elapsed < budget + 700, qPrintable(timing));
    const QString name = what == u"save new" ? QStringLiteral("Новый") : QStringLiteral("Анна");
    const QString start = what.startsWith(u"save")
                              ? QStringLiteral("Не удалось сохранить установки '")
                          : what == u"delete" ? QStringLiteral("Не удалось удалить сохранение '")
                                              : QStringLiteral("Не удалось загрузить установки '");
    // The whole list is compared, so one action must give exactly one error: a second message
    // about the same lock would fail here as well as a wrong text.
    QCOMPARE(prompter->errors, QStringList{start + name + QStringLiteral("': ") + kBusy + u'.'});
    // A save that failed must not also be reported as done.
    QVERIFY(prompter->informations.isEmpty());
    if (what == u"delete") {
        QCOMPARE(box->count(), 1);  // still listed, still selected
        QCOMPARE(box->ListIndex(), 0);
    }
    // The one entry is the preset stored at the start; the name that could not be saved must not
    // appear in the list.
    if (what == u"save new") QCOMPARE(box->count(), 1);
}

QTEST_MAIN(TestPresetMessages)
#include "tst_preset_messages.moc"
