// Search over a HexByteModel: preparing the search bytes and finding them in the gap buffer.

#include "hexview/hexbytestore.h"
#include "hexview/hexbytemodel.h"
#include "hexview/hexdisplaysettings.h"
#include "hexview/hexsearch.h"
#include "hexview/translation.h"

#include <algorithm>
#include <cstring>
#include <string.h>
#include <vector>

namespace {

// Longer ignore-case patterns are searched by folding the data and using memmem, which keeps
// the search linear however the pattern repeats itself.
constexpr qint64 LongFoldedPattern = 64;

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

// Short patterns: one memchr stream per data byte that folds to the pattern's first byte
// (usually one or two of them), each hit checked in place.
qint64 findFoldedShort(const uint8_t* data, qint64 length, const uint8_t* pattern, qint64 m,
                       const std::array<uint8_t, 256>& lower) {
    if (length < m) return -1;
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

// Long patterns: fold growing windows of the data into a buffer and memmem there.
qint64 findFoldedLong(const uint8_t* data, qint64 length, const uint8_t* pattern, qint64 m,
                      const std::array<uint8_t, 256>& lower) {
    if (length < m) return -1;
    std::vector<uint8_t> folded;
    qint64 window = std::max<qint64>(4 * m, 64 * 1024);
    for (qint64 from = 0; from <= length - m;) {
        const qint64 count = std::min(length - from, window + m - 1);
        folded.resize(size_t(count));
        for (qint64 i = 0; i < count; ++i)
            folded[size_t(i)] = lower[data[from + i]];
        const qint64 hit = findExact(folded.data(), count, pattern, m);
        if (hit >= 0) return from + hit;
        from += window;
        window = std::min<qint64>(window * 2, qint64(4) << 20);
    }
    return -1;
}

qint64 findIn(const uint8_t* data, qint64 length, const HexPreparedSearch& search) {
    const auto* p = reinterpret_cast<const uint8_t*>(search.bytes.constData());
    const qint64 m = search.bytes.size();
    if (!search.ignoreCase) return findExact(data, length, p, m);
    return m > LongFoldedPattern ? findFoldedLong(data, length, p, m, search.lowerCase)
                                 : findFoldedShort(data, length, p, m, search.lowerCase);
}

} // namespace

HexPreparedSearch HexSearch::prepare(const HexDisplaySettings& display, const QByteArray& data, bool ignoreCase,
                                     bool isText) {
    HexPreparedSearch search;
    search.ignoreCase = ignoreCase;
    QByteArray& result = search.bytes;
    result = data;
    if (ignoreCase)
        for (char& c : result)
            c = char(translation::ansiLower(uint8_t(c)));
    if (isText && display.translation() != tkAsIs && !display.unicodeChars())
        for (char& c : result)
            c = char(translation::encode(display.translation(), uint8_t(c), display.customTables()));
    if (isText && display.unicodeChars()) {
        QByteArray wide;
        wide.reserve(result.size() * 2);
        for (char c : std::as_const(result)) {
            const char16_t unit = translation::ansiToUnicode(uint8_t(c));
            const char low = char(unit & 0xFF);
            const char high = char(unit >> 8);
            wide.append(display.unicodeBigEndian() ? high : low);
            wide.append(display.unicodeBigEndian() ? low : high);
        }
        result = wide;
    }
    for (int i = 0; i < 256; ++i) {
        const uint8_t shown =
            translation::decode(display.translation(), uint8_t(i), display.customTables());
        search.lowerCase[size_t(i)] = translation::encode(
            display.translation(), translation::ansiLower(shown), display.customTables());
    }
    return search;
}

qint64 HexSearch::find(const HexPreparedSearch& search, qint64 first, qint64 last, const HexBusyHandler& busy) const {
    const qint64 m = search.bytes.size();
    last = std::min(last, m_model.length() - 1);
    first = std::max<qint64>(first, 0);
    if (m == 0 || last - first + 1 < m) return -1;
    const qint64 end = last + 1; // a match must end at or before `end`
    // The wait cursor comes on only when a first stretch holds no match, so a Find Next
    // that stops at a near match never flickers it.
    const qint64 quietEnd = std::min(end, first + BusyLength);
    const qint64 hit = findQuietly(search, first, quietEnd);
    if (hit >= 0 || quietEnd == end) return hit;
    // Off again also when the search ends by an exception.
    struct BusyScope {
        const HexBusyHandler& busy;
        explicit BusyScope(const HexBusyHandler& handler)
            : busy(handler) {
            if (busy) busy(true);
        }
        ~BusyScope() {
            if (busy) busy(false);
        }
    } scope(busy);
    return findQuietly(search, std::max(first, quietEnd - (m - 1)), end);
}

qint64 HexSearch::findQuietly(const HexPreparedSearch& search, qint64 first, qint64 end) const {
    const qint64 m = search.bytes.size();
    if (m == 0 || end - first < m) return -1;
    // The run before the gap, the matches straddling it, then the run behind it.
    const HexByteStore& store = m_model.store();
    const qint64 gap = store.frontLength();
    if (first < gap) {
        const qint64 runEnd = std::min(gap, end);
        const qint64 hit = findIn(store.front() + first, runEnd - first, search);
        if (hit >= 0) return first + hit;
        if (m > 1 && end > gap) {
            const qint64 from = std::max(first, gap - (m - 1));
            const qint64 to = std::min(end, gap + (m - 1));
            std::vector<uint8_t> seam(size_t(to - from));
            store.read(seam.data(), from, to - from);
            const qint64 seamHit = findIn(seam.data(), qint64(seam.size()), search);
            if (seamHit >= 0) return from + seamHit;
        }
    }
    const qint64 from = std::max(first, gap);
    if (end - from < m) return -1;
    const qint64 hit = findIn(store.back() + (from - gap), end - from, search);
    return hit >= 0 ? from + hit : -1;
}
