/*
 * Builds a dialog that shows an Explanation as formatted text above a Close button. The
 * constructor does all the work: it turns the explanation into HTML once, and the widgets then
 * belong to the dialog through Qt's parent links.
 */
#include "explanation_window.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "accessibility.h"
#include "window_helpers.h"

namespace ui {

ExplanationWindow::ExplanationWindow(const Explanation& explanation, QWidget* parent)
    : QDialog(parent, kCloseOnlyDialogFlags | Qt::WindowMaximizeButtonHint) {
    setObjectName(QStringLiteral("ExplanationWindow"));
    setWindowTitle(QStringLiteral("Как получен результат"));
    setWindowIcon(NoIcon());

    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("ExplanationText"));
    text_->setAccessibleName(QStringLiteral("Как получен результат"));
    ExposeAsReadOnlyText(text_);
    // Tab leaves the text for the button instead of walking links that do not exist.
    text_->setTabChangesFocus(true);
    text_->setHtml(ExplanationHtml(explanation));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setText(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("CloseButton"));
    // The standard Close button has the reject role, so pressing it arrives as rejected and ends
    // the dialog the same way as Escape.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    close->setAccessibleDescription(QStringLiteral("Сочетание клавиш: Escape или ") +
                                    AddCloseShortcut(this));
    ActivateWhenMapped(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(620, 600);
    // Focus starts in the text, so the keyboard can scroll it at once.
    text_->setFocus();
}

}  // namespace ui
