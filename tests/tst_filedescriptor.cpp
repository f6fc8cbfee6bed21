// The descriptor owner: every way an owner's descriptor ends closes it exactly once, a handed
// on descriptor stays open with its new owner, and close() reports the error of a failed close.
// Whether a number is open is asked of the system (F_GETFD), on the two ends of a pipe.
#include "core/filedescriptor.h"

#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

using files::FileDescriptor;

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

bool isClosed(int fd) {
    errno = 0;
    return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// `owner` starts with the pipe's read end, `other` with its write end.
struct Owners {
    std::optional<FileDescriptor> owner;
    FileDescriptor other;
    std::optional<FileDescriptor> taken; // where a descriptor handed on goes
    int closeResult = 0;
};

using Action = std::function<void(Owners&)>;

} // namespace

Q_DECLARE_METATYPE(Action)

class TestFileDescriptor : public QObject {
    Q_OBJECT
private slots:
    void ownershipEnds_data();
    void ownershipEnds();
    void closeReportsTheError();
};

void TestFileDescriptor::ownershipEnds_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("handedOn");   // the read end lives on in `taken`
    QTest::addColumn<bool>("holdsOther"); // the owner now holds the write end

    QTest::newRow("destroyed") << Action([](Owners& o) { o.owner.reset(); }) << false << false;
    QTest::newRow("reset") << Action([](Owners& o) { o.owner->reset(); }) << false << false;
    QTest::newRow("reset to another")
        << Action([](Owners& o) { o.owner->reset(o.other.release()); }) << false << true;
    QTest::newRow("moved over") << Action([](Owners& o) { *o.owner = std::move(o.other); }) << false << true;
    QTest::newRow("closed") << Action([](Owners& o) { o.closeResult = o.owner->close(); }) << false << false;
    QTest::newRow("released") << Action([](Owners& o) { o.taken.emplace(o.owner->release()); }) << true
                              << false;
    QTest::newRow("moved out") << Action([](Owners& o) { o.taken.emplace(std::move(*o.owner)); }) << true
                               << false;
    QTest::newRow("moved onto itself") << Action([](Owners& o) {
        FileDescriptor& self = *o.owner;
        self = std::move(self);
        o.taken.emplace(std::move(self));
    }) << true << false;
}

void TestFileDescriptor::ownershipEnds() {
    QFETCH(Action, action);
    QFETCH(bool, handedOn);
    QFETCH(bool, holdsOther);
    int ends[2];
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    const int held = ends[0];
    const int other = ends[1];
    Owners o;
    o.owner.emplace(held);
    o.other.reset(other);

    action(o);
    QCOMPARE(o.closeResult, 0);
    QCOMPARE(isOpen(held), handedOn);
    QVERIFY(isOpen(other));
    if (o.owner) {
        QCOMPARE(o.owner->get(), holdsOther ? other : -1);
        QCOMPARE(bool(*o.owner), holdsOther);
    }
    QCOMPARE(o.other.get(), holdsOther ? -1 : other);

    // The lowest free number comes next: an owner that closed the read end again would
    // close this pipe.
    int again[2];
    QCOMPARE(::pipe2(again, O_CLOEXEC), 0);
    const FileDescriptor reusedRead(again[0]);
    const FileDescriptor reusedWrite(again[1]);
    o.owner.reset();
    o.other.reset();
    QVERIFY(isOpen(reusedRead.get()));
    QVERIFY(isOpen(reusedWrite.get()));
    QVERIFY(isClosed(other));
    if (handedOn) {
        QCOMPARE(o.taken->get(), held);
        o.taken.reset();
        QVERIFY(isClosed(held));
    }
}

void TestFileDescriptor::closeReportsTheError() {
    int ends[2];
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    FileDescriptor write(ends[1]);
    FileDescriptor read(ends[0]);
    QCOMPARE(read.close(), 0);
    QVERIFY(isClosed(ends[0]));
    QVERIFY(!read);
    QCOMPARE(read.close(), 0); // nothing left to close

    // A number that is not open: its close fails, and the owner lets it go all the same.
    FileDescriptor stale(ends[0]);
    QCOMPARE(stale.close(), EBADF);
    QCOMPARE(stale.get(), -1);
    QVERIFY(isOpen(ends[1]));
}

QTEST_APPLESS_MAIN(TestFileDescriptor)
#include "tst_filedescriptor.moc"
