#pragma once
// One print job that can be abandoned: the pages go into a temporary PDF laid out like the
// printer's pages, ending hands that file to the printer's CUPS queue, aborting throws it
// away, so a cancelled job leaves nothing at the printer. A file output is drawn directly.

#include <QPainter>
#include <QTemporaryDir>
#include <memory>

class QPrinter;

class PrintSpool {
public:
    explicit PrintSpool(QPrinter& printer);
    ~PrintSpool(); // aborts a job still open

    void begin(const QString& title); // throws when the job cannot start
    bool isOpen() const { return m_painter.isActive(); }
    QPainter& painter() { return m_painter; }
    bool newPage();
    void end(); // hands the job over; throws when the printer refuses it
    void abort();

private:
    QPrinter& m_printer;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QPrinter> m_file;
    QPainter m_painter;
    QString m_title;
};
