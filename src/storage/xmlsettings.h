#pragma once
// The XML settings file ("analyzer.xml"): values addressed by backslash-separated paths,
// stored as nested elements under one root; written through to the file at once and read
// again before every read.

#include "core/exception.h"

#include <QString>
#include <memory>

class XmlSettingsFile {
public:
    XmlSettingsFile(QString fileName, QString rootName);

    // Reads the file; a missing file is empty. Throws Exception with the reader's message
    // ("Invalid XML Element: ...") when the file is not well-formed.
    void reload();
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

private:
    struct Node;
    QString m_fileName;
    QString m_rootName;
    int m_updateDepth = 0;
    // implementation detail of the helper: a tree of nodes
    std::shared_ptr<Node> m_root;
    bool writeFile() const;
};
