#pragma once
// The capture file: a capture log on disk, read back to the same events. Version 1 holds a
// whole log; version 2 sits beside a saved data file and also holds where each of the data's
// bytes came from. All numbers little-endian:
//
//   v1: "RXCAPTUR", u32 1, u32 0, i64 event count n, n events, u32 CRC-32C of all before
//   v2: "RXCAPTUR", u32 2, u32 0, i64 data size, u32 data CRC-32C, u32 0,
//       i64 run count m, m runs of (i64 offset, i64 time, i64 span, i64 origin),
//       i64 event count n, n events, u32 CRC-32C of all before
//   event: u32 kind << 28 | flags << 24 | payload length, i64 time, payload
//
// The payloads are those of the log (captureevent.h); stream positions are not stored, they
// are the sums of the Received lengths before. A v2 file binds itself to the exact data bytes
// by their size and CRC-32C. Each run starts a stretch of data bytes of one burst: the time of
// its first read (NoTime for bytes without one), how long after it the burst's last read came,
// and the stream position of its first byte (NoOrigin when not known, always for untimed
// bytes); the first starts at offset 0, offsets rise and stay below the data size. A file
// comes from outside: the reader takes only a whole, consistent one (every event fits its
// kind, times never fall), and what it allocates stays within a small multiple of its size.

#include "capture/capturelog.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace capturefile {

inline constexpr qint64 HeaderSize = 24;
inline constexpr qint64 HeaderSizeV2 = 40; // up to the run count
inline constexpr qint64 RecordHeaderSize = 12;
inline constexpr qint64 RunSize = 32;

inline const QString Suffix = QStringLiteral(".capture");
inline QString nameFor(const QString& dataFile) {
    return dataFile + Suffix;
}

// What a run may hold (the byte map of a document keeps the same).
inline constexpr qint64 NoTime = std::numeric_limits<qint64>::min();
inline constexpr qint64 LatestRunTime = (qint64(1) << 55) - 1;
inline constexpr qint64 EarliestRunTime = -LatestRunTime;
inline constexpr qint64 MaxSpan = qint64(std::numeric_limits<quint32>::max());
inline constexpr qint64 NoOrigin = -1;
inline constexpr qint64 LatestOrigin = (qint64(1) << 55) - 1;

struct Run {
    qint64 offset = 0;
    qint64 time = NoTime;
    qint64 span = 0;
    qint64 origin = NoOrigin;
    bool operator==(const Run&) const = default;
};

// The data file a v2 file belongs to.
struct Binding {
    qint64 dataSize = 0;
    uint32_t dataChecksum = 0;
    bool operator==(const Binding&) const = default;
};

struct Beside {
    Binding binding;
    std::vector<Run> runs;
    std::unique_ptr<capture::CaptureLog> log;
};

// The events published when it starts, in pieces to `out`.
void encode(const capture::CaptureLog& log, const std::function<void(const char*, qint64)>& out);
QByteArray encode(const capture::CaptureLog& log);
// A v2 file of the data's runs and the source's events published when it starts (none
// without a source).
void encodeBeside(const Binding& binding, const std::vector<Run>& runs, const capture::CaptureSource* source,
                  const std::function<void(const char*, qint64)>& out);
QByteArray encodeBeside(const Binding& binding, const std::vector<Run>& runs,
                        const capture::CaptureSource* source);
// None for anything that is not a whole, consistent capture file (either version; a v2
// file's runs are left out). The log stamps what is appended to it later with `clock`.
std::unique_ptr<capture::CaptureLog> parse(const char* data, qint64 size,
                                           ArrivalClock clock = systemArrivalTime);
// A whole, consistent v2 file; none for anything else.
std::optional<Beside> parseBeside(const char* data, qint64 size, ArrivalClock clock = systemArrivalTime);
// The first bytes are those of a capture file.
bool looksLikeOurs(const char* data, qint64 size);
// Writes the log to `path` as every file of the program is written (a synced temporary
// renamed into place). Throws FileError.
void save(const capture::CaptureLog& log, const QString& path);

} // namespace capturefile
