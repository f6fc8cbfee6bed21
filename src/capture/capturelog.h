#pragma once
// The line's record: an append-only list of time-stamped events. One thread writes, any
// thread reads while it does, without a lock: an event is written whole into storage that
// never moves, then the count of events is published (release), and a reader only looks at
// events below the count it loaded (acquire). Nothing is changed once published, so a
// reader sees whole events or none.
//
// Storage: an index of 12 bytes per event (time, kind and flags in one word; where the
// event's bytes end in its own arena, relative to its page of 4096 events) and two arenas of
// fixed 256 KiB blocks: the received stream (a Received event's bytes sit at their stream
// position) and the payloads of every other kind, each followed by 8 bytes that say where
// the payload began and at which stream position the event sits. A Received event starts
// where the Received one before it ended, which the event before it says, so positions and
// lengths cost nothing more for the kind that makes up nearly all of a log.
//
// Times only rise: an event is never stamped earlier than the one before it (a wall clock
// stepped back would otherwise reorder the record), and time ranges are found by binary
// search. Every event sits at a stream position, the count of bytes received before it: the
// reader appends what moved during a read before the read's bytes, so they point at its first.

#include "capture/captureevent.h"
#include "capture/capturesource.h"
#include "core/arrivalclock.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

namespace capture {

class CaptureLog final : public CaptureSource {
public:
    // Times a log keeps (a 56-bit count of microseconds around 1970, about 1100 years).
    static constexpr qint64 EarliestTime = -(qint64(1) << 55);
    static constexpr qint64 LatestTime = (qint64(1) << 55) - 1;
    static constexpr qint64 MaxEvents = qint64(1) << 32;
    static constexpr qint64 MaxArenaBytes = qint64(1) << 40;

    explicit CaptureLog(ArrivalClock clock = systemArrivalTime);
    ~CaptureLog() override;
    CaptureLog(const CaptureLog&) = delete;
    CaptureLog& operator=(const CaptureLog&) = delete;
    // The writer's clock, for a log read from a file that a writer takes over.
    void setClock(ArrivalClock clock) { m_clock = std::move(clock); }

    // The writer's side: one thread. Each returns false when the log is full (it then keeps
    // what it has); a read longer than MaxPayload takes several events, the later ones go on
    // with its burst.
    bool appendReceived(const char* data, qint64 size, qint64 time, bool burstStart);
    // A write from `began` to `drained`, with what was done to RTS around it (flag bits
    // RtsDropped, RtsRaised) and, for one that failed, the system's text.
    bool appendSent(const QByteArray& bytes, qint64 began, qint64 drained, quint8 rtsFlags,
                    const std::optional<QString>& failure = {});
    // Stamped by the log's clock.
    bool appendPortOpened(const QString& device, const LineSettings& settings);
    bool appendPortClosed();
    bool appendPortLost(LostReason reason, const QString& text);
    bool appendPortBack(const QString& device);
    bool appendSettingChanged(const LineSettings& before, const LineSettings& after);
    bool appendLineState(quint8 before, quint8 after);
    bool appendLineErrors(const LineErrors& moved);
    bool appendLineStateUnknown();
    // Any event that fits its kind (the capture file's reader); false for one that does not.
    bool append(Kind kind, quint8 flags, qint64 time, const char* payload, qint64 size);

    // The readers' side: any thread (capturesource.h).
    qint64 count() const override { return m_published.load(std::memory_order_acquire); }
    std::optional<EventInfo> event(qint64 index) const override;
    EventRange eventsInTime(qint64 from, qint64 to) const override;
    EventRange eventsAtStream(qint64 from, qint64 to) const override;
    std::optional<qint64> eventOfByte(qint64 position) const override;
    qint64 receivedBytes() const override;
    void copyReceived(qint64 position, char* out, qint64 size) const override;
    std::optional<SentEvent> sentEvent(qint64 index) const override;
    // A Received event's bytes, or what the payload readers of captureevent.h take.
    QByteArray payload(qint64 index) const override;

    // What the log has allocated, for its index and for its arenas.
    qint64 indexBytes() const { return m_indexBytes.load(std::memory_order_relaxed); }
    qint64 arenaBytes() const { return m_arenaBytes.load(std::memory_order_relaxed); }

    // Walks the payload of an event in place, in pieces that lie in one arena block each.
    template <typename F> void forEachPayloadPiece(qint64 index, F&& piece) const;
    // Walks events [0, last) in order, as event() and forEachPayloadPiece() would for each,
    // without looking each one up again: onEvent(info), then piece(data, size) for its payload.
    template <typename E, typename P> void forEachEvent(qint64 last, E&& onEvent, P&& piece) const;

private:
    static constexpr int PageBits = 12;
    static constexpr qint64 PageEvents = qint64(1) << PageBits;
    static constexpr int BlockBits = 18;
    static constexpr qint64 BlockBytes = qint64(1) << BlockBits;

    struct Entry {
        // time << 8 | kind << 4 | flags, in halves: a 64-bit member would pad the entry to 16
        quint32 low;
        quint32 high;
        quint32 end; // in the event's arena, relative to the page's base there
    };
    static_assert(sizeof(Entry) == 12);
    // What follows a side payload: the event's stream position and where its payload began,
    // relative to the page's bases.
    struct Trailer {
        quint32 stream;
        quint32 start;
    };
    static constexpr qint64 TrailerSize = qint64(sizeof(Trailer));
    struct Page {
        qint64 streamBase;
        qint64 sideBase;
        Entry entries[PageEvents];
    };

    // Pages that never move, found through two levels of tables allocated on demand; the
    // writer fills a slot before it publishes anything that lies there.
    template <typename Item, int TableBits, int TopBits> class Pages {
    public:
        static constexpr qint64 Capacity = qint64(1) << (TableBits + TopBits);
        ~Pages();
        Item* at(qint64 page) const { return m_top[std::size_t(page >> TableBits)][page & Mask]; }
        // Allocates page `page` (the next one); returns the bytes it took.
        qint64 grow(qint64 page);

    private:
        static constexpr qint64 Mask = (qint64(1) << TableBits) - 1;
        std::array<Item**, std::size_t(1) << TopBits> m_top{};
    };
    struct Block {
        char bytes[BlockBytes];
    };
    using Arena = Pages<Block, 12, 10>;
    using Index = Pages<Page, 10, 10>;
    static_assert(Index::Capacity * PageEvents == MaxEvents);
    static_assert(Arena::Capacity * BlockBytes == MaxArenaBytes);

    struct Span {
        qint64 start;
        qint64 end;
    };
    const Entry& entry(qint64 index) const {
        return m_index.at(index >> PageBits)->entries[index & (PageEvents - 1)];
    }
    template <typename P> static void pieces(const Arena& arena, Span s, P&& piece);
    Span streamSpan(qint64 index) const;
    Span sideSpan(qint64 index) const;
    Trailer trailerOf(const Page& page, const Entry& e) const;
    // Where the stream stands after an entry, relative to its page's base.
    quint32 streamAfter(const Page& page, const Entry& e) const;
    static qint64 timeOf(const Entry& e) { return qint64(quint64(e.high) << 32 | e.low) >> 8; }
    static Kind kindOf(const Entry& e) { return Kind((e.low >> 4) & 15); }
    static quint8 flagsOf(const Entry& e) { return quint8(e.low & 15); }
    qint64 stamp(qint64 time);
    void put(Arena& arena, qint64& end, qint64& allocated, const char* data, qint64 size);
    static void copyOut(const Arena& arena, qint64 position, char* out, qint64 size);
    bool publish(Kind kind, quint8 flags, qint64 time, const char* payload, qint64 size);

    ArrivalClock m_clock;
    Index m_index;
    Arena m_stream;
    Arena m_side;
    // The writer's own, on other cache lines than what readers load for every call.
    alignas(64) qint64 m_count = 0;
    qint64 m_streamEnd = 0;
    qint64 m_sideEnd = 0;
    qint64 m_streamAllocated = 0;
    qint64 m_sideAllocated = 0;
    qint64 m_lastTime = EarliestTime;
    alignas(64) std::atomic<qint64> m_published{0};
    std::atomic<qint64> m_indexBytes{0};
    std::atomic<qint64> m_arenaBytes{0};
};

template <typename P> void CaptureLog::pieces(const Arena& arena, Span s, P&& piece) {
    while (s.start < s.end) {
        const qint64 inBlock = s.start & (BlockBytes - 1);
        const qint64 n = std::min(s.end - s.start, BlockBytes - inBlock);
        piece(arena.at(s.start >> BlockBits)->bytes + inBlock, n);
        s.start += n;
    }
}

template <typename F> void CaptureLog::forEachPayloadPiece(qint64 index, F&& piece) const {
    if (index < 0 || index >= count()) return;
    const bool received = kindOf(entry(index)) == Kind::Received;
    pieces(received ? m_stream : m_side, received ? streamSpan(index) : sideSpan(index), piece);
}

template <typename E, typename P> void CaptureLog::forEachEvent(qint64 last, E&& onEvent, P&& piece) const {
    last = std::clamp<qint64>(last, 0, count());
    qint64 stream = 0, side = 0;
    for (qint64 first = 0; first < last; first += PageEvents) {
        const Page* page = m_index.at(first >> PageBits);
        const qint64 n = std::min(last - first, PageEvents);
        for (qint64 slot = 0; slot < n; ++slot) {
            const Entry& e = page->entries[slot];
            const Kind kind = kindOf(e);
            if (kind == Kind::Received) {
                const Span s{stream, page->streamBase + e.end};
                onEvent(EventInfo{kind, flagsOf(e), timeOf(e), s.start, s.end - s.start});
                pieces(m_stream, s, piece);
                stream = s.end;
            } else {
                const Span s{side, page->sideBase + e.end - TrailerSize};
                onEvent(EventInfo{kind, flagsOf(e), timeOf(e), stream, s.end - s.start});
                pieces(m_side, s, piece);
                side = s.end + TrailerSize;
            }
        }
    }
}

} // namespace capture
