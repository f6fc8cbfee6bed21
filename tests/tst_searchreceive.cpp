// Bytes that arrive on the port while a long Replace All or Convert runs: they are appended
// after it, in order, none lost, and the command does not touch them.

#include "comport/comport.h"
#include "core/guard.h"
#include "dialogdriver.h"
#include "document/searchcommands.h"
#include "document/uconvert.h"
#include "document/ufind.h"
#include "hexview/translation.h"
#include "hexview/widget/hexeditor.h"
#include "linkrig.h"
#include "ptypair.h"
#include "scriptedui.h"
#include "serial/seriallink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The link's pieces with the search commands on the incoming view.
struct Rig : LinkRig {
    TFindRec findRec;
    QString gotoText;
    SearchCommands commands{incoming, findRec, gotoText, nullptr, {}};
};

// Writes a rolling counter (byte i is i mod 256) to the far end from its own thread until
// stopped, so lost, doubled or reordered bytes show.
class CounterWriter {
public:
    explicit CounterWriter(int fd)
        : m_thread([this, fd] { run(fd); }) {}
    ~CounterWriter() { stop(); }
    // Returns how many bytes were written in all.
    qint64 stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_written;
    }

private:
    void run(int fd) {
        char block[512];
        while (!m_stop) {
            for (int i = 0; i < int(sizeof block); ++i)
                block[i] = char((m_written + i) & 0xFF);
            if (!PtyPair::writeAll(fd, QByteArray(block, sizeof block))) return;
            m_written += qint64(sizeof block);
            std::this_thread::sleep_for(std::chrono::microseconds(500)); // a line, not a flood
        }
    }

    std::atomic<bool> m_stop{false};
    qint64 m_written = 0; // read only after the thread ended
    std::thread m_thread;
};

// The bytes behind the command's own result: the first k counter bytes went through `map`
// (they came in while the dialog was still open), the rest arrived untouched, behind it.
// True when the tail is exactly such a sequence of `written` counter bytes.
bool mappedThenRaw(const QByteArray& tail, qint64 written, const std::function<QByteArray(uint8_t)>& map) {
    qsizetype j = 0;
    bool mapped = true;
    for (qint64 i = 0; i < written; ++i) {
        const uint8_t c = uint8_t(i & 0xFF);
        const QByteArray converted = map(c);
        // A raw byte differs from its mapped form unless the command leaves it alone anyway.
        if (mapped && tail.mid(j, converted.size()) == converted) {
            j += converted.size();
            continue;
        }
        mapped = false;
        if (j >= tail.size() || uint8_t(tail.at(j)) != c) return false;
        ++j;
    }
    return j == tail.size();
}

void openWith(Rig& rig, const QByteArray& original) {
    rig.in().appendBytes(original.constData(), original.size());
    guarded([&] { rig.link.Open_btnClick(); });
}

} // namespace

class TestSearchReceive : public QObject {
    Q_OBJECT
private slots:
    void bytesArrivingDuringReplaceAllFollowIt();
    void bytesArrivingDuringConvertFollowIt();
};

void TestSearchReceive::bytesArrivingDuringReplaceAllFollowIt() {
    Rig rig;
    if (!rig.ready()) QSKIP("socat pty pair not available");
    // Every 16th byte is 41h; Replace All doubles each, also any counter byte 41h it met.
    QByteArray original(4 << 20, 'x');
    for (qsizetype i = 0; i < original.size(); i += 16)
        original[i] = 'A';
    openWith(rig, original);
    QVERIFY(rig.cp.connected());

    std::unique_ptr<CounterWriter> writer;
    DialogDriver<TdlgReplace> driver([&](TdlgReplace& d) {
        d.edFind->setText(QStringLiteral("41"));
        d.edReplace->setText(QStringLiteral("41 41"));
        writer = std::make_unique<CounterWriter>(rig.farEnd);
        d.Button3->click();
    });
    guarded([&] { rig.commands.acEditReplaceExecute(); });
    QVERIFY(writer);
    const qint64 written = writer->stop();
    QCOMPARE(rig.ui.errors, QStringList());
    QCOMPARE(rig.ui.messages.size(), 1);

    const QByteArray replaced = QByteArray(original).replace('A', "AA");
    const auto doubled = [](uint8_t c) { return c == 'A' ? QByteArray("AA") : QByteArray(1, char(c)); };
    QTRY_VERIFY_WITH_TIMEOUT(rig.in().dataLength() >= replaced.size() + written, 10000);
    const QByteArray data = rig.in().wholeData();
    QVERIFY(data.startsWith(replaced));
    QVERIFY(mappedThenRaw(data.mid(replaced.size()), written, doubled));
}

void TestSearchReceive::bytesArrivingDuringConvertFollowIt() {
    Rig rig;
    if (!rig.ready()) QSKIP("socat pty pair not available");
    QByteArray original(16 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < original.size(); ++i)
        original[i] = char(0x80 + (i % 128));
    openWith(rig, original);
    QVERIFY(rig.cp.connected());

    std::unique_ptr<CounterWriter> writer;
    DialogDriver<TdlgConvert> driver([&](TdlgConvert& d) {
        d.cbTo->setCurrentIndex(d.cbTo->findData(int(tkDos8)));
        writer = std::make_unique<CounterWriter>(rig.farEnd);
        d.Button1->click();
    });
    // The received chunks are selected as they come; convert the whole data.
    rig.in().clearSelection();
    guarded([&] { rig.commands.acEditConvertExecute(); });
    QVERIFY(writer);
    const qint64 written = writer->stop();
    QCOMPARE(rig.ui.errors, QStringList());

    QByteArray converted = original;
    const CustomTranslationTables& custom = *CustomTranslationTables::identity();
    translation::convert(reinterpret_cast<uint8_t*>(converted.data()), size_t(converted.size()), tkAsIs,
                         tkDos8, custom);
    const auto toDos = [&custom](uint8_t c) {
        return QByteArray(1, char(translation::encode(tkDos8, c, custom)));
    };
    QTRY_VERIFY_WITH_TIMEOUT(rig.in().dataLength() >= converted.size() + written, 10000);
    const QByteArray data = rig.in().wholeData();
    QCOMPARE(data.size(), converted.size() + written);
    QVERIFY(data.startsWith(converted));
    QVERIFY(mappedThenRaw(data.mid(converted.size()), written, toDos));
}

QTEST_MAIN(TestSearchReceive)
#include "tst_searchreceive.moc"
