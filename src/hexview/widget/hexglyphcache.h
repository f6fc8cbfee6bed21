#pragma once
// Glyph indexes of one font on one paint device, looked up once per character and kept
// across paints, so fixed-pitch cells can be drawn as positioned glyphs without shaping text.

#include <QFont>
#include <QRawFont>
#include <array>
#include <memory>

class QPainter;

class HexGlyphCache {
public:
    // The cache for the painter's current font on its device.
    static HexGlyphCache& forPainter(const QPainter& painter);

    const QRawFont& rawFont() const { return m_rawFont; }
    // 0 when the font itself has no glyph for `ch` (other fonts may have one).
    quint32 glyph(QChar ch) {
        const char16_t unit = ch.unicode();
        const auto& page = m_pages[unit >> 8];
        if (page) {
            const quint32 known = (*page)[unit & 0xFF];
            if (known != Unknown) return known;
        }
        return lookUp(ch);
    }

private:
    HexGlyphCache(const QFont& font, int dpi, qreal devicePixelRatio);
    quint32 lookUp(QChar ch);

    static constexpr quint32 Unknown = 0xFFFFFFFF;
    using Page = std::array<quint32, 256>;

    QFont m_font;
    int m_dpi;
    qreal m_devicePixelRatio;
    QRawFont m_rawFont;
    // Pages of 256 characters, made when a character of the page is first asked for.
    std::array<std::unique_ptr<Page>, 256> m_pages;
};
