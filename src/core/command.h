#pragma once
// A command of the command table as data, declared by the subsystem that owns it, and the
// small context the shell hands every subsystem. The shell turns each command into an
// action, lists commands by name in its menus and toolbar, and asks each for its state
// after every burst of events. A few buttons run commands that are not in the table.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QPrinter;
class QWidget;

// The 16x16 command images, by what they show; the values are the design's image indexes.
enum class CommandImage {
    None = -1,
    Cut = 0,
    Copy = 1,
    Paste = 2,
    Undo = 3,
    Redo = 4,
    New = 5,
    Open = 6,
    Save = 7,
    Options = 9,
    Find = 10,
    FindNext = 11,
    Print = 12,
    Goto = 15,
    SaveAs = 16,
    PrintSetup = 17,
    Replace = 18,
    CustomTranslation = 19,
};
inline constexpr int CommandImageCount = 20;

// What the idle refresh shows of a command: an unset enabled or checked, or a null caption,
// leaves that alone (a command the table enables stays enabled).
struct CommandState {
    CommandState(std::optional<bool> enabled = {}, std::optional<bool> checked = {}, QString caption = {})
        : enabled(enabled)
        , checked(checked)
        , caption(std::move(caption)) {}
    std::optional<bool> enabled;
    std::optional<bool> checked;
    QString caption;
};

struct Command {
    Command(const char* name, const char* category, QString caption, QString hint, QString shortcut,
            CommandImage image = CommandImage::None, std::function<void()> run = {},
            std::function<CommandState()> state = {})
        : name(name)
        , category(category)
        , caption(std::move(caption))
        , hint(std::move(hint))
        , shortcut(std::move(shortcut))
        , image(image)
        , run(std::move(run))
        , state(std::move(state)) {}

    const char* name;     // object name: "acFileOpen"
    const char* category; // "File", "Edit", "View"; none for the translation commands
    QString caption;      // design caption, before the first idle pass
    QString hint;
    QString shortcut; // portable text, "Ctrl+O"
    CommandImage image;
    std::function<void()> run;           // none: the command stays disabled
    std::function<CommandState()> state; // none: enabled, unchecked, design caption
    bool checkable = false;
    const char* radioGroup = nullptr; // commands naming the same group check one at a time
    int tag = -1;
};

// What a button bound to a command shows.
struct ButtonState {
    QString caption;
    QString toolTip;
};

// A command a button of the window runs that is no command of the table: no menu item, no
// key, no image. The shell finds the button by the name and shows the state at once when the
// owner says it changed (ShellContext::refreshButtons) and at every idle pass.
struct ButtonCommand {
    const char* name; // the button's object name: "Open_btn"
    QString caption;  // design caption
    std::function<void()> run;
    std::function<ButtonState()> state; // none: the design caption, no tooltip
};

// The idle handler: `done` false asks for another pass without waiting.
using IdleHandler = std::function<void(bool& done)>;
// Installs the given idle handler in place of the current one and returns that one.
using IdleHandlerSwap = std::function<IdleHandler(IdleHandler)>;

// What the shell lends a subsystem.
struct ShellContext {
    QWidget* dialogParent = nullptr;
    // Puts the status bar's progress panel back to "-".
    std::function<void()> resetProgress;
    // Shows a long operation's percent (0..100) in the progress panel at once; sets `cancel`
    // when the user asks to stop it.
    std::function<void(int percent, bool& cancel)> showProgress;
    // Installs an idle handler in place of the application's and returns the previous one.
    IdleHandlerSwap swapIdleHandler;
    // The printer Print Setup configures, kept for the whole run.
    std::function<QPrinter&()> printer;
    // The action the shell made of a command, by name (null before the table is built).
    std::function<QAction*(const QString& name)> action;
    // Shows the bound buttons' states now rather than at the next idle pass.
    std::function<void()> refreshButtons;
};
