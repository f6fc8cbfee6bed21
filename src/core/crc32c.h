#pragma once
// CRC-32C (the Castagnoli polynomial, reflected 0x82F63B78, as in iSCSI and ext4) over byte
// runs, chained: crc32c(b, n, crc32c(a, m)) is the checksum of a followed by b. Processors
// with SSE 4.2 compute it in hardware, several times faster than any table: the receive
// journal checks every read with it on the reader thread.

#include <cstddef>
#include <cstdint>

uint32_t crc32c(const void* data, std::size_t size, uint32_t previous = 0);
// The same without the processor's help (what runs where SSE 4.2 is missing).
uint32_t crc32cPortable(const void* data, std::size_t size, uint32_t previous = 0);
