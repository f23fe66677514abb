#pragma once

#include <QDialog>

#include "explanation.h"

class QTextEdit;

namespace ui {

// How the result came about: the formula with the person's figures, the table of verdicts and
// what the estimate is worth. Modal, built afresh for each showing.
class ExplanationWindow : public QDialog {
    Q_OBJECT

public:
    explicit ExplanationWindow(const Explanation& explanation, QWidget* parent = nullptr);

    QTextEdit* Text() const { return text_; }

private:
    QTextEdit* text_ = nullptr;
};

}  // namespace ui
