/*
 * Builds the command descriptions for a hex view's layout and carries them out on one HexDocument.
 * Each command pairs an action, which calls one of the Execute methods, with an optional state
 * function that reads the document when asked, so check marks and captions follow the document and
 * are not stored here. Changes to the display settings go through changeDisplay; the read-only
 * switch is set on the document itself. The commands hold a pointer to this object and references
 * to the document, so both must outlive them.
 */
#include "view/viewcommands.h"

#include "core/userinterface.h"
#include "hexview/hexdocument.h"
#include "view/uinputnumber.h"

#include <algorithm>

namespace {
const QString OffsetFormatCaption = QStringLiteral("Change Offset Format");
const QString OffsetFormatPrompt = QStringLiteral("[r|c|Units%][-|Width!]<Base>:[Prefix]|[Suffix]");

bool isEven(int value) {
    return value % 2 == 0;
}
} // namespace

ViewLayoutCommands::ViewLayoutCommands(HexDocument& document, ShellContext context)
    : m_document(document)
    , m_context(std::move(context)) {}

QList<Command> ViewLayoutCommands::commands() {
    const HexDocument& doc = m_document;
    // The check mark comes from comparing format texts, so a free format that equals no preset
    // leaves the three radio items unchecked.
    const auto offset = [&doc](QStringView preset) {
        return [&doc, preset] { return CommandState{{}, doc.display().offsetFormat() == preset}; };
    };
    // The idle refresh asks for the caption after every burst: it is formatted again only
    // when its value changes.
    const auto caption = [&doc](const char* text, int (HexDisplaySettings::*value)() const) {
        // The closure keeps its own cache, hence mutable. A null made forces the first formatting
        // even if the value is 0, the initial shown; after that 16 gives "Bytes Per Row: 16" once
        // and the same text until the number changes.
        return [&doc, pattern = QString::fromLatin1(text), value, shown = 0, made = QString()]() mutable {
            const int now = (doc.display().*value)();
            if (made.isNull() || now != shown) {
                shown = now;
                made = pattern.arg(now);
            }
            return CommandState{{}, {}, made};
        };
    };
    const auto command = [](const char* name, const char* text, const char* hint, std::function<void()> run,
                            std::function<CommandState()> state = {}) {
        return Command{name,
                       "View",
                       QString::fromLatin1(text),
                       QString::fromLatin1(hint),
                       QString(),
                       CommandImage::None,
                       std::move(run),
                       std::move(state)};
    };
    Command hex = command(
        "acViewOffsetHex", "Hex", "Hex offset", [this] { acViewOffsetHexExecute(); },
        offset(OffsetFormat::HexPreset));
    Command dec = command(
        "acViewOffsetDec", "Decimal", "Decimal offset", [this] { acViewOffsetDecExecute(); },
        offset(OffsetFormat::DecimalPreset));
    Command oct = command(
        "acViewOffsetOct", "Octal", "Octal offset", [this] { acViewOffsetOctExecute(); },
        offset(OffsetFormat::OctalPreset));
    for (Command* c : {&hex, &dec, &oct}) {
        c->checkable = true;
        c->radioGroup = "offset";
    }
    Command unit = command(
        "acViewBytesPerUnit", "BPU", "Adjust bytes per unit", [this] { acViewBytesPerUnitExecute(); },
        [&doc, unitCaption = caption("Bytes Per Unit: %1", &HexDisplaySettings::bytesPerUnit)]() mutable {
            CommandState state = unitCaption();
            // Adds the enabled flag to the shared caption state: bytes per unit can't be changed
            // while characters are shown as Unicode.
            state.enabled = !doc.display().unicodeChars();
            return state;
        });
    Command readOnly = command(
        "acViewReadOnlyView", "No Editing", "View files, do not allow to edit",
        [this] { acViewReadOnlyViewExecute(); },
        [&doc] {
            return CommandState{{}, doc.readOnlyView()};
        });
    Command unicode = command(
        "acViewUnicode", "Unicode mode", "Switch unicode on/off", [this] { acViewUnicodeExecute(); },
        [&doc] {
            const HexDisplaySettings& s = doc.display();
            // Switching on needs an even row and column, so 16 and 2 pass while 15 and 2 do not. A
            // view already in Unicode stays enabled, since it must be possible to switch it off.
            return CommandState{s.unicodeChars() || (isEven(s.bytesPerRow()) && isEven(s.bytesPerColumn())),
                                s.unicodeChars()};
        });
    Command bigEndian = command(
        "acViewUnicodeBE", "Big Endian", "Switch unicode BE/LE", [this] { acViewUnicodeBEExecute(); },
        [&doc] {
            // Byte order matters for Unicode characters alone, so the item is disabled outside
            // that mode but still shows the stored setting.
            return CommandState{doc.display().unicodeChars(), doc.display().unicodeBigEndian()};
        });
    for (Command* c : {&readOnly, &unicode, &bigEndian})
        c->checkable = true;
    // The list copies the commands prepared above, so their checkable and radioGroup fields have
    // to be set before this point.
    return {
        command("acViewOffsetEditFormat", "Edit Offset Format...", "",
                [this] { acViewOffsetEditFormatExecute(); }),
        hex,
        dec,
        oct,
        command(
            "acViewBytesPerRow", "BPR", "Adjust bytes per row", [this] { acViewBytesPerRowExecute(); },
            caption("Bytes Per Row: %1", &HexDisplaySettings::bytesPerRow)),
        command(
            "acViewBytesPerColumn", "BPC", "Adjust bytes per column",
            [this] { acViewBytesPerColumnExecute(); },
            caption("Bytes Per Column: %1", &HexDisplaySettings::bytesPerColumn)),
        unit,
        command(
            "acViewBytesPerBlock", "BPB", "Adjust bytes per block", [this] { acViewBytesPerBlockExecute(); },
            caption("Bytes Per Block: %1", &HexDisplaySettings::bytesPerBlock)),
        readOnly,
        unicode,
        bigEndian,
    };
}

QList<Command> ViewLayoutCommands::translationCommands() {
    static const char* const names[TranslationKindCount] = {"TranslationCommand0", "TranslationCommand1",
                                                            "TranslationCommand2", "TranslationCommand3",
                                                            "TranslationCommand4", "TranslationCommand5"};
    const HexDocument& doc = m_document;
    QList<Command> commands;
    for (int k = TranslationKindCount - 1; k >= 0; --k) {
        // k is captured by value, so each action and state function keeps its own kind while the
        // loop counts on.
        Command c{names[k],
                  "",
                  TranslationNames[k],
                  QString(),
                  QString(),
                  CommandImage::None,
                  [this, k] { TranslationCommandExecute(k); },
                  [&doc, k] {
                      return CommandState{{}, doc.display().translation() == k};
                  }};
        c.checkable = true;
        c.radioGroup = "translation";
        c.tag = k;
        commands.append(c);
    }
    return commands;
}

void ViewLayoutCommands::applyOffsetPreset(QStringView format, int rulerBase) {
    // Format and ruler base change inside one changeDisplay call, so the offsets and the ruler
    // switch together, for example to decimal and 10.
    document().changeDisplay([&](HexDisplaySettings& s) {
        s.setOffsetFormat(format.toString());
        s.setRulerNumberBase(rulerBase);
    });
}

void ViewLayoutCommands::acViewOffsetHexExecute() {
    applyOffsetPreset(OffsetFormat::HexPreset, 16);
}
void ViewLayoutCommands::acViewOffsetDecExecute() {
    applyOffsetPreset(OffsetFormat::DecimalPreset, 10);
}
void ViewLayoutCommands::acViewOffsetOctExecute() {
    applyOffsetPreset(OffsetFormat::OctalPreset, 8);
}

void ViewLayoutCommands::acViewOffsetEditFormatExecute() {
    const QString current = document().display().offsetFormat();
    QString text = current;
    // A cancelled query and an unchanged text both leave without touching the display. The ruler
    // base keeps its value here, unlike with a preset.
    if (!UserInterface::instance().inputQuery(OffsetFormatCaption, OffsetFormatPrompt, text)) return;
    if (text == current) return;
    document().changeDisplay([&](HexDisplaySettings& s) { s.setOffsetFormat(text); });
}

void ViewLayoutCommands::acViewBytesPerRowExecute() {
    int value = document().display().bytesPerRow();
    // value starts as the current setting and is overwritten on OK alone, so a cancelled dialog
    // never reaches changeDisplay. The column, unit and block commands work the same way.
    if (ShowInputNumber(QStringLiteral("Change Bytes per row"), value, 1, 255, m_context.dialogParent))
        document().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerRow(value); });
}

void ViewLayoutCommands::acViewBytesPerColumnExecute() {
    int value = document().display().bytesPerColumn();
    if (ShowInputNumber(QStringLiteral("Change Bytes per column"), value, 1, 255, m_context.dialogParent))
        document().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerColumn(value); });
}

void ViewLayoutCommands::acViewBytesPerUnitExecute() {
    int value = document().display().bytesPerUnit();
    if (ShowInputNumber(QStringLiteral("Change Bytes per unit"), value, 1, 8, m_context.dialogParent))
        document().changeDisplay([&](HexDisplaySettings& s) { s.setBytesPerUnit(value); });
}

void ViewLayoutCommands::acViewBytesPerBlockExecute() {
    int value = document().display().bytesPerBlock();
    // A block may be no longer than a row, and -1 is the lower limit. Clamping comes before the
    // narrowing: a row of 16 gives the range -1..16, and 40000 gives 32767, where a bare cast
    // would turn it into -25536.
    const auto max = qint16(std::clamp(document().display().bytesPerRow(), -1, 32767));
    if (ShowInputNumber(QStringLiteral("Change Bytes per block"), value, -1, max, m_context.dialogParent))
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
    // The low byte of the tag is the kind: 0x103 selects 3, and a negative tag can't give a
    // negative kind.
    const int kind = tag & 0xFF;
    // Only the six translation commands call this; a stray tag names no kind.
    if (kind >= TranslationKindCount) return;
    document().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(THexTranslationKind(kind)); });
}
