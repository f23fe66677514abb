#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "prompter.h"

namespace {

// The configuration folder the program sees, made before the toolkit reads where it is.
QTemporaryDir& ConfigHome() {
    static QTemporaryDir dir;
    return dir;
}

QStringList FilesBelow(const QString& path) {
    QStringList found;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
}

// Once the save dialog is up: does what the user does in it, then accepts or cancels it.
void WhenDialogShows(QObject* owner, const std::function<void(QFileDialog&)>& act) {
    auto* poll = new QTimer(owner);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}

}  // namespace

class TestFileDialog : public QObject {
    Q_OBJECT

private slots:
    // Saving and cancelling through the toolkit's dialog leaves the configuration folder as it
    // was; what the dialog remembers (here its view) comes back in the next one all the same.
    void writesNothingAndRemembersInMemory() {
        QTemporaryDir target;
        const QString pdf = target.filePath(QStringLiteral("result.pdf"));
        ui::Prompter prompter;

        QFileDialog::ViewMode first = QFileDialog::List;
        WhenDialogShows(this, [&first](QFileDialog& dialog) {
            first = dialog.viewMode();
            dialog.setViewMode(first == QFileDialog::Detail ? QFileDialog::List
                                                            : QFileDialog::Detail);
            static_cast<QDialog&>(dialog).accept();  // as its Save button does
        });
        QCOMPARE(prompter.AskSaveFileName(nullptr, QStringLiteral("Сохранить в PDF"), pdf,
                                          QStringLiteral("Документы PDF (*.pdf)")),
                 pdf);

        QFileDialog::ViewMode second = first;
        WhenDialogShows(this, [&second](QFileDialog& dialog) {
            second = dialog.viewMode();
            dialog.reject();
        });
        QCOMPARE(prompter.AskSaveFileName(nullptr, QStringLiteral("Экспорт в CSV"),
                                          target.filePath(QStringLiteral("history.csv")),
                                          QStringLiteral("Таблицы CSV (*.csv)")),
                 QString());
        QVERIFY(second != first);

        QCOMPARE(FilesBelow(ConfigHome().path()), QStringList());
        QCOMPARE(FilesBelow(target.path()), QStringList());  // the dialog only names the file
    }
};

int main(int argc, char* argv[]) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome().path()));
    QApplication app(argc, argv);
    TestFileDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_file_dialog.moc"
