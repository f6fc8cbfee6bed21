#include "storage/xmlsettings.h"

#include "core/regularfile.h"
#include "core/safewrite.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <optional>

#include <vector>

struct XmlSettingsFile::Node {
    QString name;
    QString text;
    std::vector<std::unique_ptr<Node>> children; // in the order of first writing

    explicit Node(QString n)
        : name(std::move(n)) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Deeply nested files must not exhaust the stack when the tree goes away.
    ~Node() {
        std::vector<std::unique_ptr<Node>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<Node> node = std::move(pending.back());
            pending.pop_back();
            for (auto& child : node->children)
                pending.push_back(std::move(child));
            node->children.clear();
        }
    }

    Node* child(const QString& childName) const {
        for (const auto& c : children)
            if (c->name == childName) return c.get();
        return nullptr;
    }

    Node* addChild(QString childName) {
        children.push_back(std::make_unique<Node>(std::move(childName)));
        return children.back().get();
    }
};

namespace {

QStringList elementPath(const QString& path) {
    QStringList parts;
    for (const QString& part : path.split(u'\\', Qt::SkipEmptyParts))
        parts.append(XmlSettingsFile::elementName(part));
    return parts;
}

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Characters XML cannot carry would make the file unreadable on the next start; drop them.
QString xmlSafe(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            safe += c;
            safe += text[++i];
        } else if (!c.isSurrogate() && isXmlChar(c.unicode())) {
            safe += c;
        }
    }
    return safe;
}

// A carriage return written as it is would come back as a line feed; as a character
// reference it survives the reader's line-end normalisation.
void writeText(QXmlStreamWriter& writer, const QString& text) {
    const QList<QStringView> lines = QStringView(text).split(u'\r');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) writer.writeEntityReference(QStringLiteral("#13"));
        if (!lines[i].isEmpty()) writer.writeCharacters(lines[i].toString());
    }
}

} // namespace

XmlSettingsFile::XmlSettingsFile(QString fileName, QString rootName)
    : m_fileName(std::move(fileName))
    , m_rootName(elementName(rootName))
    , m_root(std::make_shared<Node>(m_rootName)) {}

namespace {

// Line 0: the reason concerns the whole file, not a place in it.
[[noreturn]] void throwMalformed(const QString& reason, qint64 line = 0, qint64 column = 0) {
    if (line == 0) throw Exception(QStringLiteral("Invalid XML Element: %1").arg(reason));
    throw Exception(
        QStringLiteral("Invalid XML Element: %1 (line %2, column %3)").arg(reason).arg(line).arg(column));
}

} // namespace

void XmlSettingsFile::reload() {
    std::optional<QByteArray> content;
    try {
        content = files::readRegularFile(m_fileName, MaxFileSize);
    } catch (const files::FileError& error) {
        // A regular file we cannot read keeps its bytes; a FIFO, a device or a folder is no
        // settings file, and is never written over either.
        m_keepUnreadable = error.code() != files::FileError::NotRegular && error.code() != EISDIR;
        if (error.code() == files::FileError::TooLarge)
            throwMalformed(QStringLiteral("the file is larger than %1 bytes").arg(MaxFileSize));
        throwMalformed(QStringLiteral("the file cannot be read"));
    }
    if (!content) {
        m_keepUnreadable = false;
        m_root = std::make_shared<Node>(m_rootName);
        return;
    }
    try {
        load(*content);
    } catch (const Exception&) {
        m_keepUnreadable = true;
        throw;
    }
    m_keepUnreadable = false;
}

void XmlSettingsFile::load(const QByteArray& content) {
    if (content.size() > MaxFileSize)
        throwMalformed(QStringLiteral("the file is larger than %1 bytes").arg(MaxFileSize));
    auto root = std::make_shared<Node>(m_rootName);
    QXmlStreamReader reader(content);
    std::vector<Node*> open; // open elements, the root first
    bool seenRoot = false;
    int elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++elements > MaxElements)
                throwMalformed(QStringLiteral("more than %1 elements").arg(MaxElements), reader.lineNumber(),
                               reader.columnNumber());
            if (int(open.size()) >= MaxDepth)
                throwMalformed(QStringLiteral("elements nested deeper than %1 levels").arg(MaxDepth),
                               reader.lineNumber(), reader.columnNumber());
            if (!seenRoot) {
                seenRoot = true;
                open.push_back(root.get());
            } else {
                open.push_back(open.back()->addChild(reader.name().toString()));
            }
            break;
        case QXmlStreamReader::EndElement: {
            Node* node = open.back();
            // The indentation between child elements is no value.
            if (!node->children.empty()) node->text = node->text.trimmed();
            open.pop_back();
            break;
        }
        case QXmlStreamReader::Characters:
            if (!open.empty()) open.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        // An empty file is no document, but it holds no settings either.
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !seenRoot &&
            content.trimmed().isEmpty()) {
            m_root = root;
            return;
        }
        throwMalformed(reader.errorString(), reader.lineNumber(), reader.columnNumber());
    }
    // Indentation and escapes make a written file larger than the one read; bounding the
    // written form keeps every file we write one we read again.
    if (documentOf(*root).size() > MaxFileSize)
        throwMalformed(QStringLiteral("the settings would take more than %1 bytes").arg(MaxFileSize));
    m_root = root;
}

bool XmlSettingsFile::contains(const QString& path) const {
    const Node* node = m_root.get();
    for (const QString& part : elementPath(path)) {
        node = node->child(part);
        if (!node) return false;
    }
    return true;
}

QString XmlSettingsFile::value(const QString& path, const QString& defaultValue) const {
    const Node* node = m_root.get();
    for (const QString& part : elementPath(path)) {
        node = node->child(part);
        if (!node) return defaultValue;
    }
    return node->text;
}

bool XmlSettingsFile::setValue(const QString& path, const QString& value) {
    Node* node = m_root.get();
    for (const QString& part : elementPath(path)) {
        Node* next = node->child(part);
        node = next ? next : node->addChild(part);
    }
    node->text = xmlSafe(value);
    return m_updateDepth > 0 || writeFile();
}

bool XmlSettingsFile::clear(const QString& path) {
    Node* node = m_root.get();
    for (const QString& part : elementPath(path)) {
        node = node->child(part);
        if (!node) return true;
    }
    node->children.clear();
    node->text.clear();
    return m_updateDepth > 0 || writeFile();
}

void XmlSettingsFile::beginUpdate() {
    ++m_updateDepth;
}

bool XmlSettingsFile::endUpdate() {
    if (m_updateDepth > 0) --m_updateDepth;
    return m_updateDepth > 0 || writeFile();
}

QString XmlSettingsFile::elementName(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("_");
    QString result = name;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t c = result[i].unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool laterOnly = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!(letter || (i > 0 && laterOnly))) result[i] = u'_';
    }
    return result;
}

QByteArray XmlSettingsFile::toXml() const {
    return documentOf(*m_root);
}

QByteArray XmlSettingsFile::documentOf(const Node& root) {
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();

    // Depth-first without recursion: each entry is a node and the index of its next child.
    std::vector<std::pair<const Node*, std::size_t>> stack;
    writer.writeStartElement(root.name);
    stack.emplace_back(&root, 0);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next < node->children.size()) {
            const Node* child = node->children[next++].get();
            if (child->children.empty()) {
                writer.writeStartElement(child->name);
                // An empty value stays "<a></a>", as a text element writes it.
                if (child->text.isEmpty()) writer.writeCharacters(QString());
                writeText(writer, child->text);
                writer.writeEndElement();
            } else {
                writer.writeStartElement(child->name);
                writeText(writer, child->text);
                stack.emplace_back(child, 0);
            }
        } else {
            writer.writeEndElement();
            stack.pop_back();
        }
    }
    writer.writeEndDocument();
    return bytes;
}

// A file we could not read may be a hand edit gone wrong; its bytes go to the backup
// (replacing an older one) before anything is written over them. When they cannot be
// copied (the file is unreadable), nothing is written: the write fails.
bool XmlSettingsFile::keepUnreadableFile() {
    if (!m_keepUnreadable) return true;
    try {
        files::copyFile(m_fileName, backupFileName());
    } catch (const files::FileError& error) {
        if (error.step() != files::FileError::Step::Open || error.code() != ENOENT) return false;
    }
    m_keepUnreadable = false;
    return true;
}

bool XmlSettingsFile::writeFile() {
    if (!keepUnreadableFile()) return false;
    try {
        files::writeFile(m_fileName, toXml());
        return true;
    } catch (const files::FileError&) {
        return false;
    }
}
