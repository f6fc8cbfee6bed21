#pragma once
// The custom translation editor (TdlgEditCustomTranslation), the runner that shows it and
// the command that edits the custom translation pair both views share.

#include "core/command.h"
#include "hexview/translation.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QTabBar;
class QToolBar;
class THexEditor;
class THexEditorEx;

class TdlgEditCustomTranslation : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 447;
    static constexpr int ClientHeight = 306;
    using Table = std::array<uint8_t, 256>;

    // FormCreate: remembers the installed idle handler and installs UpdatePosPanel.
    TdlgEditCustomTranslation(QWidget* owner, IdleHandlerSwap swapIdleHandler);
    // FormDestroy: puts the remembered idle handler back.
    ~TdlgEditCustomTranslation() override;

    // Working tables: tab 0 "From Windows Codepage", tab 1 "To Windows Codepage".
    std::array<Table, 2> Tables;

    void StoreTable(int tab);
    void ShowTable(int tab);
    void TabSet1Change(int newTab); // the strip still shows the old tab while this runs
    void btnLoadClick();
    void btnSaveClick();
    void btnAutoClick();
    void UpdatePosPanel(bool& done);
    int currentTab() const { return m_shownTab; }

    QToolBar* ToolBar1;
    QAction* btnLoad;
    QAction* btnSave;
    QAction* btnAuto;
    THexEditor* HexEditor1;
    QLabel* pnPos;
    QTabBar* TabSet1;
    QPushButton* Button1; // "OK"
    QPushButton* Button2; // "Cancel"

protected:
    void done(int result) override; // FormClose on every way out

private:
    void markValue(uint8_t value);

    int m_shownTab = 0;
    IdleHandlerSwap m_swapIdleHandler;
    IdleHandler m_previousIdleHandler;
};

// Runs the editor on a copy of `tables`; on "OK" writes both working tables back whole and
// returns true.
bool ShowCustomTranslationEditor(CustomTranslationTables& tables, QWidget* owner,
                                 const IdleHandlerSwap& swapIdleHandler);

class CustomTranslationCommands {
public:
    // Owns the one custom pair of the window and hands it to both views' documents.
    CustomTranslationCommands(THexEditorEx& incoming, THexEditorEx& outgoing, ShellContext context);
    ~CustomTranslationCommands();

    QList<Command> commands();

    const CustomTranslationTables& tables() const { return *m_tables; }
    void acViewTranslationEditCustomExecute();

private:
    THexEditorEx& m_incoming;
    THexEditorEx& m_outgoing;
    ShellContext m_context;
    std::shared_ptr<CustomTranslationTables> m_tables;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
