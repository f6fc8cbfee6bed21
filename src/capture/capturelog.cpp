/*
 * Keeps events in memory in append-only pages: received bytes in one arena, other payloads in a
 * second one, each followed by a trailer, and a fixed-size index entry per event. The append
 * functions end in publish, which stores the bytes and the entry first and raises the published
 * count last. Readers work out an event's bytes from its entry, the bases of its page and a
 * trailer or the entry before, and search by bisection because times and stream positions never
 * fall. The end positions are plain numbers, so appends must come from one thread at a time.
 */
#include "capture/capturelog.h"

#include <algorithm>
#include <cstring>

namespace capture {

template <typename Item, int TableBits, int TopBits> CaptureLog::Pages<Item, TableBits, TopBits>::~Pages() {
    for (Item** table : m_top) {
        if (!table) continue;
        // Pages are grown in order, so the first null ends a table.
        for (qint64 i = 0; i <= Mask && table[i]; ++i)
            delete table[i];
        delete[] table;
    }
}

template <typename Item, int TableBits, int TopBits>
qint64 CaptureLog::Pages<Item, TableBits, TopBits>::grow(qint64 page) {
    qint64 took = 0;
    Item**& table = m_top[std::size_t(page >> TableBits)];
    if (!table) {
        table = new Item*[std::size_t(Mask + 1)]();
        took += (Mask + 1) * qint64(sizeof(Item*));
    }
    // Left uninitialised: every byte is written before it is published.
    table[page & Mask] = new Item;
    return took + qint64(sizeof(Item));
}

CaptureLog::CaptureLog(ArrivalClock clock)
    : m_clock(std::move(clock)) {
    m_indexBytes.store(qint64(sizeof m_index), std::memory_order_relaxed);
    m_arenaBytes.store(qint64(sizeof m_stream + sizeof m_side), std::memory_order_relaxed);
}

CaptureLog::~CaptureLog() = default;

qint64 CaptureLog::stamp(qint64 time) {
    // After a stamp of 100 a time of 90 becomes 100, so times never fall; eventsInTime bisects on
    // that.
    return std::max(std::clamp(time, EarliestTime, LatestTime), m_lastTime);
}

void CaptureLog::put(Arena& arena, qint64& end, qint64& allocated, const char* data, qint64 size) {
    while (size > 0) {
        if (end == allocated) {
            m_arenaBytes.fetch_add(arena.grow(allocated >> BlockBits), std::memory_order_relaxed);
            allocated += BlockBytes;
        }
        const qint64 inBlock = end & (BlockBytes - 1);
        const qint64 n = std::min(size, BlockBytes - inBlock);
        std::memcpy(arena.at(end >> BlockBits)->bytes + inBlock, data, std::size_t(n));
        end += n;
        data += n;
        size -= n;
    }
}

bool CaptureLog::publish(Kind kind, quint8 flags, qint64 time, const char* payload, qint64 size) {
    const bool received = kind == Kind::Received;
    // Tested before anything changes, so a refused event leaves the log as it was. A side event
    // must also have room for its trailer.
    if (m_count >= MaxEvents || (received ? m_streamEnd : m_sideEnd + TrailerSize) + size > MaxArenaBytes)
        return false;
    const qint64 slot = m_count & (PageEvents - 1);
    // The first event of a page fixes the bases before its bytes go in; the page's entries store
    // 32-bit ends relative to them.
    if (slot == 0) {
        m_indexBytes.fetch_add(m_index.grow(m_count >> PageBits), std::memory_order_relaxed);
        Page* page = m_index.at(m_count >> PageBits);
        page->streamBase = m_streamEnd;
        page->sideBase = m_sideEnd;
    }
    Page* page = m_index.at(m_count >> PageBits);
    // A page holds at most PageEvents * (MaxPayload + TrailerSize) bytes of each arena: 2 GiB.
    quint32 end;
    if (received) {
        put(m_stream, m_streamEnd, m_streamAllocated, payload, size);
        end = quint32(m_streamEnd - page->streamBase);
    } else {
        // Built before the payload moves m_sideEnd, so start is where the payload begins; stream
        // lets a Received event right after it find its own start.
        const Trailer t{quint32(m_streamEnd - page->streamBase), quint32(m_sideEnd - page->sideBase)};
        put(m_side, m_sideEnd, m_sideAllocated, payload, size);
        put(m_side, m_sideEnd, m_sideAllocated, reinterpret_cast<const char*>(&t), TrailerSize);
        end = quint32(m_sideEnd - page->sideBase);
    }
    m_lastTime = stamp(time);
    // Time 5, Sent (1) and flags 2 give 0x512. The shifts leave 56 bits for the time and four for
    // the flags; wider values would be cut or spill into the kind.
    const quint64 word = quint64(m_lastTime) << 8 | quint64(kind) << 4 | flags;
    page->entries[slot] = {quint32(word), quint32(word >> 32), end};
    // Must come last: with release order, a reader that loads the count with acquire order also
    // sees the bytes and entries it covers.
    m_published.store(++m_count, std::memory_order_release);
    return true;
}

bool CaptureLog::append(Kind kind, quint8 flags, qint64 time, const char* payload, qint64 size) {
    // publish tests only for room, so payloads built elsewhere, such as those read from a file,
    // are checked here.
    if (!fits(kind, flags, payload, size)) return false;
    return publish(kind, flags, time, payload, size);
}

// 1,200,000 bytes become events of 524,288, 524,288 and 151,424 bytes with the same time, and only
// the first can carry BurstStart. An empty read adds nothing and returns true; on failure the
// pieces already published stay.
bool CaptureLog::appendReceived(const char* data, qint64 size, qint64 time, bool burstStart) {
    bool first = true;
    while (size > 0) {
        const qint64 n = std::min(size, MaxPayload);
        if (!publish(Kind::Received, first && burstStart ? flag::BurstStart : 0, time, data, n)) return false;
        first = false;
        data += n;
        size -= n;
    }
    return true;
}

bool CaptureLog::appendSent(const QByteArray& bytes, qint64 began, qint64 drained, quint8 rtsFlags,
                            const std::optional<QString>& failure) {
    // Every piece leaves room for the header and three bytes per character of error text, so
    // 521,204 bytes remain for data.
    constexpr qint64 PieceBytes = MaxPayload - SentHeaderSize - 3 * MaxTextLength;
    qint64 done = 0;
    // Runs once even for no bytes, so an empty write still leaves an event with its flags and
    // error.
    do {
        const qint64 n = std::min(qint64(bytes.size()) - done, PieceBytes);
        const bool last = done + n == bytes.size();
        // With both RTS flags and a failure, a write of two pieces gets flags 1 on the first and
        // 14 (More, RtsRaised, Failed) on the second.
        quint8 flags = done == 0 ? (rtsFlags & flag::RtsDropped) : flag::More;
        if (last) flags |= (rtsFlags & flag::RtsRaised) | (failure ? flag::Failed : 0);
        const QByteArray p =
            sentPayload(drained, bytes.constData() + done, n, last && failure ? *failure : QString());
        if (!publish(Kind::Sent, flags, began, p.constData(), p.size())) return false;
        done += n;
    } while (done < bytes.size());
    return true;
}

bool CaptureLog::appendPortOpened(const QString& device, const LineSettings& settings) {
    const QByteArray p = openedPayload(device, settings);
    return append(Kind::PortOpened, 0, m_clock(), p.constData(), p.size());
}

bool CaptureLog::appendPortClosed() {
    return publish(Kind::PortClosed, 0, m_clock(), nullptr, 0);
}

bool CaptureLog::appendPortLost(LostReason reason, const QString& text) {
    const QByteArray p = textPayload(text);
    return append(Kind::PortLost, quint8(reason), m_clock(), p.constData(), p.size());
}

bool CaptureLog::appendPortBack(const QString& device) {
    const QByteArray p = textPayload(device);
    return append(Kind::PortBack, 0, m_clock(), p.constData(), p.size());
}

bool CaptureLog::appendSettingChanged(const LineSettings& before, const LineSettings& after) {
    const QByteArray p = settingChangePayload(before, after);
    return append(Kind::SettingChanged, 0, m_clock(), p.constData(), p.size());
}

bool CaptureLog::appendLineState(quint8 before, quint8 after) {
    const QByteArray p = lineChangePayload(before, after);
    return append(Kind::LineState, 0, m_clock(), p.constData(), p.size());
}

bool CaptureLog::appendLineErrors(const LineErrors& moved) {
    const QByteArray p = lineErrorsPayload(moved);
    return append(Kind::LineErrors, 0, m_clock(), p.constData(), p.size());
}

bool CaptureLog::appendLineStateUnknown() {
    return publish(Kind::LineStateUnknown, 0, m_clock(), nullptr, 0);
}

CaptureLog::Trailer CaptureLog::trailerOf(const Page& page, const Entry& e) const {
    Trailer t;
    // Copied out rather than pointed at, since a trailer may straddle two blocks.
    copyOut(m_side, page.sideBase + e.end - TrailerSize, reinterpret_cast<char*>(&t), TrailerSize);
    return t;
}

quint32 CaptureLog::streamAfter(const Page& page, const Entry& e) const {
    return kindOf(e) == Kind::Received ? e.end : trailerOf(page, e).stream;
}

CaptureLog::Span CaptureLog::streamSpan(qint64 index) const {
    const Page& page = *m_index.at(index >> PageBits);
    const qint64 slot = index & (PageEvents - 1);
    const Entry& e = page.entries[slot];
    if (kindOf(e) != Kind::Received) {
        // A side event covers no stream bytes; its empty span marks how much had been received
        // when it was recorded.
        const qint64 at = page.streamBase + trailerOf(page, e).stream;
        return {at, at};
    }
    // With a base of 1000, a previous end of 40 and an own end of 60, the span is 1040 to 1060.
    // Slot 0 starts at the base, so no other page is read.
    const qint64 start = slot == 0 ? 0 : streamAfter(page, page.entries[slot - 1]);
    return {page.streamBase + start, page.streamBase + e.end};
}

// Of a side event only.
CaptureLog::Span CaptureLog::sideSpan(qint64 index) const {
    const Page& page = *m_index.at(index >> PageBits);
    const Entry& e = page.entries[index & (PageEvents - 1)];
    return {page.sideBase + trailerOf(page, e).start, page.sideBase + e.end - TrailerSize};
}

std::optional<EventInfo> CaptureLog::event(qint64 index) const {
    if (index < 0 || index >= count()) return {};
    const Entry& e = entry(index);
    const Kind kind = kindOf(e);
    const Span stream = streamSpan(index);
    const Span side = kind == Kind::Received ? stream : sideSpan(index);
    return EventInfo{kind, flagsOf(e), timeOf(e), stream.start, side.end - side.start};
}

QByteArray CaptureLog::payload(qint64 index) const {
    QByteArray out;
    forEachPayloadPiece(index, [&](const char* data, qint64 size) { out.append(data, qsizetype(size)); });
    return out;
}

std::optional<SentEvent> CaptureLog::sentEvent(qint64 index) const {
    const auto e = event(index);
    if (!e || e->kind != Kind::Sent) return {};
    return sentOf(payload(index));
}

EventRange CaptureLog::eventsInTime(qint64 from, qint64 to) const {
    const qint64 n = count();
    // First event at or after t.
    const auto lower = [&](qint64 t) {
        qint64 low = 0, high = n;
        while (low < high) {
            const qint64 mid = low + (high - low) / 2;
            if (timeOf(entry(mid)) < t)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    const qint64 first = lower(from);
    // Half-open: for times 10, 20, 20, 30 the range 20 to 30 gives events 1 and 2. The max turns a
    // reversed range into an empty one.
    return {first, std::max(first, lower(to))};
}

EventRange CaptureLog::eventsAtStream(qint64 from, qint64 to) const {
    const qint64 n = count();
    // Both tests rise with the index: stream starts and ends never fall.
    const auto firstWhere = [&](auto&& test) {
        qint64 low = 0, high = n;
        while (low < high) {
            const qint64 mid = low + (high - low) / 2;
            if (test(streamSpan(mid)))
                high = mid;
            else
                low = mid + 1;
        }
        return low;
    };
    // With bytes 0 to 10, a side event at 10 and bytes 10 to 20, asking for 10 to 20 starts at the
    // side event. Only the second test catches it, as its empty span does not end past 10.
    const qint64 first = firstWhere([&](Span s) { return s.end > from || s.start >= from; });
    if (to <= from) return {first, first};
    const qint64 last = firstWhere([&](Span s) { return s.start >= to; });
    return {first, std::max(first, last)};
}

std::optional<qint64> CaptureLog::eventOfByte(qint64 position) const {
    const qint64 n = count();
    // The last event ends at the total received, so past this test a match exists and the search
    // can start with high at n - 1.
    if (position < 0 || n == 0 || position >= streamSpan(n - 1).end) return {};
    // The first event that ends past the byte holds it: every one before ends at or before it.
    qint64 low = 0, high = n - 1;
    while (low < high) {
        const qint64 mid = low + (high - low) / 2;
        if (streamSpan(mid).end > position)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

qint64 CaptureLog::receivedBytes() const {
    const qint64 n = count();
    return n == 0 ? 0 : streamSpan(n - 1).end;
}

void CaptureLog::copyOut(const Arena& arena, qint64 position, char* out, qint64 size) {
    while (size > 0) {
        const qint64 inBlock = position & (BlockBytes - 1);
        const qint64 n = std::min(size, BlockBytes - inBlock);
        std::memcpy(out, arena.at(position >> BlockBits)->bytes + inBlock, std::size_t(n));
        position += n;
        out += n;
        size -= n;
    }
}

void CaptureLog::copyReceived(qint64 position, char* out, qint64 size) const {
    const qint64 end = receivedBytes();
    position = std::clamp<qint64>(position, 0, end);
    // A request past the end copies only what exists and leaves the rest of the output as it was.
    // A negative position moves to 0 without shortening the size.
    copyOut(m_stream, position, out, std::min(size, end - position));
}

} // namespace capture
