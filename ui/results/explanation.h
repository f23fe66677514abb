#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "age_calc.h"

namespace ui {

// One row of the table of verdicts by age difference.
struct ExplanationBand {
    int band = 0;
    QString range;  // which differences fall in it
    QString title;  // the verdict's title
    bool current = false;
};

// How one result came about, in words and figures taken from the calculation's own terms.
struct Explanation {
    QString formulaTitle;  // whose formula it is
    QStringList terms;  // "Систолическое давление: 110 мм рт. ст. × 0,22 = 24,20"
    QString sum;         // the terms added up to the biological age
    QString rounding;    // how the computed sum became the four-place result
    QString dueFormula;  // the due age's formula in words
    QString due;         // the same with the person's figures
    QString difference;  // biological minus due
    QList<ExplanationBand> bands;
    QStringList notes;  // what the estimate is and is not, what moves it most
};

Explanation Explain(const core::AgeBreakdown& breakdown, const core::AgeResult& result);

// For the explanation window: headings, paragraphs and the table of verdicts, the person's
// row marked.
QString ExplanationHtml(const Explanation& e);
// The same as plain lines.
QStringList ExplanationLines(const Explanation& e);

// A decimal with a comma, as the explanation writes it.
QString Decimal(core::Fixed4 v, int minPlaces = 2);
// The first line of a verdict text.
QString VerdictTitle(int band);
// The rest of it.
QString VerdictDescription(int band);

}  // namespace ui
