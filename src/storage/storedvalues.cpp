/*
 * Converts settings values to and from text. Each reader returns nullopt for text it refuses,
 * leaving the fallback to the caller, and toRect builds on toInt, so blanks around each coordinate
 * are accepted too.
 */
#include "storage/storedvalues.h"

#include <QList>
#include <limits>

namespace StoredValues {

std::optional<int> toInt(QStringView text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Covers empty text and numbers outside the int range as well as stray characters.
    if (!ok) return std::nullopt;
    return value;
}

std::optional<bool> toBool(QStringView text) {
    const QStringView t = text.trimmed();
    for (const char* yes : {"TRUE", "YES", "Y"})
        if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
    for (const char* no : {"FALSE", "NO", "N"})
        if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}

QString boolText(bool on) {
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

std::optional<QRect> toRect(QStringView text) {
    const QList<QStringView> parts = text.split(u',');
    if (parts.size() != 4) return std::nullopt;
    qint64 v[4];
    for (int i = 0; i < 4; ++i) {
        const auto n = toInt(parts[i]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    // In 64 bits: the extent of two extreme coordinates does not fit an int.
    const qint64 width = v[2] - v[0];
    const qint64 height = v[3] - v[1];
    constexpr qint64 Largest = std::numeric_limits<int>::max();
    if (width <= 0 || height <= 0 || width > Largest || height > Largest) return std::nullopt;
    // "10,20,110,70" becomes a QRect at 10,20 of 100 by 50.
    return QRect(int(v[0]), int(v[1]), int(width), int(height));
}

QString rectText(const QRect& rect) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect.left())
        .arg(rect.top())
        .arg(qint64(rect.right()) + 1)
        .arg(qint64(rect.bottom()) + 1);
}

} // namespace StoredValues
