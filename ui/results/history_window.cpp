/*
 * Shows the stored results of one name as a table and a line chart, deletes single records and
 * exports the list as CSV. Reload is the centre: it fetches the entries from the store, hands them
 * to the model, and then refreshes the selection, chart and buttons, which all work from the
 * model's list. A deletion goes to the store first and then through Reload, so the view is not
 * patched separately. The chart code depends on the entries arriving newest first.
 */
#include "history_window.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "age_string.h"
#include "explanation.h"
#include "file_error.h"
#include "prompter.h"
#include "saturate.h"
#include "save_whole_file.h"
#include "utf8_text.h"
#include "window_helpers.h"

namespace ui {

namespace {

// Local time to the minute. The width of the date column is measured from a sample of this
// pattern, so a longer format needs a longer sample.
QString When(const presets::HistoryEntry& e) {
    return e.takenAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// A field as spreadsheets read it back: quoted when it holds a separator, a quote or a line
// break; a text that a spreadsheet would run as a formula is kept as text.
QString CsvField(QString text, bool userText = false) {
    // Only the first character is tested. The apostrophe goes in before the quoting below, so it
    // ends up inside the quotes: =A1;B1 becomes "'=A1;B1".
    if (userText && !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer ones are added, otherwise the outer pair would
        // be doubled too: a"b becomes "a""b".
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// A file name from a person's name: characters that file systems refuse become "_".
QString FileNamePart(QString name) {
    // Control characters are replaced along with the listed ones, so "a/b:c" gives "a_b_c".
    // Trimming comes afterwards and a tab has become "_" by then, so it is not trimmed away. The
    // result has at most 80 UTF-16 units.
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32) c = QLatin1Char('_');
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('.'))) name.replace(0, 1, QLatin1Char('_'));
    return name.left(80);
}

}  // namespace

// The text of one table cell, used for both display and the spoken text so that the two agree. An
// unknown column gives an empty string.
QString HistoryCell(const presets::HistoryEntry& e, int column) {
    switch (column) {
        case HistoryModel::Date:
            return When(e);
        case HistoryModel::CalendarAge:
            // An age outside the 16-bit range is clamped to its nearest limit instead of wrapping
            // round.
            return FromStd(core::AgeString(core::SaturateCast<std::int16_t>(e.inputs.Age)));
        case HistoryModel::BiologicalAge:
            return Decimal(e.biologicalAge);
        case HistoryModel::DueBiologicalAge:
            return Decimal(e.dueBiologicalAge);
        case HistoryModel::Verdict:
            return VerdictTitle(e.band);
        default:
            return QString();
    }
}

// The header and each row list the same 15 columns in the same order, and nothing checks this, so
// a new field needs its place in both.
QByteArray HistoryCsv(const QList<presets::HistoryEntry>& entries) {
    const QStringList header = {
        QStringLiteral("Дата и время"),
        QStringLiteral("Имя"),
        QStringLiteral("Пол"),
        QStringLiteral("Календарный возраст, лет"),
        QStringLiteral("Масса тела, кг"),
        QStringLiteral("Систолическое давление, мм рт. ст."),
        QStringLiteral("Диастолическое давление, мм рт. ст."),
        QStringLiteral("Задержка дыхания, сек"),
        QStringLiteral("На одной ноге, сек"),
        QStringLiteral("Состояние здоровья"),
        QStringLiteral("Баллы опросника"),
        QStringLiteral("Биологический возраст"),
        QStringLiteral("Должный биологический возраст"),
        QStringLiteral("Разница"),
        QStringLiteral("Вывод"),
    };
    // The leading U+FEFF becomes a UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding. Fields are separated by semicolons because the decimals contain commas.
    QString out = QStringLiteral("\ufeff") + header.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    const auto& ratings = core::HealthRatingTexts();
    for (const presets::HistoryEntry& e : entries) {
        const core::Assessment& a = e.inputs;
        // The rating is an index into the list of texts; a stored value outside that list is
        // written as its number instead of being used as an index.
        const QString rating = a.HealthRating >= 0 && a.HealthRating < int(ratings.size())
                                   ? FromStd(ratings[std::size_t(a.HealthRating)])
                                   : QString::number(a.HealthRating);
        // Only the name, the rating and the verdict go through CsvField: the other fields are
        // numbers, a date or a fixed word and hold no separator. The score is worked out again
        // from the inputs, and the difference from the two ages.
        const QStringList row = {
            e.takenAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            CsvField(e.name, true),
            a.Sex == core::Gender::Male ? QStringLiteral("мужской") : QStringLiteral("женский"),
            QString::number(a.Age),
            QString::number(a.BodyMass),
            QString::number(a.Systolic),
            QString::number(a.Diastolic),
            QString::number(a.BreathHold),
            QString::number(a.Balance),
            CsvField(rating),
            QString::number(core::HealthScore(a)),
            Decimal(e.biologicalAge),
            Decimal(e.dueBiologicalAge),
            Decimal(e.biologicalAge - e.dueBiologicalAge),
            CsvField(VerdictTitle(e.band)),
        };
        out += row.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

void HistoryModel::SetEntries(QList<presets::HistoryEntry> entries) {
    // A full reset makes attached views drop their current row and selection, which is why Reload
    // notes the row beforehand and selects one afterwards.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    if (role == Qt::DisplayRole) return HistoryCell(entries_.at(index.row()), index.column());
    // A screen reader reading a row cell after cell hears each value with its column's name.
    if (role == Qt::AccessibleTextRole)
        return headerData(index.column(), Qt::Horizontal).toString() + QStringLiteral(": ") +
               HistoryCell(entries_.at(index.row()), index.column());
    // Relies on the order of the column enumerators: everything from CalendarAge to
    // DueBiologicalAge is aligned right as a number.
    if (role == Qt::TextAlignmentRole && index.column() >= CalendarAge &&
        index.column() <= DueBiologicalAge)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers get nothing, and other roles fall back to the view's defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Date:
            return QStringLiteral("Дата");
        case CalendarAge:
            return QStringLiteral("Календарный возраст");
        case BiologicalAge:
            return QStringLiteral("Биологический возраст");
        case DueBiologicalAge:
            return QStringLiteral("Должный биологический возраст");
        case Verdict:
            return QStringLiteral("Вывод");
        default:
            return {};
    }
}

HistoryWindow::HistoryWindow(presets::HistoryStore& store, QString name, Prompter& prompter,
                             QWidget* parent)
    : QDialog(parent, kCloseOnlyDialogFlags | Qt::WindowMaximizeButtonHint),
      store_(store),
      name_(std::move(name)),
      prompter_(prompter) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("История: ") + name_);
    setWindowIcon(NoIcon());

    model_ = new HistoryModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("HistoryTable"));
    table_->setAccessibleName(QStringLiteral("Записи истории"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then moves on to the next widget instead of stepping through the cells.
    table_->setTabKeyNavigation(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Fixed row heights: a thousand rows are not measured one by one.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The widths follow the order of the first four columns, with 16 pixels of room each. The
    // verdict column has no width of its own, because the stretched last section takes what is
    // left.
    const QFontMetrics fm = table_->fontMetrics();
    const int widths[] = {
        fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 16,
        fm.horizontalAdvance(QStringLiteral("Календарный возраст")) + 16,
        fm.horizontalAdvance(QStringLiteral("Биологический возраст")) + 16,
        fm.horizontalAdvance(QStringLiteral("Должный биологический возраст")) + 16};
    for (int i = 0; i < 4; ++i) table_->setColumnWidth(i, widths[i]);

    empty_ = new QLabel(
        QStringLiteral("В истории «") + name_ + QStringLiteral("» пока нет записей."), this);
    empty_->setObjectName(QStringLiteral("EmptyLabel"));

    biological_ = new QLineSeries(this);
    biological_->setName(QStringLiteral("Биологический возраст"));
    due_ = new QLineSeries(this);
    due_->setName(QStringLiteral("Должный биологический возраст"));
    // The dashes tell the due age from the biological age even where the colours cannot be told
    // apart.
    QPen duePen(QColor(0x1f, 0x77, 0xb4), 2, Qt::DashLine);
    due_->setPen(duePen);
    biological_->setPen(QPen(QColor(0xc0, 0x20, 0x20), 2));
    // Needs no parent: the chart view created below takes ownership of the chart, as the chart
    // does of the series and axes added to it.
    chart_ = new QChart();
    chart_->addSeries(biological_);
    chart_->addSeries(due_);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setFormat(QStringLiteral("dd.MM.yy"));
    timeAxis_->setTickCount(6);
    ageAxis_ = new QValueAxis(chart_);
    ageAxis_->setTitleText(QStringLiteral("лет"));
    ageAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(ageAxis_, Qt::AlignLeft);
    // A series can be attached only to axes already added to its chart, so this follows both
    // addAxis calls. Without it, the ranges set in UpdateChart would not scale the lines.
    for (QLineSeries* s : {biological_, due_}) {
        s->attachAxis(timeAxis_);
        s->attachAxis(ageAxis_);
    }
    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName(QStringLiteral("HistoryChart"));
    chartView_->setAccessibleName(QStringLiteral("График биологического возраста"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(240);

    delete_ = new QPushButton(QStringLiteral("Удалить запись"), this);
    delete_->setObjectName(QStringLiteral("DeleteButton"));
    connect(delete_, &QPushButton::clicked, this, &HistoryWindow::DeleteSelected);
    export_ = new QPushButton(QStringLiteral("Экспорт в CSV…"), this);
    export_->setObjectName(QStringLiteral("ExportButton"));
    connect(export_, &QPushButton::clicked, this, &HistoryWindow::ExportCsv);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    // Push buttons in a dialog are auto-default, so without these calls Enter pressed in the table
    // could trigger one of them, even the deletion.
    close->setAutoDefault(false);
    delete_->setAutoDefault(false);
    export_->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(delete_);
    buttons->addWidget(export_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(empty_);
    layout->addWidget(table_, 2);
    layout->addWidget(chartView_, 3);
    layout->addLayout(buttons);
    resize(760, 620);

    // Comes after all the widgets exist, because it touches the table, label, chart and buttons. A
    // failed read puts up its message from here.
    Reload();
    table_->setFocus();
}

void HistoryWindow::Reload() {
    // Taken before SetEntries, whose reset clears the current index. With no current row, the
    // first one is chosen.
    const int row = table_->currentIndex().isValid() ? table_->currentIndex().row() : 0;
    model_->SetEntries(store_.ForName(name_));
    // A history that could not be read is not shown as an empty one.
    if (const presets::StoreFailure failure = store_.LastFailure()) {
        empty_->setText(QStringLiteral("Историю «") + name_ +
                        QStringLiteral("» прочитать не удалось."));
        prompter_.Error(this, QStringLiteral("Не удалось прочитать историю «") + name_ +
                                  QStringLiteral("»: ") + presets::FailureReason(failure) + u'.');
    }
    const int count = int(model_->Entries().size());
    empty_->setVisible(count == 0);
    // Keeps the selection in place after a deletion: if row 4 of five entries is removed, four
    // remain and min(4, 3) selects the new last row.
    if (count > 0) table_->selectRow(std::min(row, count - 1));
    UpdateChart();
    UpdateButtons();
}

void HistoryWindow::UpdateChart() {
    const QList<presets::HistoryEntry>& entries = model_->Entries();
    QList<QPointF> bio, due;
    bio.reserve(entries.size());
    due.reserve(entries.size());
    // Both limits are set from the first point in the loop, so these zeros never widen the age
    // axis. They cover both lines, not the biological age alone.
    double low = 0, high = 0;
    // The store gives the newest first; a line over time runs from the oldest.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        // The time axis measures in milliseconds since the epoch, so the points must use the same
        // unit.
        const double x = double(it->takenAt.toMSecsSinceEpoch());
        const double b = it->biologicalAge.ToDouble();
        const double d = it->dueBiologicalAge.ToDouble();
        if (bio.isEmpty()) low = high = b;
        low = std::min({low, b, d});
        high = std::max({high, b, d});
        bio.append(QPointF(x, b));
        due.append(QPointF(x, d));
    }
    // Replacing the whole list updates the series once, instead of once for each point.
    biological_->replace(bio);
    due_->replace(due);
    // Single results show as points; a long history as lines only, which draw much faster.
    const bool points = entries.size() <= 40;
    biological_->setPointsVisible(points);
    due_->setPointsVisible(points);
    if (!entries.isEmpty()) {
        QDateTime first = entries.constLast().takenAt.toLocalTime();
        QDateTime last = entries.constFirst().takenAt.toLocalTime();
        // Records less than a day apart get 12 hours added on each side. A single record, whose
        // span would be zero, thus sits in the middle of a 24-hour axis, and two records 2 hours
        // apart get 26 hours.
        if (first.secsTo(last) < 86400) {
            first = first.addSecs(-43200);
            last = last.addSecs(43200);
        }
        timeAxis_->setRange(first, last);
        // daysTo counts changes of date after the widening. Up to three of them, the labels
        // include the time, since dates alone would repeat.
        timeAxis_->setFormat(first.daysTo(last) > 3 ? QStringLiteral("dd.MM.yy")
                                                    : QStringLiteral("dd.MM HH:mm"));
        // Rounds outwards to multiples of 5 and adds 5 more on each side: ages from 43.2 to 58.7
        // give an axis from 35 to 65, so no line touches the edge.
        ageAxis_->setRange(std::floor(low / 5) * 5 - 5, std::ceil(high / 5) * 5 + 5);
        // Tells a screen reader in words what the picture shows. low and high cannot be used here,
        // as they include the due age; the searches look at the biological age alone, and the list
        // is known not to be empty.
        chartView_->setAccessibleDescription(
            QStringLiteral("Записей: %1, с %2 по %3. Биологический возраст от %4 до %5.")
                .arg(entries.size())
                .arg(When(entries.constLast()), When(entries.constFirst()),
                     Decimal(std::min_element(entries.begin(), entries.end(),
                                              [](const auto& x, const auto& y) {
                                                  return x.biologicalAge < y.biologicalAge;
                                              })
                                 ->biologicalAge),
                     Decimal(std::max_element(entries.begin(), entries.end(),
                                              [](const auto& x, const auto& y) {
                                                  return x.biologicalAge < y.biologicalAge;
                                              })
                                 ->biologicalAge)));
    } else {
        // With no records the axes still need a span that is not zero: the last day and ages from
        // 0 to 100.
        const QDateTime now = QDateTime::currentDateTime();
        timeAxis_->setRange(now.addDays(-1), now);
        ageAxis_->setRange(0, 100);
        chartView_->setAccessibleDescription(QStringLiteral("Записей нет."));
    }
}

// Reload calls this after selecting a row, so currentIndex already refers to the new entries.
// Deleting needs a current row, exporting just needs entries.
void HistoryWindow::UpdateButtons() {
    const bool any = !model_->Entries().isEmpty();
    delete_->setEnabled(any && table_->currentIndex().isValid());
    export_->setEnabled(any);
}

// The Delete key also leads here, whatever the state of the button, so the row is checked again.
void HistoryWindow::DeleteSelected() {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid() || current.row() >= model_->Entries().size()) return;
    // A copy, because the question below runs an event loop, and the id and time are still needed
    // once it is answered.
    const presets::HistoryEntry entry = model_->Entries().at(current.row());
    if (!prompter_.AskYesNo(this, QStringLiteral("Удалить из истории «") + name_ +
                                      QStringLiteral("» запись от ") + When(entry) +
                                      QStringLiteral("?")))
        return;
    // Not removed because it is gone already (another copy removed it): nothing to say.
    if (!store_.Remove(entry.id)) {
        if (const presets::StoreFailure failure = store_.LastFailure())
            prompter_.Error(this,
                            QStringLiteral("Не удалось удалить запись от ") + When(entry) +
                                (presets::SaysWhy(failure)
                                     ? QStringLiteral(": ") + presets::FailureReason(failure) + u'.'
                                     : QStringLiteral(". Проверьте, что папка настроек "
                                                      "доступна для записи.")));
    }
    // Runs whether the record was removed, already gone or could not be removed, so the table
    // shows what the store now holds.
    Reload();
}

void HistoryWindow::ExportCsv() {
    if (model_->Entries().isEmpty()) return;
    // The suggested folder is the user's documents, or the home folder where the platform names
    // none.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) dir = QDir::homePath();
    const QString path =
        prompter_.AskSaveFileName(this, QStringLiteral("Экспорт в CSV"),
                                  QDir(dir).filePath(QStringLiteral("История ") +
                                                     FileNamePart(name_) + QStringLiteral(".csv")),
                                  QStringLiteral("Таблицы CSV (*.csv)"));
    // An empty path means that the user cancelled.
    if (path.isEmpty()) return;
    // Exports the entries the window is showing, without asking the store again.
    const QByteArray csv = HistoryCsv(model_->Entries());
    // Zero means saved; any other value is the error number from which the message takes its
    // reason.
    if (const int errnum = SaveWholeFile(path, csv)) {
        prompter_.Error(this, QStringLiteral("Не удалось сохранить файл «") +
                                  QDir::toNativeSeparators(path) + QStringLiteral("»: ") +
                                  QString::fromStdString(core::FileErrorReason(errnum)) + u'.');
    }
}

void HistoryWindow::keyPressEvent(QKeyEvent* event) {
    // The table leaves this key unhandled, so it travels up to the dialog. The focus test keeps it
    // from deleting while a button or the chart has the focus; other keys, Escape among them, go
    // to QDialog.
    if (event->key() == Qt::Key_Delete && table_->hasFocus()) {
        DeleteSelected();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ui
