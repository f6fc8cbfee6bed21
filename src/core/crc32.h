#pragma once
// CRC-32 (the reflected polynomial 0xEDB88320 of zip and PNG) over byte runs, chained:
// crc32(b, crc32(a)) is the checksum of a followed by b.

#include <cstddef>
#include <cstdint>

uint32_t crc32(const void* data, std::size_t size, uint32_t previous = 0);
