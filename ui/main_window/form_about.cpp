#include "form_about.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QUrl>

#include "accessibility.h"
#include "app_info.h"
#include "artwork.h"
#include "command.h"
#include "fonts.h"
#include "link_label.h"
#include "panel3d.h"
#include "twips.h"
#include "window_helpers.h"

namespace ui {

QString FitLinkCaption(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    // Emboldened glyphs can reach past the advance; the ink must fit as well.
    auto fits = [&](const QString& t) {
        return qMax(metrics.horizontalAdvance(t), metrics.boundingRect(t).right() + 1) < width;
    };
    if (fits(text)) return text;
    for (int room = width; room > 0; --room) {
        const QString cut = metrics.elidedText(text, Qt::ElideRight, room);
        if (fits(cut)) return cut;
    }
    return QString();
}

FormAbout::FormAbout(QWidget* parent) : QDialog(parent, kCloseOnlyDialogFlags) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    setWindowIcon(NoIcon());
    setFixedSize(controls::TwipsToPixels(5400), controls::TwipsToPixels(3675));
    setMouseTracking(true);
    const QFont regular = SmallFont();
    const QFont bold = SmallFont(true);
    setFont(regular);

    // Only the bare window surface and the links react to the pointer.
    auto label = [&](const char* name, const QString& text, const QFont& font, double l, double t,
                     double w, double h) {
        QLabel* created = MakeLabel(this, QString::fromLatin1(name), text, font, l, t, w, h);
        StopMousePropagation(created);
        return created;
    };
    auto separator = [&](const char* name, double l, double t) {
        auto* panel = new controls::Panel3d(this);
        panel->setObjectName(QString::fromLatin1(name));
        PlaceTwips(panel, l, t, 5115, 30);
        StopMousePropagation(panel);
    };

    label("Label2", QStringLiteral("Версия:"), bold, 210, 870, 750, 240);
    QLabel* version = label("Label3", AppVersion(), bold, 990, 870, 2280, 270);
    QPalette pal = version->palette();
    pal.setColor(QPalette::WindowText, controls::ToQColor(0x00000000));
    version->setPalette(pal);
    separator("Panel3d2", 165, 1155);
    label("Label4", QStringLiteral("Авторы:"), bold, 195, 1215, 840, 225);
    // Heard in the window's description, with the rest: a screen reader says a dialog's longer
    // loose labels instead of its description, which would leave the version and links out.
    HideFromAssistiveTools(
        label("Label5", QStringLiteral("Программирование и оформление: Quelvo Programming"),
              regular, 195, 1425, 3405, 435));
    separator("Panel3d1", 180, 1920);
    separator("Panel3d3", 150, 2895);
    // The first letter is a Latin C, as it always was.
    label("Label11", QStringLiteral("Cайт:"), bold, 195, 3045, 525, 195);
    label("Label12", QStringLiteral("E-mail:"), bold, 195, 3330, 600, 195);

    const QFont linkFont = TahomaFont(kSmallFontPixels, true, true);
    QStringList keys;
    // Keys for the links, which stay out of the tab order as designed: E for the e-mail,
    // L for the site (the key that takes a browser to its address).
    const struct {
        QString text, tip;
        double top, width;
        QKeyCombination key;
    } links[kMailCount] = {
        {MakerEmail(), QStringLiteral("Электронный ящик автора"), 3330, 1560, Qt::CTRL | Qt::Key_E},
        {MakerSite(), QStringLiteral("Сайт автора"), 3045, 1545, Qt::CTRL | Qt::Key_L},
    };
    for (int i = 0; i < kMailCount; ++i) {
        auto* link = new LinkLabel(i, links[i].text, this);
        link->setFont(linkFont);
        link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        link->setToolTip(links[i].tip);
        link->setAccessibleName(links[i].tip);
        PlaceTwips(link, 900, links[i].top, links[i].width, 255);
        // The addresses are build settings: one too long for the designed box is cut short
        // there; screen readers hear it whole.
        link->setText(FitLinkCaption(links[i].text, linkFont, link->width()));
        const QString key = QKeySequence(links[i].key).toString(QKeySequence::NativeText);
        link->setAccessibleDescription(links[i].text + QStringLiteral(", сочетание клавиш: ") +
                                       key);
        auto* shortcut = new QShortcut(QKeySequence(links[i].key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, i] {
            Mail_MouseDown(i);
            Mail_MouseUp(i);
        });
        keys << links[i].tip + QStringLiteral(": ") + links[i].text + QStringLiteral(" (") + key +
                    u')';
        connect(link, &LinkLabel::MouseMove, this, &FormAbout::Mail_MouseMove);
        connect(link, &LinkLabel::MouseDown, this, [this](int index) { Mail_MouseDown(index); });
        connect(link, &LinkLabel::MouseUp, this, [this](int index) { Mail_MouseUp(index); });
        // The keyboard reaches only "Ok"; assistive tools press a link as the mouse does.
        ExposeAsLink(link, [this, i] {
            Mail_MouseDown(i);
            Mail_MouseUp(i);
        });
        mail_[static_cast<std::size_t>(i)] = link;
    }

    command1_ = new controls::Command(this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setFont(regular);
    LoadButtonDesign(command1_, QStringLiteral("Ok"), resources::CheckIcon(), 24);
    PlaceTwips(command1_, 4245, 3075, 1050, 495);
    StopMousePropagation(command1_);
    connect(command1_, &controls::Command::Click, this, &QDialog::accept);
    const QString close = AddCloseShortcut(this);
    command1_->setAccessibleDescription(QStringLiteral("Сочетание клавиш: ") + close);
    // Screen readers say a window's description as it opens: everything the window shows,
    // since the focus meets only "Ok".
    setAccessibleDescription(
        QStringLiteral("Версия: ") + AppVersion() +
        QStringLiteral(". Программирование и оформление: Quelvo Programming. ") +
        keys.join(QStringLiteral(". ")) + QStringLiteral("."));
    ActivateWhenMapped(this);
    command1_->setFocus();
}

void FormAbout::DisLink() {
    for (LinkLabel* link : mail_) {
        link->setForeColor(LinkLabel::kIdleColor);
        link->setUnderline(false);
    }
}

void FormAbout::Mail_MouseMove(int index) {
    for (LinkLabel* link : mail_) {
        if (link->Index() == index) continue;
        link->setForeColor(LinkLabel::kIdleColor);
        link->setUnderline(false);
    }
    Mail(index)->setForeColor(LinkLabel::kHoverColor);
    Mail(index)->setUnderline(true);
}

void FormAbout::Mail_MouseDown(int index) {
    Mail(index)->setForeColor(controls::SystemColor(controls::kColorHighlight));
    QString target;
    switch (index) {
        case 0:
            target = MailTarget();
            break;
        case 1:
            target = SiteTarget();
            break;
        default:
            return;
    }
    // Whether the desktop managed to open it is not reported.
    QDesktopServices::openUrl(QUrl(target));
}

void FormAbout::Mail_MouseUp(int) { DisLink(); }

void FormAbout::keyPressEvent(QKeyEvent* event) {
    // "Ok" is no cancel button: Escape closes nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, resources::Banner(devicePixelRatioF()));
}

void FormAbout::mouseMoveEvent(QMouseEvent* event) {
    // Only moves over the bare surface count; those over a child arrive here only by accident.
    if (!childAt(event->position().toPoint())) DisLink();
    QDialog::mouseMoveEvent(event);
}

}  // namespace ui
