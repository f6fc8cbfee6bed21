#pragma once
// An INI file with Windows semantics: section and key names compared without regard to
// case, blanks around names and values ignored; every read goes to the file, every write
// is written through at once. Write failures throw "In %s kann nicht geschrieben werden".
// Only a regular file of at most the size limit is read; one that exists but cannot be read
// throws "%s kann nicht gelesen werden" and is never written over.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include <optional>

class IniFile {
public:
    explicit IniFile(QString fileName, qint64 sizeLimit = DefaultSizeLimit);
    static constexpr qint64 DefaultSizeLimit = qint64(16) << 20;
    // The same text kept in memory instead of a file (fuzzing: no file system round trip).
    static IniFile inMemory(QByteArray content = {});
    const QString& fileName() const { return m_fileName; }
    QByteArray content() const { return readBytes(); } // the bytes the file holds

    // `keyCase` CaseSensitive matches the key exactly, for keys that name files on a file
    // system that tells case apart; section names always match without regard to case.
    QString readString(const QString& section, const QString& key, const QString& defaultValue,
                       Qt::CaseSensitivity keyCase = Qt::CaseInsensitive) const;
    // Integer per the INI convention: blanks, sign, "$"/"x"/"0x" hex or decimal.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    void writeString(const QString& section, const QString& key, const QString& value,
                     Qt::CaseSensitivity keyCase = Qt::CaseInsensitive);
    void writeInteger(const QString& section, const QString& key, int value);
    // Many keys of one section in one write: the file ends as after one writeString per key,
    // or, when it cannot be written, stays as it was.
    void writeValues(const QString& section, const QStringList& keys, const QStringList& values);
    void deleteKey(const QString& section, const QString& key, // failures ignored
                   Qt::CaseSensitivity keyCase = Qt::CaseInsensitive);
    void eraseSection(const QString& section);
    QStringList readSection(const QString& section) const; // key names
    bool sectionExists(const QString& section) const;

    // The same keys looked up in several sections in one pass over the file, read line by
    // line so that a huge file costs time in proportion to its size and little memory.
    // result[s][k] is the value of keys[k] in sections[s], a null string when missing. A
    // missing file reads as empty; one that exists but cannot be read throws
    // "%s kann nicht gelesen werden".
    QList<QStringList> readValues(const QStringList& sections, const QStringList& keys) const;

private:
    QByteArray readBytes() const;
    bool writeBytes(const QByteArray& bytes);

    QString m_fileName;
    qint64 m_sizeLimit;
    std::shared_ptr<QByteArray> m_memory; // set: the text lives here, not in m_fileName
};

// An integer value per the INI convention: leading blanks, an optional sign, then hex digits
// after "$", "x", "X", "0x" or "0X" using all 32 bits, or decimal digits in the signed
// 32-bit range, with nothing after the digits.
std::optional<int> parseIniInteger(const QString& text);
