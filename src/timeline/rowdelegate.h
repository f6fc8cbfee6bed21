#pragma once
// How the Timeline panel's cells are drawn: the style's look of an item, the Data column's
// hex kept apart from the number on its left, and rows whose bytes the document no longer
// holds grey and slanted. While a line streams in, a hundred rows a second come, each cell
// painted once, and laying their text out for the style cost more than the hex view's whole
// frame. A cell's text is therefore drawn from glyphs found once per character (by the same
// text layout, fallback fonts included) at the places that layout gives them; a focused or
// gone cell, or one with a character that is no single glyph, is drawn by the style itself.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QStyledItemDelegate>

#include <array>
#include <optional>
#include <vector>

namespace timeline {

class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(int dataIndent, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // For a test: every cell drawn by the style, to compare with.
    void setStyleOnly(bool styleOnly) { m_styleOnly = styleOnly; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    struct Glyph {
        bool known = false;
        bool drawable = false; // one glyph, or none at all (a character nothing shows)
        int font = -1;         // into m_fonts; -1: nothing to draw
        quint32 index = 0;
        qreal advance = 0;
    };
    void paintByStyle(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Draws the text of a cell that is not focused; false when the style has to.
    bool paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    const Glyph& glyphOf(char16_t c) const;
    Glyph layOut(char16_t c) const;
    void useFont(const QFont& font) const;

    int m_dataIndent;
    bool m_styleOnly = false;
    mutable QFont m_font;
    mutable bool m_hasFont = false;
    mutable qreal m_ascent = 0;
    mutable int m_lineHeight = 0;
    mutable std::vector<QRawFont> m_fonts;
    mutable std::array<Glyph, 256> m_latin1{};
    mutable QHash<char16_t, Glyph> m_others;
    mutable std::optional<Glyph> m_ellipsis;
    // By value: a character met for the first time may move the ones kept before it.
    mutable std::vector<Glyph> m_line;
    mutable QList<quint32> m_indexes;
    mutable QList<QPointF> m_positions;
};

} // namespace timeline
