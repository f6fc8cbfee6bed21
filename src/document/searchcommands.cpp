/*
 * Finds and replaces byte sequences in the document. The dialogs fill FindRec or ReplaceRec: text
 * comes back as bytes, while hex data is converted here, because its nibble order is a setting of
 * the view. The document then prepares the bytes for searching, and the prepared form must fill
 * whole units before anything is searched or replaced. Find hands over to Find Next, which works
 * from the stored record and the caret, so it can be repeated without the dialog.
 */
#include "document/searchcommands.h"

#include "core/exception.h"
#include "core/userinterface.h"
#include "document/ufind.h"
#include "hexview/hexdocument.h"

namespace {

const QString NoMatch = QStringLiteral("No match found.");

// Three bytes fail with two bytes per unit, four pass. Empty data passes too, which lets an empty
// replacement delete the matches. The unit size must not be zero.
bool fillsUnits(const QByteArray& bytes, int bytesPerUnit) {
    return bytes.size() % bytesPerUnit == 0;
}

} // namespace

int ReplaceProgressPercent(qint64 index, qint64 length) {
    if (length <= 0) return -1;
    const qint64 scaled = index * 100;
    qint64 percent = scaled / length;
    // Doubling the remainder finds the half without fractions. Index 3 of 8 gives 37 with
    // remainder 4, an exact half, and the odd 37 becomes 38; index 1 of 8 gives 12 with remainder
    // 4, and the even 12 stays.
    const qint64 twice = 2 * (scaled % length);
    if (twice > length || (twice == length && percent % 2 != 0)) ++percent;
    return int(percent);
}

SearchCommands::SearchCommands(HexDocument& document, ShellContext context)
    : m_document(document)
    , m_context(std::move(context)) {}

SearchCommands::~SearchCommands() = default;

QList<Command> SearchCommands::commands() {
    const HexDocument& doc = m_document;
    // Evaluated whenever the state is asked for, so it follows the document's current length and
    // read-only setting.
    const auto editable = [&doc] { return CommandState{doc.dataLength() > 0 && !doc.readOnlyView()}; };
    return {
        {"acEditFind", "Edit", QStringLiteral("Find..."), QStringLiteral("Find text or data"),
         QStringLiteral("Ctrl+F"), CommandImage::Find, [this] { acEditFindExecute(); },
         [&doc] { return CommandState{doc.dataLength() > 0}; }},
        {"acEditFindNext", "Edit", QStringLiteral("Find Next"),
         QStringLiteral("Repeat most recent find action"), QStringLiteral("F3"), CommandImage::FindNext,
         [this] { acEditFindNextExecute(); },
         [this, &doc] { return CommandState{doc.dataLength() > 0 && !FindRec.FindData.isEmpty()}; }},
        {"acEditReplace", "Edit", QStringLiteral("Replace..."), QStringLiteral("Replace data or text"),
         QStringLiteral("Ctrl+H"), CommandImage::Replace, [this] { acEditReplaceExecute(); }, editable},
    };
}

void SearchCommands::acEditFindExecute() {
    if (!ExecuteFindDialog(FindRec, m_context.dialogParent)) return;
    // The dialog leaves FindData empty for hex entries. The bytes made here are kept, so a later
    // change of the nibble order does not alter what Find Next looks for.
    if (!FindRec.IsText)
        FindRec.FindData = HexTextToBytes(FindRec.FindText, m_document.display().swapNibbles());
    // Hex data that yields no byte ends here; Find Next stays disabled.
    if (FindRec.FindData.isEmpty()) return;
    acEditFindNextExecute();
}

void SearchCommands::acEditFindNextExecute() {
    HexDocument& doc = m_document;
    if (FindRec.FindData.isEmpty()) return;
    qint64 start = doc.caretPosition();
    // After a one-byte match the caret stands on the match itself.
    if (FindRec.FindData.size() == 1 && doc.caret().selectionLength() == 1) ++start;
    // The step past a one-byte match on the last byte makes start equal to the data length,
    // leaving nothing to search.
    if (start >= doc.dataLength()) {
        UserInterface::instance().showMessage(NoMatch);
        return;
    }
    const HexPreparedSearch search = doc.prepareSearch(FindRec.FindData, FindRec.IgnoreCase, FindRec.IsText);
    // Measured on the prepared bytes, as these are what gets compared with the data.
    if (!fillsUnits(search.bytes, doc.display().bytesPerUnit())) {
        UserInterface::instance().showErrorBox(
            QStringLiteral("Size of data to search for must be a multiple of Bytes per unit"));
        return;
    }
    // The range ends at the last byte and does not wrap round to the beginning.
    const qint64 index = doc.findBytes(search, start, doc.dataLength() - 1);
    if (index < 0) {
        UserInterface::instance().showMessage(NoMatch);
        return;
    }
    // The match becomes the selection, anchored at its last byte.
    doc.setSelectionStart(index + search.bytes.size() - 1);
    // A three-byte match at 10 gives a selection start of 12 and an end of 10.
    doc.setSelectionEnd(index);
}

// The caller keeps `shown` between calls; it begins at -1, so that 0 percent counts as a change.
void SearchCommands::showReplaceProgress(qint64 index, int& shown) {
    HexDocument& doc = m_document;
    const int percent = ReplaceProgressPercent(index, doc.dataLength());
    // The panel repaints at once, so only a changed figure is worth showing.
    if (percent < 0 || percent == shown || !doc.onProgress) return;
    shown = percent;
    bool cancel = false;
    doc.onProgress(pkFind, doc.documentName(), percent, cancel);
}

void SearchCommands::acEditReplaceExecute() {
    if (!ExecuteReplaceDialog(ReplaceRec, m_context.dialogParent)) return;
    // Resets the panel on each way out from here on, including the early returns and the exception
    // for no match.
    struct ResetProgress {
        const std::function<void()>& reset;
        ~ResetProgress() {
            if (reset) reset();
        }
    } resetProgress{m_context.resetProgress};

    HexDocument& doc = m_document;
    TReplaceRec& rec = ReplaceRec;
    if (!rec.FindIsText) rec.FindData = HexTextToBytes(rec.FindText, doc.display().swapNibbles());
    // An empty entry keeps the empty ReplaceData the dialog left, and the matches are deleted.
    if (!rec.ReplaceIsText && !rec.ReplaceText.isEmpty())
        rec.ReplaceData = HexTextToBytes(rec.ReplaceText, doc.display().swapNibbles());
    const HexPreparedSearch search = doc.prepareSearch(rec.FindData, rec.IgnoreCase, rec.FindIsText);
    // A replacement is encoded like a search text but never lower-cased.
    const QByteArray replacement = doc.prepareSearchBytes(rec.ReplaceData, false, rec.ReplaceIsText);
    // Replace All covers the data from its first byte, wherever the caret is; a single replacement
    // looks from the caret onwards.
    const qint64 start = rec.ReplaceAll ? 0 : doc.caretPosition();
    if (!fillsUnits(search.bytes, doc.display().bytesPerUnit())) {
        UserInterface::instance().showErrorBox(
            QStringLiteral("Size of data to search for must be a multiple of Bytes per unit"));
        return;
    }
    if (!fillsUnits(replacement, doc.display().bytesPerUnit())) {
        UserInterface::instance().showErrorBox(
            QStringLiteral("Size of replacement data must be a multiple of Bytes per unit"));
        return;
    }
    int shown = -1;
    const qint64 count = doc.replaceMatches(search, replacement, start, rec.ReplaceAll,
                                            [&](qint64 index) { showReplaceProgress(index, shown); });
    // Raised rather than shown, so the command ends as an error. A single successful replacement
    // gives no message.
    if (count == 0) throw Exception(NoMatch);
    if (rec.ReplaceAll) UserInterface::instance().showMessage(QStringLiteral("%1 replacements.").arg(count));
}
