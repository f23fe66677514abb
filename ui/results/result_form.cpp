/*
 * Builds a fixed-size dialog with three ages, each a caption beside a value, and a read-only
 * verdict box. The constructor creates and places all widgets, in twips, with sample ages such as
 * "20 лет" in the value labels. The real ages and the verdict, the latter through SetVerdict, have
 * to be filled in before the window is shown, because showEvent builds the spoken names from the
 * labels' current text. Closing only hides the dialog, so one object can be filled and shown
 * again.
 */
#include "result_form.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

#include "accessibility.h"
#include "artwork.h"
#include "command.h"
#include "fonts.h"
#include "panel3d.h"
#include "twips.h"
#include "window_helpers.h"

namespace ui {

namespace {

// The label is disabled, so the Disabled group is the one in use. Setting the same grey in all
// three groups keeps the style's own disabled shade out and the colour constant whatever the
// label's state.
void MakeNote(QLabel* label) {
    label->setEnabled(false);
    QPalette pal = label->palette();
    const QColor grey = controls::ToQColor(controls::SystemColor(controls::kColorGrayText));
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, grey);
    label->setPalette(pal);
}

// The height of 30 twips is 2 pixels at 96 dpi (1440 twips to the inch), which leaves just a thin
// line across the window.
void MakeSeparator(QWidget* parent, const QString& name, double left, double top, double width) {
    auto* panel = new controls::Panel3d(parent);
    panel->setObjectName(name);
    PlaceTwips(panel, left, top, width, 30);
}

}  // namespace

ResultForm::ResultForm(QWidget* parent) : QDialog(parent, kCloseOnlyDialogFlags) {
    setObjectName(QStringLiteral("ResultForm"));
    setWindowTitle(QStringLiteral("Результаты"));
    setWindowIcon(NoIcon());
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(controls::TwipsToPixels(6165), controls::TwipsToPixels(4845));
    const QFont regular = SmallFont();
    const QFont bold = SmallFont(true);
    setFont(regular);

    // The captions are stored from top to bottom: calendar, full biological, biological age.
    // showEvent pairs them with the values by index, so a change of order here needs the same
    // change there.
    captions_[0] =
        MakeLabel(this, QStringLiteral("Label1"), QStringLiteral("Ваш календарный возраст:"),
                  regular, 240, 990, 2640, 270);
    label2_ = MakeLabel(this, QStringLiteral("Label2"), QStringLiteral("20 лет"), regular, 4665,
                        1005, 885, 285);
    MakeSeparator(this, QStringLiteral("Panel3d2"), 240, 1320, 4965);
    captions_[1] = MakeLabel(this, QStringLiteral("Label5"),
                             QStringLiteral("Ваш полный биологический возраст:"), regular, 240,
                             1425, 2910, 270);
    label6_ = MakeLabel(this, QStringLiteral("Label6"), QStringLiteral("26 лет"), regular, 4665,
                        1440, 885, 285);
    MakeNote(
        MakeLabel(this, QStringLiteral("Label9"),
                  QStringLiteral("На сколько Вы должны себя чувствовать (среднестатистически)"),
                  regular, 225, 1635, 3780, 465));
    MakeSeparator(this, QStringLiteral("Panel3d1"), 240, 2115, 4965);
    captions_[2] =
        MakeLabel(this, QStringLiteral("Label4"), QStringLiteral("Ваш биологический возраст:"),
                  regular, 240, 2205, 2640, 270);
    label3_ = MakeLabel(this, QStringLiteral("Label3"), QStringLiteral("30 лет"), regular, 4665,
                        2220, 885, 285);
    MakeNote(MakeLabel(this, QStringLiteral("Label8"),
                       QStringLiteral("Степень соответсвия Вашего морфологического статуса (на "
                                      "сколько Вы себя чувсвуете)"),
                       regular, 240, 2415, 3780, 465));
    MakeSeparator(this, QStringLiteral("Panel3d3"), 240, 2925, 4950);
    QLabel* verdictCaption = MakeLabel(this, QStringLiteral("Label7"), QStringLiteral("Вывод:"),
                                       bold, 240, 3045, 690, 360);

    // Each caption is heard as part of its value's name (set when the window is shown).
    for (QLabel* caption : captions_) HideFromAssistiveTools(caption);

    text1_ = new QPlainTextEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setAccessibleName(QStringLiteral("Вывод"));
    // The buddy link tells assistive tools that this caption labels the text box.
    verdictCaption->setBuddy(text1_);
    text1_->setFont(regular);
    text1_->setReadOnly(true);
    // Read-only, yet the text can still be selected and copied with mouse and keyboard.
    text1_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves on to the button instead of being kept by the text box.
    text1_->setTabChangesFocus(true);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    PlaceTwips(text1_, 225, 3330, 4245, 1380);

    command1_ = new controls::Command(this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setFont(regular);
    LoadButtonDesign(command1_, QStringLiteral("Закрыть"), resources::CrossIcon(), 24);
    PlaceTwips(command1_, 4605, 4215, 1440, 465);
    connect(command1_, &controls::Command::Click, this, &QDialog::accept);

    setTabOrder(text1_, command1_);
    text1_->setFocus();

    // Centred on the screen rather than on the main window.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Needs the fixed size set above. On an available area of 1920 by 1040 a window of 411 by 323
    // has its corner at 959 - 205 = 754 and 519 - 161 = 358. Without a screen the position is left
    // to the window system.
    if (screen) move(screen->availableGeometry().center() - rect().center());
}

// Turns CR LF pairs into single line feeds in a copy, leaving the caller's string as it was. A
// second call replaces the earlier verdict.
void ResultForm::SetVerdict(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text1_->setPlainText(shown);
}

void ResultForm::showEvent(QShowEvent* event) {
    // A value label alone says "51 год"; named with its caption it says which age that is.
    const std::array<QLabel*, 3> values{label2_, label6_, label3_};
    // "Ваш календарный возраст:" and "51 год" become the name "Ваш календарный возраст: 51 год".
    // The names are rebuilt at each show event, so a label changed while the window is visible
    // keeps its old name until the next one.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i]->setAccessibleName(captions_[i]->text() + QLatin1Char(' ') + values[i]->text());
    QDialog::showEvent(event);
}

void ResultForm::keyPressEvent(QKeyEvent* event) {
    // The window has no cancel button: Escape closes nothing.
    if (event->matches(QKeySequence::Cancel)) {
        // Accepting the event stops it from travelling on to a parent, and returning early keeps
        // it from QDialog, which would reject the dialog on Escape. Other keys get the usual
        // dialog handling.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The banner goes on after the dialog's own painting and lies beneath the child widgets, which
// paint later. It is requested for the current pixel ratio, so it follows the scaling of the
// screen the window is on.
void ResultForm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(controls::TwipsToPixels(kBannerLeftTwips), 0,
                       resources::Banner(devicePixelRatioF()));
}

}  // namespace ui
