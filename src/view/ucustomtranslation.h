#pragma once
// The custom translation editor (TdlgEditCustomTranslation) and the command that shows it.

#include <functional>

class QWidget;
class THexEditorEx;

class CustomTranslationCommands {
public:
    // The editor replaces the application's idle handler while it is open: `swapIdleHandler`
    // installs the given handler and returns the previous one.
    using IdleHandler = std::function<void(bool& done)>;
    using IdleSwap = std::function<IdleHandler(IdleHandler)>;

    CustomTranslationCommands(THexEditorEx& incoming, THexEditorEx& outgoing, QWidget* dialogParent,
                              IdleSwap swapIdleHandler);
    ~CustomTranslationCommands();

    void acViewTranslationEditCustomExecute();

private:
    THexEditorEx& m_incoming;
    THexEditorEx& m_outgoing;
    QWidget* m_dialogParent;
    IdleSwap m_swapIdleHandler;
};
