#pragma once
// A second view of a document's bytes: what the row painter reads, with a caret and selection
// of its own. Bytes and marks come from the document's model, settings, modes and bookmarks
// from the document; edits still go through the document, the one writer, whose undo steps
// keep its own caret. Each change the document tells moves this caret along with the bytes.
// The document must outlive the view.

#include "hexview/hexdocument.h"

#include <QMetaObject>

class HexSharedView final : public HexRowSource {
public:
    explicit HexSharedView(const HexDocument& document);
    ~HexSharedView() override;
    HexSharedView(const HexSharedView&) = delete;
    HexSharedView& operator=(const HexSharedView&) = delete;

    const HexDisplaySettings& display() const override { return m_document.display(); }
    qint64 dataLength() const override;
    void readBytes(void* dest, qint64 index, qint64 count) const override;
    HexChangeMarks::Spans marks(qint64 first, qint64 count) const override;
    const HexCaret& caret() const override { return m_caret; }
    bool isInsertMode() const override { return m_document.isInsertMode(); }
    HexBookmark bookmark(int slot) const override { return m_document.bookmark(slot); }
    qint64 rowCount() const override { return m_document.rowCount(); }
    QString offsetText(qint64 pos) const override { return m_document.offsetText(pos); }

    // Moves this view's caret: the cell, and a selection widened to whole units.
    void setCaret(qint64 cell);
    void select(qint64 anchor, qint64 end);

private:
    // Bytes in front of the caret or the selection moved them; a change that takes the
    // caret's byte puts it where the change begins, and one over the selection drops it.
    void follow(const HexChange& change);
    void clamp();

    const HexDocument& m_document;
    HexCaret m_caret;
    QMetaObject::Connection m_following;
};
