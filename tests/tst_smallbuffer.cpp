// SmallBuffer: values in place up to its bound and on the heap past it, deep copies, moves
// that empty their source, and assignments from itself.

#include "hexview/smallbuffer.h"

#include <QTest>
#include <vector>

namespace {

// Runs a one-byte and a three-number element type through the same template checks. Each value is
// computed from its index and a seed: made() fills a buffer with such values, and holds() computes
// them again to compare. Sizes come as rows from place_data() and sizePairs(), and the test slots
// hand each row to a check once per buffer type. The defaulted equality is what lets std::equal
// compare these structs.
struct Triple {
    qint64 a, b, c;
    bool operator==(const Triple&) const = default;
};

using Bytes = SmallBuffer<uint8_t, 24>; // the old bytes of an undo step
using Triples = SmallBuffer<Triple, 1>; // the times of an undo step

// Sizes named by where they stand against the bound, so each row runs for both kinds.
enum Size { Empty, One, Full, Past, Large };

// Past is the smallest size that no longer fits in place. With a bound of 1, One and Full are the
// same size, so those rows repeat each other.
template <typename Buffer> qint64 count(Size size) {
    switch (size) {
    case Empty:
        return 0;
    case One:
        return 1;
    case Full:
        return Buffer::InPlace;
    case Past:
        return Buffer::InPlace + 1;
    case Large:
        return 5000;
    }
    return 0;
}

// Another seed changes every value, so contents left from before an assignment show up. With seed
// 1, index 2 gives {2, 7, -3}; as a byte, index 40 gives 281, which wraps to 25.
template <typename T> T value(qint64 i, int seed) {
    if constexpr (std::is_same_v<T, Triple>)
        return {i, i * 3 + seed, -i - seed};
    else
        return T(i * 7 + seed);
}

// The element type is read off data() inside decltype, which is not evaluated, so the null pointer
// of an empty buffer is never followed.
template <typename Buffer> auto filled(Size size, int seed) {
    using T = std::remove_cvref_t<decltype(*Buffer().data())>;
    std::vector<T> values;
    for (qint64 i = 0; i < count<Buffer>(size); ++i)
        values.push_back(value<T>(i, seed));
    return values;
}

// For Empty the loop does not run, so the pointer that resize() returns is not written through.
template <typename Buffer> Buffer made(Size size, int seed) {
    const auto values = filled<Buffer>(size, seed);
    Buffer buffer;
    auto* to = buffer.resize(qint64(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        to[i] = values[i];
    return buffer;
}

template <typename Buffer> bool holds(const Buffer& buffer, Size size, int seed) {
    const auto expected = filled<Buffer>(size, seed);
    const auto values = buffer.values();
    // The size is compared first: std::equal gets no end for the expected values and would read
    // past them if the buffer were longer.
    return buffer.size() == qint64(expected.size()) &&
           std::equal(values.begin(), values.end(), expected.begin());
}

// Gives 25 rows. "from" is the size of the source, "to" the size the target had before the
// assignment.
void sizePairs() {
    QTest::addColumn<Size>("from");
    QTest::addColumn<Size>("to");
    const std::pair<const char*, Size> sizes[] = {
        {"empty", Empty}, {"one", One}, {"full", Full}, {"past", Past}, {"large", Large}};
    for (const auto& [fromName, from] : sizes)
        for (const auto& [toName, to] : sizes)
            QTest::addRow("%s over %s", fromName, toName) << from << to;
}

template <typename Buffer> void checkPlace(Size size) {
    Buffer buffer = made<Buffer>(size, 1);
    QVERIFY(holds(buffer, size, 1));
    QCOMPARE(buffer.isInPlace(), count<Buffer>(size) <= Buffer::InPlace);
    QCOMPARE(buffer.isEmpty(), size == Empty);
    QCOMPARE(buffer.data() == nullptr, size == Empty);
    // Resizing drops what was kept, either way across the bound.
    buffer.resize(count<Buffer>(size == Large ? One : Large));
    QCOMPARE(buffer.isInPlace(), size == Large);
    // A negative size has to act as zero.
    buffer.resize(-3);
    QVERIFY(buffer.isEmpty() && buffer.data() == nullptr);
}

template <typename Buffer> void checkCopy(Size from, Size to) {
    const Buffer source = made<Buffer>(from, 1);
    const Buffer constructed(source);
    QVERIFY(holds(constructed, from, 1));
    Buffer assigned = made<Buffer>(to, 2);
    assigned = source;
    QVERIFY(holds(assigned, from, 1));
    QVERIFY(holds(source, from, 1));
    // Two empty buffers both have a null pointer, so distinct storage can only be asked of the
    // other sizes.
    if (from != Empty) QVERIFY(assigned.data() != source.data() && constructed.data() != source.data());
}

template <typename Buffer> void checkMove(Size from, Size to) {
    Buffer source = made<Buffer>(from, 1);
    // Taken before the move, which clears the source. For values in place it points into the
    // source itself, so it is compared only when the values are on the heap.
    const auto* block = source.data();
    Buffer constructed(std::move(source));
    QVERIFY(holds(constructed, from, 1));
    QVERIFY(source.isEmpty() && source.data() == nullptr);
    // A block on the heap changes hands without a copy.
    if (!constructed.isInPlace()) QCOMPARE(constructed.data(), block);

    Buffer assigned = made<Buffer>(to, 2);
    assigned = std::move(constructed);
    QVERIFY(holds(assigned, from, 1));
    QVERIFY(constructed.isEmpty());
    if (!assigned.isInPlace()) QCOMPARE(assigned.data(), block);
    // A moved-from buffer takes new values.
    constructed = made<Buffer>(to, 3);
    QVERIFY(holds(constructed, to, 3));
}

template <typename Buffer> void checkSelf(Size size) {
    Buffer buffer = made<Buffer>(size, 1);
    Buffer& same = buffer;
    buffer = same;
    QVERIFY(holds(buffer, size, 1));
    buffer = std::move(same);
    QVERIFY(holds(buffer, size, 1));
    // The span points into the buffer's own storage, so assign() must not release or overwrite
    // that before it has read it.
    buffer.assign(buffer.values());
    QVERIFY(holds(buffer, size, 1));
    // An empty span has no tail; subspan(1) on it would be undefined.
    if (size == Empty) return;
    // Its own tail: read before its block goes.
    buffer.assign(buffer.values().subspan(1));
    // Past holds one value more than the bound, so its tail fits in place again and the values
    // must cross from the heap. One leaves a tail of size 0.
    const auto expected = filled<Buffer>(size, 1);
    QCOMPARE(buffer.size(), qint64(expected.size()) - 1);
    QVERIFY(std::equal(expected.begin() + 1, expected.end(), buffer.values().begin()));
}

} // namespace

class TestSmallBuffer : public QObject {
    Q_OBJECT
private slots:
    void place_data();
    void place();
    void copy_data() { sizePairs(); }
    void copy();
    void move_data() { sizePairs(); }
    void move();
    void selfAssign_data() { place_data(); }
    void selfAssign();
};

void TestSmallBuffer::place_data() {
    QTest::addColumn<Size>("size");
    QTest::newRow("empty") << Empty;
    QTest::newRow("one") << One;
    QTest::newRow("full") << Full;
    QTest::newRow("past") << Past;
    QTest::newRow("large") << Large;
}

void TestSmallBuffer::place() {
    QFETCH(Size, size);
    checkPlace<Bytes>(size);
    checkPlace<Triples>(size);
}

void TestSmallBuffer::copy() {
    QFETCH(Size, from);
    QFETCH(Size, to);
    checkCopy<Bytes>(from, to);
    checkCopy<Triples>(from, to);
}

void TestSmallBuffer::move() {
    QFETCH(Size, from);
    QFETCH(Size, to);
    checkMove<Bytes>(from, to);
    checkMove<Triples>(from, to);
}

void TestSmallBuffer::selfAssign() {
    QFETCH(Size, size);
    checkSelf<Bytes>(size);
    checkSelf<Triples>(size);
}

QTEST_APPLESS_MAIN(TestSmallBuffer)
#include "tst_smallbuffer.moc"
