#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "age_calc.h"
#include "assessment.h"
#include "explanation.h"

class QIODevice;
class QPagedPaintDevice;
class QTextDocument;

namespace ui {

// One calculation as the result window shows it, with what went into it.
struct ResultRecord {
    core::Assessment inputs;
    core::AgeResult result;
    core::AgeBreakdown breakdown;
    QString calendarAgeText;  // the main window's age caption
    QDateTime computedAt;
    QString presetName;  // the loaded preset, if any
};

struct ReportRow {
    QString label, value;
};

// The report of one result, decided once and written out as text, on paper or as PDF.
struct Report {
    QString title;
    QString when;
    QString presetName;
    QList<ReportRow> inputs;
    QStringList statements;  // those marked true
    QList<ReportRow> ages;
    QString verdictTitle, verdictDescription;
    Explanation explanation;
};

Report MakeReport(const ResultRecord& record);

// The report as plain text, for the clipboard.
QString ReportText(const Report& report);
// The report as a document for print and PDF, in point sizes so that it suits any resolution.
void FillReportDocument(QTextDocument& document, const Report& report);
// Lays the report out on the device's pages (a printer or a PDF writer).
void PaintReport(const Report& report, QPagedPaintDevice& device);
// A4 PDF with its fonts embedded; false when the device could not be written.
bool WriteReportPdf(const Report& report, QIODevice& device);

}  // namespace ui
