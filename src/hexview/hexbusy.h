#pragma once
// Announces a long operation for its whole scope, also when it ends by an exception.

#include "hexview/hexdocument.h"

class HexBusyScope {
public:
    explicit HexBusyScope(const HexDocument& document, bool active = true)
        : m_document(active ? &document : nullptr) {
        if (m_document) emit m_document->busyChanged(true);
    }
    ~HexBusyScope() {
        if (m_document) emit m_document->busyChanged(false);
    }
    HexBusyScope(const HexBusyScope&) = delete;
    HexBusyScope& operator=(const HexBusyScope&) = delete;

private:
    const HexDocument* m_document;
};
