#pragma once

#include <QDialog>

#include "explanation.h"

class QTextBrowser;

namespace ui {

// How the result came about: the formula with the person's figures, the table of verdicts and
// what the estimate is worth. Modal, built afresh for each showing.
class ExplanationWindow : public QDialog {
    Q_OBJECT

public:
    explicit ExplanationWindow(const Explanation& explanation, QWidget* parent = nullptr);

    QTextBrowser* Text() const { return text_; }

private:
    QTextBrowser* text_ = nullptr;
};

}  // namespace ui
