#pragma once
// FormStorage1: keeps the main window's placement and the port settings in "analyzer.xml"
// (root "Configuration", path "fmMain\"). Restored on the first show, saved once when the
// window may close or, failing that, during destruction.

#include <QMargins>
#include <QString>
#include <array>
#include <memory>

class QDockWidget;
class QWidget;
class TComPort;
class TComComboBox;
class XmlSettingsFile;

class TFormStorage {
public:
    TFormStorage(QWidget& window, TComPort& cp, std::array<TComComboBox*, 5> selectors, QString fileName);
    ~TFormStorage();

    // Fits the window into its screen, then reads the file; throws Exception ("Invalid XML
    // Element: ...") when it is malformed.
    void restore();
    // Writes FormVersion, placement and stored properties. Throws Exception ("In %s kann
    // nicht geschrieben werden") when the file cannot be written; saved() is true after
    // either outcome.
    void save();
    bool saved() const { return m_saved; }

    // The timeline dock whose visibility, side and width are kept too.
    void setTimelineDock(QDockWidget* dock) { m_timeline = dock; }

    QString fileName() const { return m_fileName; }
    static QString defaultFileName(); // "analyzer.xml" in the settings folder

private:
    QMargins frameMargins() const; // none until the platform tells
    void fitToScreen();
    void restorePlacement();
    void restorePortSettings();
    void restoreSelectors();
    void restoreTimeline();
    void savePlacement();
    void savePortSettings();
    void saveSelectors();
    void saveTimeline();

    QWidget& m_window;
    TComPort& m_cp;
    std::array<TComComboBox*, 5> m_selectors;
    QString m_fileName;
    QDockWidget* m_timeline = nullptr;
    std::unique_ptr<XmlSettingsFile> m_file;
    bool m_saved = false;
};
