#pragma once
// The capture file: a whole capture log on disk, read back to the same events. All numbers
// little-endian:
//
//   "RXCAPTUR", u32 version (1), u32 0, i64 event count n,
//   n records of (u32 kind << 28 | flags << 24 | payload length, i64 time, payload),
//   u32 CRC-32C of all before
//
// The payloads are those of the log (captureevent.h); stream positions are not stored, they
// are the sums of the Received lengths before. A file comes from outside: the reader takes
// only a whole, consistent one (every event fits its kind, times never fall), and what it
// allocates stays within a small multiple of the file's size.

#include "capture/capturelog.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace capturefile {

inline constexpr qint64 HeaderSize = 24;
inline constexpr qint64 RecordHeaderSize = 12;

// The events published when it starts, in pieces to `out`.
void encode(const capture::CaptureLog& log, const std::function<void(const char*, qint64)>& out);
QByteArray encode(const capture::CaptureLog& log);
// None for anything that is not a whole, consistent capture file. The log stamps what is
// appended to it later with `clock`.
std::unique_ptr<capture::CaptureLog> parse(const char* data, qint64 size,
                                           ArrivalClock clock = systemArrivalTime);
// The first bytes are those of a capture file.
bool looksLikeOurs(const char* data, qint64 size);
// Writes the log to `path` as every file of the program is written (a synced temporary
// renamed into place). Throws FileError.
void save(const capture::CaptureLog& log, const QString& path);

} // namespace capturefile
