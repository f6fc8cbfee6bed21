// Bytes that arrive on the port while a long Replace All or Convert runs: they are appended
// after it, in order, none lost, and the command does not touch them.

#include "dialogdriver.h"
#include "document/editcommands.h"
#include "document/searchcommands.h"
#include "document/uconvert.h"
#include "document/ufind.h"
#include "hexview/translation.h"
#include "linkrig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <chrono>
#include <memory>

namespace {

// The link's pieces with the search and edit commands on the incoming view.
struct Rig : LinkRig {
    SearchCommands commands{incoming.document(), {}};
    EditCommands edit{incoming, {}};
};

// A line's pace: a block of the counter, then this pause.
constexpr std::chrono::microseconds LinePause{500};

// The counter bytes that followed the command's result: the first `before` went through
// `map` (they were in the document when the command started), the rest arrived behind it.
QByteArray mappedThenRaw(qint64 before, qint64 written, const std::function<QByteArray(uint8_t)>& map) {
    const QByteArray counter = CounterWriter::expected(written);
    QByteArray tail;
    for (qint64 i = 0; i < before; ++i)
        tail += map(uint8_t(counter.at(i)));
    return tail + counter.mid(before);
}

void openWith(Rig& rig, const QByteArray& original) {
    rig.in().appendBytes(original.constData(), original.size());
    rig.press();
}

} // namespace

class TestEditDialogsReceiving : public QObject {
    Q_OBJECT
private slots:
    void bytesArrivingDuringReplaceAllFollowIt();
    void bytesArrivingDuringConvertFollowIt();
};

void TestEditDialogsReceiving::bytesArrivingDuringReplaceAllFollowIt() {
    Rig rig;
    REQUIRE_RIG(rig);
    // Every 16th byte is 41h; Replace All doubles each, also any counter byte 41h it met.
    QByteArray original(4 << 20, 'x');
    for (qsizetype i = 0; i < original.size(); i += 16)
        original[i] = 'A';
    openWith(rig, original);
    QVERIFY(rig.cp.connected());

    // Some counter bytes arrive while the dialog is still open; the rest after the click.
    std::unique_ptr<CounterWriter> writer;
    qint64 atClick = -1;
    DialogDriver<TdlgReplace> driver([&](TdlgReplace& d) {
        d.edFind->setText(QStringLiteral("41"));
        d.edReplace->setText(QStringLiteral("41 41"));
        writer = std::make_unique<CounterWriter>(rig.farEnd, LinePause);
        QTRY_VERIFY_WITH_TIMEOUT(rig.in().dataLength() >= original.size() + 1024, 10000);
        atClick = rig.in().dataLength();
        d.Button3->click();
    });
    guarded([&] { rig.commands.acEditReplaceExecute(); });
    QVERIFY(writer);
    const qint64 written = writer->stop();
    QCOMPARE(rig.ui.errors, QStringList());
    QCOMPARE(rig.ui.messages.size(), 1);

    const QByteArray replaced = QByteArray(original).replace('A', "AA");
    const auto doubled = [](uint8_t c) { return c == 'A' ? QByteArray("AA") : QByteArray(1, char(c)); };
    const QByteArray tail = mappedThenRaw(atClick - original.size(), written, doubled);
    QTRY_COMPARE_WITH_TIMEOUT(rig.in().dataLength(), replaced.size() + tail.size(), 10000);
    const QByteArray data = rig.in().wholeData();
    QVERIFY(data.startsWith(replaced));
    QCOMPARE(data.mid(replaced.size()), tail);
}

void TestEditDialogsReceiving::bytesArrivingDuringConvertFollowIt() {
    Rig rig;
    REQUIRE_RIG(rig);
    QByteArray original(16 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < original.size(); ++i)
        original[i] = char(0x80 + (i % 128));
    openWith(rig, original);
    QVERIFY(rig.cp.connected());

    // The writer starts as OK is clicked, with no event in between: every counter byte
    // arrives after the click. (One arriving before would be selected and converted alone.)
    std::unique_ptr<CounterWriter> writer;
    qint64 atClick = -1;
    DialogDriver<TdlgConvert> driver([&](TdlgConvert& d) {
        d.cbTo->setCurrentIndex(d.cbTo->findData(int(tkDos8)));
        writer = std::make_unique<CounterWriter>(rig.farEnd, LinePause);
        atClick = rig.in().dataLength();
        d.Button1->click();
    });
    // The received bursts are selected as they come; convert the whole data.
    rig.in().clearSelection();
    guarded([&] { rig.edit.acEditConvertExecute(); });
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
    QCOMPARE(atClick, original.size());
    const QByteArray tail = mappedThenRaw(atClick - original.size(), written, toDos);
    QTRY_COMPARE_WITH_TIMEOUT(rig.in().dataLength(), converted.size() + tail.size(), 10000);
    const QByteArray data = rig.in().wholeData();
    QVERIFY(data.startsWith(converted));
    QCOMPARE(data.mid(converted.size()), tail);
}

QTEST_MAIN(TestEditDialogsReceiving)
#include "tst_editdialogs_receiving.moc"
