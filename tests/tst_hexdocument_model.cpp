// Every per-byte fact of the byte document (value, arrival time, change mark), its caret and
// its selection, against a plain model over random runs of all its edits with undo and redo.

#include "documentmodel.h"

#include <QRandomGenerator>
#include <QtTest>

class TestHexDocumentModel : public QObject {
    Q_OBJECT
private slots:
    void randomRunsMatchModel_data();
    void randomRunsMatchModel();
};

void TestHexDocumentModel::randomRunsMatchModel_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 7u, 42u, 2026u, 20240611u, 987654321u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

void TestHexDocumentModel::randomRunsMatchModel() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    DocumentModelRun run([&](quint32 bound) { return random.bounded(bound); });
    std::array<int, 18> seen{};
    for (int step = 0; step < 5000; ++step) {
        const QString difference = run.step();
        if (!difference.isEmpty()) QFAIL(qPrintable(QStringLiteral("step %1, %2").arg(step).arg(difference)));
        ++seen[size_t(run.lastOperation())];
    }
    // Every operation had its turn.
    for (int op = 0; op < int(seen.size()); ++op)
        QVERIFY2(seen[size_t(op)] > 0, qPrintable(QString::number(op)));
}

QTEST_GUILESS_MAIN(TestHexDocumentModel)
#include "tst_hexdocument_model.moc"
