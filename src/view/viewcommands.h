#pragma once
// The View menu's layout commands on the incoming view: offset presets and free format,
// bytes per row/column/unit/block through the number dialog, No Editing, Unicode, Big
// Endian and the translation commands. Refused values raise EHexEditor (the caller's guard
// shows them) and leave the old value.

#include "core/command.h"

#include <QStringView>

class HexDocument;

class ViewLayoutCommands {
public:
    ViewLayoutCommands(HexDocument& document, ShellContext context);

    QList<Command> commands();
    // The six translation commands, tag and radio group the kind, highest kind first.
    QList<Command> translationCommands();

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
    HexDocument& document() { return m_document; }
    void applyOffsetPreset(QStringView format, int rulerBase);

    HexDocument& m_document;
    ShellContext m_context;
};
