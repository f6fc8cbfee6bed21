#pragma once
// The find dialog, its settings record and the routine that runs the dialog on the record.

#include "document/hextext.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The last find settings; the find dialog fills it, Find Next reads FindData.
struct TFindRec {
    QString FindText;
    QByteArray FindData;
    bool IgnoreCase = false;
    bool IsText = false;
};

class TdlgFind : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 310;
    static constexpr int ClientHeight = 98;

    explicit TdlgFind(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* edFind;
    QCheckBox* cbText; // three states: ticked text, cleared hex, grayed decide from the text
    QCheckBox* cbNoCase;
    QPushButton* Button1; // "Find"
    QPushButton* Button2; // "Cancel"

    void edFindChange();

protected:
    void accept() override; // refuses an entry too long to search, keeping it
};

// Shows the find dialog on the record; on Find fills the record and returns true. A text
// search whose characters have no Windows byte empties FindData and raises the message.
bool ExecuteFindDialog(TFindRec& rec, QWidget* parent = nullptr);

// The text-or-hex decision of a three-state box: ticked text, cleared hex, grayed decided
// from the entry (Find and Replace share it).
bool EntryIsText(const QCheckBox& box, const QString& entry);
// The bytes a typed entry stands for before the view prepares them: the Windows bytes of a
// text, the hex digit pairs of hex data.
QByteArray EntryData(const QString& entry, bool isText, bool swapNibbles);
