#pragma once
// The Edit menu's search commands on the incoming view: Find, Find Next, Replace, Goto and
// Convert. The settings they remember (find record, goto text) belong to the main window;
// the last replace settings live here, as long as the window that owns this object.

#include "document/ureplace.h"

#include <QString>
#include <functional>

class QWidget;
class THexEditorEx;
struct TFindRec;

class SearchCommands {
public:
    // `resetProgress` puts the status bar's progress panel back to "-".
    SearchCommands(THexEditorEx& view, TFindRec& findRec, QString& gotoText, QWidget* dialogParent,
                   std::function<void()> resetProgress);
    ~SearchCommands();

    void acEditFindExecute();
    void acEditFindNextExecute();
    void acEditReplaceExecute();
    void acEditGotoExecute();
    void acEditConvertExecute();

    TReplaceRec ReplaceRec;

private:
    void showReplaceProgress(qint64 index, int& shown);

    THexEditorEx& m_view;
    TFindRec& m_findRec;
    QString& m_gotoText;
    QWidget* m_dialogParent;
    std::function<void()> m_resetProgress;
};

// The progress of a replacement at `index` in data of `length` bytes: index * 100 / length,
// rounded to the nearest whole number, a half to the even one; -1 for empty data.
int ReplaceProgressPercent(qint64 index, qint64 length);
