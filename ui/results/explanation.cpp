/*
 * Turns the terms and totals of a finished age calculation into Russian sentences. Explain fills
 * an Explanation with ready text, taking the terms from the breakdown and the ages from the
 * result; ExplanationLines and ExplanationHtml only lay that text out, so both forms carry the
 * same figures. The helpers above them each format one piece, such as a value, a term, a chain of
 * terms or a range, and share the same minus and multiplication signs.
 */
#include "explanation.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "age_string.h"
#include "saturate.h"
#include "utf8_text.h"

namespace ui {

namespace {

// U+2212, the typographic minus, not the ASCII hyphen.
const QString kMinus = QStringLiteral("\u2212");
const QString kTimes = QStringLiteral(" \u00d7 ");

// step and stepWords must agree: WhatMattersNote multiplies the coefficient by step and prints
// stepWords beside the product, so a step changed from 10 to 5 needs its words changed as well.
struct InputWords {
    QString name;
    QString unit;  // after the value; empty for a bare number
    int step;      // a change a person can make, for the note on what matters
    QString stepWords;
};

// The constant term leaves the switch and gets the words after it. Its step of 0 is never used,
// because WhatMattersNote skips constants.
InputWords WordsFor(core::TermInput input) {
    switch (input) {
        case core::TermInput::HealthScore:
            return {QStringLiteral("Баллы опросника"), QString(), 1, QStringLiteral("каждый балл")};
        case core::TermInput::Systolic:
            return {QStringLiteral("Систолическое давление"), QStringLiteral("мм рт. ст."), 10,
                    QStringLiteral("каждые 10 мм рт. ст.")};
        case core::TermInput::PulsePressure:
            return {QStringLiteral("Пульсовое давление (систолическое ") + kMinus +
                        QStringLiteral(" диастолическое)"),
                    QStringLiteral("мм рт. ст."), 10, QStringLiteral("каждые 10 мм рт. ст.")};
        case core::TermInput::BodyMass:
            return {QStringLiteral("Масса тела"), QStringLiteral("кг"), 5,
                    QStringLiteral("каждые 5 кг")};
        case core::TermInput::BreathHold:
            return {QStringLiteral("Задержка дыхания"), QStringLiteral("сек"), 10,
                    QStringLiteral("каждые 10 сек")};
        case core::TermInput::Balance:
            return {QStringLiteral("Время на одной ноге"), QStringLiteral("сек"), 5,
                    QStringLiteral("каждые 5 сек")};
        case core::TermInput::Age:
            return {QStringLiteral("Календарный возраст"), QString(), 1, QStringLiteral("год")};
        case core::TermInput::Constant:
            break;
    }
    return {QStringLiteral("Постоянное слагаемое"), QString(), 0, QString()};
}

// Fractions of a year take "года"; whole numbers the usual phrase.
QString Years(core::Fixed4 v) {
    // Raw() counts parts of 1/kScale, so a remainder means a fraction of a year: 2.2 is written
    // "2,2 года". Only whole years reach AgeString.
    if (v.Raw() % core::Fixed4::kScale != 0) return Decimal(v, 0) + QStringLiteral(" года");
    return FromStd(core::AgeString(core::FloorToInt16(v)));
}

// The age gets its wording from AgeString, clamped to 16 bits first; other inputs are a number
// with their unit, or a bare number where the unit is empty, as for the questionnaire score.
QString ValueText(const core::FormulaTerm& t) {
    if (t.input == core::TermInput::Age)
        return FromStd(core::AgeString(core::SaturateCast<std::int16_t>(t.value)));
    const InputWords words = WordsFor(t.input);
    const QString number = QString::number(t.value);
    return words.unit.isEmpty() ? number : number + QLatin1Char(' ') + words.unit;
}

// The coefficient is a double; going through Fixed4 limits it to four decimals, and a minimum of 0
// places adds no padding.
QString Coefficient(const core::FormulaTerm& t) {
    return Decimal(core::Fixed4::FromDouble(t.coefficient), 0);
}

QString Shown(const core::FormulaTerm& t) {
    // Products keep at least two decimals, as in 24,20; the constant is written without padding.
    return Decimal(t.shown, t.input == core::TermInput::Constant ? 0 : 2);
}

QString TermLine(const core::FormulaTerm& t) {
    QString line = WordsFor(t.input).name + QStringLiteral(": ");
    if (t.input == core::TermInput::Constant)
        line += Shown(t);
    else
        line += ValueText(t) + kTimes + Coefficient(t) + QStringLiteral(" = ") + Shown(t);
    // The product is shown with its own sign, so the subtraction has to be told in words here;
    // Chain shows it as a minus instead.
    if (t.subtracted) line += QStringLiteral(", вычитается");
    return line;
}

// "a + b − c", a negative term in brackets so that its sign is not read as a subtraction.
QString Chain(const auto& terms) {
    QString chain;
    bool first = true;
    for (const core::FormulaTerm& t : terms) {
        QString shown = Shown(t);
        if (t.shown.Raw() < 0) shown = QLatin1Char('(') + shown + QLatin1Char(')');
        // The first term gets a sign only when it is subtracted, and then without spaces. A
        // constant 27, an added 1.5 and a subtracted 0.15 become "27 + 1,50 − 0,15". An empty list
        // gives an empty string.
        if (first)
            chain = t.subtracted ? kMinus + shown : shown;
        else
            chain += (t.subtracted ? QStringLiteral(" ") + kMinus + QStringLiteral(" ")
                                   : QStringLiteral(" + ")) +
                     shown;
        first = false;
    }
    return chain;
}

// For a value written after a minus: a negative one gets brackets, so that two signs never stand
// side by side.
QString Bracketed(core::Fixed4 v) {
    const QString text = Decimal(v);
    return v.Raw() < 0 ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

// The limits are not symmetric: −9 and −3 belong to the band below them, 3 and 9 to the band
// above. The text only restates limits by band number and does not test a difference, so it must
// be kept in step with the calculation that assigns AgeBand. Band 0 takes the default branch.
QString RangeOf(int band) {
    switch (band) {
        case 1:
            return QStringLiteral("от ") + kMinus + QStringLiteral("30 до ") + kMinus +
                   QStringLiteral("9 включительно");
        case 2:
            return QStringLiteral("больше ") + kMinus + QStringLiteral("9 и до ") + kMinus +
                   QStringLiteral("3 включительно");
        case 3:
            return QStringLiteral("больше ") + kMinus + QStringLiteral("3 и меньше 3");
        case 4:
            return QStringLiteral("от 3 и меньше 9");
        case 5:
            return QStringLiteral("от 9 и меньше 30");
        default:
            return QStringLiteral("меньше ") + kMinus + QStringLiteral("30, или 30 и больше");
    }
}

// Ranks the inputs by how many years one step of each moves the biological age, largest first, and
// names the inputs that the formula for this sex leaves out.
QString WhatMattersNote(const core::AgeBreakdown& b) {
    struct Effect {
        core::Fixed4 years;
        QString words;
    };
    QList<Effect> effects;
    for (const core::FormulaTerm& t : b.biological) {
        if (t.input == core::TermInput::Constant) continue;
        const InputWords words = WordsFor(t.input);
        // A step of 10 with a coefficient of 0.22 gives 2.2 years. The direction comes from
        // t.subtracted below, not from the sign of this product.
        const auto years = core::Fixed4::FromDouble(words.step * t.coefficient);
        QString name = words.name;
        // The full name carries its own bracketed explanation, which would clash with the brackets
        // added after the name.
        if (t.input == core::TermInput::PulsePressure) name = QStringLiteral("пульсовое давление");
        effects.append(
            {years, name.left(1).toLower() + name.mid(1) + QStringLiteral(" (") + words.stepWords +
                        QStringLiteral(" ") +
                        (t.subtracted ? QStringLiteral("убавляют") : QStringLiteral("прибавляют")) +
                        QLatin1Char(' ') + Years(years) + QLatin1Char(')')});
    }
    // Stable, so inputs with equal effects stay in the order of the formula.
    std::stable_sort(effects.begin(), effects.end(),
                     [](const Effect& x, const Effect& y) { return x.years > y.years; });
    QStringList parts;
    for (const Effect& e : effects) parts << e.words;
    QString note = QStringLiteral("Сильнее всего результат меняют: ") +
                   parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    // The verbs above are plural to suit "каждые 10…", but "каждый балл" is singular, so its verb
    // is corrected in the finished note. The search text must match the words assembled above
    // exactly, or the plural stays.
    note.replace(QStringLiteral("(каждый балл прибавляют"),
                 QStringLiteral("(каждый балл прибавляет"));
    note.replace(QStringLiteral("(каждый балл убавляют"), QStringLiteral("(каждый балл убавляет"));
    if (b.sex == core::Gender::Male)
        note +=
            QStringLiteral(" Масса тела и диастолическое давление в формулу для мужчин не входят.");
    else
        note += QStringLiteral(" Задержка дыхания в формулу для женщин не входит.");
    return note;
}

}  // namespace

QString Decimal(core::Fixed4 v, int minPlaces) { return FromStd(core::DecimalText(v, minPlaces)); }

// Verdict texts are split at CR LF. A text without that pair is all title and leaves
// VerdictDescription empty; later line breaks stay in the description.
QString VerdictTitle(int band) {
    return FromStd(core::VerdictTextOf(band)).section(QStringLiteral("\r\n"), 0, 0);
}

QString VerdictDescription(int band) {
    return FromStd(core::VerdictTextOf(band)).section(QStringLiteral("\r\n"), 1);
}

// Both arguments must come from the same calculation: the terms are taken from b and the totals
// from r, and nothing here checks that they add up.
Explanation Explain(const core::AgeBreakdown& b, const core::AgeResult& r) {
    Explanation e;
    const bool male = b.sex == core::Gender::Male;
    e.formulaTitle =
        male ? QStringLiteral("Формула для мужчин") : QStringLiteral("Формула для женщин");
    for (const core::FormulaTerm& t : b.biological) e.terms << TermLine(t);
    e.sum = QStringLiteral("Биологический возраст = ") + Chain(b.biological) +
            QStringLiteral(" = ") + Decimal(r.BiologicalAge);
    // The exact value of the binary sum is printed because it can differ slightly from the decimal
    // sum a reader gets by adding the terms by hand.
    e.rounding = QStringLiteral("Программа считает с двоичными дробями: сумма получается равной ") +
                 FromStd(core::ExactDoubleText(b.biologicalSum)) +
                 QStringLiteral(" и округляется до четырёх знаков после запятой: ") +
                 Decimal(r.BiologicalAge, 4) + QLatin1Char('.');
    // The due terms are read by position: the age first, the constant second. Both must be
    // present, and the texts below join them with a fixed plus.
    const core::FormulaTerm& age = b.due[0];
    e.dueFormula = QStringLiteral("Должный биологический возраст = календарный возраст") + kTimes +
                   Coefficient(age) + QStringLiteral(" + ") + Shown(b.due[1]);
    e.due = QStringLiteral("Должный биологический возраст = ") + ValueText(age) + kTimes +
            Coefficient(age) + QStringLiteral(" + ") + Shown(b.due[1]) + QStringLiteral(" = ") +
            Shown(age) + QStringLiteral(" + ") + Shown(b.due[1]) + QStringLiteral(" = ") +
            Decimal(r.DueBiologicalAge);
    // Only the due age needs brackets when negative, since it alone follows a minus.
    e.difference = QStringLiteral("Разница = биологический ") + kMinus +
                   QStringLiteral(" должный = ") + Decimal(r.BiologicalAge) + QStringLiteral(" ") +
                   kMinus + QStringLiteral(" ") + Bracketed(r.DueBiologicalAge) +
                   QStringLiteral(" = ") + Decimal(r.AgeDifference);
    // Band 0, for differences outside the scale, is listed last. The row whose number equals
    // r.AgeBand is marked as the person's own.
    for (int band : {1, 2, 3, 4, 5, 0})
        e.bands.append({band, RangeOf(band), VerdictTitle(band), band == r.AgeBand});
    e.notes << QStringLiteral(
                   "Это оценка по линейной формуле, выведенной на больших группах взрослых людей "
                   "(популяционная регрессия). Она сравнивает Ваши показатели со "
                   "среднестатистическими и не учитывает Ваших особенностей; для детей и "
                   "подростков она не предназначена.")
            << QStringLiteral(
                   "Результат — ориентир, а не диагноз. Если он Вас тревожит, обсудите его с "
                   "врачом.")
            << WhatMattersNote(b);
    return e;
}

QStringList ExplanationLines(const Explanation& e) {
    QStringList lines;
    lines << e.formulaTitle + QLatin1Char(':');
    for (const QString& t : e.terms) lines << QStringLiteral("  ") + t;
    lines << e.sum << e.rounding << e.dueFormula << e.due << e.difference;
    lines << QStringLiteral("Вывод по разнице:");
    for (const ExplanationBand& b : e.bands)
        lines << QStringLiteral("  ") + b.range + QStringLiteral(": ") + b.title +
                     (b.current ? QStringLiteral(" — Ваш результат") : QString());
    lines << e.notes;
    return lines;
}

QString ExplanationHtml(const Explanation& e) {
    // Escaping comes before the tags are added, so a character such as "<" in a sentence is shown
    // instead of starting markup.
    auto p = [](const QString& text) {
        return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
    };
    QString html =
        QStringLiteral("<h3>") + e.formulaTitle.toHtmlEscaped() + QStringLiteral("</h3>");
    for (const QString& t : e.terms) html += p(t);
    html += QStringLiteral("<p><b>") + e.sum.toHtmlEscaped() + QStringLiteral("</b></p>");
    html +=
        QStringLiteral("<p><small>") + e.rounding.toHtmlEscaped() + QStringLiteral("</small></p>");
    html += QStringLiteral("<h3>Должный биологический возраст</h3>") + p(e.dueFormula) + p(e.due);
    html += QStringLiteral("<h3>Разница и вывод</h3>") + p(e.difference);
    html += QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tr><th>Разница, лет</th>"
        "<th>Вывод</th><th></th></tr>");
    // The person's row is marked by colour, bold type and words in the third column, so the mark
    // survives where colour is lost. In other rows that column stays empty.
    for (const ExplanationBand& b : e.bands) {
        const QString open = b.current ? QStringLiteral("<td><b>") : QStringLiteral("<td>");
        const QString close = b.current ? QStringLiteral("</b></td>") : QStringLiteral("</td>");
        html += (b.current ? QStringLiteral("<tr bgcolor=\"#fff2b3\">") : QStringLiteral("<tr>")) +
                open + b.range.toHtmlEscaped() + close + open + b.title.toHtmlEscaped() + close +
                open + (b.current ? QStringLiteral("◄ Ваш результат") : QString()) + close +
                QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table><p>&nbsp;</p><h3>Что это значит</h3>");
    for (const QString& n : e.notes) html += p(n);
    return html;
}

}  // namespace ui
