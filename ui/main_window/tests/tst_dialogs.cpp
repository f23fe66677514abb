/*
 * Checks the result window and the window about the program as a user meets them: sizes, flags,
 * texts, focus, pointer reactions and painted pixels. Each window test builds its own form, shows
 * it where it needs input or painting, and waits until it is exposed or active before acting. The
 * addresses that links open go to one shared UrlCatcher instead of the desktop, registered before
 * the first test and removed after the last. Tests that look at the caught addresses therefore
 * clear its list first. Positions are written in twips and compared in pixels, 15 twips to a
 * pixel.
 */
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

#include "app_info.h"
#include "artwork.h"
#include "command.h"
#include "fonts.h"
#include "form_about.h"
#include "link_label.h"
#include "result_form.h"
#include "twips.h"
#include "window_test_support.h"

using namespace Qt::StringLiterals;

using ui::testing::UrlCatcher;

using ui::FormAbout;
using ui::LinkLabel;
using ui::ResultForm;

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots by name: initTestCase before all tests, cleanupTestCase after
    // them, and a slot ending in _data supplies the rows for the test it is named after.
    void initTestCase();
    void cleanupTestCase();

    void fontsArePixelSized();
    void version_data();
    void version();

    void resultWindow();
    void resultTextIsReadOnlyButCopyable();
    void resultFocusAndClose();
    void resultBannerStrip();

    void aboutWindow();
    void longAddressIsCutShort();
    void aboutLinkLooks();
    void aboutLinksOpen_data();
    void aboutLinksOpen();
    void aboutKeyboardReachesOnlyOk();
    void aboutBanner();

private:
    // Shared by all tests, so what one test opened stays in the list until it is cleared.
    UrlCatcher catcher_;
};

void TestDialogs::initTestCase() {
    ui::testing::ConfigureForTests();
    // URL handlers are global to the application. Only these two schemes are diverted; an address
    // with another scheme would still go to the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher_, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher_, "open");
}

void TestDialogs::cleanupTestCase() {
    // Removed while catcher_ still exists, as the registration holds a pointer to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestDialogs::fontsArePixelSized() {
    // Without Tahoma the font system would substitute another family and the comparisons below
    // would say nothing about the program.
    if (!ui::EnsureTahoma()) QSKIP("no Tahoma on this system");
    for (bool bold : {false, true}) {
        const QFont font = ui::SmallFont(bold);
        QCOMPARE(font.pixelSize(), 11);
        // QFont holds what was asked for, QFontInfo what was really found, so a substituted family
        // or a missing bold shows up only here.
        const QFontInfo info(font);
        QCOMPARE(info.family(), QStringLiteral("Tahoma"));
        QCOMPARE(info.bold(), bold);
        // The captions are Cyrillic.
        QVERIFY(QFontMetrics(font).inFont(QChar(0x0416)));
    }
    QCOMPARE(ui::TahomaFont(ui::kLargeFontPixels, true).pixelSize(), 13);
}

void TestDialogs::version_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("text");
    // version() looks for this row by its tag; renaming it would silently drop the check of the
    // build's own version.
    QTest::newRow("this build") << 1 << 0 << 18 << "1.0.18";
    // A part of two digits is written whole and, as the last row shows, single digits get no
    // leading zero.
    QTest::newRow("two-digit minor") << 1 << 10 << 18 << "1.10.18";
    QTest::newRow("zeros") << 0 << 0 << 0 << "0.0.0";
    QTest::newRow("no zero filling") << 2 << 3 << 4 << "2.3.4";
}

void TestDialogs::version() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, text);
    QCOMPARE(ui::AppVersion(major, minor, revision), text);
    // The overload without arguments gives the version of this build, so the numbers in that row
    // have to change together with the program's version.
    if (qstrcmp(QTest::currentDataTag(), "this build") == 0) QCOMPARE(ui::AppVersion(), text);
}

void TestDialogs::resultWindow() {
    ResultForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Результаты"));
    QCOMPARE(form.size(), QSize(411, 323));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // At 15 twips to a pixel this is x 311, y 67, 59 wide and 19 high.
    QCOMPARE(form.Label2()->geometry(), controls::TwipsRect(4665, 1005, 885, 285));
    QCOMPARE(form.Text1()->geometry(), controls::TwipsRect(225, 3330, 4245, 1380));
    QCOMPARE(form.Text1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    for (const char* note : {"Label9", "Label8"}) {
        auto* label = form.findChild<QLabel*>(QString::fromLatin1(note));
        QVERIFY(!label->isEnabled());
        // A disabled label is drawn with the Disabled group of its palette, so that is the group
        // whose colour counts.
        QCOMPARE(label->palette().color(QPalette::Disabled, QPalette::WindowText),
                 controls::ToQColor(controls::SystemColor(controls::kColorGrayText)));
    }
    // The pair \r\n must count as a single line break: two blocks, with no empty one between them.
    form.SetVerdict(QStringLiteral("Нет описания.\r\nВы уверены, что правильно ввели данные?"));
    QCOMPARE(form.Text1()->document()->blockCount(), 2);
    QCOMPARE(form.Text1()->document()->findBlockByNumber(0).text(),
             QStringLiteral("Нет описания."));
    QCOMPARE(form.Text1()->document()->findBlockByNumber(1).text(),
             QStringLiteral("Вы уверены, что правильно ввели данные?"));

    // Set before the layout check, so that the check and the picture include a filled value with a
    // minus sign.
    form.Label3()->setText(QStringLiteral("-38 лет"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ui::testing::SaveShot(form, QStringLiteral("result"));
    const QStringList problems = ui::testing::LayoutProblems(&form);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void TestDialogs::resultTextIsReadOnlyButCopyable() {
    ResultForm form;
    const QString verdict = QStringLiteral("Ускоренное старение.\nОписание.");
    form.SetVerdict(verdict);
    form.show();
    // Key and focus checks need an active window, and a window just shown need not be active yet.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QPlainTextEdit* text = form.Text1();
    // Typing, Backspace and Delete must all leave the text as it was set.
    QTest::keyClicks(text, QStringLiteral("abc"));
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Delete);
    QCOMPARE(text->toPlainText(), verdict);

    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    // selectedText() gives U+2029 where a new block starts; the text copied to the clipboard below
    // has an ordinary \n there again.
    QCOMPARE(text->textCursor().selectedText(),
             QStringLiteral("Ускоренное старение.\u2029Описание."));
    // Emptied first, so that text left from before cannot pass for a successful copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), verdict);
}

void TestDialogs::resultFocusAndClose() {
    ResultForm form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Text1());
    // Tab has to move the focus on to the button and not be taken by the text field.
    QTest::keyClick(form.Text1(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Command1());

    QTest::mouseClick(form.Command1(), Qt::LeftButton, {}, form.Command1()->rect().center());
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

void TestDialogs::resultBannerStrip() {
    ResultForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage();
    const QImage banner = resources::Banner(1.0).toImage();
    // The banner starts left of the window, at a negative position; with the sign turned round it
    // is the number of banner columns cut off.
    const int offset = -controls::TwipsToPixels(ResultForm::kBannerLeftTwips);
    QCOMPARE(offset, 247);
    // Window column x shows banner column x + 247, from edge to edge of the top strip.
    for (const QPoint p : {QPoint(0, 0), QPoint(50, 20), QPoint(205, 30), QPoint(410, 51)})
        QCOMPARE(shot.pixelColor(p), banner.pixelColor(p + QPoint(offset, 0)));
}

void TestDialogs::aboutWindow() {
    QWidget owner;
    owner.setFixedSize(739, 590);
    FormAbout about(&owner);
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(about.size(), QSize(360, 245));
    QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(about.findChild<QLabel*>(u"Label3"_s)->text(), ui::AppVersion());
    // The first letter is Latin and the rest Cyrillic, so a label typed wholly in Cyrillic would
    // fail here although it looks the same.
    QCOMPARE(about.findChild<QLabel*>(u"Label11"_s)->text(), QStringLiteral("C") + u"айт:"_s);
    QCOMPARE(about.Mail(0)->text(), ui::MakerEmail());
    QCOMPARE(about.Mail(1)->text(), ui::MakerSite());
    QCOMPARE(about.Mail(0)->toolTip(), QStringLiteral("Электронный ящик автора"));
    QCOMPARE(about.Mail(1)->toolTip(), QStringLiteral("Сайт автора"));
    // The links keep their designed boxes, and the default addresses fit in them.
    QCOMPARE(about.Mail(0)->geometry(), controls::TwipsRect(900, 3330, 1560, 255));
    QCOMPARE(about.Mail(1)->geometry(), controls::TwipsRect(900, 3045, 1545, 255));
    // The same measure as in FitLinkCaption: the larger of advance and ink, strictly less than the
    // box's width.
    const QFontMetrics linkMetrics(about.Mail(0)->font());
    for (int i = 0; i < FormAbout::kMailCount; ++i) {
        const QString text = about.Mail(i)->text();
        QVERIFY2(qMax(linkMetrics.horizontalAdvance(text),
                      linkMetrics.boundingRect(text).right() + 1) < about.Mail(i)->width(),
                 qPrintable(text));
    }
    QCOMPARE(about.Mail(0)->accessibleDescription(), ui::MakerEmail());
    QCOMPARE(about.Command1()->Caption(), QStringLiteral("Ok"));

    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    ui::testing::SaveShot(about, QStringLiteral("about"));
    const QStringList problems = ui::testing::LayoutProblems(&about);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void TestDialogs::longAddressIsCutShort() {
    const QFont font = ui::TahomaFont(ui::kSmallFontPixels, true, true);
    const QFontMetrics metrics(font);
    const QString fits = QStringLiteral("info@quelvo.test");
    // 104 pixels is the width of the e-mail link's box, 1560 twips. A text that fits comes back
    // unchanged.
    QCOMPARE(ui::FitLinkCaption(fits, font, 104), fits);
    const QString tooLong = QStringLiteral("the.maker.of.this.program@quelvo.example");
    const QString cut = ui::FitLinkCaption(tooLong, font, 104);
    QVERIFY(cut.endsWith(QChar(0x2026)));
    // Without its last character, the ellipsis, the caption must be an unaltered beginning of the
    // address.
    QVERIFY(tooLong.startsWith(cut.chopped(1)));
    QVERIFY(qMax(metrics.horizontalAdvance(cut), metrics.boundingRect(cut).right() + 1) < 104);
    // No text is narrower than zero pixels and the search for a cut has no width to try, so the
    // caption is empty.
    QCOMPARE(ui::FitLinkCaption(tooLong, font, 0), QString());
}

void TestDialogs::aboutLinkLooks() {
    FormAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    LinkLabel* mail = about.Mail(0);
    LinkLabel* site = about.Mail(1);
    struct Look {
        controls::OleColor mailColour;
        bool mailUnderline;
        controls::OleColor siteColour;
        bool siteUnderline;
    };
    auto look = [&] {
        return Look{mail->ForeColor(), mail->Underline(), site->ForeColor(), site->Underline()};
    };
    // A failed check leaves only this lambda and the later steps still run; step tells in the
    // report which one failed.
    auto expectLook = [&](const Look& want, const char* step) {
        const Look got = look();
        QVERIFY2(got.mailColour == want.mailColour && got.mailUnderline == want.mailUnderline &&
                     got.siteColour == want.siteColour && got.siteUnderline == want.siteUnderline,
                 step);
    };
    const controls::OleColor blue = LinkLabel::kIdleColor, red = LinkLabel::kHoverColor;
    const controls::OleColor highlight = controls::SystemColor(controls::kColorHighlight);

    expectLook({blue, true, blue, true}, "at open both links are underlined");
    // x = 5 lies left of every label, line and link, the nearest starting at 150 twips or 10
    // pixels, so the move meets the bare window.
    QTest::mouseMove(&about, QPoint(5, 100));
    expectLook({blue, false, blue, false}, "a move over the bare window removes both underlines");
    // Entering one link also returns the other to its idle look, so two links are never lit
    // together.
    QTest::mouseMove(mail, QPoint(10, 5));
    expectLook({red, true, blue, false}, "hovering the e-mail link");
    QTest::mouseMove(site, QPoint(10, 5));
    expectLook({blue, false, red, true}, "hovering the site link");
    // Other labels, separators and the button have no handler: nothing resets.
    QTest::mouseMove(about.findChild<QLabel*>(u"Label5"_s), QPoint(10, 5));
    // The separator is 30 twips high, just 2 pixels, so y = 1 is its lower row.
    QTest::mouseMove(about.findChild<QWidget*>(u"Panel3d1"_s), QPoint(10, 1));
    QTest::mouseMove(about.findChild<QLabel*>(u"Label12"_s), QPoint(5, 5));
    expectLook({blue, false, red, true}, "over other controls");

    // The press changes the colour alone; the underline from hovering stays.
    QTest::mousePress(site, Qt::LeftButton, {}, QPoint(10, 5));
    expectLook({blue, false, highlight, true}, "pressed");
    // Release returns both links to idle, even though the pointer is still over this one.
    QTest::mouseRelease(site, Qt::LeftButton, {}, QPoint(10, 5));
    expectLook({blue, false, blue, false}, "released");
    // The press above also opened the site's address, which the catcher recorded.
    catcher_.opened.clear();
}

void TestDialogs::aboutLinksOpen_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("target");
    // The link shows the bare address; the scheme is added only to the target that is opened.
    const QString mail = QStringLiteral("mailto:") + ui::MakerEmail();
    const QString site = QStringLiteral("http://") + ui::MakerSite();
    // The link reacts to other mouse buttons as well as the left one, hence the rows with right
    // and middle.
    QTest::newRow("e-mail, left") << 0 << Qt::LeftButton << mail;
    QTest::newRow("e-mail, right") << 0 << Qt::RightButton << mail;
    QTest::newRow("site, left") << 1 << Qt::LeftButton << site;
    QTest::newRow("site, middle") << 1 << Qt::MiddleButton << site;
}

void TestDialogs::aboutLinksOpen() {
    QFETCH(int, index);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, target);
    FormAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    catcher_.opened.clear();
    QTest::mousePress(about.Mail(index), button, {}, QPoint(10, 5));
    // The address opens on the press already; the release that follows must not open it a second
    // time.
    QCOMPARE(catcher_.opened, QList<QUrl>{QUrl(target)});
    QTest::mouseRelease(about.Mail(index), button, {}, QPoint(10, 5));
    QCOMPARE(catcher_.opened.size(), 1);
    // Opening a link does not close the window.
    QVERIFY(about.isVisible());
}

void TestDialogs::aboutKeyboardReachesOnlyOk() {
    FormAbout about;
    about.show();
    QApplication::setActiveWindow(&about);
    QVERIFY(QTest::qWaitForWindowActive(&about));
    QCOMPARE(QApplication::focusWidget(), about.Command1());
    QTest::keyClick(about.Command1(), Qt::Key_Tab);
    // The links are outside the tab order, so Tab finds no other stop and the focus remains on the
    // button.
    QCOMPARE(QApplication::focusWidget(), about.Command1());
    QTest::mouseClick(about.Command1(), Qt::LeftButton, {}, about.Command1()->rect().center());
    QVERIFY(!about.isVisible());
}

void TestDialogs::aboutBanner() {
    FormAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QImage shot = about.grab().toImage();
    const QImage banner = resources::Banner(1.0).toImage();
    // Here the banner starts at the window's left edge, so the points need no offset; 359 is the
    // last column of the 360 pixels.
    for (const QPoint p : {QPoint(0, 0), QPoint(100, 25), QPoint(359, 51)})
        QCOMPARE(shot.pixelColor(p), banner.pixelColor(p));
}

// The class with Q_OBJECT stands in a source file, so its moc code is included here, after the
// class.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
