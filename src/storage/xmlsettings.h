#pragma once
// The XML settings file ("analyzer.xml"): values addressed by backslash-separated paths,
// stored as nested elements under one root. The file is read by reload() and written
// through at once by every change; value() answers from what the last reload() read.

#include "core/exception.h"

#include <QByteArray>
#include <QString>
#include <memory>

class XmlSettingsFile {
public:
    // Bounds of a file this program could have written, with room for hand edits; a file
    // beyond them (as read, or as it would be written) counts as malformed, so reading and
    // rewriting it stay cheap.
    static constexpr qint64 MaxFileSize = 1024 * 1024;
    static constexpr int MaxDepth = 16;
    static constexpr int MaxElements = 10000;

    XmlSettingsFile(QString fileName, QString rootName);

    // Reads the file; a missing file is empty. Throws Exception with the reader's message
    // ("Invalid XML Element: ...") when the file is not well-formed or exceeds the bounds;
    // the values read before stay, and the file's bytes are kept as fileName + ".bak"
    // before the first write over it.
    void reload();
    // As reload(), from bytes in memory.
    void load(const QByteArray& content);
    // The document a write puts into the file.
    QByteArray toXml() const;

    bool contains(const QString& path) const;
    QString value(const QString& path, const QString& defaultValue = {}) const;
    // Sets the value and writes the file at once; returns false when writing failed.
    bool setValue(const QString& path, const QString& value);
    // Empties the element at `path` (children and text), keeping its place; false when
    // writing failed.
    bool clear(const QString& path);
    // Batching: while held, setValue only records; endUpdate writes once.
    void beginUpdate();
    bool endUpdate();

    // "(1280x800)" -> "_1280x800_": characters not allowed in an element name become "_".
    static QString elementName(const QString& name);
    QString backupFileName() const { return m_fileName + QStringLiteral(".bak"); }

private:
    struct Node;
    QString m_fileName;
    QString m_rootName;
    int m_updateDepth = 0;
    // The file on disk could not be read: keep its bytes before writing over it.
    bool m_keepUnreadable = false;
    std::shared_ptr<Node> m_root;
    static QByteArray documentOf(const Node& root);
    bool writeFile();
    bool keepUnreadableFile();
};
