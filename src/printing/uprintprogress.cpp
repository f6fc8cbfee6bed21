/*
 * Prints on the dialog's own thread, one page per turn of a loop. The first show posts JobMessage,
 * and its arrival starts runJob, which lets pending events run before each page so that the label
 * repaints and Cancel gets through. During a run Button2Click only leaves a flag; the loop sees
 * it, and the final step aborts or ends the spool job and closes the dialog.
 */
#include "printing/uprintprogress.h"

#include "core/exception.h"
#include "core/guard.h"
#include "hexview/widget/hexeditor.h"
#include "hexview/widget/hexpages.h"
#include "printing/printerchoice.h"
#include "printing/printspool.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

TdlgPrintProgress::TdlgPrintProgress(THexEditorEx& view, int firstPage, int lastPage, QPrinter& printer,
                                     QWidget* parent)
    : QDialog(parent)
    , lbPrinting(new QLabel(QStringLiteral("From:"), this))
    , ProgressBar1(new QProgressBar(this))
    , Button2(new QPushButton(QStringLiteral("Cancel"), this))
    , m_view(view)
    , m_printer(printer)
    , m_first(firstPage)
    , m_last(lastPage) {
    setObjectName(QStringLiteral("dlgPrintProgress"));
    setWindowTitle(QStringLiteral("Printing..."));
    setModal(true);
    lbPrinting->setObjectName(QStringLiteral("lbPrinting"));
    lbPrinting->setAlignment(Qt::AlignCenter);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(lbPrinting);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Button2, 0, Qt::AlignHCenter);
    resize(227, 81);
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
}

void TdlgPrintProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // One dialog runs one job, however often it is shown.
    if (m_posted) return;
    m_posted = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(JobMessage)));
}

bool TdlgPrintProgress::event(QEvent* event) {
    if (event->type() == QEvent::Type(JobMessage)) {
        // A Cancel that arrived before this message has closed the dialog already, so the job must
        // not start.
        if (!m_cancel) guarded([this] { runJob(); });
        return true;
    }
    return QDialog::event(event);
}

void TdlgPrintProgress::Button2Click() {
    m_cancel = true;
    m_result = QDialog::Rejected;
    // While the job runs its loop sees the flag; otherwise (the job never started) close.
    if (!m_running) done(QDialog::Rejected);
}

// QDialog's own reject would close the dialog while runJob is still working; this way Esc waits
// for the loop as Cancel does.
void TdlgPrintProgress::reject() {
    Button2Click(); // Esc
}

void TdlgPrintProgress::closeEvent(QCloseEvent* event) {
    // The close box does not cancel: the job runs to its end and then closes the dialog.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TdlgPrintProgress::runJob() {
    ensurePrinter(m_printer);
    PrintSpool job(m_printer);
    job.begin(QString::fromLatin1(PrintJobTitle));
    // Set only once the job has begun. If one of the calls above throws, the dialog stays open,
    // and Cancel or the close box can still close it.
    m_running = true;
    m_result = QDialog::Accepted;
    bool pageFailed = false;
    int pagesDrawn = 0;
    std::exception_ptr failure;
    try {
        if (m_last >= m_first) {
            ProgressBar1->setRange(m_first, m_last);
        } else {
            ProgressBar1->setRange(0, 1); // nothing to print: shown as done
            ProgressBar1->setValue(1);
        }
        for (int page = m_first; page <= m_last; ++page) {
            ProgressBar1->setValue(page);
            lbPrinting->setText(QStringLiteral("Printing page %1 of %2").arg(page).arg(m_last));
            emit pageStarting(page);
            QCoreApplication::processEvents();
            if (m_cancel) break;
            try {
                HexPrintPage(m_view, job.painter(), page);
            } catch (...) {
                // Ends the loop without keeping the exception. If page 3 of 5 fails, two pages
                // were drawn, so the job is still ended and not aborted, but the result is
                // Rejected.
                pageFailed = true;
                break;
            }
            ++pagesDrawn;
            emit pagePrinted(page);
            // Not after the last page, which would add an empty sheet.
            if (page != m_last && !job.newPage()) throw Exception(QStringLiteral("Printing Failed"));
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // Final step, whatever happened above. A cancelled job, and one that drew no page, leave
    // nothing at the printer.
    m_running = false;
    if (m_cancel || pagesDrawn == 0) {
        job.abort();
    } else {
        try {
            job.end();
        } catch (...) {
            // The first failure is the one passed on; an error from ending the job does not
            // replace it.
            if (!failure) failure = std::current_exception();
        }
    }
    // A job the queue refused, or one a failure cut short, did not print.
    if (m_cancel || pageFailed || failure) m_result = QDialog::Rejected;
    done(m_result);
    // Comes after done, so the dialog is already closed when guarded receives the failure.
    if (failure) std::rethrow_exception(failure);
}

bool RunPrintJob(THexEditorEx& view, int firstPage, int lastPage, QPrinter& printer, QWidget* parent) {
    TdlgPrintProgress dialog(view, firstPage, lastPage, printer, parent);
    const int result = dialog.exec();
    return result == QDialog::Accepted && !dialog.cancelled();
}
