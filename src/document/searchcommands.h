#pragma once
// The Edit menu's search commands on the incoming view: Find, Find Next, Replace, Goto and
// Convert. The settings they remember (find record, goto text) belong to the main window.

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

private:
    THexEditorEx& m_view;
    TFindRec& m_findRec;
    QString& m_gotoText;
    QWidget* m_dialogParent;
    std::function<void()> m_resetProgress;
};
