#pragma once
// The View menu's layout commands on the incoming view: offset presets and free format,
// bytes per row/column/unit/block through the number dialog, No Editing, Unicode, Big
// Endian and the translation commands. Refused values raise EHexEditor (the caller's guard
// shows them) and leave the old value.

#include <QString>

class QWidget;
class HexDocument;
class THexEditorEx;

extern const QString OffsetFormatHex; // "-!10:0x|"
extern const QString OffsetFormatDec; // "a:|"
extern const QString OffsetFormatOct; // "0!8:o|"

class ViewLayoutCommands {
public:
    ViewLayoutCommands(THexEditorEx& view, QWidget* dialogParent);

    void acViewOffsetHexExecute();
    void acViewOffsetDecExecute();
    void acViewOffsetOctExecute();
    void acViewOffsetEditFormatExecute();
    void acViewBytesPerRowExecute();
    void acViewBytesPerColumnExecute();
    void acViewBytesPerUnitExecute();
    void acViewBytesPerBlockExecute();
    void acViewReadOnlyViewExecute();
    void acViewUnicodeExecute();
    void acViewUnicodeBEExecute();
    void TranslationCommandExecute(int tag);

private:
    HexDocument& document();
    void applyOffsetPreset(const QString& format, int rulerBase);

    THexEditorEx& m_view;
    QWidget* m_dialogParent;
};
