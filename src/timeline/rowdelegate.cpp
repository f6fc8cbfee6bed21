/*
 * Draws table cells in two ways: from cached glyphs placed directly, or by handing the cell to the
 * style. paint() chooses, and paintText() can still refuse a cell because it decides before it
 * draws anything. The glyph cache, the font list and the metrics belong to one font, so useFont()
 * has to run before glyphOf(). A Glyph names its font by its place in that list, so the two are
 * valid only together.
 */
#include "timeline/rowdelegate.h"

#include "timeline/timelinemodel.h"

#include <QApplication>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

namespace timeline {

RowDelegate::RowDelegate(int dataIndent, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_dataIndent(dataIndent) {}

void RowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(TimelineModel::GoneRole).toBool()) return;
    option->font.setItalic(true);
    const QColor grey = option->palette.color(QPalette::Disabled, QPalette::Text);
    option->palette.setColor(QPalette::Text, grey);
    // Selected text is drawn in HighlightedText, so that role needs its disabled colour too, or a
    // gone row would lose its grey once selected. Neither call names a colour group, so both hold
    // for active and inactive windows alike.
    option->palette.setColor(QPalette::HighlightedText,
                             option->palette.color(QPalette::Disabled, QPalette::HighlightedText));
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    // paintText() takes the option as the view gave it, without initStyleOption(), draws no focus
    // frame and gives the selection panel the whole cell. Cells that need anything else go to the
    // style.
    const bool plain = !m_styleOnly && !(option.state & QStyle::State_HasFocus) &&
                       (!selected || option.showDecorationSelected) && !index.data(TimelineModel::GoneRole).toBool();
    if (plain && paintText(painter, option, index)) return;
    paintByStyle(painter, option, index);
}

void RowDelegate::paintByStyle(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (index.column() != TimelineModel::Data) return QStyledItemDelegate::paint(painter, option, index);
    // Drawn twice: first the whole cell's background without text or focus, then the cell with its
    // text moved right by the indent. The second pass alone would leave the strip on the left
    // without its selection.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionViewItem back = cell;
    back.text.clear();
    back.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &back, painter, widget);
    cell.rect.adjust(m_dataIndent, 0, 0, 0);
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

void RowDelegate::useFont(const QFont& font) const {
    // A default QFont can equal the first font asked for, so m_hasFont is what makes the first
    // call measure it.
    if (m_hasFont && font == m_font) return;
    m_font = font;
    m_hasFont = true;
    const QFontMetricsF metrics(font);
    m_ascent = metrics.ascent();
    m_lineHeight = qCeil(metrics.ascent() + metrics.descent());
    m_fonts.clear();
    m_latin1.fill(Glyph{});
    m_others.clear();
    m_ellipsis.reset();
    // The style's elision uses the ellipsis only from the font itself, and dots otherwise.
    const Glyph ellipsis = glyphOf(u'\u2026');
    // Without m_ellipsis, paintText() leaves texts too wide for their cell to the style.
    if (ellipsis.drawable && ellipsis.font >= 0 && m_fonts[std::size_t(ellipsis.font)] == QRawFont::fromFont(font))
        m_ellipsis = ellipsis;
}

RowDelegate::Glyph RowDelegate::layOut(char16_t c) const {
    Glyph glyph;
    // Set before any return, so a character that cannot be drawn here is remembered as such and
    // not laid out again for each cell.
    glyph.known = true;
    const QChar character(c);
    if (character.isSurrogate()) return glyph;
    QTextLayout layout(QString(character), m_font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return glyph;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    glyph.advance = line.naturalTextWidth();
    if (runs.isEmpty()) {
        // No glyph but a width: font stays -1 and paintText() only moves on by the advance.
        glyph.drawable = true;
        return glyph;
    }
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1) return glyph;
    const QRawFont raw = runs.front().rawFont();
    auto found = std::find(m_fonts.begin(), m_fonts.end(), raw);
    if (found == m_fonts.end()) found = m_fonts.insert(m_fonts.end(), raw);
    glyph.font = int(found - m_fonts.begin());
    glyph.index = runs.front().glyphIndexes().front();
    // The glyph's own advance: the line's width also makes room for ink past it.
    QPointF advance;
    if (!raw.advancesForGlyphIndexes(&glyph.index, &advance, 1)) return glyph;
    glyph.advance = advance.x();
    glyph.drawable = true;
    return glyph;
}

const RowDelegate::Glyph& RowDelegate::glyphOf(char16_t c) const {
    Glyph& glyph = c < 256 ? m_latin1[c] : m_others[c];
    if (!glyph.known) glyph = layOut(c);
    return glyph;
}

bool RowDelegate::paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    useFont(option.font);
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // Where the style lays an item's text out: inside its focus margins, the Data column
    // indented further.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QRect rect = option.rect.adjusted(margin, 0, -margin, 0);
    if (index.column() == TimelineModel::Data) rect.adjust(m_dataIndent, 0, 0, 0);

    m_line.clear();
    qreal width = 0;
    for (const QChar character : text) {
        const Glyph& glyph = glyphOf(character.unicode());
        if (!glyph.drawable) return false;
        m_line.push_back(glyph);
        width += glyph.advance;
    }
    if (width > rect.width()) {
        // Cut as the style's elision does: the characters whose ends stay short of the room
        // the ellipsis leaves, then the ellipsis.
        if (!m_ellipsis) return false;
        const qreal room = rect.width() - m_ellipsis->advance;
        std::size_t kept = 0;
        qreal end = 0;
        // For five characters and an ellipsis, each 10 wide, in a width of 45, the room is 35:
        // ends at 10, 20 and 30 are short of it, so three characters stay and the width becomes
        // 40. An end exactly at the room is cut.
        while (kept < m_line.size() && end + m_line[kept].advance < room)
            end += m_line[kept++].advance;
        m_line.resize(kept);
        m_line.push_back(*m_ellipsis);
        width = end + m_ellipsis->advance;
    }
    const Qt::Alignment alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const qreal left = alignment & Qt::AlignRight ? rect.x() + rect.width() - width : rect.x();
    // Centred by whole pixels: a cell 20 high with a line of 15 leaves 5 / 2 = 2 above the line,
    // and the ascent leads from there to the baseline.
    const qreal baseline = rect.y() + (rect.height() - m_lineHeight) / 2 + m_ascent;

    if (option.state & QStyle::State_Selected)
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) group = QPalette::Inactive;
    painter->setPen(option.palette.color(
        group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // One run per stretch of glyphs from one font.
    QGlyphRun run;
    qreal x = 0;
    for (std::size_t at = 0; at < m_line.size();) {
        const int font = m_line[at].font;
        m_indexes.resize(0);
        m_positions.resize(0);
        // Positions count from the start of the run, since the run is drawn at left + start. x
        // also grows for characters without a glyph, which keeps their gap.
        const qreal start = x;
        for (; at < m_line.size() && m_line[at].font == font; ++at) {
            if (font >= 0) {
                m_indexes.append(m_line[at].index);
                m_positions.append(QPointF(x - start, 0));
            }
            x += m_line[at].advance;
        }
        if (font < 0 || m_indexes.isEmpty()) continue;
        run.setRawFont(m_fonts[std::size_t(font)]);
        run.setGlyphIndexes(m_indexes);
        run.setPositions(m_positions);
        painter->drawGlyphRun(QPointF(left + start, baseline), run);
    }
    return true;
}

} // namespace timeline
