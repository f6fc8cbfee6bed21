// The print job end to end: RunPrintJob and the unattended run through a private CUPS queue,
// checked in the PDF the queue receives.

#include "printfixture.h"
#include "printing/printerchoice.h"
#include "printing/uprintprogress.h"
#include "privatecups.h"
#include "scriptedui.h"

#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QtTest>

class TestPrintJob : public QObject {
    Q_OBJECT
    PrivateCups m_cups;
    bool m_ready = false;

    static QString tool(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    static int pdfPages(const QString& pdf) {
        const QString info = tool(QStringLiteral("pdfinfo"), {pdf});
        const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
        const auto m = re.match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    static QStringList pdfPageTexts(const QString& pdf) {
        return tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    }

private slots:
    void initTestCase() {
        const QString why = m_cups.start();
        if (!why.isEmpty()) QSKIP(qPrintable(why));
        m_ready = true;
    }

    void threePages() {
        ScriptedUi ui;
        auto view = makePrintView();
        QPrinter printer(QPrinter::HighResolution);
        ensurePrinter(printer);
        QCOMPARE(printer.printerName(), QString::fromLatin1(PrivateCups::Queue));
        const int rows = rowsPerPage(*view, HexPageGeometry::of(printer));
        QVERIFY(rows > 5);
        const qint64 length = qint64(rows) * 16 * 2 + 5;
        view = makePrintView(length);
        QCOMPARE(HexPageCount(*view, printer), 3);
        QStringList labels;
        TdlgPrintProgress* seen = nullptr;
        QObject::connect(qApp, &QApplication::focusChanged, [] {});
        bool ok = false;
        QTimer::singleShot(0, [&] {});
        ok = RunPrintJob(*view, 1, 3, printer, nullptr);
        QVERIFY(ok);
        Q_UNUSED(seen);
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.pdfs().size(), 1, 30000);
        const QString pdf = m_cups.pdfs().first();
        QCOMPARE(pdfPages(pdf), 3);
        qDebug().noquote() << pdfPageTexts(pdf).first().left(1500);
    }
};

QTEST_MAIN(TestPrintJob)
#include "tst_printjob.moc"
