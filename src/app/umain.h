#pragma once
// TfmMain: the program's one main window. It composes the two hex views, the serial port
// with its selectors, the command table with menus and toolbar and the status bar, routes
// shortcuts, runs the idle refresh and the close query.

#include "core/command.h"
#include "hexview/hexdocument.h"

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QPainter;
class QPrinter;
class QPushButton;
class QRect;
class QToolBar;
class QToolButton;

class CaptureJournal;
class CustomTranslationCommands;
class EditCommands;
class FileCommands;
class IniFile;
class PrintCommands;
class SearchCommands;
class SerialCommands;
class SerialLink;
class TComComboBox;
class TComPort;
class TFormStorage;
class THexEditorEx;
class TStatusBar;
class ViewLayoutCommands;
namespace capture {
class CaptureSource;
}
namespace timeline {
class TimelineCommands;
class TimelineExportCommands;
} // namespace timeline

// Overrides of the start-up and close routines, for tests that watch the order in which the
// window calls them. An unset member leaves the subsystem's own routine in place.
struct TfmMainSeams {
    std::function<bool()> QuerySaveChanges;
    std::function<void()> StoreBookmarks;
    std::function<void()> RestoreBookmarks;
    // True when the print job it started printed.
    std::function<bool(THexEditorEx& view, QAction* setupCommand, bool autoPrint)> ShowPrintWindow;
    // Application.Terminate: ends the message loop once it runs, with the exit status.
    std::function<void(int exitCode)> RequestTermination;
};

struct TfmMainOptions {
    QStringList arguments;    // command line without the program name
    QString settingsFileName; // empty: "analyzer.xml" in the settings folder (settingslocation.h)
    QString bookmarkFileName; // empty: the executable's base name with ".ini" there
    // Where capture journals live; empty: the user's data folder (AppLocalDataLocation).
    QString journalFolder;
    bool receiveJournal = true; // off only to measure what the journal costs
    TfmMainSeams seams;
};

class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int ProgressPanel = 7;
    static constexpr int ImageCount = CommandImageCount;

    explicit TfmMain(TfmMainOptions options = {}, QWidget* parent = nullptr);
    ~TfmMain() override;

    QList<QIcon> ImageList1; // the command images, indexed by CommandImage

    // ---- the command table ActionList1
    std::array<QAction*, TranslationKindCount> TranslationCommands{}; // indexed by kind
    QList<QAction*> ActionList1;                                      // every command, table order
    // A command of the table by its name; null when there is none.
    QAction* command(const QString& name) const;
    // The commands the subsystems and the shell declare, in table order; each has one action
    // in ActionList1, the translation commands follow them there.
    QList<Command> commandTable();

    // ---- window state
    SearchCommands& searchCommands() const { return *m_searchCommands; }
    EditCommands& editCommands() const { return *m_editCommands; }
    IniFile* BookmarkIni() const { return m_bookmarkIni.get(); }
    // The printer that Print Setup... configures, kept for the whole run.
    QPrinter& printer();
    TfmMainSeams seams;
    SerialCommands& serialCommands() const { return *m_serialCommands; }
    SerialLink& link() const;
    CaptureJournal* captureJournal() const; // none when turned off
    // The line's record, until the serial subsystem's recordReplaced names the next.
    const capture::CaptureSource* record() const;
    TFormStorage& formStorage() const { return *m_formStorage; }
    timeline::TimelineCommands& timelineCommands() const { return *m_timeline; }

    // ---- idle refresh
    // The application's idle handler; the custom translation editor swaps in its own and
    // puts the previous one back. `done` false asks for another pass without waiting.
    IdleHandler setIdleHandler(IdleHandler handler);
    const IdleHandler& idleHandler() const { return m_idleHandler; }
    // The refresh of caption, status panels and command states (the default idle handler).
    void IdleRefresh(bool& done);
    // One idle pass as the event loop runs it: the idle handler, then the command system.
    void applicationIdle();
    // The pass before the event loop waits, when something but paints and redraw timers
    // was served since the last one.
    void idleAfterEvents();

    // ---- progress panel
    void HexEditorEx1Progress(THexProgressKind kind, const QString& fileName, int percent, bool& cancel);
    void StatusBar1DrawPanel(TStatusBar& statusBar, int panel, const QRect& rect, QPainter& painter);
    // How the progress handler reads the Alt key; tests replace it.
    std::function<Qt::KeyboardModifiers()> queryKeyboardModifiers;

    // ---- handlers
    void FormCreate(const QStringList& arguments);
    bool FormCloseQuery();
    void TranslationCommandExecute(int tag);
    void MenuItem14Click();
    void MenuItem15Click();
    void MenuItem16Click();
    void MenuItem18Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- components, by the window design's names (also their object names)
    THexEditorEx* HexEditorEx1 = nullptr; // incoming view
    THexEditorEx* outhex = nullptr;       // outgoing view
    TComPort* cp = nullptr;
    TComComboBox* ccb1 = nullptr;
    TComComboBox* ccb2 = nullptr;
    TComComboBox* ccb3 = nullptr;
    TComComboBox* ccb4 = nullptr;
    TComComboBox* ccb5 = nullptr;
    QToolButton* Open_btn = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* Button1 = nullptr;
    QWidget* Panel1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* mnTranslation = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* PopupMenu4 = nullptr;
    QAction* MenuItem14 = nullptr;
    QAction* MenuItem15 = nullptr;
    QAction* MenuItem16 = nullptr;
    QAction* MenuItem18 = nullptr;

    // ---- the design's names of the commands the shell reads itself (outside code asks command())
    QAction* acFilePrintSetup = nullptr;
    QAction* acEditCut = nullptr;
    QAction* acEditCopy = nullptr;
    QAction* acEditPaste = nullptr;
    QAction* acEditSelectAll = nullptr;

    void createImages();
    void createViews();
    void createSerialControls();
    void createSubsystems();
    void createCommands();
    void bindButton(const ButtonCommand& command);
    void refreshButtons();
    Command exitCommand();
    QAction* newCommand(const Command& command);
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void layoutWindow();
    void installShortcutRouting();
    void processCommandLine(const QStringList& arguments);
    void setProgressText(const QString& text);
    QAction* popupItemForKey(const QKeySequence& key) const;
    QAction* commandForKey(const QKeySequence& key) const;

    std::unique_ptr<IniFile> m_bookmarkIni;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<TFormStorage> m_formStorage;
    // The subsystems, built by createSubsystems(); their commands make the table.
    std::unique_ptr<FileCommands> m_fileCommands;
    std::unique_ptr<EditCommands> m_editCommands;
    std::unique_ptr<SearchCommands> m_searchCommands;
    std::unique_ptr<ViewLayoutCommands> m_viewCommands;
    std::unique_ptr<CustomTranslationCommands> m_customTranslation;
    std::unique_ptr<PrintCommands> m_printCommands;
    std::unique_ptr<SerialCommands> m_serialCommands;
    std::unique_ptr<timeline::TimelineExportCommands> m_timelineExport;
    std::unique_ptr<timeline::TimelineCommands> m_timeline;
    QHash<QString, QActionGroup*> m_radioGroups;
    QList<QAction*> m_commandsWithoutHandler;
    // What the idle refresh asks of each command, table order.
    std::vector<std::pair<QAction*, std::function<CommandState()>>> m_commandStates;
    // The buttons bound to commands outside the table, with what they show.
    std::vector<std::pair<QAbstractButton*, std::function<ButtonState()>>> m_buttonStates;
    IdleHandler m_idleHandler;
    QString m_settingsFileName;
    QString m_bookmarkFileName;
    QString m_journalFolder;
    bool m_journalWanted = true;
    bool m_inIdle = false;
    bool m_idleStale = true; // an event or change since the last idle pass
    bool m_shownOnce = false;
    bool m_unattended = false;      // "/p": prints and ends, offers and removes no journal
    bool m_clipboardChanged = true; // re-ask the view whether the clipboard can be pasted
};

// The program entry's application title (task bar and message box captions). It is the
// application name, not Qt's display name, which would be appended to every window caption.
inline constexpr char ApplicationTitle[] = "Zarvix RS232 Analyzer";
void SetApplicationTitle();

// Fill width of the progress bar: inner width / 100 * percent, rounded half to even.
int progressFillWidth(int innerWidth, int percent);
// Removes leading and trailing characters with codes up to 32.
QString trimControls(const QString& text);
