// Arbitrary find and replace entries: the hex decision, hex text to bytes and text to Windows
// bytes never fail unexpectedly, and their results agree with each other.
#include "core/exception.h"
#include "document/hextext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray bytes = HexTextToBytes(text, false);
    const QByteArray swapped = HexTextToBytes(text, true);
    if (bytes.size() != swapped.size()) std::abort();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (uint8_t(swapped[i]) != uint8_t((uint8_t(bytes[i]) << 4) | (uint8_t(bytes[i]) >> 4))) std::abort();
    // Hex text written back from its bytes is hex text that reads as the same bytes.
    if (!bytes.isEmpty()) {
        const QString written = QString::fromLatin1(bytes.toHex(' '));
        if (!IsHexText(written) || HexTextToBytes(written, false) != bytes) std::abort();
    }
    if (IsHexText(text) && bytes.size() > text.size() / 2) std::abort();
    try {
        const QByteArray ansi = TextToAnsiBytes(text);
        if (ansi.size() > text.size()) std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
