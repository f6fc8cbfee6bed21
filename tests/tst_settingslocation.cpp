// Where the settings and bookmark files go: beside the executable when its folder takes
// files, else in the user's configuration folder, and both files can be written there.
#include "app/formstorage.h"
#include "app/settingslocation.h"
#include "app/umain.h"
#include "namespacechild.h"
#include "storage/inifile.h"
#include "storage/xmlsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsLocation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writableExecutableFolderIsUsed();
    void readOnlyExecutableFolderFallsBackToConfigFolder();
    void defaultFilesFollowTheExecutable();

private:
    QTemporaryDir m_dir;
    QString m_config;
};

void TestSettingsLocation::initTestCase() {
    QVERIFY(m_dir.isValid());
    SetApplicationTitle();
    // The user's configuration folder, redirected into the temporary tree.
    m_config = m_dir.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkdir(m_config));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
}

void TestSettingsLocation::writableExecutableFolderIsUsed() {
    const QString exe = m_dir.filePath(QStringLiteral("portable"));
    QVERIFY(QDir().mkdir(exe));
    QCOMPARE(settingsFolder(exe), exe);
    QCOMPARE(QDir(exe).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestSettingsLocation::readOnlyExecutableFolderFallsBackToConfigFolder() {
    // As a user for whom the folder is read-only: root may write anywhere.
    IN_NAMESPACE_CHILD(namespacechild::Options{.unprivileged = true});
    const QString exe = QDir(namespacechild::disk()).filePath(QStringLiteral("installed"));
    QVERIFY(QDir().mkdir(exe));
    QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString expected = QDir(m_config).filePath(QCoreApplication::applicationName());
    {
        QVERIFY(!folderTakesFiles(exe));
        const QString folder = settingsFolder(exe);
        QCOMPARE(folder, expected);
        QVERIFY(QFileInfo(folder).isDir());

        // Both files the program keeps can be written there.
        IniFile bookmarks(QDir(folder).filePath(QStringLiteral("analyzer.ini")));
        bookmarks.writeString(QStringLiteral("Bookmarks"), QStringLiteral("/data/a.bin"),
                              QStringLiteral("x"));
        XmlSettingsFile settings(QDir(folder).filePath(QStringLiteral("analyzer.xml")),
                                 QStringLiteral("Configuration"));
        QVERIFY(settings.setValue(QStringLiteral("fmMain\\FormVersion"), QStringLiteral("0")));
    }
    QCOMPARE(QDir(expected).entryList(QDir::Files),
             (QStringList{QStringLiteral("analyzer.ini"), QStringLiteral("analyzer.xml")}));
    QVERIFY(QDir(exe).isEmpty());
}

void TestSettingsLocation::defaultFilesFollowTheExecutable() {
    // This test's own folder (the build tree) takes files, so the files stay beside it.
    const QString exeFolder = QCoreApplication::applicationDirPath();
    QVERIFY(folderTakesFiles(exeFolder));
    QCOMPARE(TFormStorage::defaultFileName(), QDir(exeFolder).filePath(QStringLiteral("analyzer.xml")));
    QCOMPARE(settingsFilePath(QStringLiteral("x.ini")), QDir(exeFolder).filePath(QStringLiteral("x.ini")));
}

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settingslocation.moc"
