#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QPlainTextEdit;

namespace controls {
class Command;
class Panel3d;
}  // namespace controls

namespace ui {

// The outcome of one calculation; built afresh for every showing.
class ResultForm : public QDialog {
    Q_OBJECT

public:
    explicit ResultForm(QWidget* parent = nullptr);

    // The banner's left edge lies this far left of the window, in twips.
    static constexpr double kBannerLeftTwips = -3700;

    QLabel* Label2() const { return label2_; }  // calendar age
    QLabel* Label3() const { return label3_; }  // biological age
    QLabel* Label6() const { return label6_; }  // due biological age
    QPlainTextEdit* Text1() const { return text1_; }
    controls::Command* Command1() const { return command1_; }

    // The verdict: title, line break, description.
    void SetVerdict(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::array<QLabel*, 3> captions_{};  // of the calendar, due and biological age
    QLabel* label2_ = nullptr;
    QLabel* label3_ = nullptr;
    QLabel* label6_ = nullptr;
    QPlainTextEdit* text1_ = nullptr;
    controls::Command* command1_ = nullptr;
};

}  // namespace ui
