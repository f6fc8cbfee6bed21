#pragma once
// An INI file with Windows semantics: section and key names compared without regard to
// case, blanks around names and values ignored; every read goes to the file, every write
// is written through at once. Write failures throw "In %s kann nicht geschrieben werden".

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class IniFile {
public:
    explicit IniFile(QString fileName);
    // The same text kept in memory instead of a file (fuzzing: no file system round trip).
    static IniFile inMemory(QByteArray content = {});
    const QString& fileName() const { return m_fileName; }
    QByteArray content() const { return readBytes(); } // the bytes the file holds

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Integer per the INI convention: blanks, sign, "$"/"x"/"0x" hex or decimal.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void deleteKey(const QString& section, const QString& key); // failures ignored
    void eraseSection(const QString& section);
    QStringList readSection(const QString& section) const; // key names
    bool sectionExists(const QString& section) const;

private:
    QByteArray readBytes() const;
    bool writeBytes(const QByteArray& bytes);

    QString m_fileName;
    std::shared_ptr<QByteArray> m_memory; // set: the text lives here, not in m_fileName
};
