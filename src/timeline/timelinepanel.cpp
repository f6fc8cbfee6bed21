#include "timeline/timelinepanel.h"

#include "capture/timeline.h"
#include "core/widget/quietscrollbar.h"
#include "timeline/rowdelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace timeline {

namespace {

// Takes Copy and Select All itself: the window's commands of those keys are the incoming
// view's.
bool ownKey(const QKeyEvent& key) {
    return key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll);
}

// Column titles that no selection lights up: moving the caret's mark from row to row is no
// change of theirs, and would otherwise repaint them all.
class TimelineHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
        if (highlightSections()) QHeaderView::selectionChanged(selected, deselected);
    }
};

class TimelineView : public QTableView {
public:
    TimelineView(TimelinePanel& panel, QWidget* parent)
        : QTableView(parent)
        , m_panel(panel) {
        // The panel reads new rows four times a second at most, so the bar moves with them.
        setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
        setHorizontalHeader(new TimelineHeader(Qt::Horizontal, this));
    }

    // Lays out the rows `append` adds at the model's end, and follows them to the end if asked.
    void appendRows(const std::function<void()>& append, bool follow) {
        executeDelayedItemsLayout();
        m_appendedFrom = model()->rowCount();
        append();
        executeDelayedItemsLayout();
        if (follow) scrollToBottom();
        m_appendedFrom = -1;
    }

    void doItemsLayout() override {
        QScrollBar* bar = verticalScrollBar();
        if (m_appendedFrom < 0 || bar->isHidden() || bar->maximum() <= 0) {
            QTableView::doItemsLayout();
            return;
        }
        // Rows added below change nothing above them: the range grows by a step per row and
        // only the new rows are painted. A whole layout would also lay out the scroll bars
        // again, and that repaints both of them and the frame under them each time.
        const int added = model()->rowCount() - m_appendedFrom;
        {
            const QSignalBlocker quiet(bar);
            bar->setRange(0, bar->maximum() + added);
        }
        const int top = rowViewportPosition(m_appendedFrom);
        if (top < viewport()->height())
            viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
    }

protected:
    // One row's cells changed: only they are painted again, not the whole table.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override {
        if (topLeft.row() != bottomRight.row() || topLeft.parent().isValid()) {
            QTableView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        viewport()->update(visualRect(topLeft).united(visualRect(bottomRight)));
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && ownKey(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QTableView::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            m_panel.copySelection();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    TimelinePanel& m_panel;
    int m_appendedFrom = -1;
};

} // namespace

// The count of rows shown. Drawn by itself: a label asks its layout again at every new text,
// and that would lay out the whole window again for each burst that streams in.
class TimelineCount : public QWidget {
public:
    explicit TimelineCount(QWidget* parent)
        : QWidget(parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Opaque, so a new count repaints only itself, not the window under it.
        setAutoFillBackground(true);
    }
    QString text() const { return m_text; }
    // Drawn with the rows it counts, four times a second at most while they stream in.
    void setText(const QString& text) {
        if (text == m_text) return;
        m_text = text;
        update();
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // Eliding lays the text out once more; a count that fits needs none.
        const bool fits = fontMetrics().horizontalAdvance(m_text) <= width();
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fits ? m_text : fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

namespace {

QToolButton* toggle(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setCheckable(true);
    button->setChecked(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

TimelinePanel::TimelinePanel(QWidget* parent)
    : QWidget(parent)
    , m_model(new TimelineModel(this)) {
    setObjectName(QStringLiteral("timelinePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    m_received = toggle(QStringLiteral("RX"), "timelineReceived", this);
    m_received->setToolTip(QStringLiteral("Show received bursts"));
    m_sent = toggle(QStringLiteral("TX"), "timelineSent", this);
    m_sent->setToolTip(QStringLiteral("Show sent blocks"));
    m_events = toggle(QStringLiteral("Events"), "timelineEvents", this);
    m_events->setToolTip(QStringLiteral("Show port and line events"));
    m_count = new TimelineCount(this);
    m_count->setObjectName(QStringLiteral("timelineCount"));
    bar->addWidget(m_received);
    bar->addWidget(m_sent);
    bar->addWidget(m_events);
    bar->addSpacing(6);
    bar->addWidget(m_count, 1);
    column->addLayout(bar);

    m_view = new TimelineView(*this, this);
    m_view->setObjectName(QStringLiteral("timelineView"));
    m_view->setModel(m_model);
    const int dataIndent = m_view->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    m_view->setItemDelegate(new RowDelegate(dataIndent, m_view));
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setWordWrap(false);
    m_view->setShowGrid(false);
    m_view->setAlternatingRowColors(true);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Uniform rows: the view then never asks every row for its height.
    QHeaderView* rows = m_view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    QHeaderView* columns = m_view->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    columns->setHighlightSections(false);
    // Each column as wide as its widest usual text or its title, with the cell's margins and a
    // little air. Time holds a time of day: a row that begins a day spans Δ too for its date.
    const QFontMetrics metrics = m_view->fontMetrics();
    const QFontMetrics titles = columns->fontMetrics();
    const int margins =
        2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) + 4;
    const auto widthOf = [&](int column, const QString& sample) {
        const int title = titles.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString()) +
                          columns->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, columns) * 2;
        return std::max(title, metrics.horizontalAdvance(sample) + margins);
    };
    const int time = widthOf(TimelineModel::Time, timeText(0, false, QTimeZone::utc()));
    m_view->setColumnWidth(TimelineModel::Time, time);
    // Steps up to a quarter of an hour, and with Time room for a date and time.
    m_view->setColumnWidth(
        TimelineModel::Delta,
        std::max(widthOf(TimelineModel::Delta, deltaText(999'000'000)),
                 widthOf(TimelineModel::Time, timeText(0, true, QTimeZone::utc())) - time));
    QByteArray widestWord;
    for (int kind = 0; kind < capture::KindCount; ++kind)
        if (const QByteArray word = capture::wordOf(capture::Kind(kind)); word.size() > widestWord.size())
            widestWord = word;
    m_view->setColumnWidth(TimelineModel::Dir, widthOf(TimelineModel::Dir, QString::fromLatin1(widestWord)));
    m_view->setColumnWidth(TimelineModel::Length, widthOf(TimelineModel::Length, QStringLiteral("00000")));
    const QString hex = QStringLiteral("00 00 00 00 00 00 00 00 \u2026");
    m_dataWidths = {widthOf(TimelineModel::Data, hex) + dataIndent,
                    widthOf(TimelineModel::Data, hex + QStringLiteral("  |........\u2026|")) + dataIndent};
    m_noteWidth = widthOf(TimelineModel::Note, QStringLiteral("opened /dev/"));
    m_view->setColumnWidth(TimelineModel::Data, m_dataWidths.second);
    m_view->viewport()->installEventFilter(this);
    connect(columns, &QHeaderView::sectionResized, this, [this](int column) {
        if (m_sizing) return;
        // The user's own width of Data stays; one of the columns before it leaves Data the rest.
        if (column == TimelineModel::Data)
            m_dataSized = true;
        else if (column < TimelineModel::Data)
            fitData();
    });
    column->addWidget(m_view, 1);

    for (QToolButton* button : {m_received, m_sent, m_events})
        connect(button, &QToolButton::toggled, this, &TimelinePanel::toggled);
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (const auto held = m_model->heldOf(index.row())) {
            // The caret goes to the row's bytes: the row is its mark.
            m_marked = index.row();
            emit burstClicked(held->offset, held->end);
        }
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &TimelinePanel::scrolled);
    // Rows of another record or another filter: the caret's mark is found again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_marked = -1; });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TimelinePanel::showCount);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TimelinePanel::showCount);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { spanDays(0); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first) { spanDays(first); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                // Another time zone moves the days.
                if (from.column() <= TimelineModel::Time && to.column() >= TimelineModel::Time &&
                    from.row() == 0 && to.row() == m_model->rowCount() - 1)
                    spanDays(0);
            });
    m_frames.setQuiet(FrameThrottle::QuietMilliseconds);
    showCount();
}

TimelinePanel::~TimelinePanel() = default;

void TimelinePanel::spanDays(int from) {
    if (from == 0) m_view->clearSpans();
    for (const int row : m_model->dayStarts(from))
        m_view->setSpan(row, TimelineModel::Time, 1, 2);
}

bool TimelinePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) fitData();
    return QWidget::eventFilter(watched, event);
}

void TimelinePanel::fitData() {
    if (m_dataSized) return;
    // Data takes what the columns before it leave, less a start of Note, within the widths of
    // its hex part and of its whole text; Note has the rest.
    int before = 0;
    for (int column = TimelineModel::Time; column < TimelineModel::Data; ++column)
        before += m_view->columnWidth(column);
    const int room = m_view->viewport()->width() - before - m_noteWidth;
    const QScopedValueRollback sizing(m_sizing, true);
    m_view->setColumnWidth(TimelineModel::Data, std::clamp(room, m_dataWidths.first, m_dataWidths.second));
}

void TimelinePanel::setSource(const capture::CaptureSource* source) {
    m_model->setSource(source);
    // A record shown afresh is followed from its end.
    m_following = true;
    followEnd();
}

void TimelinePanel::refresh() {
    m_frames.ran();
    auto& view = *static_cast<TimelineView*>(m_view);
    {
        // Following new rows is the panel's own scrolling, no look further up by the user.
        const QScopedValueRollback own(m_scrolling, true);
        view.appendRows([this] { m_model->refresh(); }, m_following);
    }
    emit refreshed();
}

void TimelinePanel::requestRefresh() {
    m_frames.request();
}

void TimelinePanel::setFrameClock(const FrameThrottle::Clock& clock) {
    m_frames.setClock(clock);
}

void TimelinePanel::runDueRefresh() {
    m_frames.runIfDue();
}

void TimelinePanel::followEnd() {
    // Follows new rows until the user looks further up; what they look at stays where it is.
    if (!m_following) return;
    const QScopedValueRollback own(m_scrolling, true);
    m_view->scrollToBottom();
}

void TimelinePanel::scrolled() {
    if (m_scrolling) return;
    const QScrollBar* bar = m_view->verticalScrollBar();
    m_following = bar->value() >= bar->maximum();
}

void TimelinePanel::markRow(int row) {
    if (row >= m_model->rowCount()) row = -1;
    QItemSelectionModel& selection = *m_view->selectionModel();
    if (row == m_marked) return;
    const bool markShown = m_marked >= 0 && selection.isRowSelected(m_marked);
    m_marked = row;
    if (row < 0) {
        // Only the mark goes: rows the user selected stay.
        if (markShown && selection.selectedRows().size() == 1) selection.clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    {
        // The view would scroll to its new current row by itself.
        const QScopedValueRollback own(m_scrolling, true);
        const bool autoScroll = m_view->hasAutoScroll();
        m_view->setAutoScroll(false);
        selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->setAutoScroll(autoScroll);
        if (m_following) m_view->scrollTo(index);
    }
}

void TimelinePanel::toggled() {
    m_model->setShown(m_received->isChecked(), m_sent->isChecked(), m_events->isChecked());
}

QString TimelinePanel::countText(qint64 rows) {
    QString digits = QString::number(rows);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits + (rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

QString TimelinePanel::shownCount() const {
    return m_count->text();
}

void TimelinePanel::showCount() {
    const QString text = countText(m_model->rowCount());
    m_count->setText(text);
}

std::vector<std::pair<qint64, qint64>> TimelinePanel::selectedRuns() const {
    std::vector<qint64> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows.push_back(m_model->recordRow(index.row()));
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<qint64, qint64>> runs;
    for (const qint64 row : rows) {
        if (!runs.empty() && runs.back().second == row)
            ++runs.back().second;
        else
            runs.push_back({row, row + 1});
    }
    return runs;
}

QString TimelinePanel::selectedText() const {
    const capture::CaptureSource* source = m_model->source();
    if (!source) return {};
    const std::vector<std::pair<qint64, qint64>> runs = selectedRuns();
    if (runs.empty()) return {};
    // The export's own lines, each run of adjacent rows as it goes on in a whole export. Its
    // index of rows lives only while it copies: the panel keeps none of its own beyond what
    // the model needs.
    capture::TimelineRows all;
    all.update(*source);
    QByteArray text;
    const auto sink = [&text](const char* data, qint64 size) { text.append(data, qsizetype(size)); };
    for (const auto& [first, last] : runs)
        capture::writeTimelineRows(*source, all, {first, last}, capture::TimelineFormat::Text, sink,
                                   m_model->timeZone());
    return QString::fromUtf8(text);
}

void TimelinePanel::copySelection() const {
    const QString text = selectedText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

} // namespace timeline
