#pragma once
// The replace dialog, its settings record and the routine that runs the dialog on the record.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The last replace settings; kept apart from the find settings.
struct TReplaceRec {
    QString FindText;
    QString ReplaceText;
    QByteArray FindData;
    QByteArray ReplaceData;
    bool IgnoreCase = false;
    bool FindIsText = false;
    bool ReplaceIsText = false;
    bool ReplaceAll = false;
};

class TdlgReplace : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 310;
    static constexpr int ClientHeight = 165;

    explicit TdlgReplace(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* edFind;
    QCheckBox* cbFindText;
    QCheckBox* cbNoCase;
    QLabel* Label2;
    QLineEdit* edReplace;
    QCheckBox* cbReplaceText;
    QPushButton* Button1; // "&Replace"
    QPushButton* Button3; // "Replace &All"
    QPushButton* Button2; // "Cancel"

    bool replaceAll() const { return m_replaceAll; }
    void edFindChange();
    void Button3Click();

protected:
    void accept() override; // refuses entries too long to use, keeping them

private:
    bool m_replaceAll = false; // cleared on creation, set by "Replace All"
};

// Shows the replace dialog on the record; on "Replace" or "Replace All" fills the record and
// returns true. Text entries whose characters have no Windows byte raise the message.
bool ExecuteReplaceDialog(TReplaceRec& rec, QWidget* parent = nullptr);
