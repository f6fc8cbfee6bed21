/*
 * Keeps the display settings consistent with each other and turns bytes and positions into the
 * characters and offsets shown. Setters that can refuse a value check before they assign, so a
 * throw leaves the object as it was. The offset format depends on the row size, column size and
 * ruler unit, so a change to one of them ends in followLayout, which hands the new sizes to the
 * parsed format.
 */
#include "hexview/hexdisplaysettings.h"

#include "hexview/hexerror.h"

// The member defaults are in place before the body runs, so the preset is parsed for 16 bytes per
// row, 2 per column and a ruler unit of 1.
HexDisplaySettings::HexDisplaySettings() {
    m_offsetFormat = OffsetFormat::parse(OffsetFormat::HexPreset.toString(), m_bytesPerRow, m_bytesPerColumn,
                                         effectiveRulerUnit());
}

void HexDisplaySettings::setBytesPerRow(int value) {
    if (value < 1 || value > 256 || (m_unicodeChars && value % 2 != 0))
        throw EHexEditor(QStringLiteral("Invalid bytes per line argument"));
    m_bytesPerRow = value;
    followLayout();
}

void HexDisplaySettings::setBytesPerColumn(int value) {
    if (value < 1 || value > 256 || (m_unicodeChars && value % 2 != 0))
        throw EHexEditor(QStringLiteral("Invalid bytes per column argument"));
    m_bytesPerColumn = value;
    followLayout();
}

void HexDisplaySettings::setBytesPerUnit(int value) {
    if (value == m_bytesPerUnit) return;
    if (m_unicodeChars && value != 2)
        throw EHexEditor(QStringLiteral("BytesPerUnit must be set to 2 in unicode mode"));
    if (value != 1 && value != 2 && value != 4 && value != 8)
        throw EHexEditor(QStringLiteral("Invalid bytes per unit value %1, allowed: 1,2,4,8").arg(value));
    m_bytesPerUnit = value;
    // While no ruler unit is set, the ruler follows this value, and the offset format with it.
    followLayout();
}

void HexDisplaySettings::setBytesPerBlock(int value) {
    m_bytesPerBlock = value;
}

void HexDisplaySettings::setRulerBytesPerUnit(int value) {
    m_rulerBytesPerUnit = value;
    followLayout();
}

void HexDisplaySettings::setRulerNumberBase(int value) {
    m_rulerNumberBase = value < 2 || value > 16 ? 16 : value;
}

void HexDisplaySettings::setUnicodeChars(bool on) {
    if (on == m_unicodeChars) return;
    if (on) {
        // An odd size would split a two-byte character across rows or columns.
        if (m_bytesPerRow % 2 != 0) throw EHexEditor(QStringLiteral("Invalid bytes per line argument"));
        if (m_bytesPerColumn % 2 != 0) throw EHexEditor(QStringLiteral("Invalid bytes per column argument"));
        m_translation = tkAsIs;
    }
    m_unicodeChars = on;
    // Leaving gives 1 whatever the unit was before Unicode mode; the earlier translation does not
    // come back either.
    m_bytesPerUnit = on ? 2 : 1;
    followLayout();
}

void HexDisplaySettings::setTranslation(THexTranslationKind kind) {
    if (m_unicodeChars && kind != tkAsIs)
        throw EHexEditor(QStringLiteral("Translations cannot be used in unicode mode"));
    m_translation = kind;
}

void HexDisplaySettings::setCustomTables(std::shared_ptr<const CustomTranslationTables> tables) {
    // Null becomes the identity pair, so displayedChar can dereference the pointer without a test.
    m_customTables = tables ? std::move(tables) : CustomTranslationTables::identity();
}

void HexDisplaySettings::restoreCharMode(THexTranslationKind kind, bool unicode, bool bigEndian,
                                         int bytesPerUnit) {
    // Falls back instead of throwing: if the row or column size has become odd, Unicode mode stays
    // off and the given translation and unit are used.
    m_unicodeChars = unicode && m_bytesPerRow % 2 == 0 && m_bytesPerColumn % 2 == 0;
    m_translation = m_unicodeChars ? tkAsIs : kind;
    m_unicodeBigEndian = bigEndian;
    m_bytesPerUnit = m_unicodeChars ? 2 : bytesPerUnit;
    followLayout();
}

void HexDisplaySettings::setOffsetFormat(const QString& text) {
    if (text == m_offsetFormat.text) return;
    // A failed parse throws before anything is assigned, so the previous format stays.
    OffsetFormat parsed = OffsetFormat::parse(text, m_bytesPerRow, m_bytesPerColumn, effectiveRulerUnit());
    parsed.text = text;
    m_offsetFormat = std::move(parsed);
}

void HexDisplaySettings::followLayout() {
    m_offsetFormat.followLayout(m_bytesPerRow, m_bytesPerColumn, effectiveRulerUnit());
}

QChar HexDisplaySettings::displayedChar(uint8_t byte) const {
    uint8_t ansi = translation::decode(m_translation, byte, *m_customTables);
    // ASCII ends at 127, so higher bytes take the mask character whatever they decoded to.
    if (m_translation == tkASCII && byte >= 128) ansi = m_maskChar;
    // Tests the decoded character, not the raw byte: a control byte that the translation maps to
    // something printable is still shown.
    if (m_maskChar != 0 && ansi < 32) ansi = m_maskChar;
    return QChar(translation::ansiToUnicode(ansi));
}

QChar HexDisplaySettings::displayedUnicodeChar(uint8_t first, uint8_t second) const {
    // Bytes 41 00 (hex) make U+0041 in little-endian order and U+4100 in big-endian.
    const char16_t unit = m_unicodeBigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    if (m_maskChar != 0 && unit < 32) return QChar(translation::ansiToUnicode(m_maskChar));
    return QChar(unit);
}

int HexDisplaySettings::offsetWidth(qint64 rowCount) const {
    if (m_offsetFormat.empty) return 0;
    if (!m_offsetFormat.autoWidth) return m_offsetFormat.width & 0xFF;
    // The last row has the largest offset, so its digits fit the others. With 100 rows of 16 bytes
    // it starts at 1584; a row count of 0 is treated as 1.
    const uint64_t lastRowStart = uint64_t(std::max<qint64>(rowCount, 1) - 1) * uint64_t(m_bytesPerRow);
    return m_offsetFormat.digitsFor(lastRowStart / m_offsetFormat.unitBytes());
}

QString HexDisplaySettings::offsetText(qint64 pos, qint64 rowCount) const {
    if (m_offsetFormat.empty) return {};
    return m_offsetFormat.write(uint64_t(pos), offsetWidth(rowCount), m_hexLowerCase);
}

bool HexDisplaySettings::sameLayout(const HexDisplaySettings& other) const {
    return m_bytesPerRow == other.m_bytesPerRow && m_bytesPerColumn == other.m_bytesPerColumn &&
           m_bytesPerUnit == other.m_bytesPerUnit && m_bytesPerBlock == other.m_bytesPerBlock &&
           m_rulerBytesPerUnit == other.m_rulerBytesPerUnit && m_unicodeChars == other.m_unicodeChars &&
           m_offsetFormat.text == other.m_offsetFormat.text;
}

// Custom tables compare by pointer, so a new pair with equal contents counts as a change.
bool HexDisplaySettings::operator==(const HexDisplaySettings& other) const {
    return sameLayout(other) && m_rulerNumberBase == other.m_rulerNumberBase &&
           m_unicodeBigEndian == other.m_unicodeBigEndian && m_translation == other.m_translation &&
           m_customTables == other.m_customTables && m_hexLowerCase == other.m_hexLowerCase &&
           m_maskChar == other.m_maskChar && m_swapNibbles == other.m_swapNibbles;
}
