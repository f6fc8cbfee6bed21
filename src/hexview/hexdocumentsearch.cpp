// The document's search and replace: search goes to HexSearch; a replace is an edit loop
// over the matches, with the caret and selection of each step.

#include "hexview/hexbusy.h"
#include "hexview/hexbytemodel.h"
#include "hexview/hexdocument.h"
#include "hexview/hexedit.h"
#include "hexview/hexsearch.h"
#include "hexview/hexundo.h"
#include "hexview/hexundocaptions.h"

#include <algorithm>

HexPreparedSearch HexDocument::prepareSearch(const QByteArray& data, bool ignoreCase, bool isText) const {
    return HexSearch::prepare(m_display, data, ignoreCase, isText);
}

QByteArray HexDocument::prepareSearchBytes(const QByteArray& data, bool ignoreCase, bool isText) const {
    return prepareSearch(data, ignoreCase, isText).bytes;
}

qint64 HexDocument::findBytes(const QByteArray& pattern, qint64 first, qint64 last, bool ignoreCase) const {
    HexPreparedSearch search = prepareSearch({}, ignoreCase, false);
    search.bytes = pattern;
    return findBytes(search, first, last);
}

qint64 HexDocument::findBytes(const HexPreparedSearch& search, qint64 first, qint64 last) const {
    return HexSearch(*m_model).find(search, first, last, [this](bool busy) { emit busyChanged(busy); });
}

qint64 HexDocument::findQuietly(const HexPreparedSearch& search, qint64 first, qint64 end) const {
    return HexSearch(*m_model).findQuietly(search, first, end);
}

qint64 HexDocument::replaceMatches(const HexPreparedSearch& search, const QByteArray& replacement,
                                   qint64 start, bool all, const HexReplaceProgress& progress) {
    const qint64 m = search.bytes.size();
    if (m == 0) return 0;
    const HexBusyScope busy(*this, all && dataLength() >= HexSearch::BusyLength);
    const QString description = replacement.isEmpty() ? UndoCaption::Remove : UndoCaption::Replace;
    const qint64 r = replacement.size();
    qint64 count = 0;
    // The view hears of the edits once, at the end (also when an error ends the loop), as
    // one change from the first replacement to the end of the last: a million replacements
    // must not cost a million layout and repaint requests.
    qint64 firstChange = -1;
    qint64 oldEnd = 0; // end of the last match, in the bytes as they were
    // Arrival times of a capture: each step reads the times its match takes out of the record
    // as it was, and the record takes every replacement in one pass that walks along with
    // the matches and is put in at the end.
    const bool timesInOnePass = all && !m_model->times().untimed();
    if (timesInOnePass) m_model->beginTimesOfEvery(m, r);
    struct Finish {
        HexDocument& document;
        const qint64& firstChange;
        const qint64& oldEnd;
        const qint64& count;
        qint64 oldLength, newLength;
        ~Finish() {
            document.m_model->finishTimesOfEvery();
            if (firstChange < 0) return;
            const qint64 removed = oldEnd - firstChange;
            document.finishEdit({firstChange, removed, removed + count * (newLength - oldLength)});
        }
    } finish{*this, firstChange, oldEnd, count, m, r};
    // Every replacement is the same edit at another place.
    HexEdit edit;
    edit.removed = m;
    edit.data = reinterpret_cast<const uint8_t*>(replacement.constData());
    edit.count = r;
    for (;;) {
        const qint64 index = findQuietly(search, std::max<qint64>(start, 0), m_model->length());
        if (index < 0) break;
        // The undo step puts back the state of the match being selected.
        m_caret.moveTo(index);
        selectRange(index, index + m - 1);
        edit.position = index;
        if (timesInOnePass) edit.timesFrom = index - count * (r - m);
        record(edit, description, captureState());
        dropSelection();
        if (firstChange < 0) firstChange = index;
        ++count;
        oldEnd = index + m - (count - 1) * (r - m);
        start = index + r;
        if (progress) progress(index);
        if (!all) break;
    }
    return count;
}
