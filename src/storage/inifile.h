#pragma once
// An INI file with Windows semantics: section and key names compared without regard to
// case, blanks around names and values ignored; every read goes to the file, every write
// is written through at once. Write failures throw "In %s kann nicht geschrieben werden".

#include <QString>
#include <QStringList>

class IniFile {
public:
    explicit IniFile(QString fileName);
    const QString& fileName() const { return m_fileName; }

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
    QString m_fileName;
};
