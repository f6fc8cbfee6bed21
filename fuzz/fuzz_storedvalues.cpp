// Arbitrary stored texts for the conversions the settings store applies: numbers,
// booleans, rectangles, enumeration names and the fitting of a window to the screens.
// Whatever is accepted must come back from its own text form unchanged.
#include "comport/comport.h"
#include "storage/storedvalues.h"
#include "storage/windowplacement.h"

#include <cstdlib>
#include <cstring>

namespace {

template <typename E>
void enumRoundTrip(const QString& text, bool (*fromName)(const QString&, E*), QString (*name)(E)) {
    E value{};
    if (fromName(text, &value) && name(value) != text) std::abort();
}

bool inside(const QRect& inner, const QRect& outer) {
    return inner.left() >= outer.left() && inner.top() >= outer.top() &&
           qint64(inner.left()) + inner.width() <= qint64(outer.left()) + outer.width() &&
           qint64(inner.top()) + inner.height() <= qint64(outer.top()) + outer.height();
}

// Screens from the input's first bytes, so odd desktops are tried too.
QList<QRect> screensFrom(const uint8_t* data, size_t size, size_t* used) {
    QList<QRect> screens;
    const size_t count = size ? data[0] % 4 : 0;
    *used = size ? 1 : 0;
    for (size_t i = 0; i < count && *used + 16 <= size; ++i, *used += 16) {
        int32_t v[4];
        std::memcpy(v, data + *used, sizeof v);
        // Screens are never larger than a few tens of thousands of pixels.
        screens.append(
            QRect(v[0] % 100000, v[1] % 100000, 1 + std::abs(v[2] % 20000), 1 + std::abs(v[3] % 20000)));
    }
    return screens;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t used = 0;
    const QList<QRect> screens = screensFrom(data, size, &used);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + used), qsizetype(size - used));

    if (const auto n = StoredValues::toInt(text); n && StoredValues::toInt(QString::number(*n)) != n)
        std::abort();
    if (const auto b = StoredValues::toBool(text); b && StoredValues::toBool(StoredValues::boolText(*b)) != b)
        std::abort();
    if (const auto rect = StoredValues::toRect(text)) {
        if (rect->width() <= 0 || rect->height() <= 0) std::abort();
        if (StoredValues::toRect(StoredValues::rectText(*rect)) != rect) std::abort();
        if (const auto fitted = fitToScreens(*rect, screens)) {
            bool onOne = false;
            for (const QRect& screen : screens)
                onOne = onOne || inside(*fitted, screen);
            if (!onOne || fitted->width() > rect->width() || fitted->height() > rect->height()) std::abort();
        }
    }
    enumRoundTrip<TBaudRate>(text, baudRateFromName, baudRateName);
    enumRoundTrip<TDataBits>(text, dataBitsFromName, dataBitsName);
    enumRoundTrip<TParityBits>(text, parityBitsFromName, parityBitsName);
    enumRoundTrip<TStopBits>(text, stopBitsFromName, stopBitsName);
    return 0;
}
