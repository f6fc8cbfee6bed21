// Arrival times and stream origins of received bursts following edits and undo, against a
// per-byte reference.
#include "hexview/hexarrivaltimes.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

namespace {

constexpr qint64 NoTime = HexArrivalTimes::NoTime;
constexpr qint64 NoOrigin = HexArrivalTimes::NoOrigin;

// The plain model: each byte with the time its burst began, the burst's span and its own
// stream position. A run is a stretch of bytes of one time whose origins follow on (or are all
// unknown): its bytes share the longest span any of them had. The runs side by side with one
// time are one burst, whose span is the longest of theirs. An untimed byte has no origin.
struct ByteTime {
    // An untimed byte is reduced to one form, span 0 and no origin, so the defaulted comparison
    // finds any two untimed bytes equal. The constructor is left implicit because
    // malformedSliceIsCleaned() lists bare times as bytes; with no arguments it gives the untimed
    // bytes that expand() and clear operations fill in.
    ByteTime(qint64 t = NoTime, qint64 s = 0, qint64 o = NoOrigin)
        : time(t)
        , span(t == NoTime ? 0 : s)
        , origin(t == NoTime ? NoOrigin : o) {}
    qint64 time;
    // How long after the burst's first read its last one came: time 10 with span 5 means the last
    // read was at 15.
    qint64 span;
    qint64 origin;
    bool operator==(const ByteTime&) const = default;
};
using Reference = std::vector<ByteTime>;

// Byte i goes on with the run of byte i - 1.
bool followsOn(const Reference& ref, size_t i);

// Joins what the record joins: neighbouring bytes of one run.
void normalize(Reference& ref) {
    // Each pass takes one run [begin, end): the first loop finds its end and its longest span, the
    // second writes that span to all its bytes. Writing spans cannot move a run's border, as
    // followsOn() looks at times and origins alone. Pieces of one time with spans 5 and 9 both
    // become 9 if their origins follow on; otherwise each keeps its own, and referenceLookup()
    // takes the longer.
    for (size_t begin = 0; begin < ref.size();) {
        size_t end = begin + 1;
        qint64 span = ref[begin].span;
        while (end < ref.size() && followsOn(ref, end))
            span = std::max(span, ref[end++].span);
        for (size_t i = begin; i < end; ++i)
            ref[i].span = span;
        begin = end;
    }
}

// Spreads a slice's records over single bytes. A record holds from its offset to the next
// record's, the last one to the slice's length, and bytes before the first record stay untimed.
// The offsets must rise and stay within the length, because the writes are not clamped. Origins
// are stepped with the class's own advanced(), which referenceAppend() uses too, so the origins
// written out in edits_data() are the independent check of that stepping.
Reference expand(const HexArrivalTimes::Slice& slice) {
    Reference bytes(size_t(std::max<qint64>(slice.length, 0)));
    for (size_t i = 0; i < slice.records.size(); ++i) {
        const qint64 end = i + 1 < slice.records.size() ? slice.records[i + 1].offset : slice.length;
        const HexArrivalTimes::Record& r = slice.records[i];
        for (qint64 p = r.offset; p < end; ++p)
            bytes[size_t(p)] = {r.time, r.span, HexArrivalTimes::advanced(r.origin, p - r.offset)};
    }
    return bytes;
}

// Answers by walking the bytes, slowly but plainly. The burst reaches both ways as far as the time
// stays the same, whatever the origins do, so it may cover several runs. A position outside the
// bytes, or on an untimed byte, gives nothing.
std::optional<HexArrivalTimes::Burst> referenceLookup(const Reference& ref, qint64 pos) {
    if (pos < 0 || pos >= qint64(ref.size()) || ref[size_t(pos)].time == NoTime) return std::nullopt;
    const ByteTime t = ref[size_t(pos)];
    qint64 begin = pos, end = pos + 1;
    while (begin > 0 && ref[size_t(begin) - 1].time == t.time)
        --begin;
    while (end < qint64(ref.size()) && ref[size_t(end)].time == t.time)
        ++end;
    qint64 span = 0;
    for (qint64 p = begin; p < end; ++p)
        span = std::max(span, ref[size_t(p)].span);
    HexArrivalTimes::Burst burst{begin, end - begin, t.time, t.time + span, std::nullopt};
    // Looks back for the nearest byte with another time. Untimed bytes are passed over, and so are
    // pieces of this same burst that an insert has cut off, or a burst would count as its own
    // predecessor. The gap runs from the end of the run found there: time 1000 with span 300
    // before a burst at 5012 gives 5012 - 1300 = 3712. With no such byte the gap stays unset.
    for (qint64 p = begin - 1; p >= 0; --p)
        if (ref[size_t(p)].time != NoTime && ref[size_t(p)].time != t.time) {
            burst.sincePrevious = t.time - (ref[size_t(p)].time + ref[size_t(p)].span);
            break;
        }
    return burst;
}

// A run goes on while the time stays and the origins follow on byte by byte (or stay unknown).
bool followsOn(const Reference& ref, size_t i) {
    // Byte 0 begins a run, having nothing before it. Neighbouring untimed bytes follow on as well,
    // since both lack an origin. A known origin beside an unknown one breaks the run even when the
    // time is the same.
    return i > 0 && ref[i].time == ref[i - 1].time &&
           (ref[i].origin == NoOrigin
                ? ref[i - 1].origin == NoOrigin
                : ref[i - 1].origin != NoOrigin && ref[i].origin == ref[i - 1].origin + 1);
}

// Counts the bytes that begin a run, which is the number of records a fully joined record needs.
// An untimed stretch counts as well: four bytes of one burst with three untimed bytes inserted in
// the middle make three runs. No bytes make none.
qsizetype referenceRuns(const Reference& ref) {
    qsizetype runs = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        if (!followsOn(ref, i)) ++runs;
    return runs;
}

// One edit of the reference, returning the times it took out, as the record does.
Reference referenceExchange(Reference& ref, qint64 pos, qint64 oldLength, const Reference& replacement) {
    // The old bytes are copied before the erase and before normalize(), so they carry the spans
    // they had, not those of a run joined by this edit. The range must lie within the reference;
    // nothing here clamps it.
    Reference old(ref.begin() + pos, ref.begin() + pos + oldLength);
    ref.erase(ref.begin() + pos, ref.begin() + pos + oldLength);
    ref.insert(ref.begin() + pos, replacement.begin(), replacement.end());
    // Taking bytes out can bring two pieces of one run together, and they then share the longer
    // span.
    normalize(ref);
    return old;
}

// The origin belongs to the first appended byte and the others count on from it. With NoTime as
// the time, the ByteTime constructor drops span and origin, so the bytes are plainly untimed.
void referenceAppend(Reference& ref, qint64 count, qint64 time, qint64 span = 0, qint64 origin = NoOrigin) {
    for (qint64 i = 0; i < count; ++i)
        ref.push_back(ByteTime(time, span, HexArrivalTimes::advanced(origin, i)));
    normalize(ref);
}

// Compares every position, the record count (runs joined) and the whole slice.
QString differences(const HexArrivalTimes& times, const Reference& ref) {
    // Gives the first difference as text, or an empty string when all agrees. The length comes
    // first because the checks below take their positions from the reference.
    if (times.length() != qint64(ref.size()))
        return QStringLiteral("length %1, expected %2").arg(times.length()).arg(ref.size());
    // One position before the start and one past the end are asked as well; both must give no
    // burst and no origin.
    for (qint64 p = -1; p <= qint64(ref.size()); ++p) {
        if (times.lookup(p) != referenceLookup(ref, p)) return QStringLiteral("lookup at %1").arg(p);
        const bool inside = p >= 0 && p < qint64(ref.size());
        const qint64 origin = inside ? ref[size_t(p)].origin : NoOrigin;
        if (times.originOf(p) != (origin == NoOrigin ? std::optional<qint64>() : origin))
            return QStringLiteral("origin at %1: %2, expected %3")
                .arg(p)
                .arg(times.originOf(p).value_or(-1))
                .arg(origin);
    }
    // The lookups cannot tell one record from two neighbouring ones that should have been joined,
    // so the count is checked on its own.
    if (times.recordCount() != referenceRuns(ref))
        return QStringLiteral("%1 records, expected %2").arg(times.recordCount()).arg(referenceRuns(ref));
    // A lookup shows the longest span of a whole burst. Expanding the slice also compares the span
    // of each run inside it.
    if (expand(times.slice(0, times.length())) != ref) return QStringLiteral("slice of everything");
    return {};
}

// "0+3:100 5+2:7": the runs of bytes whose origins follow on, as offset+length:origin.
QString originsText(const Reference& ref) {
    // Stretches are joined by origin alone, not by time, so three bursts received one after the
    // other read as one stretch, "0+9:0". A byte without an origin is stepped over by itself and
    // leaves no text.
    QStringList parts;
    for (qint64 p = 0; p < qint64(ref.size());) {
        const qint64 origin = ref[size_t(p)].origin;
        qint64 end = p + 1;
        while (origin != NoOrigin && end < qint64(ref.size()) &&
               ref[size_t(end)].origin == origin + (end - p))
            ++end;
        if (origin != NoOrigin) parts << QStringLiteral("%1+%2:%3").arg(p).arg(end - p).arg(origin);
        p = end;
    }
    return parts.join(QLatin1Char(' '));
}

// "0+3@10 5+2@20": the timed bursts as offset+length@time.
QString burstsText(const Reference& ref) {
    QStringList parts;
    for (qint64 p = 0; p < qint64(ref.size());) {
        const auto burst = referenceLookup(ref, p);
        if (!burst) {
            ++p;
            continue;
        }
        // A span other than 0 is added after a "~": "0+5@10~9" is a burst from 10 to 19. Pieces of
        // one burst with untimed bytes between them are listed apart, each with its own offset.
        parts << QStringLiteral("%1+%2@%3").arg(burst->offset).arg(burst->length).arg(burst->time) +
                     (burst->last != burst->time ? QStringLiteral("~%1").arg(burst->last - burst->time)
                                                 : QString());
        p = burst->offset + burst->length;
    }
    return parts.join(QLatin1Char(' '));
}

// What it takes to reverse one exchange: put `old` back at `pos` over the `newLength` bytes that
// replaced it. Replacing 3 bytes at 2 by 1 leaves {2, 1, the 3 old bytes}. The position holds for
// the record as that edit left it, so steps must be taken back newest first.
struct Step {
    qint64 pos;
    qint64 newLength;
    HexArrivalTimes::Slice old;
};

} // namespace

// Most tests make the same change to a HexArrivalTimes and to a Reference and let differences()
// compare the two; the others state the expected records or bursts directly. Qt Test runs each
// private slot as a test and calls the slot with the _data ending first to fill its rows.
class TestHexArrivalTimes : public QObject {
    Q_OBJECT

private slots:
    void edits_data();
    void edits();
    void lookupReportsBurstAndGap();
    void outOfRangeEditsAreClamped();
    void malformedSliceIsCleaned();
    void runsLongerThanFourGiB();
    void randomEditsMatchReference_data();
    void randomEditsMatchReference();
    void walkingEditsMatchReference_data();
    void walkingEditsMatchReference();
    void replaceEveryMatchesOneEditAtATime_data();
    void replaceEveryMatchesOneEditAtATime();
    void appendsStayWithinTwentyFourBytesPerBurst();
};

// Script: "a3@10" appends 3 bytes at time 10 ("a3@10~5": of a burst whose last read came 5 later;
// "a3@10:7": whose first byte is at 7 in the stream), "i4+2" inserts 2 untimed bytes at 4,
// "d1+3" removes 3 at 1, "r2+3>1" replaces 3 bytes at 2 by 1, "u" undoes the last edit, "R"
// redoes the last undo, "c5" clears to 5 untimed bytes. The record runs with 3 records per block, so seams
// are hit.
void TestHexArrivalTimes::edits_data() {
    // The two expected columns are checked against the reference at the end of the script, while
    // the record is checked against the reference after each operation. Together they also catch a
    // mistake in the reference itself.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("bursts");
    QTest::addColumn<QString>("origins");

    QTest::newRow("appends") << "a3@10 a2@20 a4@30"
                             << "0+3@10 3+2@20 5+4@30"
                             << "";
    QTest::newRow("append same time joins") << "a3@10 a2@10"
                                            << "0+5@10"
                                            << "";
    QTest::newRow("insert inside splits a burst") << "a4@10 i2+3"
                                                  << "0+2@10 5+2@10"
                                                  << "";
    QTest::newRow("insert at burst start") << "a2@10 a2@20 i2+1"
                                           << "0+2@10 3+2@20"
                                           << "";
    QTest::newRow("insert at start") << "a2@10 i0+3"
                                     << "3+2@10"
                                     << "";
    QTest::newRow("insert at end is untimed") << "a2@10 i2+3 a1@20"
                                              << "0+2@10 5+1@20"
                                              << "";
    // Bytes 1 to 3 go, so the first and the last byte of the burst meet and become one run of two.
    QTest::newRow("remove inside a burst") << "a5@10 d1+3"
                                           << "0+2@10"
                                           << "";
    QTest::newRow("remove across bursts") << "a3@10 a3@20 a3@30 d2+5"
                                          << "0+2@10 2+2@30"
                                          << "";
    QTest::newRow("remove a gap joins the pieces") << "a4@10 i2+3 d2+3"
                                                   << "0+4@10"
                                                   << "";
    QTest::newRow("remove everything") << "a3@10 a3@20 d0+6"
                                       << ""
                                       << "";
    // Bytes 2 and 3 make way for five untimed ones at 2 to 6, so what is left of the second burst
    // moves from 4 to 7. A replacement that keeps the length, as in the next row, loses the times
    // just the same.
    QTest::newRow("replace drops the times") << "a3@10 a3@20 r2+2>5"
                                             << "0+2@10 7+2@20"
                                             << "";
    QTest::newRow("replace same length") << "a4@10 r0+4>4"
                                         << ""
                                         << "";
    QTest::newRow("undo remove restores") << "a3@10 a3@20 a3@30 d2+5 u"
                                          << "0+3@10 3+3@20 6+3@30"
                                          << "";
    QTest::newRow("undo insert rejoins") << "a4@10 i2+3 u"
                                         << "0+4@10"
                                         << "";
    QTest::newRow("undo replace") << "a2@10 a2@20 a2@30 r1+4>1 u"
                                  << "0+2@10 2+2@20 4+2@30"
                                  << "";
    QTest::newRow("undo twice") << "a2@10 a2@20 d0+1 d0+2 u u"
                                << "0+2@10 2+2@20"
                                << "";
    // Eight bursts at three records per block need at least three blocks, so this cut reaches over
    // a border between blocks.
    QTest::newRow("many bursts, cut in the middle") << "a1@1 a1@2 a1@3 a1@4 a1@5 a1@6 a1@7 a1@8 d2+4"
                                                    << "0+1@1 1+1@2 2+1@7 3+1@8"
                                                    << "";
    QTest::newRow("many bursts, cut and undo") << "a1@1 a1@2 a1@3 a1@4 a1@5 a1@6 a1@7 a1@8 d1+6 u"
                                               << "0+1@1 1+1@2 2+1@3 3+1@4 4+1@5 5+1@6 6+1@7 7+1@8"
                                               << "";
    QTest::newRow("pieces of a burst join, the longer span stays") << "a3@10~5 a2@10~9 a1@30"
                                                                   << "0+5@10~9 5+1@30"
                                                                   << "";
    QTest::newRow("an edit keeps the span of both pieces") << "a4@10~5 i2+3"
                                                           << "0+2@10~5 5+2@10~5"
                                                           << "";
    QTest::newRow("pieces of a burst rejoin") << "a4@10~5 i2+3 d2+3"
                                              << "0+4@10~5"
                                              << "";
    QTest::newRow("undo of a cut burst") << "a2@5 a4@10~5 a2@20 d1+6 u"
                                         << "0+2@5 2+4@10~5 6+2@20"
                                         << "";
    QTest::newRow("clear keeps loaded bytes untimed") << "a3@10 c5 a2@20"
                                                      << "5+2@20"
                                                      << "";
    // Origins: a byte's place in the received stream, through cuts, inserts, undo and redo.
    QTest::newRow("pieces that follow on join") << "a3@10:0 a2@10:3"
                                                << "0+5@10"
                                                << "0+5:0";
    QTest::newRow("pieces that do not follow on stay apart") << "a3@10:0 a2@10:7"
                                                             << "0+5@10"
                                                             << "0+3:0 3+2:7";
    QTest::newRow("a cut front moves the origin on") << "a5@10:100 d0+2"
                                                     << "0+3@10"
                                                     << "0+3:102";
    // The six bytes have origins 100 to 105 and the cut takes 102 and 103. The two halves are one
    // burst by time, yet stay two runs because 104 does not follow 101.
    QTest::newRow("a cut inside a burst") << "a6@10:100 d2+2"
                                          << "0+4@10"
                                          << "0+2:100 2+2:104";
    QTest::newRow("a cut inside a burst, undone") << "a6@10:100 d2+2 u"
                                                  << "0+6@10"
                                                  << "0+6:100";
    QTest::newRow("a cut inside a burst, undone and redone") << "a6@10:100 d2+2 u R"
                                                             << "0+4@10"
                                                             << "0+2:100 2+2:104";
    QTest::newRow("typed bytes have none") << "a4@10:0 i2+3"
                                           << "0+2@10 5+2@10"
                                           << "0+2:0 5+2:2";
    QTest::newRow("typed bytes removed, the pieces follow on") << "a4@10:0 i2+3 d2+3"
                                                               << "0+4@10"
                                                               << "0+4:0";
    // Bytes 2 to 6 go and one untimed byte comes in. The last two bytes keep their origins 7 and 8
    // while their offset becomes 3: an origin belongs to the stream and does not move with edits.
    QTest::newRow("replace across bursts") << "a3@10:0 a3@20:3 a3@30:6 r2+5>1"
                                           << "0+2@10 3+2@30"
                                           << "0+2:0 3+2:7";
    QTest::newRow("replace across bursts, undone and redone twice") << "a3@10:0 a3@20:3 a3@30:6 r2+5>1 u R u"
                                                                    << "0+3@10 3+3@20 6+3@30"
                                                                    << "0+9:0";
    QTest::newRow("unknown origins stay unknown") << "a3@10 a3@20:3"
                                                  << "0+3@10 3+3@20"
                                                  << "3+3:3";
    // Five bytes of one time are left, two without an origin and three with one. They show as one
    // burst but must stay two records, or the unknown bytes would be given a place in the stream.
    QTest::newRow("an unknown origin does not join a known one") << "a3@10 a3@10:3 d0+1"
                                                                 << "0+5@10"
                                                                 << "2+3:3";
    // The cut takes the whole seventh burst and the first byte of the eighth, whose origin then
    // moves on from 7 to 8.
    QTest::newRow("cut across blocks") << "a1@1:0 a1@2:1 a1@3:2 a1@4:3 a1@5:4 a1@6:5 a1@7:6 a3@8:7 d6+2"
                                       << "0+1@1 1+1@2 2+1@3 3+1@4 4+1@5 5+1@6 6+2@8"
                                       << "0+6:0 6+2:8";
    QTest::newRow("clear drops the origins") << "a3@10:0 c5 a2@20:3"
                                             << "5+2@20"
                                             << "5+2:3";
}

void TestHexArrivalTimes::edits() {
    QFETCH(QString, script);
    QFETCH(QString, bursts);
    QFETCH(QString, origins);

    HexArrivalTimes times(3);
    Reference ref;
    std::vector<Step> undo, redo;
    std::vector<Reference> refUndo, refRedo;
    // Makes one edit on both sides and checks that both took out the same bytes. A new edit
    // empties the redo stacks, since their steps were meant for the record as it was before.
    const auto edit = [&](qint64 pos, qint64 oldLength, const HexArrivalTimes::Slice& replacement) {
        refUndo.push_back(referenceExchange(ref, pos, oldLength, expand(replacement)));
        undo.push_back({pos, replacement.length, times.exchange(pos, oldLength, replacement)});
        QCOMPARE(expand(undo.back().old), refUndo.back());
        redo.clear();
        refRedo.clear();
    };
    // Takes the newest step of `from` back and keeps what it took out in `to`.
    const auto swap = [&](std::vector<Step>& from, std::vector<Reference>& refFrom, std::vector<Step>& to,
                          std::vector<Reference>& refTo) {
        // One lambda serves undo and redo, with the stacks changing places. The reverse of a step
        // has the lengths swapped: undoing {2, 1, three old bytes} puts the three back and pushes
        // {2, 3, the one byte taken out}. The `from` stack must not be empty, so a script may use
        // "u" or "R" only when there is a step to take.
        const Step step = from.back();
        from.pop_back();
        to.push_back({step.pos, step.old.length, times.exchange(step.pos, step.newLength, step.old)});
        refTo.push_back(referenceExchange(ref, step.pos, step.newLength, refFrom.back()));
        refFrom.pop_back();
    };
    // The groups are count, time, span and origin. Span and origin may be missing and are then
    // captured as empty text, which becomes 0 and NoOrigin below; when both are given, the span
    // comes first.
    const QRegularExpression appended(QStringLiteral("a(\\d+)@(\\d+)(?:~(\\d+))?(?::(\\d+))?"));
    for (const QString& op : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The numbers of the other operations in order: "r2+3>1" gives 2, 3 and 1.
        const QStringList n = op.mid(1).split(QRegularExpression(QStringLiteral("[+@>~]")));
        switch (op[0].toLatin1()) {
        case 'a': {
            const QRegularExpressionMatch m = appended.match(op);
            QVERIFY(m.hasMatch());
            const qint64 count = m.captured(1).toLongLong(), time = m.captured(2).toLongLong();
            const qint64 span = m.captured(3).isEmpty() ? 0 : m.captured(3).toLongLong();
            const qint64 origin = m.captured(4).isEmpty() ? NoOrigin : m.captured(4).toLongLong();
            times.append(count, time, span, origin);
            referenceAppend(ref, count, time, span, origin);
            break;
        }
        case 'i':
            edit(n[0].toLongLong(), 0, HexArrivalTimes::Slice::untimed(n[1].toLongLong()));
            break;
        case 'd':
            edit(n[0].toLongLong(), n[1].toLongLong(), {});
            break;
        case 'r':
            edit(n[0].toLongLong(), n[1].toLongLong(), HexArrivalTimes::Slice::untimed(n[2].toLongLong()));
            break;
        case 'u':
            swap(undo, refUndo, redo, refRedo);
            break;
        case 'R':
            swap(redo, refRedo, undo, refUndo);
            break;
        // Neither an append nor a clear leaves a step to undo. An append keeps earlier positions
        // valid, but after a clear the steps already stacked no longer fit the record.
        case 'c':
            times.clear(n[0].toLongLong());
            ref.assign(size_t(n[0].toLongLong()), ByteTime());
            break;
        }
        QCOMPARE(differences(times, ref), QString());
    }
    QCOMPARE(burstsText(ref), bursts);
    QCOMPARE(originsText(ref), origins);
}

void TestHexArrivalTimes::lookupReportsBurstAndGap() {
    HexArrivalTimes times;
    times.append(10, 1000, 300); // a burst whose last read came at 1300
    times.append(5, 5012);
    // Bytes 10 and 11 keep the first piece, 12 and 13 are untimed, and the second piece moves to
    // 14 to 16. Position 17 is then the record's length and has no burst.
    times.insert(12, 2); // splits the second burst; its second piece still dates from 5012
    using Burst = HexArrivalTimes::Burst;
    // The gap is the quiet time from the end of the burst before.
    QCOMPARE(times.lookup(0), (std::optional<Burst>(Burst{0, 10, 1000, 1300, std::nullopt})));
    QCOMPARE(times.lookup(11), (std::optional<Burst>(Burst{10, 2, 5012, 5012, 3712})));
    QCOMPARE(times.lookup(12), std::optional<Burst>());
    QCOMPARE(times.lookup(15), (std::optional<Burst>(Burst{14, 3, 5012, 5012, 3712})));
    QCOMPARE(times.lookup(17), std::optional<Burst>());
}

// A caller out of step with the document must not corrupt the record.
void TestHexArrivalTimes::outOfRangeEditsAreClamped() {
    HexArrivalTimes times(2);
    times.append(4, 10);
    times.append(4, 20);
    // Eight bytes are there, so a removal of 100 from 6 can take only the last two, and the
    // returned slice must tell that true length for an undo to fit.
    const HexArrivalTimes::Slice old = times.remove(6, 100);
    QCOMPARE(old.length, 2);
    QCOMPARE(times.length(), 6);
    // A position before the start counts as 0: the untimed byte goes in front and the first burst
    // begins at 1. The removal from 50, past the end, takes nothing.
    times.insert(-5, 1);
    QCOMPARE(times.length(), 7);
    QCOMPARE(times.lookup(1)->offset, 1);
    QCOMPARE(times.remove(50, 3).length, 0);
    QCOMPARE(times.length(), 7);
}

void TestHexArrivalTimes::malformedSliceIsCleaned() {
    HexArrivalTimes times(2);
    HexArrivalTimes::Slice bad;
    bad.length = 6;
    // The records are pairs of offset and time. Bytes 0 and 1 lie before the first record and are
    // untimed; {1, 20} steps back behind offset 2 and is dropped; {3, 10} joins the record before
    // it; {4, 30} runs to the end at 6; {9, 40} lies past the length and is dropped. Three records
    // remain.
    bad.records = {{2, 10}, {1, 20}, {3, 10}, {4, 30}, {9, 40}};
    times.exchange(0, 0, bad);
    const Reference ref{NoTime, NoTime, 10, 10, 30, 30};
    QCOMPARE(differences(times, ref), QString());
}

// Blocks count record offsets in 32 bits; huge untimed runs (a large file, then a capture)
// must still land in the right place through appends, edits and joins.
void TestHexArrivalTimes::runsLongerThanFourGiB() {
    using Records = std::vector<HexArrivalTimes::Record>;
    // With G as 2^30, a run of 5 or 6 G is longer than the 2^32 that 32 bits can count. A
    // byte-by-byte reference of that size is out of the question, so this test compares whole
    // lists of records.
    constexpr qint64 G = qint64(1) << 30;
    HexArrivalTimes times(4);
    times.clear(6 * G);
    times.append(10, 1);
    times.append(5 * G, NoTime);
    times.append(10, 2);
    QCOMPARE(times.slice(0, times.length()).records,
             (Records{{0, NoTime}, {6 * G, 1}, {6 * G + 10, NoTime}, {11 * G + 10, 2}}));
    QCOMPARE(times.lookup(11 * G + 15)->offset, 11 * G + 10);

    // Takes the second half of the first burst, the whole untimed run and the first half of the
    // second burst: 5 + 5 G + 5 bytes. The two remaining halves then lie side by side at 6 G and 6
    // G + 5.
    const HexArrivalTimes::Slice cut = times.remove(6 * G + 5, 5 * G + 10);
    QCOMPARE(times.slice(0, times.length()).records, (Records{{0, NoTime}, {6 * G, 1}, {6 * G + 5, 2}}));
    QCOMPARE(times.lookup(6 * G + 7), (std::optional<HexArrivalTimes::Burst>({6 * G + 5, 5, 2, 2, 1})));
    // Growing the untimed run at the front moves the second burst from 6 G + 5 to 11 G + 5, though
    // the edit itself is far from it.
    times.insert(1, 5 * G);
    QCOMPARE(times.lookup(11 * G + 7)->offset, 11 * G + 5);
    times.remove(1, 5 * G);
    // Puts the cut back between the halves. Each half must join its other part again, which the
    // four records of the start show.
    times.exchange(6 * G + 5, 0, cut);
    QCOMPARE(times.slice(0, times.length()).records,
             (Records{{0, NoTime}, {6 * G, 1}, {6 * G + 10, NoTime}, {11 * G + 10, 2}}));
}

void TestHexArrivalTimes::randomEditsMatchReference_data() {
    QTest::addColumn<int>("blockRecords");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("blocks of 2") << 2 << 1u;
    QTest::newRow("blocks of 3") << 3 << 2u;
    QTest::newRow("blocks of 8") << 8 << 3u;
    QTest::newRow("one block") << 1024 << 4u;
}

// Random appends, inserts, removes, replaces, undos and redos; compared after every step.
void TestHexArrivalTimes::randomEditsMatchReference() {
    QFETCH(int, blockRecords);
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    HexArrivalTimes times(blockRecords);
    Reference ref;
    // The reference keeps its own old bytes for undo instead of expanding the record's slice, so a
    // wrong slice from the record shows up as a difference rather than being copied into both.
    struct RefStep {
        qint64 pos;
        Reference swapped;
        qint64 newLength;
    };
    std::vector<Step> undo, redo;
    std::vector<RefStep> refUndo, refRedo;
    qint64 clock = 1000;
    qint64 stream = 0;

    for (int step = 0; step < 4000; ++step) {
        const qint64 len = qint64(ref.size());
        // Of 100 draws, 35 append, 15 insert, 15 remove, 15 replace, 12 undo and 8 redo; an undo
        // with nothing to take back tries a redo. An empty record gets an append whatever was
        // drawn.
        const int kind = int(rng.bounded(100));
        if (rng.bounded(800) == 0) {
            const qint64 kept = rng.bounded(20);
            times.clear(kept);
            ref.assign(size_t(kept), ByteTime());
            undo.clear();
            refUndo.clear();
            redo.clear();
            refRedo.clear();
        } else if (kind < 35 || len == 0) {
            const qint64 n = 1 + rng.bounded(4);
            // Now and then a time repeats, as two reads in one microsecond would.
            clock += rng.bounded(10) == 0 ? 0 : 1 + rng.bounded(50);
            // A burst's later reads come in as pieces with the same first time and a longer span.
            const qint64 span = rng.bounded(3) == 0 ? rng.bounded(40) : 0;
            // Mostly the stream goes on; now and then its position is unknown or jumps.
            const quint32 where = rng.bounded(10);
            // One append in ten has no known origin and one in ten skips 1 to 5 positions; the
            // rest follow on and can join the run before them if the time repeats too.
            const qint64 origin = where == 0 ? NoOrigin : where == 1 ? stream + 1 + rng.bounded(5) : stream;
            // The stream moves on even when the position is unknown: after three unknown bytes at
            // 100, the next append that follows on starts at 103.
            stream = (origin == NoOrigin ? stream : origin) + n;
            times.append(n, clock, span, origin);
            referenceAppend(ref, n, clock, span, origin);
            // An append drops both histories, so each undo or redo meets the record just as the
            // edit before it left it.
            undo.clear();
            refUndo.clear();
            redo.clear();
            refRedo.clear();
        } else if (kind < 80) {
            const qint64 pos = rng.bounded(len + 1);
            // Up to 12 bytes are taken and up to 5 put in, either of which may be 0, so edits that
            // change nothing are tried as well. The old length is kept within the record here, as
            // the reference does not clamp.
            const qint64 oldLength = kind < 50 ? 0 : rng.bounded(std::min<qint64>(len - pos, 12) + 1);
            const qint64 newLength = kind >= 50 && kind < 65 ? 0 : rng.bounded(6);
            const HexArrivalTimes::Slice fresh = HexArrivalTimes::Slice::untimed(newLength);
            undo.push_back({pos, newLength, times.exchange(pos, oldLength, fresh)});
            refUndo.push_back({pos, referenceExchange(ref, pos, oldLength, expand(fresh)), newLength});
            QCOMPARE(expand(undo.back().old), refUndo.back().swapped);
            redo.clear();
            refRedo.clear();
        } else if (kind < 92 && !undo.empty()) {
            Step s = undo.back();
            undo.pop_back();
            const HexArrivalTimes::Slice back = times.exchange(s.pos, s.newLength, s.old);
            redo.push_back({s.pos, s.old.length, back});
            RefStep r = refUndo.back();
            refUndo.pop_back();
            refRedo.push_back(
                {r.pos, referenceExchange(ref, r.pos, r.newLength, r.swapped), qint64(r.swapped.size())});
        } else if (!redo.empty()) {
            Step s = redo.back();
            redo.pop_back();
            const HexArrivalTimes::Slice back = times.exchange(s.pos, s.newLength, s.old);
            undo.push_back({s.pos, s.old.length, back});
            RefStep r = refRedo.back();
            refRedo.pop_back();
            refUndo.push_back(
                {r.pos, referenceExchange(ref, r.pos, r.newLength, r.swapped), qint64(r.swapped.size())});
        }
        // The seeds are fixed, so a failing step number comes up again on the next run.
        const QString diff = differences(times, ref);
        if (!diff.isEmpty()) QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(step).arg(diff)));
    }
}

void TestHexArrivalTimes::walkingEditsMatchReference_data() {
    QTest::addColumn<int>("blockRecords");
    QTest::addColumn<bool>("backwards");
    QTest::newRow("blocks of 3, forwards") << 3 << false;
    QTest::newRow("blocks of 8, forwards") << 8 << false;
    QTest::newRow("blocks of 8, backwards") << 8 << true;
}

// Replace All on a capture: a replacement every few bytes walking through many blocks, each one
// splitting a burst, then every step undone in reverse; compared after every step.
void TestHexArrivalTimes::walkingEditsMatchReference() {
    QFETCH(int, blockRecords);
    QFETCH(bool, backwards);
    HexArrivalTimes times(blockRecords);
    Reference ref;
    // Sixty bursts of 5 bytes with times of their own and spans of 0 to 2. Their origins follow on
    // throughout, but the differing times keep them sixty records.
    for (qint64 i = 0; i < 60; ++i) {
        times.append(5, 100 + i, i % 3, 5 * i);
        referenceAppend(ref, 5, 100 + i, i % 3, 5 * i);
    }
    std::vector<Step> undo;
    const qint64 matches = qint64(ref.size()) / 3;
    for (qint64 k = 0; k < matches; ++k) {
        // Matches lie at every third byte, from byte 1. Going forwards, each earlier replacement
        // has added one byte, so match 2 moves from 7 to 9. Going backwards starts at 99 * 3 + 1 =
        // 298, and the matches still to come lie in front, where nothing has moved.
        const qint64 pos = backwards ? (matches - 1 - k) * 3 + 1 : k * 3 + 1 + k;
        const HexArrivalTimes::Slice two = HexArrivalTimes::Slice::untimed(2);
        undo.push_back({pos, 2, times.replace(pos, 1, 2)});
        referenceExchange(ref, pos, 1, expand(two));
        const QString diff = differences(times, ref);
        if (!diff.isEmpty()) QFAIL(qPrintable(QStringLiteral("replacement %1: %2").arg(k).arg(diff)));
    }
    while (!undo.empty()) {
        const Step s = undo.back();
        undo.pop_back();
        times.exchange(s.pos, s.newLength, s.old);
        referenceExchange(ref, s.pos, s.newLength, expand(s.old));
        const QString diff = differences(times, ref);
        if (!diff.isEmpty()) QFAIL(qPrintable(QStringLiteral("undo %1: %2").arg(undo.size()).arg(diff)));
    }
    // After the last undo each burst must be one record again; pieces that had not rejoined would
    // raise the count.
    QCOMPARE(times.recordCount(), 60);
}

void TestHexArrivalTimes::replaceEveryMatchesOneEditAtATime_data() {
    QTest::addColumn<int>("blockRecords");
    QTest::addColumn<qint64>("oldLength");
    QTest::addColumn<qint64>("newLength");
    QTest::addColumn<bool>("timed");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("1 by 2, blocks of 3") << 3 << qint64(1) << qint64(2) << true << 1u;
    QTest::newRow("1 by 2, blocks of 256") << 256 << qint64(1) << qint64(2) << true << 2u;
    QTest::newRow("3 by 1, across runs") << 4 << qint64(3) << qint64(1) << true << 3u;
    QTest::newRow("2 removed") << 3 << qint64(2) << qint64(0) << true << 4u;
    QTest::newRow("2 by 2") << 8 << qint64(2) << qint64(2) << true << 5u;
    QTest::newRow("inserts") << 3 << qint64(0) << qint64(2) << true << 6u;
    QTest::newRow("5 by 7, blocks of 2") << 2 << qint64(5) << qint64(7) << true << 7u;
    QTest::newRow("untimed") << 3 << qint64(2) << qint64(3) << false << 8u;
}

// Replace All's one pass against the same replacements made one exchange() at a time from
// the front: each match gives the times it held in the record as it was (where an earlier
// removal joins two pieces of a burst, one at a time would give the joined span), the record
// after the pass is the same, and so is every undo step taken back in reverse.
void TestHexArrivalTimes::replaceEveryMatchesOneEditAtATime() {
    QFETCH(int, blockRecords);
    QFETCH(qint64, oldLength);
    QFETCH(qint64, newLength);
    QFETCH(bool, timed);
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    for (int round = 0; round < 40; ++round) {
        HexArrivalTimes times(blockRecords);
        Reference ref;
        if (timed) {
            // Untimed gaps and bursts of one time that lie apart join the runs as edits do.
            for (int burst = 0, count = 1 + int(rng.bounded(30)); burst < count; ++burst) {
                const qint64 n = 1 + rng.bounded(9);
                // Only six times are in use and a quarter of the bursts are untimed, so equal
                // times often meet. The origins below follow on, skip one position or are unknown,
                // which gives neighbours that join as well as ones that must stay apart.
                const qint64 time = rng.bounded(4) == 0 ? NoTime : 100 + rng.bounded(6) * 10;
                const qint64 span = rng.bounded(3) == 0 ? rng.bounded(40) : 0;
                const qint64 origin = rng.bounded(5) == 0 ? NoOrigin : qint64(ref.size()) + rng.bounded(2);
                times.append(n, time, span, origin);
                referenceAppend(ref, n, time, span, origin);
            }
        } else {
            times.clear(1 + rng.bounded(60));
            ref.assign(size_t(times.length()), ByteTime());
        }
        const Reference original = ref;
        // Rising matches that do not overlap; now and then at the start, side by side or
        // at the very end.
        std::vector<qint64> positions;
        // The step is at least the match's length, so matches may touch but not overlap, and at
        // least 1, so that inserts with an old length of 0 still advance. The limit lets a match
        // end exactly at the record's end, or an insert stand there.
        for (qint64 p = rng.bounded(2) == 0 ? 0 : rng.bounded(4); p + oldLength <= qint64(ref.size());
             p += std::max<qint64>(oldLength, 1) + (rng.bounded(3) == 0 ? 0 : rng.bounded(6)))
            positions.push_back(p);
        // Half the time the last match is left out, so there is also a longer tail after it to
        // carry over. This may leave no match at all, and the pass must then change nothing.
        if (rng.bounded(2) == 0 && !positions.empty()) positions.pop_back();

        // The pass wants its calls in this order: replaceEvery() with the two lengths, take() for
        // each match from front to back, then finish(). The positions are those of the record
        // before the pass, not shifted by earlier matches.
        HexArrivalTimes::EveryReplacement every = times.replaceEvery(oldLength, newLength);
        std::vector<HexArrivalTimes::CompactSlice> taken;
        for (const qint64 p : positions) {
            taken.push_back(every.take(p));
            QCOMPARE(taken.back().slice(), times.slice(p, oldLength)); // the record is as it was
        }
        every.finish();

        std::vector<Step> undo;
        for (size_t k = 0; k < positions.size(); ++k) {
            // One at a time, each earlier replacement has already moved the later matches.
            // Replacing 5 by 7, the match with k = 2 at 20 is found at 20 + 2 * 2 = 24. The undo
            // steps need these shifted positions too, since they work on the finished record.
            const qint64 pos = positions[k] + qint64(k) * (newLength - oldLength);
            referenceExchange(ref, pos, oldLength, Reference(size_t(newLength)));
            undo.push_back({pos, newLength, taken[k].slice()});
        }
        const QString diff = differences(times, ref);
        if (!diff.isEmpty()) QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(diff)));
        while (!undo.empty()) {
            const Step s = undo.back();
            undo.pop_back();
            times.exchange(s.pos, s.newLength, s.old);
            // The reference gets back the bytes the pass took, not the ones its own exchange
            // returned, because their spans may rightly differ.
            referenceExchange(ref, s.pos, s.newLength, expand(s.old));
            const QString undone = differences(times, ref);
            if (!undone.isEmpty())
                QFAIL(qPrintable(QStringLiteral("round %1, undo %2: %3").arg(round).arg(undo.size()).arg(undone)));
        }
        // Only spans can differ from the start, where a removal joined pieces of a burst.
        QCOMPARE(ref.size(), original.size());
        // When a removal brings pieces with spans 5 and 9 together, both become 9, and putting the
        // removed bytes back between them does not bring the 5 back. Times and origins must return
        // exactly.
        for (size_t i = 0; i < ref.size(); ++i) {
            QCOMPARE(ref[i].time, original[i].time);
            QCOMPARE(ref[i].origin, original[i].origin);
        }
    }
}

void TestHexArrivalTimes::appendsStayWithinTwentyFourBytesPerBurst() {
    HexArrivalTimes times;
    const qint64 bursts = 100000;
    // Each burst has a time of its own, so none join although the origins follow on, and the
    // record must hold all 100000. The limit checked below is then 2400000 bytes for the whole
    // record, any spare room that memoryBytes() counts included.
    for (qint64 i = 0; i < bursts; ++i)
        times.append(7, i + 1, 0, 7 * i);
    QCOMPARE(times.recordCount(), bursts);
    QVERIFY2(times.memoryBytes() <= 24 * bursts, qPrintable(QString::number(times.memoryBytes())));
}

// No application object is made, so these tests cannot rely on an event loop. The moc output is
// included below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_APPLESS_MAIN(TestHexArrivalTimes)
#include "tst_hexarrivaltimes.moc"
