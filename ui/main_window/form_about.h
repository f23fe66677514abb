#pragma once

#include <QDialog>
#include <QString>
#include <array>

namespace controls {
class Command;
}

namespace ui {

class LinkLabel;

// The caption of a link in a box width pixels wide: the text itself when it fits, else cut
// short with an ellipsis.
QString FitLinkCaption(const QString& text, const QFont& font, int width);

// Version, credits and the maker's links; built afresh for every showing.
class FormAbout : public QDialog {
    Q_OBJECT

public:
    explicit FormAbout(QWidget* parent = nullptr);

    static constexpr int kMailCount = 2;  // 0 e-mail, 1 web site

    LinkLabel* Mail(int index) const { return mail_.at(static_cast<std::size_t>(index)); }
    controls::Command* Command1() const { return command1_; }

    // Every link back to blue without underline.
    void DisLink();

    void Mail_MouseMove(int index);
    void Mail_MouseDown(int index);
    void Mail_MouseUp(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::array<LinkLabel*, kMailCount> mail_{};
    controls::Command* command1_ = nullptr;
};

}  // namespace ui
