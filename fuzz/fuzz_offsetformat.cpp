// Arbitrary format texts: parse either accepts or raises EHexEditor; what it accepts must
// write any position without fault.
#include "hexview/hexerror.h"
#include "hexview/offsetformat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the layout the format may refer to.
    const int bytesPerRow = data[0] + 1;
    const int bytesPerColumn = data[1] + 1;
    const int rulerUnit = 1 << (data[2] & 3);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    try {
        OffsetFormat format = OffsetFormat::parse(text, bytesPerRow, bytesPerColumn, rulerUnit);
        if (format.text != text || (!format.empty && (format.radix < 2 || format.radix > 16))) std::abort();
        const uint64_t pos = size * 0x9E3779B97F4A7C15ull;
        const int width = format.autoWidth ? format.digitsFor(pos) : format.width;
        const QString written = format.write(pos, width, data[0] & 1);
        if (!format.empty && !written.startsWith(format.prefix)) std::abort();
        format.followLayout(data[1], data[0], data[2]);
        format.write(~pos, width, false);
        rulerLabel(data[0], data[1], data[2] & 31, QChar(u' '), data[2] & 32);
    } catch (const EHexEditor&) {
    }
    return 0;
}
