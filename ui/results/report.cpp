/*
 * Turns a ResultRecord into display strings in MakeReport; everything after that arranges those
 * strings under headings. ReportText joins them into lines, while FillReportDocument builds a
 * rich-text document that PaintReport sends to a paged device, and WriteReportPdf is PaintReport
 * aimed at a QPdfWriter. A changed value or label in MakeReport therefore reaches text, paper and
 * PDF alike. The section headings and their order are written out in both ReportText and
 * FillReportDocument, so a new section has to be added in both.
 */
#include "report.h"

#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextTableFormat>

#include "age_string.h"
#include "app_info.h"
#include "fonts.h"
#include "utf8_text.h"

namespace ui {

namespace {

QString AgeWithFigure(const std::string& text, core::Fixed4 v) {
    return FromStd(text) + QStringLiteral(" (") + Decimal(v) + QLatin1Char(')');
}

// Bold as the windows show it: Tahoma made bold, or Tahoma's own bold where the system has one.
// (The bold face that comes with Wine's Tahoma has the regular face's thin stems on wider
// spacing: set in it, a heading reads as spaced-out regular text.)
QFont ReportFont(double points, bool bold = false) {
    QFont font = SmallFont(bold);
    // Overrides whatever size SmallFont chose. Points are physical units, so the type keeps its
    // size on paper at any device resolution.
    font.setPointSizeF(points);
    return font;
}

// Inserts a borderless two-column table at the cursor, labels in dark grey and values in the
// default colour. The cursor is taken by reference because the caller goes on writing with it
// after the table.
void AddRows(QTextCursor& cursor, const QList<ReportRow>& rows) {
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    QTextTable* table = cursor.insertTable(int(rows.size()), 2, format);
    QTextCharFormat label;
    label.setForeground(QColor(70, 70, 70));
    for (int i = 0; i < rows.size(); ++i) {
        table->cellAt(i, 0).firstCursorPosition().insertText(rows[i].label + QLatin1Char(':'),
                                                             label);
        table->cellAt(i, 1).firstCursorPosition().insertText(rows[i].value);
    }
    // insertTable leaves the cursor inside the first cell. Without this move the next heading
    // would be written into the table instead of below it.
    cursor.movePosition(QTextCursor::End);
}

}  // namespace

// Settles every choice that depends on the person's data, so that the writers need no access to
// the record. The statement texts and the flags in the assessment share one index, and their order
// has to stay the same.
Report MakeReport(const ResultRecord& record) {
    const core::Assessment& a = record.inputs;
    const bool male = a.Sex == core::Gender::Male;
    Report r;
    r.title = QStringLiteral("Расчет биологического возраста");
    r.when = QLocale(QLocale::Russian)
                 .toString(record.computedAt.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
    r.presetName = record.presetName;
    // The rating indexes the list of texts, so it is checked at both ends first. A value outside
    // the list, such as -1, is shown as the bare number instead of reading past the array.
    const auto& ratings = core::HealthRatingTexts();
    const QString rating = a.HealthRating >= 0 && a.HealthRating < int(ratings.size())
                               ? FromStd(ratings[static_cast<std::size_t>(a.HealthRating)])
                               : QString::number(a.HealthRating);
    // Each sex has one measurement that its formula leaves out: body mass for men, breath holding
    // for women. The row stays in the report with this remark, so a man's mass ends in "(в формулу
    // для мужчин не входит)" and his breath holding has no remark.
    const QString unused = QStringLiteral(" (в формулу для ") +
                           (male ? QStringLiteral("мужчин") : QStringLiteral("женщин")) +
                           QStringLiteral(" не входит)");
    r.inputs = {
        {QStringLiteral("Пол"), male ? QStringLiteral("мужской") : QStringLiteral("женский")},
        {QStringLiteral("Календарный возраст"), record.calendarAgeText},
        {QStringLiteral("Масса тела"),
         FromStd(core::MassCaption(a.BodyMass)) + (male ? unused : QString())},
        {QStringLiteral("Артериальное давление"),
         FromStd(core::PressureCaption(a.Systolic, a.Diastolic)) + QStringLiteral(" мм рт. ст.")},
        {QStringLiteral("Задержка дыхания после полного вдоха"),
         FromStd(core::TimeCaption(a.BreathHold)) + (male ? QString() : unused)},
        {QStringLiteral("На одной ноге с закрытыми глазами"),
         FromStd(core::TimeCaption(a.Balance))},
        {QStringLiteral("Состояние здоровья"), rating},
        {QStringLiteral("Баллы опросника"), QString::number(core::HealthScore(a))},
    };
    const auto& statements = core::StatementTexts();
    for (std::size_t i = 0; i < statements.size(); ++i)
        if (a.Statements[i]) r.statements << FromStd(statements[i]);
    r.ages = {
        {QStringLiteral("Календарный возраст"), record.calendarAgeText},
        {QStringLiteral("Должный биологический возраст"),
         AgeWithFigure(record.result.DueBiologicalAgeText, record.result.DueBiologicalAge)},
        {QStringLiteral("Биологический возраст"),
         AgeWithFigure(record.result.BiologicalAgeText, record.result.BiologicalAge)},
        {QStringLiteral("Разница"), Decimal(record.result.AgeDifference)},
    };
    // Title and description both come from the same age band, so they cannot disagree with each
    // other.
    r.verdictTitle = VerdictTitle(record.result.AgeBand);
    r.verdictDescription = VerdictDescription(record.result.AgeBand);
    r.explanation = Explain(record.breakdown, record.result);
    return r;
}

// An empty string in the list becomes a blank line between sections once the lines are joined. The
// text ends with a line feed of its own.
QString ReportText(const Report& r) {
    QStringList lines;
    lines << r.title << r.when;
    if (!r.presetName.isEmpty()) lines << QStringLiteral("Сохранение: ") + r.presetName;
    lines << QString() << QStringLiteral("Данные");
    for (const ReportRow& row : r.inputs) lines << row.label + QStringLiteral(": ") + row.value;
    lines << QString() << QStringLiteral("Отмеченные утверждения");
    // An empty list of statements is stated in words, so the heading never stands over nothing.
    if (r.statements.isEmpty()) lines << QStringLiteral("нет");
    for (const QString& s : r.statements) lines << QStringLiteral("- ") + s;
    lines << QString() << QStringLiteral("Результат");
    for (const ReportRow& row : r.ages) lines << row.label + QStringLiteral(": ") + row.value;
    lines << QString() << QStringLiteral("Вывод: ") + r.verdictTitle << r.verdictDescription;
    lines << QString() << QStringLiteral("Как получен результат");
    lines << ExplanationLines(r.explanation);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Replaces whatever the document held. Two block formats set the spacing, 12 above and 4 below a
// heading against 3 below body text, and four character formats set size and weight.
void FillReportDocument(QTextDocument& document, const Report& r) {
    document.clear();
    document.setDefaultFont(ReportFont(10));
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    QTextCharFormat title;
    title.setFont(ReportFont(16, true));
    QTextCharFormat heading;
    heading.setFont(ReportFont(12, true));
    QTextCharFormat plain;
    plain.setFont(ReportFont(10));
    QTextCharFormat strong;
    strong.setFont(ReportFont(10, true));
    QTextBlockFormat block;
    block.setBottomMargin(3);
    QTextBlockFormat headingBlock;
    headingBlock.setTopMargin(12);
    headingBlock.setBottomMargin(4);

    auto paragraph = [&](const QString& text, const QTextCharFormat& format,
                         const QTextBlockFormat& blockFormat) {
        // The block is opened before its text, not after it, so no empty paragraph trails behind
        // the last one. The block also gets the character format, which gives an empty text the
        // right line height.
        cursor.insertBlock(blockFormat, format);
        cursor.insertText(text, format);
    };

    // A cleared document already has one empty block. The title is written into that block, since
    // insertBlock here would leave a blank line at the top of the page.
    cursor.setBlockFormat(block);
    cursor.insertText(r.title, title);
    QString subtitle = r.when;
    if (!r.presetName.isEmpty()) subtitle += QStringLiteral(" · Сохранение: ") + r.presetName;
    paragraph(subtitle, plain, block);

    paragraph(QStringLiteral("Данные"), heading, headingBlock);
    // Starts a new block in body format, so that the table does not begin inside the heading's
    // paragraph with its margins and bold type.
    cursor.insertBlock(block, plain);
    AddRows(cursor, r.inputs);

    paragraph(QStringLiteral("Отмеченные утверждения"), heading, headingBlock);
    if (r.statements.isEmpty()) paragraph(QStringLiteral("нет"), plain, block);
    for (const QString& s : r.statements) paragraph(QStringLiteral("• ") + s, plain, block);

    paragraph(QStringLiteral("Результат"), heading, headingBlock);
    cursor.insertBlock(block, plain);
    AddRows(cursor, r.ages);
    paragraph(QStringLiteral("Вывод: ") + r.verdictTitle, strong, block);
    paragraph(r.verdictDescription, plain, block);

    // The explanation is laid out piece by piece here, unlike in ReportText, because the sum and
    // the person's own band are set in bold.
    const Explanation& e = r.explanation;
    paragraph(QStringLiteral("Как получен результат"), heading, headingBlock);
    paragraph(e.formulaTitle + QLatin1Char(':'), plain, block);
    for (const QString& t : e.terms) paragraph(QStringLiteral("    ") + t, plain, block);
    paragraph(e.sum, strong, block);
    paragraph(e.rounding, plain, block);
    paragraph(e.dueFormula, plain, block);
    paragraph(e.due, plain, block);
    paragraph(e.difference, plain, block);
    // The person's band stands out in bold and says so. No pointer sign: Tahoma has none, and
    // the one glyph would bring a second family into the file.
    for (const ExplanationBand& b : e.bands)
        paragraph(QStringLiteral("    ") + b.range + QStringLiteral(": ") + b.title +
                      (b.current ? QStringLiteral(" — Ваш результат") : QString()),
                  b.current ? strong : plain, block);
    // Notes are body text in the heading's block format: its 12 above sets each one apart from the
    // bands and from the note before.
    for (const QString& n : e.notes) paragraph(n, plain, headingBlock);
}

void PaintReport(const Report& report, QPagedPaintDevice& device) {
    QTextDocument document;
    FillReportDocument(document, report);
    // The document has no page size of its own, so print() lays out a copy for the device's pages
    // and breaks it across as many as it needs.
    document.print(&device);
}

// The caller opens the device beforehand and keeps ownership of it. A device not open for writing
// is refused before the PDF writer is created, so nothing reaches it.
bool WriteReportPdf(const Report& report, QIODevice& device) {
    if (!device.isWritable()) return false;
    QPdfWriter writer(&device);
    // No margins of the page's own: the document keeps 2 cm on every side as it prints.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // Layout, resolution and title are set before PaintReport starts painting on the writer. At
    // 300 dots per inch the 10 point body text is about 42 dots high (10 / 72 * 300).
    writer.setResolution(300);
    writer.setTitle(report.title + QStringLiteral(", ") + report.when);
    writer.setCreator(AppTitle());
    PaintReport(report, writer);
    return true;
}

}  // namespace ui
