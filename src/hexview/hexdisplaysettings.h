#pragma once
// How a hex view shows its bytes: row, column, unit and block sizes, the ruler, Unicode and
// translation, the offset format and the hex digits. A value type whose setters check and
// throw EHexEditor, keeping the old value; a document, a page or a printout can take a copy.

#include "hexview/offsetformat.h"
#include "hexview/translation.h"

#include <QChar>
#include <QString>
#include <memory>

class HexDisplaySettings {
public:
    HexDisplaySettings();

    int bytesPerRow() const { return m_bytesPerRow; }
    void setBytesPerRow(int value); // 1..256, even in Unicode mode
    int bytesPerColumn() const { return m_bytesPerColumn; }
    void setBytesPerColumn(int value); // 1..256, even in Unicode mode
    int bytesPerUnit() const { return m_bytesPerUnit; }
    void setBytesPerUnit(int value); // 1,2,4,8; only 2 in Unicode mode
    int bytesPerBlock() const { return m_bytesPerBlock; }
    void setBytesPerBlock(int value);                             // any; -1, 0, 1: no blocks
    int rulerBytesPerUnit() const { return m_rulerBytesPerUnit; } // -1: follows bytesPerUnit
    void setRulerBytesPerUnit(int value);
    int effectiveRulerUnit() const { return m_rulerBytesPerUnit > 0 ? m_rulerBytesPerUnit : m_bytesPerUnit; }
    int rulerNumberBase() const { return m_rulerNumberBase; }
    void setRulerNumberBase(int value); // 2..16, anything else stored as 16

    // Unicode mode needs even row and column sizes; it forces the unit to 2 and the
    // translation to tkAsIs, and leaving it sets the unit back to 1. The data length is the
    // document's to check.
    bool unicodeChars() const { return m_unicodeChars; }
    void setUnicodeChars(bool on);
    bool unicodeBigEndian() const { return m_unicodeBigEndian; }
    void setUnicodeBigEndian(bool on) { m_unicodeBigEndian = on; }
    THexTranslationKind translation() const { return m_translation; }
    void setTranslation(THexTranslationKind kind); // only tkAsIs in Unicode mode
    // The pair behind tkCustom; the identity until the owner hands over a shared pair.
    // A new pair reaches a document through setDisplay, which tells its views.
    const CustomTranslationTables& customTables() const { return *m_customTables; }
    const std::shared_ptr<const CustomTranslationTables>& sharedCustomTables() const {
        return m_customTables;
    }
    void setCustomTables(std::shared_ptr<const CustomTranslationTables> tables);
    // Puts back the character mode an undo step recorded, without the checks: Unicode mode
    // only where the row and column sizes still allow it.
    void restoreCharMode(THexTranslationKind kind, bool unicode, bool bigEndian, int bytesPerUnit);

    QString offsetFormat() const { return m_offsetFormat.text; }
    void setOffsetFormat(const QString& text);
    const OffsetFormat& parsedOffsetFormat() const { return m_offsetFormat; }
    bool hexLowerCase() const { return m_hexLowerCase; }
    void setHexLowerCase(bool on) { m_hexLowerCase = on; }
    uint8_t maskChar() const { return m_maskChar; } // ANSI character; 0: no masking
    void setMaskChar(uint8_t ansi) { m_maskChar = ansi; }
    bool swapNibbles() const { return m_swapNibbles; }
    void setSwapNibbles(bool on) { m_swapNibbles = on; }

    // Character shown for a data byte (not Unicode mode), as a Unicode code point.
    QChar displayedChar(uint8_t byte) const;
    // Character shown for the UTF-16 code unit made of two data bytes in data order.
    QChar displayedUnicodeChar(uint8_t first, uint8_t second) const;
    // Digits the gutter uses when the last row is `rowCount - 1`; 0 without offsets.
    int offsetWidth(qint64 rowCount) const;
    // Offset text of byte `pos` with the gutter width for `rowCount` rows; empty format: empty.
    QString offsetText(qint64 pos, qint64 rowCount) const;

    bool operator==(const HexDisplaySettings& other) const;

private:
    bool sameLayout(const HexDisplaySettings& other) const;
    void followLayout();

    int m_bytesPerRow = 16;
    int m_bytesPerColumn = 2;
    int m_bytesPerUnit = 1;
    int m_bytesPerBlock = -1;
    int m_rulerBytesPerUnit = -1;
    int m_rulerNumberBase = 16;
    bool m_unicodeChars = false;
    bool m_unicodeBigEndian = false;
    THexTranslationKind m_translation = tkAsIs;
    std::shared_ptr<const CustomTranslationTables> m_customTables = CustomTranslationTables::identity();
    OffsetFormat m_offsetFormat;
    bool m_hexLowerCase = false;
    uint8_t m_maskChar = '.';
    bool m_swapNibbles = false;
};
