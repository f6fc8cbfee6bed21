#pragma once
// The print window: every print setting of the view as a control, written straight back
// into the view, with a page preview at a chosen zoom; Print hands a page range to the job.

#include <QDialog>
#include <functional>
#include <memory>

class HexPagePicture;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;
class THexEditorEx;
class TUpDown;

class TfmPrinting : public QDialog {
    Q_OBJECT
public:
    TfmPrinting(THexEditorEx& view, QAction* setupCommand, QPrinter& printer, bool autoPrint,
                QWidget* parent = nullptr);
    ~TfmPrinting() override;

    QLabel* Label1;
    QLineEdit* edPage;
    TUpDown* udPage;
    QLabel* lbPageNum;
    QLabel* Label2;
    QLineEdit* edZoom;
    TUpDown* udZoom;
    QToolButton* btnSetup;
    QPushButton* Button1; // Print
    QPushButton* Button2; // Close
    QRadioButton* rbPrintAllPages;
    QRadioButton* rbPrintCurrentPage;
    QRadioButton* rbPrintSelection;
    QRadioButton* rbPrintCurrentView;
    QLineEdit* edMarginTop;
    QLineEdit* edMarginLeft;
    QLineEdit* edMarginRight;
    QLineEdit* edMarginBottom;
    QCheckBox* cbColors;
    QPushButton* Button3; // Font...
    QCheckBox* cbBack;
    QCheckBox* cbSelBold;
    QCheckBox* cbPrintRuler;
    QLineEdit* edPageHeader;
    QLineEdit* edPageFooter;
    QScrollArea* sbPreview;
    QLabel* imgPreview;

    // The font dialog (fixed-pitch fonts, with effects); true on OK. `font` comes in as the
    // font to start from and stays as it is when OK accepts what the dialog showed.
    std::function<bool(QFont& font, QWidget* parent)> FontDialog1;
    // The print job the Print button starts.
    std::function<bool(THexEditorEx& view, int first, int last)> PrintJob;

    void ShowOptions();
    void BuildPreview();
    void ScalePreview();
    const HexPagePicture* previewPicture() const { return m_preview.get(); }
    // Whether the last print job started from this window printed (false before any).
    bool printed() const { return m_printed; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int AutoPrintMessage = 0x8000; // the first application message number
    void buildControls();
    void opening();
    // ShowOptions, then BuildPreview and ScalePreview while a printer can be reached.
    void refresh();
    // False, with the preview emptied, when there is no printer to lay pages out for.
    bool printerReachable();
    void writeRangeFlags();
    void setFlag(int flag, bool on);

    void rbPrintSelectionClick();
    void cbColorsClick();
    void cbBackClick();
    void cbSelBoldClick();
    void cbPrintRulerClick();
    void edPageHeaderChange();
    void edMarginTopChange(QLineEdit* changed);
    void Button3Click();
    void udPageClick();
    void udZoomClick();
    void btnSetupClick();
    void Button1Click();

    THexEditorEx& m_view;
    QAction* m_setupCommand;
    QPrinter& m_printer;
    std::unique_ptr<HexPagePicture> m_preview;
    bool m_filling = false;
    bool m_autoPrint = false;
    bool m_shown = false;
    bool m_printed = false;
};

// Shows the print window modally for `view`; with `autoPrint` it prints every page at once
// and closes by itself. True when the last print job started from the window printed.
bool ShowPrintWindow(THexEditorEx& view, QAction* setupCommand, bool autoPrint, QPrinter& printer,
                     QWidget* parent);
