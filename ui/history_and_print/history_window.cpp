#include "history_window.h"

#include <QAccessible>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <climits>

#include "accessibility.h"
#include "age_string.h"
#include "explanation.h"
#include "file_error.h"
#include "history_chart.h"
#include "prompter.h"
#include "saturate.h"
#include "save_whole_file.h"
#include "utf8_text.h"
#include "window_helpers.h"

namespace ui {

namespace {

QString When(const QDateTime& at) {
    return at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}
QString When(const presets::HistoryEntry& e) { return When(e.takenAt); }

// Points across the chart: a long history is thinned to four points (first, lowest, highest,
// last) in each of 200 columns, two to four pixels each, which is what the chart can show;
// its dashed line is drawn in a fraction of the time that all the points would take.
constexpr int kChartColumns = 200;
// Single results show as points; a long history as lines only, which draw much faster.
constexpr qsizetype kMostMarkers = 40;

// A file name from a person's name: characters that file systems refuse become "_".
QString FileNamePart(QString name) {
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32) c = QLatin1Char('_');
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('.'))) name.replace(0, 1, QLatin1Char('_'));
    return name.left(80);
}

}  // namespace

QString HistoryCell(const presets::HistoryEntry& e, int column) {
    switch (column) {
        case HistoryModel::Date:
            return When(e);
        case HistoryModel::CalendarAge:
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

HistoryModel::HistoryModel(const presets::HistoryStore& store, QString name, QObject* parent)
    : QAbstractTableModel(parent), store_(store), name_(std::move(name)) {}

void HistoryModel::Reload(qsizetype entries) {
    beginResetModel();
    pages_.clear();
    count_ = int(std::clamp<qsizetype>(entries, 0, INT_MAX));
    endResetModel();
}

const presets::HistoryEntry* HistoryModel::Find(int row) const {
    if (row < 0 || row >= count_) return nullptr;
    const int page = row / kPageRows;
    auto it = pages_.find(page);
    if (it == pages_.end()) {
        // Kept for the rows around the screen; a long scroll reads afresh.
        if (pages_.size() >= kPagesKept) pages_.clear();
        // A page that could not be read stays empty until the next reload: asked for again at
        // every paint, each read would wait out a lock held by another program.
        it = pages_.insert(page, store_.PageForName(name_, qsizetype(page) * kPageRows, kPageRows));
    }
    const int inPage = row % kPageRows;
    return inPage < it->size() ? &it->at(inPage) : nullptr;
}

std::optional<presets::HistoryEntry> HistoryModel::EntryAt(int row) const {
    if (const presets::HistoryEntry* e = Find(row)) return *e;
    return std::nullopt;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const presets::HistoryEntry* e = Find(index.row());
        if (!e) return QString();
        if (role == Qt::DisplayRole || index == alongRow_) return HistoryCell(*e, index.column());
        // A screen reader reading a row cell after cell hears each value with its column's name.
        return headerData(index.column(), Qt::Horizontal).toString() + QStringLiteral(": ") +
               HistoryCell(*e, index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() >= CalendarAge &&
        index.column() <= DueBiologicalAge)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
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

    model_ = new HistoryModel(store_, name_, this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("HistoryTable"));
    table_->setAccessibleName(QStringLiteral("Записи истории"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Fixed row heights: a thousand rows are not measured one by one.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics fm = table_->fontMetrics();
    const int widths[] = {
        fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 16,
        fm.horizontalAdvance(QStringLiteral("Календарный возраст")) + 16,
        fm.horizontalAdvance(QStringLiteral("Биологический возраст")) + 16,
        fm.horizontalAdvance(QStringLiteral("Должный биологический возраст")) + 16};
    for (int i = 0; i < 4; ++i) table_->setColumnWidth(i, widths[i]);

    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("EmptyLabel"));

    biological_ = new QLineSeries(this);
    biological_->setName(QStringLiteral("Биологический возраст"));
    due_ = new QLineSeries(this);
    due_->setName(QStringLiteral("Должный биологический возраст"));
    QPen duePen(QColor(0x1f, 0x77, 0xb4), 2, Qt::DashLine);
    due_->setPen(duePen);
    biological_->setPen(QPen(QColor(0xc0, 0x20, 0x20), 2));
    chart_ = new QChart();
    chart_->addSeries(biological_);
    chart_->addSeries(due_);
    // The chart's own legend marks a line series by its colour only; ours below shows each
    // line as it is drawn, solid or dashed.
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    // Lines at whole hours or days of the wall clock, which a date-time axis cannot place.
    timeAxis_ = new QCategoryAxis(chart_);
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    ageAxis_ = new QValueAxis(chart_);
    ageAxis_->setTitleText(QStringLiteral("лет"));
    ageAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(ageAxis_, Qt::AlignLeft);
    for (QLineSeries* s : {biological_, due_}) {
        s->attachAxis(timeAxis_);
        s->attachAxis(ageAxis_);
    }
    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName(QStringLiteral("HistoryChart"));
    chartView_->setAccessibleName(QStringLiteral("График биологического возраста"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(240);

    legend_ = new QWidget(this);
    legend_->setObjectName(QStringLiteral("HistoryLegend"));
    auto* keys = new QHBoxLayout(legend_);
    keys->setContentsMargins(0, 0, 0, 0);
    keys->addStretch();
    const struct {
        QLineSeries* series;
        const char16_t* style;
    } lines[] = {{biological_, u"сплошная линия"}, {due_, u"пунктирная линия"}};
    for (const auto& line : lines) {
        if (&line != &lines[0]) keys->addSpacing(16);
        auto* sample = new QLabel(legend_);
        sample->setPixmap(QPixmap::fromImage(LineSample(
            line.series->pen(), 32, table_->fontMetrics().height(), devicePixelRatioF())));
        sample->setAccessibleName(QString::fromUtf16(line.style));
        auto* caption = new QLabel(line.series->name(), legend_);
        keys->addWidget(sample);
        keys->addWidget(caption);
    }
    keys->addStretch();

    delete_ = new QPushButton(QStringLiteral("Удалить запись"), this);
    delete_->setObjectName(QStringLiteral("DeleteButton"));
    connect(delete_, &QPushButton::clicked, this, &HistoryWindow::DeleteSelected);
    export_ = new QPushButton(QStringLiteral("Экспорт в CSV…"), this);
    export_->setObjectName(QStringLiteral("ExportButton"));
    connect(export_, &QPushButton::clicked, this, &HistoryWindow::ExportCsv);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setAutoDefault(false);
    delete_->setAutoDefault(false);
    export_->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    close->setAccessibleDescription(QStringLiteral("Сочетание клавиш: Escape или ") +
                                    AddCloseShortcut(this));
    delete_->setAccessibleDescription(QStringLiteral("Сочетание клавиш: Delete в таблице"));
    ActivateWhenMapped(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(delete_);
    buttons->addWidget(export_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(empty_);
    layout->addWidget(table_, 2);
    layout->addWidget(chartView_, 3);
    layout->addWidget(legend_);
    layout->addLayout(buttons);
    resize(760, 620);

    Reload();
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                model_->setCellReachedAlongRow(previous.isValid() && current.row() == previous.row()
                                                   ? current
                                                   : QModelIndex());
            });
    table_->installEventFilter(this);
    table_->setFocus();
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
    // The table takes the focus before its current cell is told as focused: the screen reader
    // names the table and not the row. The cell is told once the table has the focus.
    if (watched == table_ && event->type() == QEvent::FocusIn) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QModelIndex current = table_->currentIndex();
                if (!table_->hasFocus() || !current.isValid() || !QAccessible::isActive()) return;
                model_->setCellReachedAlongRow(QModelIndex());
                QAccessibleInterface* table = QAccessible::queryAccessibleInterface(table_);
                QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
                QAccessibleInterface* cell =
                    cells ? cells->cellAt(current.row(), current.column()) : nullptr;
                if (!cell) return;
                QAccessibleEvent focus(table_, QAccessible::Focus);
                focus.setChild(table->indexOfChild(cell));
                QAccessible::updateAccessibility(&focus);
            },
            Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void HistoryWindow::Reload() {
    const int row = table_->currentIndex().isValid() ? table_->currentIndex().row() : 0;
    // The store gives the chart's points oldest first, as a line over time runs; one reading
    // tells the chart and the table how many entries there are.
    const QList<presets::HistoryPoint> points = store_.PointsForName(name_);
    model_->Reload(points.size());
    // A history that could not be read is not shown as an empty one, nor the other way round
    // once a later reading worked.
    empty_->setText(QStringLiteral("В истории «") + name_ + QStringLiteral("» пока нет записей."));
    if (const presets::StoreFailure failure = store_.LastFailure()) ReportUnreadable(failure);
    const int count = model_->rowCount();
    empty_->setVisible(count == 0);
    if (count > 0) table_->selectRow(std::min(row, count - 1));
    UpdateChart(points);
    UpdateButtons();
}

void HistoryWindow::ReportUnreadable(const presets::StoreFailure& failure) {
    empty_->setText(QStringLiteral("Историю «") + name_ +
                    QStringLiteral("» прочитать не удалось."));
    prompter_.Error(this, QStringLiteral("Не удалось прочитать историю «") + name_ +
                              QStringLiteral("»: ") + presets::FailureReason(failure) + u'.');
}

void HistoryWindow::UpdateChart(const QList<presets::HistoryPoint>& points) {
    QList<QPointF> bio, due;
    bio.reserve(points.size());
    due.reserve(points.size());
    double low = 0, high = 0;
    core::Fixed4 youngest, oldest, dueYoungest, dueOldest;
    for (const presets::HistoryPoint& p : points) {
        const double x = double(p.takenAtMs);
        const double b = p.biologicalAge.ToDouble();
        const double d = p.dueBiologicalAge.ToDouble();
        if (bio.isEmpty()) {
            low = high = b;
            youngest = oldest = p.biologicalAge;
            dueYoungest = dueOldest = p.dueBiologicalAge;
        }
        low = std::min({low, b, d});
        high = std::max({high, b, d});
        youngest = std::min(youngest, p.biologicalAge);
        oldest = std::max(oldest, p.biologicalAge);
        dueYoungest = std::min(dueYoungest, p.dueBiologicalAge);
        dueOldest = std::max(dueOldest, p.dueBiologicalAge);
        bio.append(QPointF(x, b));
        due.append(QPointF(x, d));
    }
    const QList<QPointF> thinBio = ThinnedLine(bio, kChartColumns);
    const bool thinned = thinBio.size() < bio.size();
    biological_->replace(thinBio);
    due_->replace(ThinnedLine(due, kChartColumns));
    const bool markers = points.size() <= kMostMarkers;
    biological_->setPointsVisible(markers);
    due_->setPointsVisible(markers);
    // A thinned line is a dense band, in which antialiasing shows nothing and costs most of
    // the paint; lines of a few points stay smooth.
    chartView_->setRenderHint(QPainter::Antialiasing, !thinned);

    QDateTime first, last;
    AgeTicks ages;
    if (!points.isEmpty()) {
        first = QDateTime::fromMSecsSinceEpoch(points.constFirst().takenAtMs);
        last = QDateTime::fromMSecsSinceEpoch(points.constLast().takenAtMs);
        ages = AgeTicksFor(low, high);
        chartView_->setAccessibleDescription(
            QStringLiteral("Записей: %1, с %2 по %3. Биологический возраст от %4 до %5, "
                           "должный биологический возраст от %6 до %7.")
                .arg(points.size())
                .arg(When(first), When(last), Decimal(youngest), Decimal(oldest),
                     Decimal(dueYoungest), Decimal(dueOldest)));
    } else {
        last = QDateTime::currentDateTime();
        first = last.addDays(-1);
        chartView_->setAccessibleDescription(QStringLiteral("Записей нет."));
    }
    for (const QString& label : timeAxis_->categoriesLabels()) timeAxis_->remove(label);
    const QList<TimeTick> ticks = TimeTicksFor(first, last);
    if (!ticks.isEmpty()) {
        // The first category ends on the first tick, so that it too is labelled.
        timeAxis_->setStartValue(double(ticks.constFirst().msecs) - 1);
        for (const TimeTick& tick : ticks) timeAxis_->append(tick.label, double(tick.msecs));
        timeAxis_->setRange(double(ticks.constFirst().msecs), double(ticks.constLast().msecs));
        // The last label stands centred on the right end of the axis: room for its half.
        const int half =
            QFontMetrics(timeAxis_->labelsFont()).horizontalAdvance(ticks.constLast().label) / 2;
        chart_->setMargins(QMargins(4, 4, 4 + half, 4));
    } else {
        timeAxis_->setRange(double(first.toMSecsSinceEpoch()), double(last.toMSecsSinceEpoch()));
    }
    ageAxis_->setRange(ages.min, ages.max);
    ageAxis_->setTickCount(ages.tickCount);
}

void HistoryWindow::UpdateButtons() {
    const bool any = model_->rowCount() > 0;
    delete_->setEnabled(any && table_->currentIndex().isValid());
    export_->setEnabled(any);
}

void HistoryWindow::DeleteSelected() {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return;
    const std::optional<presets::HistoryEntry> found = model_->EntryAt(current.row());
    if (!found) return;
    const presets::HistoryEntry& entry = *found;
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
    Reload();
}

void HistoryWindow::ExportCsv() {
    if (model_->rowCount() == 0) return;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) dir = QDir::homePath();
    const QString path =
        prompter_.AskSaveFileName(this, QStringLiteral("Экспорт в CSV"),
                                  QDir(dir).filePath(QStringLiteral("История ") +
                                                     FileNamePart(name_) + QStringLiteral(".csv")),
                                  QStringLiteral("Таблицы CSV (*.csv)"));
    if (path.isEmpty()) return;
    // Made whole first and written at once; a history read in part is not saved as the whole.
    const std::optional<QByteArray> csv = HistoryCsv(store_, name_);
    if (!csv) {
        ReportUnreadable(store_.LastFailure());
        return;
    }
    if (const int errnum = SaveWholeFile(path, *csv)) {
        prompter_.Error(this, QStringLiteral("Не удалось сохранить файл «") +
                                  QDir::toNativeSeparators(path) + QStringLiteral("»: ") +
                                  QString::fromStdString(core::FileErrorReason(errnum)) + u'.');
        return;
    }
    Announce(this, QStringLiteral("Сохранено: ") + QFileInfo(path).fileName());
}

void HistoryWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && table_->hasFocus()) {
        DeleteSelected();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ui
