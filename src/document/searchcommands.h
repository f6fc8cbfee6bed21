#pragma once
// The Edit menu's search commands on the incoming view: Find, Find Next and Replace, with
// the settings they remember (last find and replace settings) for as long as the window that
// owns this object.

#include "core/command.h"
#include "document/ufind.h"
#include "document/ureplace.h"

#include <QString>

class HexDocument;

class SearchCommands {
public:
    SearchCommands(HexDocument& document, ShellContext context);
    ~SearchCommands();

    QList<Command> commands();

    void acEditFindExecute();
    void acEditFindNextExecute();
    void acEditReplaceExecute();

    TFindRec FindRec;
    TReplaceRec ReplaceRec;

private:
    void showReplaceProgress(qint64 index, int& shown);

    HexDocument& m_document;
    ShellContext m_context;
};

// The progress of a replacement at `index` in data of `length` bytes: index * 100 / length,
// rounded to the nearest whole number, a half to the even one; -1 for empty data.
int ReplaceProgressPercent(qint64 index, qint64 length);
