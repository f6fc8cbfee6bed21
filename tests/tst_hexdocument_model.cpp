// Every per-byte fact of the byte document (value, arrival times, origin in the received
// stream, change mark), its caret, its selection, its Modified flag and the changes it tells,
// against a plain model over random runs of all its edits with undo, redo, save and reopen, with
// a history that keeps everything or only a few steps.

#include "documentmodel.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TestHexDocumentModel : public QObject {
    Q_OBJECT
private slots:
    void randomRunsMatchModel_data();
    void randomRunsMatchModel();
};

void TestHexDocumentModel::randomRunsMatchModel_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qint64>("maxUndo");
    for (quint32 seed : {1u, 7u, 42u, 2026u, 20240611u, 987654321u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed << (qint64(1) << 30);
    // A few steps fit: the oldest go on most edits, and a redo may push one out.
    for (quint32 seed : {3u, 2027u})
        QTest::newRow(qPrintable(QStringLiteral("%1, small history").arg(seed))) << seed << qint64(400);
}

void TestHexDocumentModel::randomRunsMatchModel() {
    QFETCH(quint32, seed);
    QFETCH(qint64, maxUndo);
    QRandomGenerator random(seed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    DocumentModelRun run([&](quint32 bound) { return random.bounded(bound); }, maxUndo, folder.path());
    std::array<int, DocumentModelRun::Operations> seen{};
    for (int step = 0; step < 5000; ++step) {
        const QString difference = run.step();
        if (!difference.isEmpty()) QFAIL(qPrintable(QStringLiteral("step %1, %2").arg(step).arg(difference)));
        ++seen[size_t(run.lastOperation())];
    }
    // Every operation had its turn.
    for (int op = 0; op < int(seen.size()); ++op)
        QVERIFY2(seen[size_t(op)] > 0, qPrintable(QString::number(op)));
    if (maxUndo < 1000) QVERIFY(run.droppedSteps() > 0);
}

QTEST_GUILESS_MAIN(TestHexDocumentModel)
#include "tst_hexdocument_model.moc"
