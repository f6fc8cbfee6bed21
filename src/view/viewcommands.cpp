#include "view/viewcommands.h"

#include "core/userinterface.h"
#include "hexview/widget/hexeditor.h"
#include "view/uinputnumber.h"

#include <algorithm>

const QString OffsetFormatHex = OffsetFormat::HexPreset.toString();
const QString OffsetFormatDec = OffsetFormat::DecimalPreset.toString();
const QString OffsetFormatOct = OffsetFormat::OctalPreset.toString();

namespace {
const QString OffsetFormatCaption = QStringLiteral("Change Offset Format");
const QString OffsetFormatPrompt = QStringLiteral("[r|c|Units%][-|Width!]<Base>:[Prefix]|[Suffix]");
} // namespace

ViewLayoutCommands::ViewLayoutCommands(THexEditorEx& view, QWidget* dialogParent)
    : m_view(view)
    , m_dialogParent(dialogParent) {}

HexDocument& ViewLayoutCommands::document() {
    return m_view.document();
}

void ViewLayoutCommands::applyOffsetPreset(const QString& format, int rulerBase) {
    document().changeDisplay([&](HexDisplaySettings& s) {
        s.setOffsetFormat(format);
        s.setRulerNumberBase(rulerBase);
    });
}

void ViewLayoutCommands::acViewOffsetHexExecute() {
    applyOffsetPreset(OffsetFormatHex, 16);
}
void ViewLayoutCommands::acViewOffsetDecExecute() {
    applyOffsetPreset(OffsetFormatDec, 10);
}
void ViewLayoutCommands::acViewOffsetOctExecute() {
    applyOffsetPreset(OffsetFormatOct, 8);
}

void ViewLayoutCommands::acViewOffsetEditFormatExecute() {
    const QString current = document().display().offsetFormat();
    QString text = current;
    if (!UserInterface::instance().inputQuery(OffsetFormatCaption, OffsetFormatPrompt, text)) return;
    if (text == current) return;
    document().changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(text); });
}

void ViewLayoutCommands::acViewBytesPerRowExecute() {
    int value = document().display().bytesPerRow();
    if (ShowInputNumber(QStringLiteral("Change Bytes per row"), value, 1, 255, m_dialogParent))
        document().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(value); });
}

void ViewLayoutCommands::acViewBytesPerColumnExecute() {
    int value = document().display().bytesPerColumn();
    if (ShowInputNumber(QStringLiteral("Change Bytes per column"), value, 1, 255, m_dialogParent))
        document().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerColumn(value); });
}

void ViewLayoutCommands::acViewBytesPerUnitExecute() {
    int value = document().display().bytesPerUnit();
    if (ShowInputNumber(QStringLiteral("Change Bytes per unit"), value, 1, 8, m_dialogParent))
        document().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(value); });
}

void ViewLayoutCommands::acViewBytesPerBlockExecute() {
    int value = document().display().bytesPerBlock();
    const auto max = qint16(std::clamp(document().display().bytesPerRow(), -1, 32767));
    if (ShowInputNumber(QStringLiteral("Change Bytes per block"), value, -1, max, m_dialogParent))
        document().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerBlock(value); });
}

void ViewLayoutCommands::acViewReadOnlyViewExecute() {
    document().setReadOnlyView(!document().readOnlyView());
}
void ViewLayoutCommands::acViewUnicodeExecute() {
    document().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeChars(!s.unicodeChars()); });
}

void ViewLayoutCommands::acViewUnicodeBEExecute() {
    document().changeDisplay([&](HexDisplaySettings& s) { s.setUnicodeBigEndian(!s.unicodeBigEndian()); });
}

void ViewLayoutCommands::TranslationCommandExecute(int tag) {
    const int kind = tag & 0xFF;
    // Only the six translation commands call this; a stray tag names no kind.
    if (kind >= TranslationKindCount) return;
    document().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(THexTranslationKind(kind)); });
}
