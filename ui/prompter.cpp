#include "prompter.h"

#include <QDialog>
#include <QMessageBox>

#include "app_info.h"

namespace ui {

void Prompter::Information(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, AppTitle(), text, QMessageBox::Ok);
}

bool Prompter::AskYesNo(QWidget* parent, const QString& text) {
    return QMessageBox::warning(parent, AppTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::Yes) != QMessageBox::No;
}

void Prompter::Error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, AppTitle(), text, QMessageBox::Ok);
}

void Prompter::RunModal(QDialog& dialog) { dialog.exec(); }

}  // namespace ui
