/*
 * Computes the checksum by table lookup, with the tables built at compile time. Whole eight-byte
 * blocks go through all eight tables at once, and the zero to seven bytes left over go through the
 * first alone.
 */
#include "core/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// Eight tables let the loop fold eight bytes per step instead of one.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    // Entry t[k][i] is byte i followed by k zero bytes, so it is derived from the finished t[k -
    // 1][i].
    for (uint32_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables tables = makeTables();

} // namespace

uint32_t crc32(const void* data, std::size_t size, uint32_t previous) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Undoes the final inversion of the earlier result, so a chained call resumes its register; 0
    // gives the all-ones start.
    uint32_t c = ~previous;
    while (size >= 8) {
        uint32_t low = 0;
        uint32_t high = 0;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        if constexpr (std::endian::native == std::endian::big) {
            low = __builtin_bswap32(low);
            high = __builtin_bswap32(high);
        }
        low ^= c;
        // The block's first byte has seven more behind it, hence table 7; its last has none, hence
        // table 0.
        c = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
            tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
            tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        c = tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}
