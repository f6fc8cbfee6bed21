// The line's record: every kind of event reads back as it was appended, in order and at its
// stream position; times never fall; the range lookups find what a linear scan finds; and a
// reader on another thread only ever sees whole events while the writer appends.

#include "capture/capturelog.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace capture;

namespace {

// The clock the log asks for the time when an append is given none, as with the port, line and
// settings events. A test moves `now` by hand, so the stamps of those events are known exactly.
struct Clock {
    qint64 now = 1'700'000'000'000'000;
    // The returned function reads `now` through `this`, so the Clock must stay in place for as
    // long as the log may call it. The tests declare it before the log, which makes it the later
    // of the two to be destroyed.
    ArrivalClock fn() {
        return [this] { return now; };
    }
};

const LineSettings Settings8N1{115200, 8, Parity::None, StopBits::One, Flow::None};
const LineSettings Settings7E2{9600, 7, Parity::Even, StopBits::Two, Flow::Hardware};

// Byte i is (i * 7 + seed * 13) mod 256, so seed 1 gives 13, 20, 27 and so on. As 7 is odd, a
// value comes back only after 256 bytes, which makes bytes shifted by less than that show up in a
// comparison. Seeds that differ by a multiple of 256 give the same bytes.
QByteArray pattern(qint64 size, int seed) {
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[qsizetype(i)] = char((i * 7 + seed * 13) & 0xFF);
    return out;
}

// QVERIFY returns from the function it stands in, so a refused append marks the test as failed but
// the calling test still runs on to its own checks.
void receive(CaptureLog& log, const QByteArray& bytes, qint64 time, bool start) {
    QVERIFY(log.appendReceived(bytes.constData(), bytes.size(), time, start));
}

} // namespace

// Each test builds its own log on its own Clock. All but the last append and read on one thread;
// the last one puts the writer on a second thread and checks from the main one. `lookups_data`
// supplies the rows that `lookups` is run with.
class TestCaptureLog : public QObject {
    Q_OBJECT
private slots:
    void everyKindInOrder();
    void timesNeverFall();
    void lookups_data();
    void lookups();
    void longReadsAndWritesTakeSeveralEvents();
    void readersSeeWholeEvents();
};

void TestCaptureLog::everyKindInOrder() {
    Clock clock;
    CaptureLog log(clock.fn());
    QCOMPARE(log.count(), 0);
    // An index at or past count() gives an empty optional, here already for index 0 of an empty
    // log.
    QVERIFY(!log.event(0));

    QVERIFY(log.appendPortOpened("/dev/ttyS0", Settings8N1));
    QVERIFY(log.appendLineStateUnknown());
    clock.now += 10;
    receive(log, "abc", clock.now, true);
    // The first argument is the state before the change, the second the state after it. The event
    // takes its time from the clock, which still stands where the bytes above were stamped.
    QVERIFY(log.appendLineState(line::Cts | line::Dsr, line::Dsr | line::Dcd));
    QVERIFY(log.appendLineErrors({1, 2, 0, 0, 3}));
    receive(log, "de", clock.now + 5, false);
    // The two times are the start of the sending and the moment it had drained. The first becomes
    // the event's own time, the second is kept in its payload.
    QVERIFY(log.appendSent("hello", clock.now + 20, clock.now + 90, flag::RtsDropped | flag::RtsRaised));
    QVERIFY(
        log.appendSent("xy", clock.now + 100, clock.now + 101, 0, QStringLiteral("Eingabe-/Ausgabefehler")));
    // The clock must pass the last stamp, which was 100 after its old value. Otherwise the events
    // below would be lifted to that stamp and would not read t2.
    clock.now += 1000;
    QVERIFY(log.appendSettingChanged(Settings8N1, Settings7E2));
    QVERIFY(log.appendPortLost(LostReason::Unplugged, QStringLiteral("device gone")));
    QVERIFY(log.appendPortBack("/dev/ttyS0"));
    QVERIFY(log.appendPortClosed());

    const qint64 t0 = 1'700'000'000'000'000, t1 = t0 + 10, t2 = t1 + 1000;
    // The fields are kind, flags, time, stream position and payload length. The position counts
    // the bytes received before the event, so only the two Received events move it, from 0 to 3
    // and then to 5. The lengths hold the texts: 10 for the device path, 22 for the error, 11 for
    // the loss. The failed sending was appended with flags 0, so the log itself sets Failed when
    // there is an error text. PortLost carries its reason in the flags.
    const std::vector<EventInfo> expected{
        {Kind::PortOpened, 0, t0, 0, 8 + 10},
        {Kind::LineStateUnknown, 0, t0, 0, 0},
        {Kind::Received, flag::BurstStart, t1, 0, 3},
        {Kind::LineState, 0, t1, 3, 2},
        {Kind::LineErrors, 0, t1, 3, LineErrorsSize},
        {Kind::Received, 0, t1 + 5, 3, 2},
        {Kind::Sent, flag::RtsDropped | flag::RtsRaised, t1 + 20, 5, SentHeaderSize + 5},
        {Kind::Sent, flag::Failed, t1 + 100, 5, SentHeaderSize + 2 + 22},
        {Kind::SettingChanged, 0, t2, 5, 2 * LineSettingsSize},
        {Kind::PortLost, quint8(LostReason::Unplugged), t2, 5, 11},
        {Kind::PortBack, 0, t2, 5, 10},
        {Kind::PortClosed, 0, t2, 5, 0},
    };
    QCOMPARE(log.count(), qint64(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(*log.event(qint64(i)), expected[i]);
    QCOMPARE(log.receivedBytes(), 5);

    const auto opened = openedOf(log.payload(0));
    QVERIFY(opened);
    QCOMPARE(opened->device, QStringLiteral("/dev/ttyS0"));
    QVERIFY(opened->settings == Settings8N1);
    QCOMPARE(log.payload(2), QByteArray("abc"));
    const auto change = lineChangeOf(log.payload(3));
    QVERIFY(change);
    QCOMPARE(change->before, quint8(line::Cts | line::Dsr));
    QCOMPARE(change->after, quint8(line::Dsr | line::Dcd));
    QVERIFY(*lineErrorsOf(log.payload(4)) == (LineErrors{1, 2, 0, 0, 3}));
    QCOMPARE(log.payload(5), QByteArray("de"));
    const auto sent = log.sentEvent(6);
    QVERIFY(sent);
    // Event 5 is a Received and event 8 a SettingChanged, while 12 is one past the last index.
    // Asking for a sending gives nothing in each case instead of misreading another payload.
    QVERIFY(!log.sentEvent(5) && !log.sentEvent(8) && !log.sentEvent(12));
    QCOMPARE(sent->bytes, QByteArray("hello"));
    QCOMPARE(sent->drained, t1 + 90);
    QVERIFY(sent->error.isEmpty());
    const auto failed = log.sentEvent(7);
    QVERIFY(failed);
    QCOMPARE(failed->bytes, QByteArray("xy"));
    QCOMPARE(failed->error, QStringLiteral("Eingabe-/Ausgabefehler"));
    const auto setting = settingChangeOf(log.payload(8));
    QVERIFY(setting && setting->before == Settings8N1 && setting->after == Settings7E2);
    QCOMPARE(*textOf(log.payload(9)), QStringLiteral("device gone"));
    QCOMPARE(*textOf(log.payload(10)), QStringLiteral("/dev/ttyS0"));
    QVERIFY(log.payload(11).isEmpty());

    char bytes[5];
    // The range runs over events 2 and 5 with two events of other kinds between them, so the copy
    // has to join received payloads and skip the rest.
    log.copyReceived(0, bytes, 5);
    QCOMPARE(QByteArray(bytes, 5), QByteArray("abcde"));
}

// Each stamp is the given time raised to the previous stamp and capped at LatestTime. Thus 4000
// after 5000 is kept as 5000, the clock's 3000 as well, and 6000 passes unchanged. The time
// lookups depend on this order.
void TestCaptureLog::timesNeverFall() {
    Clock clock;
    CaptureLog log(clock.fn());
    receive(log, "a", 5000, true);
    // A clock stepped back: the record keeps its order and stamps no earlier than before.
    receive(log, "b", 4000, true);
    clock.now = 3000;
    QVERIFY(log.appendPortClosed());
    receive(log, "c", 6000, true);
    // Beyond what a log keeps.
    receive(log, "d", std::numeric_limits<qint64>::max(), true);
    const std::vector<qint64> times{5000, 5000, 5000, 6000, CaptureLog::LatestTime};
    for (std::size_t i = 0; i < times.size(); ++i)
        QCOMPARE(log.event(qint64(i))->time, times[i]);

    // The lower bound needs a fresh log: in the one above, the smallest time would just be raised
    // to the previous stamp, and EarliestTime would not show.
    CaptureLog early(clock.fn());
    receive(early, "x", std::numeric_limits<qint64>::min(), true);
    QCOMPARE(early.event(0)->time, CaptureLog::EarliestTime);
}

// One fixed log, looked up by time, by stream range and by byte:
//   #  kind        time  position  length
//   0  Opened       100      0
//   1  Received     100      0       4
//   2  Received     200      4       3
//   3  LineState    200      7
//   4  LineErrors   200      7
//   5  Received     300      7       1
//   6  Closed       400      8
void TestCaptureLog::lookups_data() {
    // `from` and `to` bound a half-open range, and `first` and `last` are the half-open range of
    // event indices expected for it. The byte rows use only `from` and `first`; their other two
    // columns are fillers.
    QTest::addColumn<QString>("by");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");

    QTest::newRow("time: all") << "time" << qint64(0) << qint64(1000) << qint64(0) << qint64(7);
    // Events 2, 3 and 4 share the stamp 200, so the lookup must find the first and the last of
    // equal times: indices 2 up to, but without, 5.
    QTest::newRow("time: one stamp") << "time" << qint64(200) << qint64(201) << qint64(2) << qint64(5);
    // An empty result still has a place: both ends are 5, the index of the first event at or after
    // 201.
    QTest::newRow("time: between stamps") << "time" << qint64(201) << qint64(300) << qint64(5) << qint64(5);
    QTest::newRow("time: to excluded") << "time" << qint64(100) << qint64(300) << qint64(0) << qint64(5);
    QTest::newRow("time: after all") << "time" << qint64(401) << qint64(500) << qint64(7) << qint64(7);
    QTest::newRow("time: reversed") << "time" << qint64(300) << qint64(100) << qint64(5) << qint64(5);
    // The opening stands at position 0 too, so it belongs to the range along with the read that
    // holds byte 0. The next row starts at byte 2, inside that read: event 1 is still found, the
    // opening no longer.
    QTest::newRow("stream: first byte") << "stream" << qint64(0) << qint64(1) << qint64(0) << qint64(2);
    QTest::newRow("stream: inside a read") << "stream" << qint64(2) << qint64(3) << qint64(1) << qint64(2);
    QTest::newRow("stream: over two reads") << "stream" << qint64(3) << qint64(5) << qint64(1) << qint64(3);
    // Events 3 and 4 have no stream bytes but stand at position 7, where event 5 holds the byte.
    // All three are in the range, and the closing at position 8 is not.
    QTest::newRow("stream: at the events between reads")
        << "stream" << qint64(7) << qint64(8) << qint64(3) << qint64(6);
    QTest::newRow("stream: the end") << "stream" << qint64(8) << qint64(9) << qint64(6) << qint64(7);
    QTest::newRow("stream: empty range") << "stream" << qint64(5) << qint64(5) << qint64(2) << qint64(2);
    // Byte lookups: first is the event, -1 for none.
    QTest::newRow("byte: 0") << "byte" << qint64(0) << qint64(0) << qint64(1) << qint64(0);
    QTest::newRow("byte: last of a read") << "byte" << qint64(3) << qint64(0) << qint64(1) << qint64(0);
    QTest::newRow("byte: first of the next") << "byte" << qint64(4) << qint64(0) << qint64(2) << qint64(0);
    QTest::newRow("byte: after the events between")
        << "byte" << qint64(7) << qint64(0) << qint64(5) << qint64(0);
    QTest::newRow("byte: past the end") << "byte" << qint64(8) << qint64(0) << qint64(-1) << qint64(0);
    QTest::newRow("byte: negative") << "byte" << qint64(-1) << qint64(0) << qint64(-1) << qint64(0);
}

void TestCaptureLog::lookups() {
    QFETCH(QString, by);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    Clock clock;
    clock.now = 100;
    CaptureLog log(clock.fn());
    QVERIFY(log.appendPortOpened("/dev/ttyUSB0", Settings8N1));
    receive(log, "abcd", 100, true);
    receive(log, "efg", 200, true);
    clock.now = 200;
    QVERIFY(log.appendLineState(0, line::Ri));
    QVERIFY(log.appendLineErrors({0, 0, 0, 1, 0}));
    receive(log, "h", 300, true);
    clock.now = 400;
    QVERIFY(log.appendPortClosed());

    // The lookups go through the CaptureSource interface, so the test covers what a reader holding
    // only that interface gets.
    const CaptureSource& view = log;
    if (by == "byte") {
        const auto found = view.eventOfByte(from);
        QCOMPARE(found.value_or(-1), first);
    } else {
        QCOMPARE(by == "time" ? view.eventsInTime(from, to) : view.eventsAtStream(from, to),
                 (EventRange{first, last}));
    }
}

// Reads and writes longer than one event holds, over the arena's block boundaries.
void TestCaptureLog::longReadsAndWritesTakeSeveralEvents() {
    Clock clock;
    CaptureLog log(clock.fn());
    // One byte goes first so that the long read starts at stream position 1. Mixing up positions
    // in the stream with offsets in the read then gives wrong bytes.
    receive(log, "<", 10, true);
    // This length takes three events: two full ones and one with the last 1000 bytes. They share
    // one time, and just the first keeps the BurstStart flag.
    const QByteArray read = pattern(2 * MaxPayload + 1000, 1);
    receive(log, read, 20, true);
    const QByteArray send = pattern(MaxPayload + 1, 2);
    QVERIFY(log.appendSent(send, 30, 40, flag::RtsDropped | flag::RtsRaised, QStringLiteral("timed out")));

    QCOMPARE(log.count(), 1 + 3 + 2);
    QByteArray joined;
    for (qint64 i = 1; i <= 3; ++i) {
        const EventInfo e = *log.event(i);
        QCOMPARE(e.kind, Kind::Received);
        QCOMPARE(e.time, 20);
        QCOMPARE(e.flags, quint8(i == 1 ? flag::BurstStart : 0));
        QCOMPARE(e.position, 1 + joined.size());
        joined += log.payload(i);
    }
    QCOMPARE(joined, read);
    QByteArray copied(read.size(), Qt::Uninitialized);
    log.copyReceived(1, copied.data(), copied.size());
    QCOMPARE(copied, read);
    // The first piece holds stream bytes 1 to MaxPayload, so byte 1 + MaxPayload is the first one
    // of the second piece, event 2.
    QCOMPARE(*log.eventOfByte(1 + MaxPayload), 2);

    const EventInfo first = *log.event(4), second = *log.event(5);
    QCOMPARE(first.flags, flag::RtsDropped);
    // A split sending shares out its flags: dropping RTS belongs to the first piece, raising it
    // and the failure to the last, and More marks the piece that continues an earlier one. The
    // error text is therefore found only in the last piece.
    QCOMPARE(second.flags, quint8(flag::More | flag::RtsRaised | flag::Failed));
    const auto a = sentOf(log.payload(4)), b = sentOf(log.payload(5));
    QVERIFY(a && b);
    QCOMPARE(a->bytes + b->bytes, send);
    QCOMPARE(a->drained, 40);
    QVERIFY(a->error.isEmpty());
    QCOMPARE(b->error, QStringLiteral("timed out"));
}

// The writer appends a known sequence (reads of many sizes, some over block boundaries,
// and other kinds between them, event i at time i); the reader checks whatever it can see
// against it, through what a view reads.
void TestCaptureLog::readersSeeWholeEvents() {
    constexpr qint64 Events = 60000;
    struct Expected {
        Kind kind;
        qint64 position;
        qint64 size;
    };
    std::vector<Expected> expected;
    qint64 position = 0;
    // Most sizes lie between 1 and 200; each thousandth index asks for 300000 bytes. The cap at
    // MaxPayload below keeps one read in one event, which is what lets index i stand for event i.
    const auto sizeOf = [](qint64 i) { return i % 1000 == 999 ? 300000 : 1 + (i * 37) % 200; };
    for (qint64 i = 0; i < Events; ++i) {
        // The first test wins where both match: 3 is a line state, 7 a sending, and 18, which fits
        // both, a line state.
        const Kind kind = i % 5 == 3 ? Kind::LineState : i % 11 == 7 ? Kind::Sent : Kind::Received;
        const qint64 size = kind == Kind::Received ? std::min(sizeOf(i), MaxPayload) : 0;
        expected.push_back({kind, position, size});
        position += size;
    }

    Clock clock;
    CaptureLog log(clock.fn());
    const CaptureSource& view = log;
    std::atomic<bool> go{false};
    std::thread writer([&] {
        while (!go.load())
            std::this_thread::yield();
        for (qint64 i = 0; i < Events; ++i) {
            const Expected& e = expected[std::size_t(i)];
            if (e.kind == Kind::Received) {
                const QByteArray bytes = pattern(e.size, int(i));
                log.appendReceived(bytes.constData(), bytes.size(), i, i % 2 == 0);
            } else if (e.kind == Kind::LineState) {
                clock.now = i; // the writer's own clock
                // Bit 8 is set only in the second value, so before and after differ for each i.
                log.appendLineState(quint8(i & 7), quint8((i & 7) | 8));
            } else {
                // The size i % 50 can be 0, as for i = 150. An empty sending must still make an
                // event, or the indices after it would be off by one.
                log.appendSent(pattern(i % 50, int(i)), i, i + 1, 0);
            }
        }
    });

    qint64 seenWhileWriting = 0, checked = 0;
    // The result is a bool because QVERIFY cannot be used in a function that returns a value. As
    // event i has time i, the time range [i, i + 1) must hold exactly that event.
    const auto check = [&](qint64 i) {
        const auto info = view.event(i);
        const Expected& e = expected[std::size_t(i)];
        if (!info || info->kind != e.kind || info->position != e.position || info->time != i) return false;
        if (view.eventsInTime(i, i + 1) != EventRange{i, i + 1}) return false;
        switch (e.kind) {
        case Kind::Received: {
            QByteArray bytes(qsizetype(e.size), Qt::Uninitialized);
            view.copyReceived(e.position, bytes.data(), e.size);
            // Events without stream bytes may stand at the same position just before this one, so
            // the range has to contain i but need not start with it.
            const EventRange at = view.eventsAtStream(e.position, e.position + 1);
            return info->length == e.size && bytes == pattern(e.size, int(i)) && at.first <= i &&
                   i < at.last && view.eventOfByte(e.position) == i;
        }
        case Kind::LineState: {
            const auto c = lineChangeOf(log.payload(i));
            return c && c->before == (i & 7) && c->after == ((i & 7) | 8);
        }
        default: {
            const auto s = view.sentEvent(i);
            return s && s->bytes == pattern(i % 50, int(i)) && s->drained == i + 1;
        }
        }
    };
    go = true;
    qint64 n = 0;
    while (n < Events) {
        n = log.count();
        if (n == 0) continue;
        // A count below Events means the writer was not finished at that moment. The check after
        // the join uses this to prove that reading and writing did overlap.
        if (n < Events) ++seenWhileWriting;
        // The newest event, one far back and the byte lookup at the newest received byte.
        QVERIFY2(check(n - 1), qPrintable(QString::number(n - 1)));
        // The multiplier scatters the picks over the events present: with n = 1000, the second
        // pass looks at event 919.
        QVERIFY(check((checked * 7919) % n));
        const qint64 bytes = view.receivedBytes();
        // The byte total is read after the count, so it covers at least what came before event n -
        // 1. It may already include newer reads, hence no exact comparison.
        QVERIFY(bytes >= expected[std::size_t(n - 1)].position);
        if (bytes > 0) {
            const auto at = view.eventOfByte(bytes - 1);
            QVERIFY(at);
            const Expected& e = expected[std::size_t(*at)];
            // The newest byte must lie inside the event found: its start is below the total and
            // its end is not before it. That event may be newer than n - 1.
            QVERIFY(e.kind == Kind::Received && e.position < bytes && e.position + e.size >= bytes);
        }
        ++checked;
    }
    writer.join();
    QVERIFY(seenWhileWriting > 0);
    for (qint64 i = 0; i < Events; ++i)
        QVERIFY2(check(i), qPrintable(QString::number(i)));
    QCOMPARE(log.receivedBytes(), position);
}

// The log needs no window system, so a core application is enough. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestCaptureLog)
#include "tst_capturelog.moc"
