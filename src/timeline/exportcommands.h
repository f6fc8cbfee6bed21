#pragma once
// File > "Export Timeline...": the line's record as text or CSV, all rows or the rows the
// timeline panel has selected, written through the file layer with progress in the shell's
// progress panel.

#include "core/command.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace capture {
class CaptureSource;
}

namespace timeline {

class TimelineExportCommands {
public:
    // The record in use (none: nothing to export).
    using RecordSource = std::function<const capture::CaptureSource*()>;
    // Runs of rows [first, last) of the timeline, rising and apart; none or empty: every row.
    using SelectedRows = std::function<std::vector<std::pair<qint64, qint64>>()>;

    // The save dialog's filters; the index of the one chosen picks the format.
    static const QString Filter;

    TimelineExportCommands(RecordSource record, ShellContext context);

    QList<Command> commands();
    // The timeline panel's selection, when there is a panel.
    void setSelectedRows(SelectedRows selectedRows) { m_selectedRows = std::move(selectedRows); }

    // True when the record has rows to export.
    bool canExport() const;
    void acFileExportTimelineExecute();
    // Writes the rows to `fileName` (CSV or text); a failure is shown here, once, and leaves
    // the old file as it was. True when written.
    bool exportTo(const QString& fileName, bool csv);

    QString FileName; // the name last chosen, offered again

private:
    RecordSource m_record;
    SelectedRows m_selectedRows;
    ShellContext m_context;
};

} // namespace timeline
