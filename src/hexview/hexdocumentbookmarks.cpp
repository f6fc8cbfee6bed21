// Bookmarks of a HexDocument and their text form: an 8-digit checksum, then per set slot
// the slot (2 digits), the position (16) and the pane flag (2), all upper-case hex.

#include "core/hexdigits.h"
#include "hexview/hexdocument.h"
#include "hexview/hexerror.h"

#include <limits>

namespace {

const QString InvalidFormat = QStringLiteral("Invalid Bookmark Format");

// Both a field running past the end of the text and one that does not parse as hex throw the same
// error, so callers need no length check of their own.
uint64_t parseHex(const QString& text, qsizetype from, qsizetype count) {
    if (from + count > text.size()) throw EHexEditor(InvalidFormat);
    const std::optional<uint64_t> value = hexdigits::parse(QStringView(text).mid(from, count));
    if (!value) throw EHexEditor(InvalidFormat);
    return *value;
}

// Adds up the UTF-16 code units, wrapping at 32 bits so that the sum fits 8 hex digits. Letter
// case counts.
uint32_t checksum(QStringView text) {
    uint32_t sum = 0;
    for (QChar c : text)
        sum += c.unicode();
    return sum;
}

} // namespace

HexBookmark HexDocument::bookmark(int slot) const {
    if (slot < 0 || slot >= int(m_bookmarks.size())) return {};
    return m_bookmarks[size_t(slot)];
}

void HexDocument::setBookmark(int slot, qint64 position, bool inCharPane) {
    if (slot < 0 || slot >= int(m_bookmarks.size())) return;
    // Any negative position is stored as -1, the value clearBookmark() passes.
    m_bookmarks[size_t(slot)] = HexBookmark{std::max<qint64>(position, -1), inCharPane};
    emit stateChanged(HexState::Bookmarks);
}

void HexDocument::clearBookmark(int slot) {
    setBookmark(slot, -1, false);
}

QString HexDocument::bookmarksAsText() const {
    QString body;
    for (int slot = 0; slot < int(m_bookmarks.size()); ++slot) {
        const HexBookmark& mark = m_bookmarks[size_t(slot)];
        if (!mark.isSet()) continue;
        body += QStringLiteral("%1%2%3")
                    .arg(slot, 2, 16, QLatin1Char('0'))
                    .arg(qulonglong(mark.position), 16, 16, QLatin1Char('0'))
                    .arg(mark.inCharPane ? 1 : 0, 2, 16, QLatin1Char('0'))
                    .toUpper();
    }
    if (body.isEmpty()) return {};
    // The sum is taken after upper-casing, over the text as the reader will see it. Slot 1 at
    // position 16 with the pane flag off gives 01, 0000000000000010, 00: 18 zeros and two ones, 18
    // * 48 + 2 * 49 = 962, so 000003C2 goes in front.
    return QStringLiteral("%1").arg(checksum(body), 8, 16, QLatin1Char('0')).toUpper() + body;
}

void HexDocument::bookmarksFromText(const QString& text) {
    m_bookmarks.fill(HexBookmark{});
    // The destructor tells the views on every way out, also when a throw leaves only the entries
    // read so far.
    struct RepaintOnExit {
        HexDocument* document;
        ~RepaintOnExit() { emit document->stateChanged(HexState::Bookmarks); }
    } repaint{this};
    if (text.isEmpty()) return;
    const uint64_t expected = parseHex(text, 0, 8);
    if (expected != checksum(QStringView(text).mid(8))) throw EHexEditor(InvalidFormat);
    // An entry takes 2 + 16 + 2 = 20 digits; a cut-off last one fails in parseHex(). A repeated
    // slot keeps its last entry.
    for (qsizetype at = 8; at < text.size(); at += 20) {
        const uint64_t slot = parseHex(text, at, 2);
        const uint64_t position = parseHex(text, at + 2, 16);
        const uint64_t pane = parseHex(text, at + 18, 2);
        // Keeps the array index in range and the position from turning negative in the cast.
        if (slot > 9 || position > uint64_t(std::numeric_limits<qint64>::max()))
            throw EHexEditor(InvalidFormat);
        m_bookmarks[size_t(slot)] = HexBookmark{qint64(position), pane != 0};
    }
}
