#pragma once
// The print job: prints a range of pages of a view as one job on the printer while a small
// modal dialog shows the page being printed and offers Cancel (also Esc).

#include <QDialog>

class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class THexEditorEx;

inline constexpr auto PrintJobTitle = "THexEditorEx Print Job";

class TdlgPrintProgress : public QDialog {
    Q_OBJECT
public:
    TdlgPrintProgress(THexEditorEx& view, int firstPage, int lastPage, QPrinter& printer,
                      QWidget* parent = nullptr);

    QLabel* lbPrinting;
    QProgressBar* ProgressBar1;
    QPushButton* Button2;

    bool cancelled() const { return m_cancel; }
    bool running() const { return m_running; }

signals:
    // The label shows `page` and pending events are about to run.
    void pageStarting(int page);
    // Page `page` was drawn onto the job.
    void pagePrinted(int page);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    static constexpr int JobMessage = 1025; // posted when shown; the job runs when it arrives
    void Button2Click();
    void runJob();

    THexEditorEx& m_view;
    QPrinter& m_printer;
    int m_first;
    int m_last;
    bool m_cancel = false;
    bool m_running = false;
    bool m_posted = false;
    int m_result = QDialog::Rejected;
};

// Shows the dialog and prints pages firstPage..lastPage (an empty range when last < first);
// true when every page was printed, nobody cancelled and the printer took the job.
bool RunPrintJob(THexEditorEx& view, int firstPage, int lastPage, QPrinter& printer, QWidget* parent);
