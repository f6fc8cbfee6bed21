#include "view/ucustomtranslation.h"

#include "hexview/widget/hexeditor.h"

CustomTranslationCommands::CustomTranslationCommands(THexEditorEx& incoming, THexEditorEx& outgoing,
                                                     QWidget* dialogParent, IdleSwap swapIdleHandler)
    : m_incoming(incoming)
    , m_outgoing(outgoing)
    , m_dialogParent(dialogParent)
    , m_swapIdleHandler(std::move(swapIdleHandler)) {}

CustomTranslationCommands::~CustomTranslationCommands() = default;

void CustomTranslationCommands::acViewTranslationEditCustomExecute() {}
