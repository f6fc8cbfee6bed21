#include "document/searchcommands.h"

#include "document/ufind.h"
#include "hexview/widget/hexeditor.h"

SearchCommands::SearchCommands(THexEditorEx& view, TFindRec& findRec, QString& gotoText, QWidget* dialogParent,
                               std::function<void()> resetProgress)
    : m_view(view)
    , m_findRec(findRec)
    , m_gotoText(gotoText)
    , m_dialogParent(dialogParent)
    , m_resetProgress(std::move(resetProgress)) {}

SearchCommands::~SearchCommands() = default;

void SearchCommands::acEditFindExecute() {}
void SearchCommands::acEditFindNextExecute() {}
void SearchCommands::acEditReplaceExecute() {}
void SearchCommands::acEditGotoExecute() {}
void SearchCommands::acEditConvertExecute() {}
