#pragma once
// Search over the bytes of a HexByteModel, the pattern read through a view's settings.

#include "hexview/hexprogress.h"

#include <QByteArray>
#include <array>
#include <cstdint>

class HexByteModel;
class HexDisplaySettings;

// A search made ready for one view's settings: the bytes to look for and, with ignore case,
// the table that folds a data byte to lower case through the view's translation.
struct HexPreparedSearch {
    QByteArray bytes;
    bool ignoreCase = false;
    std::array<uint8_t, 256> lowerCase{};
};

class HexSearch {
public:
    // A search of more bytes than this tells the busy handler; a shorter one would only
    // flicker the wait cursor.
    static constexpr qint64 BusyLength = qint64(16) << 20;

    explicit HexSearch(const HexByteModel& model)
        : m_model(model) {}

    static HexPreparedSearch prepare(const HexDisplaySettings& display, const QByteArray& data, bool ignoreCase,
                                     bool isText);
    // First match starting at or after `first` that ends at or before `last`; -1 when none.
    // `busy` hears of a search that finds nothing in a first long stretch.
    qint64 find(const HexPreparedSearch& search, qint64 first, qint64 last, const HexBusyHandler& busy = {}) const;
    // First match in [first, end), without telling anyone.
    qint64 findQuietly(const HexPreparedSearch& search, qint64 first, qint64 end) const;

private:
    const HexByteModel& m_model;
};
