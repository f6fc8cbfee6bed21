// Arbitrary bookmark texts (they come from an INI file anyone can edit): reading either
// succeeds or raises EHexEditor, and what it accepted must come back out as the same slots.
#include "hexview/hexdocument.h"
#include "hexview/hexerror.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    HexDocument document;
    try {
        document.bookmarksFromText(text);
    } catch (const EHexEditor&) {
    }
    HexDocument copy;
    copy.bookmarksFromText(document.bookmarksAsText());
    for (int slot = 0; slot < 10; ++slot) {
        const HexBookmark a = document.bookmark(slot);
        const HexBookmark b = copy.bookmark(slot);
        if (a.position != b.position || (a.isSet() && a.inCharPane != b.inCharPane)) std::abort();
    }
    return 0;
}
