/*
 * Turns a capture's events into timeline rows and formats those rows as text or CSV. Row starts
 * are kept as event indexes; the export functions clamp the range they are given and run a Writer,
 * which reads events from the source, formats them into one buffer and passes that to the sink
 * when it fills and at the end. The Writer carries the time and UTC offset over from row to row,
 * since the delta and the offset lines depend on the row above, so it goes through the rows in
 * ascending order. The rows must have been updated from the same source first.
 */
#include "capture/timeline.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace capture {

// --- rows -----------------------------------------------------------------------------------

void TimelineRows::update(const CaptureSource& source) {
    const qint64 n = source.count();
    for (; m_events < n; ++m_events) {
        const auto e = source.event(m_events);
        // An event that can't be read ends the scan with m_events still pointing at it, so the
        // next update() tries it again.
        if (!e) break;
        // Received events join the row unless flagged as a burst start, Sent events only when
        // flagged as a further part. With BurstStart, Received, Sent, Sent with More, Received,
        // the starts become 0, 2, 4: the last event opens a row even without BurstStart because
        // the kind changed.
        const bool goesOn = !m_starts.empty() && e->kind == m_lastKind &&
                            ((e->kind == Kind::Received && !(e->flags & flag::BurstStart)) ||
                             (e->kind == Kind::Sent && (e->flags & flag::More)));
        if (!goesOn) m_starts.push_back(m_events);
        m_lastKind = e->kind;
    }
}

qint64 TimelineRows::rowOfEvent(qint64 index) const {
    // Finds the first start beyond `index` and steps back one. With starts 0, 2, 4, event 3 gives
    // position 2 and so row 1; an index before the first start, or no rows at all, gives -1.
    const auto at = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    return qint64(at - m_starts.begin()) - 1;
}

// --- writing --------------------------------------------------------------------------------

namespace {

constexpr qint64 OutBytes = qint64(1) << 20;
constexpr qint64 ChunkBytes = qint64(1) << 16;
constexpr qint64 ProgressRows = qint64(1) << 14;
constexpr qint64 Micro = 1'000'000;
constexpr qint64 MicrosPerDay = 86'400 * Micro;

// Division rounding down, for a positive `b`, where C++ rounds toward zero: -1 by 1000 gives -1
// instead of 0, while -1000 by 1000 stays -1 because nothing remains. Times before 1970 need this
// to land in the right day and millisecond.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Gathers the output in one buffer and hands it on in big pieces.
class Out {
public:
    explicit Out(const TimelineSink& sink)
        : m_sink(sink)
        , m_buffer(new char[std::size_t(OutBytes)]) {}
    // Also covers an export stopped by its progress callback: the rows already formatted still
    // reach the sink. After a complete run the buffer is empty and this does nothing.
    ~Out() { flush(); }
    // Room for `n` more bytes (n at most OutBytes); advance() says how many were used.
    char* room(qint64 n) {
        // Flushing moves the write position back to the start of the buffer, so a pointer from an
        // earlier room() must not be used after another room() or write().
        if (m_used + n > OutBytes) flush();
        return m_buffer.get() + m_used;
    }
    void advance(char* end) { m_used = end - m_buffer.get(); }
    void write(const char* data, qint64 size) {
        while (size > 0) {
            const qint64 n = std::min(size, OutBytes);
            std::memcpy(room(n), data, std::size_t(n));
            m_used += n;
            data += n;
            size -= n;
        }
    }
    void write(const char* text) { write(text, qint64(std::strlen(text))); }
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    // Takes back the last byte written (still in the buffer: nothing flushes in between).
    void unwrite() { --m_used; }
    void flush() {
        if (m_used > 0) m_sink(m_buffer.get(), m_used);
        m_used = 0;
    }

private:
    const TimelineSink& m_sink;
    std::unique_ptr<char[]> m_buffer;
    qint64 m_used = 0;
};

// Lookup tables for the two byte columns. Each hex entry carries its trailing space, so a byte is
// a fixed copy of three characters: 0x4A becomes "4A ". The text table keeps 0x20 to 0x7E and
// turns the rest into dots, so a line break in the data can't break a row.
struct Tables {
    char hex[256][3];
    char text[256];
    Tables() {
        static const char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            hex[b][0] = digits[b >> 4];
            hex[b][1] = digits[b & 15];
            hex[b][2] = ' ';
            text[b] = b >= 0x20 && b < 0x7F ? char(b) : '.';
        }
    }
};
const Tables& tables() {
    // Built on first use. C++ initializes a local static once even when several export threads get
    // here together, and it is only read afterwards.
    static const Tables t;
    return t;
}

// Writes `value` in decimal at `at` and returns the position after it, with no terminating zero.
// Digits come out lowest first in `tmp` and are copied back reversed. `width` pads with zeros but
// never cuts: 5 at width 2 gives "05", 12345 at width 4 stays whole. The largest quint64 has 20
// digits, so 24 are enough.
char* digits(char* at, quint64 value, int width = 1) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < width)
        tmp[n++] = '0';
    while (n > 0)
        *at++ = tmp[--n];
    return at;
}

// A time in microseconds as "YYYY-MM-DD hh:mm:ss.uuuuuu" with `separator` between date and time.
char* dateTime(char* at, qint64 micros, char separator) {
    // Rounding down keeps the time of day positive before 1970: -1 microsecond is day -1 with
    // 86399999999 left, which prints as 1969-12-31 23:59:59.999999.
    const qint64 days = floorDiv(micros, MicrosPerDay);
    const qint64 inDay = micros - days * MicrosPerDay;
    // Civil date of a day count since 1970-01-01 (proleptic Gregorian).
    const qint64 z = days + 719468;
    // Years are counted from March here, so a leap day falls at the end of its year, and an era is
    // 400 years. For day 0, z is 719468, era 4, doe 135080, yoe 369 and doy 306; then mp is 10,
    // day 1 and month 1.
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year that began before them, hence the extra
    // one: 369 + 4 * 400 + 1 = 1970.
    qint64 year = yoe + era * 400 + (month <= 2);
    if (year < 0) {
        *at++ = '-';
        year = -year;
    }
    at = digits(at, quint64(year), 4);
    *at++ = '-';
    at = digits(at, quint64(month), 2);
    *at++ = '-';
    at = digits(at, quint64(day), 2);
    *at++ = separator;
    const qint64 seconds = inDay / Micro;
    at = digits(at, quint64(seconds / 3600), 2);
    *at++ = ':';
    at = digits(at, quint64(seconds / 60 % 60), 2);
    *at++ = ':';
    at = digits(at, quint64(seconds % 60), 2);
    *at++ = '.';
    return digits(at, quint64(inDay % Micro), 6);
}

// Seconds with six decimals, a sign always for text, only a minus for CSV.
char* seconds(char* at, qint64 micros, bool plus) {
    if (micros < 0)
        *at++ = '-';
    else if (plus)
        *at++ = '+';
    // Negated as unsigned, because the smallest qint64 has no positive counterpart. -1500000 gives
    // "-1.500000".
    const quint64 m = micros < 0 ? quint64(0) - quint64(micros) : quint64(micros);
    at = digits(at, m / Micro);
    *at++ = '.';
    return digits(at, m % Micro, 6);
}

// The offset of a zone from UTC at a time, looked up again only past the next transition.
class ZoneOffsets {
public:
    explicit ZoneOffsets(const QTimeZone& zone)
        : m_zone(zone) {}
    // Seconds east of UTC at `micros`.
    int at(qint64 micros) {
        // The known offset holds for [m_from, m_until). A time before m_from is looked up again
        // too, since times need not ascend.
        if (micros < m_from || micros >= m_until) lookUp(micros);
        return m_offset;
    }

private:
    void lookUp(qint64 micros) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), QTimeZone::utc());
        // An invalid zone counts as UTC.
        m_offset = m_zone.isValid() ? m_zone.offsetFromUtc(t) : 0;
        m_from = micros;
        m_until = std::numeric_limits<qint64>::max();
        if (m_zone.isValid() && m_zone.hasTransitions()) {
            const QTimeZone::OffsetData next = m_zone.nextTransition(t);
            // The transition itself lies outside the range, so an event at that very moment gets
            // the new offset. Without a further transition the range stays open to the end.
            if (next.atUtc.isValid()) m_until = next.atUtc.toMSecsSinceEpoch() * 1000;
        }
    }
    QTimeZone m_zone;
    int m_offset = 0;
    // An empty range to begin with, which makes the first at() look up.
    qint64 m_from = 1;
    qint64 m_until = 0;
};

QByteArray offsetLine(int offset) {
    const char sign = offset < 0 ? '-' : '+';
    // The sign is taken off first so that hours and minutes are split from the magnitude: -12600
    // gives "UTC-03:30". Seconds follow only for offsets that aren't whole minutes.
    const int a = std::abs(offset);
    QByteArray out = "# times in local time, UTC" + QByteArray(1, sign) +
                     QByteArray::number(a / 3600).rightJustified(2, '0') + ':' +
                     QByteArray::number(a / 60 % 60).rightJustified(2, '0');
    if (a % 60 != 0) out += ':' + QByteArray::number(a % 60).rightJustified(2, '0');
    return out + '\n';
}

// One line of text: control characters would break it.
QByteArray oneLine(const QString& note) {
    QByteArray out = note.toUtf8();
    // Works bytewise on UTF-8: the bytes of a multi-byte character are all 0x80 or above, so none
    // of them is replaced.
    for (char& c : out)
        if (uchar(c) < 0x20 || uchar(c) == 0x7F) c = ' ';
    return out;
}

QByteArray csvField(const QString& text) {
    QByteArray out = text.toUtf8();
    if (out.contains(',') || out.contains('"') || out.contains('\r') || out.contains('\n')) {
        // Inner quotes are doubled before the outer ones are added, or the outer ones would be
        // doubled as well. The text a,"b" becomes "a,""b""".
        out.replace("\"", "\"\"");
        out = '"' + out + '"';
    }
    return out;
}

// Formats one range of rows for one call of an export function. It keeps references to the source,
// the rows and the sink, which must outlive it.
class Writer {
public:
    Writer(const CaptureSource& source, const TimelineRows& rows, TimelineFormat format,
           const TimelineSink& sink, const QTimeZone& zone)
        : m_source(source)
        , m_rows(rows)
        , m_csv(format == TimelineFormat::Csv)
        , m_out(sink)
        , m_zone(zone)
        , m_chunk(new char[std::size_t(ChunkBytes)]) {}

    // With `header` the CSV header row or the offset line first; without, the rows go on from
    // the row above as in a whole export.
    bool run(RowRange range, const TimelineProgress& progress, bool header) {
        const qint64 total = range.last - range.first;
        const bool any = range.first < range.last;
        // The time the first delta is measured from: the row above's, or the first row's own when
        // nothing is above, which gives a delta of zero.
        m_previous = range.first > 0 ? timeOfRow(range.first - 1) : any ? timeOfRow(range.first) : 0;
        if (header && m_csv) m_out.write("time_utc,delta_s,direction,length,hex,text,note\r\n");
        if (header && !m_csv) {
            // An export without rows still gets its offset line, with the offset of the present
            // moment.
            m_offset = m_zone.at(any ? timeOfRow(range.first) : QDateTime::currentMSecsSinceEpoch() * 1000);
            m_out.write(offsetLine(m_offset));
        } else if (!m_csv) {
            // Starting from the row above's offset lets writeStart() put an offset line before the
            // first row only when the two differ.
            m_offset = m_zone.at(m_previous);
        }
        for (qint64 row = range.first; row < range.last; ++row) {
            // Asked before the first row and then every 16384 rows, so `done` counts the rows
            // finished.
            if ((row - range.first) % ProgressRows == 0 && progress && !progress(row - range.first, total))
                return false;
            writeRow(row);
        }
        m_out.flush();
        // Everything has been handed to the sink by now, yet a false from this last call still
        // makes the result false.
        return !progress || progress(total, total);
    }

private:
    qint64 timeOfRow(qint64 row) const {
        const auto e = m_source.event(m_rows.firstEvent(row));
        return e ? e->time : 0;
    }

    void writeRow(qint64 row) {
        const qint64 first = m_rows.firstEvent(row), end = m_rows.endEvent(row);
        const auto head = m_source.event(first);
        if (!head) return;
        qint64 length = 0;
        QString note;
        if (head->kind == Kind::Received) {
            const auto last = end - 1 == first ? head : m_source.event(end - 1);
            // Taken from positions in the received data, not by adding up the events: a first
            // event at 100 and a last one at 116 with 4 bytes give 20. If the last event can't be
            // read, only the first one's length counts.
            length = last ? last->position + last->length - head->position : head->length;
        } else if (head->kind == Kind::Sent) {
            for (qint64 e = first; e < end; ++e) {
                const QByteArray payload = m_source.payload(e);
                const auto sent = sentOf(payload);
                const auto info = m_source.event(e);
                // Parts that can't be read add nothing to the length. When several parts failed,
                // the note of the last one stays.
                if (!sent || !info) continue;
                length += sent->bytes.size();
                if (info->flags & flag::Failed) note = noteOf(Kind::Sent, info->flags, payload);
            }
        } else {
            note = noteOf(head->kind, head->flags, m_source.payload(first));
        }
        writeStart(*head, length);
        if (head->kind == Kind::Received || head->kind == Kind::Sent) {
            writeBytes(*head, first, end, length);
            if (m_csv) m_out.write(",", 1);
        }
        if (m_csv) {
            // Each CSV row needs six commas. writeStart() wrote three; these end the length and
            // leave hex and text empty. For received and sent rows writeBytes() writes two and the
            // line after it the third.
            if (head->kind != Kind::Received && head->kind != Kind::Sent) m_out.write(",,,", 3);
            m_out.write(csvField(note));
            m_out.write("\r\n", 2);
        } else {
            if (!note.isEmpty()) {
                m_out.write("  ", 2);
                m_out.write(oneLine(note));
            }
            m_out.write("\n", 1);
        }
    }

    // Time, delta, direction and length, a separator between each two.
    void writeStart(const EventInfo& head, qint64 length) {
        const int offset = m_csv ? 0 : m_zone.at(head.time);
        // Must come before the row's own text, as the line applies to the times below it. CSV
        // stays at offset 0 and never gets here.
        if (!m_csv && offset != m_offset) {
            m_offset = offset;
            m_out.write(offsetLine(offset));
        }
        // Covers the longest date, delta, word and length together. Nothing else may write to
        // m_out until advance(), as that could flush and move the position.
        char* at = m_out.room(128);
        at = dateTime(at, head.time + qint64(offset) * Micro, m_csv ? 'T' : ' ');
        if (m_csv) *at++ = 'Z';
        at = separator(at);
        at = seconds(at, head.time - m_previous, !m_csv);
        at = separator(at);
        for (const char* w = wordOf(head.kind); *w; ++w)
            *at++ = *w;
        at = separator(at);
        at = digits(at, quint64(length));
        m_out.advance(at);
        // Deltas run from the start of one row to the start of the next, however long the burst
        // lasted.
        m_previous = head.time;
    }

    char* separator(char* at) const {
        *at++ = m_csv ? ',' : ' ';
        if (!m_csv) *at++ = ' ';
        return at;
    }

    // Hands the row's bytes to `f` in pieces.
    template <typename F>
    void forEachPiece(const EventInfo& head, qint64 first, qint64 end, qint64 length, F&& f) {
        if (head.kind == Kind::Received) {
            for (qint64 done = 0; done < length;) {
                const qint64 n = std::min(ChunkBytes, length - done);
                m_source.copyReceived(head.position + done, m_chunk.get(), n);
                f(m_chunk.get(), n);
                done += n;
            }
            return;
        }
        for (qint64 e = first; e < end; ++e)
            if (const auto sent = m_source.sentEvent(e)) f(sent->bytes.constData(), sent->bytes.size());
    }

    // Goes over the bytes twice, so that a long burst is never held whole: first for the hex
    // column, then for the text. The first pass also finds out whether the CSV text needs quotes,
    // which must be known before its first character is written.
    void writeBytes(const EventInfo& head, qint64 first, qint64 end, qint64 length) {
        const Tables& t = tables();
        m_out.write(m_csv ? "," : "  ");
        bool quote = false;
        forEachPiece(head, first, end, length, [&](const char* data, qint64 size) {
            for (qint64 done = 0; done < size;) {
                // A quarter of the buffer, so that three characters per byte here, and two per
                // byte in the text pass, stay within what room() can give.
                const qint64 n = std::min<qint64>(size - done, OutBytes / 4);
                char* at = m_out.room(3 * n);
                for (qint64 i = 0; i < n; ++i, at += 3)
                    std::memcpy(at, t.hex[uchar(data[done + i])], 3);
                m_out.advance(at);
                // Only commas and quotes matter, since line breaks appear as dots in the text
                // column. The raw bytes can be searched because both characters print as
                // themselves.
                if (m_csv && !quote)
                    quote = std::memchr(data + done, ',', std::size_t(n)) ||
                            std::memchr(data + done, '"', std::size_t(n));
                done += n;
            }
        });
        // Drops the space after the last hex pair: "41 42 " becomes "41 42". With no bytes there
        // is no such space, and the separator would be lost instead.
        if (length > 0) m_out.unwrite();
        if (m_csv)
            m_out.write(quote ? ",\"" : ",");
        else
            m_out.write("  |");
        forEachPiece(head, first, end, length, [&](const char* data, qint64 size) {
            for (qint64 done = 0; done < size;) {
                const qint64 n = std::min<qint64>(size - done, OutBytes / 4);
                char* at = m_out.room(2 * n);
                for (qint64 i = 0; i < n; ++i) {
                    const char c = t.text[uchar(data[done + i])];
                    *at++ = c;
                    // Doubled as CSV requires inside a quoted field, which is why the room above
                    // is two characters per byte.
                    if (quote && c == '"') *at++ = '"';
                }
                m_out.advance(at);
                done += n;
            }
        });
        if (quote) m_out.write("\"", 1);
        if (!m_csv) m_out.write("|", 1);
    }

    const CaptureSource& m_source;
    const TimelineRows& m_rows;
    const bool m_csv;
    Out m_out;
    ZoneOffsets m_zone;
    std::unique_ptr<char[]> m_chunk;
    qint64 m_previous = 0;
    int m_offset = 0;
};

} // namespace

RowRange clampedRange(const TimelineRows& rows, RowRange range) {
    // `last` is settled first so that `first` can be held below it. With 10 rows, {12, 20} becomes
    // {10, 10} and the reversed {5, 2} becomes {2, 2}, both empty.
    range.last = std::clamp<qint64>(range.last, 0, rows.count());
    range.first = std::clamp<qint64>(range.first, 0, range.last);
    return range;
}

bool writeTimeline(const CaptureSource& source, const TimelineRows& rows, RowRange range,
                   TimelineFormat format, const TimelineSink& sink, const TimelineProgress& progress,
                   const QTimeZone& zone) {
    Writer writer(source, rows, format, sink, zone);
    return writer.run(clampedRange(rows, range), progress, true);
}

bool writeTimeline(const CaptureSource& source, TimelineFormat format, const TimelineSink& sink,
                   const TimelineProgress& progress, const QTimeZone& zone) {
    TimelineRows rows;
    rows.update(source);
    return writeTimeline(source, rows, {0, rows.count()}, format, sink, progress, zone);
}

void writeTimelineRows(const CaptureSource& source, const TimelineRows& rows, RowRange range,
                       TimelineFormat format, const TimelineSink& sink, const QTimeZone& zone) {
    Writer writer(source, rows, format, sink, zone);
    // The result says nothing here: without a progress callback run() can't be stopped.
    writer.run(clampedRange(rows, range), {}, false);
}

} // namespace capture
