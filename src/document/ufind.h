#pragma once
// The find dialog and its settings record.

#include <QByteArray>
#include <QString>

// The last find settings; the find dialog fills it, Find Next reads FindData.
struct TFindRec {
    QString FindText;
    QByteArray FindData;
    bool IgnoreCase = false;
    bool IsText = false;
};
