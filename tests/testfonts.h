#pragma once
// The fallback font the paint tests bring along, so characters beyond the view's font draw
// the same on every machine, whatever fonts it has installed.

#include <QFontDatabase>
#include <QtTest>

// The font's family, or an empty string when it could not be loaded.
inline QString loadTestFallbackFont() {
    const QString file = QFINDTESTDATA("fonts/hexview-fallback.ttf");
    const int id = file.isEmpty() ? -1 : QFontDatabase::addApplicationFont(file);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
}
