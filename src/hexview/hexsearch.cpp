// Search in a HexDocument: preparing the search bytes and finding them in the gap buffer.

#include "hexview/hexbusy.h"
#include "hexview/hexbytestore.h"
#include "hexview/hexdocument.h"

#include <algorithm>
#include <cstring>
#include <string.h>
#include <vector>

namespace {

constexpr qint64 BusySearchLength = qint64(16) << 20;

// The offset of the first exact occurrence of pattern in [data, data + length), or -1.
qint64 findExact(const uint8_t* data, qint64 length, const uint8_t* pattern, qint64 m) {
    if (length < m) return -1;
    const void* hit = memmem(data, size_t(length), pattern, size_t(m));
    return hit ? static_cast<const uint8_t*>(hit) - data : -1;
}

bool matchesFolded(const uint8_t* data, const uint8_t* pattern, qint64 m,
                   const std::array<uint8_t, 256>& lower) {
    for (qint64 i = 0; i < m; ++i)
        if (lower[data[i]] != pattern[i]) return false;
    return true;
}

// The same ignoring case: data bytes are compared through the lower-case table, and only
// places that start with a candidate for the pattern's first byte are checked.
qint64 findFolded(const uint8_t* data, qint64 length, const uint8_t* pattern, qint64 m,
                  const std::array<uint8_t, 256>& lower) {
    if (length < m) return -1;
    // Data bytes whose lower case is the pattern's first byte; usually one or two.
    uint8_t candidates[256];
    int candidateCount = 0;
    for (int c = 0; c < 256; ++c)
        if (lower[size_t(c)] == pattern[0]) candidates[candidateCount++] = uint8_t(c);
    if (candidateCount == 0) return -1;
    const qint64 lastStart = length - m;
    if (candidateCount > 4) {
        for (qint64 i = 0; i <= lastStart; ++i)
            if (lower[data[i]] == pattern[0] && matchesFolded(data + i, pattern, m, lower)) return i;
        return -1;
    }
    // One memchr stream per candidate byte; the nearest hit is checked next.
    qint64 next[4];
    auto scan = [&](int k, qint64 from) {
        if (from > lastStart) {
            next[k] = -1;
            return;
        }
        const void* hit = std::memchr(data + from, candidates[k], size_t(lastStart - from + 1));
        next[k] = hit ? static_cast<const uint8_t*>(hit) - data : -1;
    };
    for (int k = 0; k < candidateCount; ++k)
        scan(k, 0);
    for (;;) {
        int best = -1;
        for (int k = 0; k < candidateCount; ++k)
            if (next[k] >= 0 && (best < 0 || next[k] < next[best])) best = k;
        if (best < 0) return -1;
        const qint64 at = next[best];
        if (matchesFolded(data + at, pattern, m, lower)) return at;
        scan(best, at + 1);
    }
}

} // namespace

QByteArray HexDocument::prepareSearchBytes(const QByteArray& data, bool ignoreCase, bool isText) {
    QByteArray result = data;
    if (ignoreCase)
        for (char& c : result)
            c = char(translation::ansiLower(uint8_t(c)));
    if (isText && m_translation != tkAsIs && !m_unicodeChars)
        for (char& c : result)
            c = char(translation::encode(m_translation, uint8_t(c), *m_customTables));
    if (isText && m_unicodeChars) {
        QByteArray wide;
        wide.reserve(result.size() * 2);
        for (char c : std::as_const(result)) {
            const char16_t unit = translation::ansiToUnicode(uint8_t(c));
            const char low = char(unit & 0xFF);
            const char high = char(unit >> 8);
            wide.append(m_unicodeBigEndian ? high : low);
            wide.append(m_unicodeBigEndian ? low : high);
        }
        result = wide;
    }
    for (int i = 0; i < 256; ++i) {
        const uint8_t shown = translation::decode(m_translation, uint8_t(i), *m_customTables);
        m_lowerCaseTable[size_t(i)] =
            translation::encode(m_translation, translation::ansiLower(shown), *m_customTables);
    }
    return result;
}

qint64 HexDocument::findBytes(const QByteArray& pattern, qint64 first, qint64 last, bool ignoreCase) const {
    const qint64 m = pattern.size();
    last = std::min(last, dataLength() - 1);
    first = std::max<qint64>(first, 0);
    if (m == 0 || last - first + 1 < m) return -1;
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.constData());
    // Short searches (a Replace All makes many) would only flicker the cursor.
    const HexBusyScope busy(*this, last - first >= BusySearchLength);
    const qint64 end = last + 1; // a match must end at or before `end`
    auto search = [&](const uint8_t* data, qint64 length) {
        return ignoreCase ? findFolded(data, length, p, m, m_lowerCaseTable) : findExact(data, length, p, m);
    };

    // The run before the gap, the matches straddling it, then the run behind it.
    const qint64 gap = m_store->frontLength();
    if (first < gap) {
        const qint64 runEnd = std::min(gap, end);
        const qint64 hit = search(m_store->front() + first, runEnd - first);
        if (hit >= 0) return first + hit;
        if (m > 1 && end > gap) {
            const qint64 from = std::max(first, gap - (m - 1));
            const qint64 to = std::min(end, gap + (m - 1));
            std::vector<uint8_t> seam(size_t(to - from));
            m_store->read(seam.data(), from, to - from);
            const qint64 seamHit = search(seam.data(), qint64(seam.size()));
            if (seamHit >= 0) return from + seamHit;
        }
    }
    const qint64 from = std::max(first, gap);
    if (end - from < m) return -1;
    const qint64 hit = search(m_store->back() + (from - gap), end - from);
    return hit >= 0 ? from + hit : -1;
}
