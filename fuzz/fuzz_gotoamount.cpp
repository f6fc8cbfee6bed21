// Arbitrary Goto entries: parsing either gives a move or raises the user's message, never
// anything else; an accepted amount written back in decimal reads as the same value.
#include "core/exception.h"
#include "document/gotoamount.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const GotoMove move = ParseGotoText(text);
        if (move.origin < 0 || move.origin > 2) std::abort();
        const qint64 amount = NumberTextToInteger(text.mid(move.origin == 0 ? 0 : 1));
        if (NumberTextToInteger(QString::number(amount)) != amount) std::abort();
    } catch (const Exception& e) {
        if (e.message().isEmpty() || e.message().size() > 200) std::abort();
    }
    return 0;
}
