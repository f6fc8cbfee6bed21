#include "core/crc32c.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define ANALYZER_CRC32C_HARDWARE 1
#endif

namespace {

// Eight tables let the loop fold eight bytes per step instead of one.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        t[0][i] = c;
    }
    // Each further table advances the previous one by a zero byte, which lets eight lookups be
    // combined by XOR.
    for (uint32_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables tables = makeTables();

uint32_t software(const unsigned char* p, std::size_t size, uint32_t c) {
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
        c = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
            tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
            tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        c = tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#ifdef ANALYZER_CRC32C_HARDWARE
#if defined(__x86_64__)
// The instruction takes three cycles but can start one each cycle: three lanes of Lane bytes
// run side by side and are joined after. The register is linear in its start and the bytes,
// so the checksum of a run from start s is that from 0 xor s moved on by the run's length
// of zeros; moving on by Lane zeros is a fixed linear map, kept as four byte tables.
constexpr std::size_t Lane = 4096;

struct Shift {
    std::array<std::array<uint32_t, 256>, 4> t{};
    Shift() {
        static const unsigned char zeros[Lane] = {};
        uint32_t basis[32];
        for (int bit = 0; bit < 32; ++bit)
            basis[bit] = software(zeros, Lane, uint32_t(1) << bit);
        for (std::size_t k = 0; k < 4; ++k)
            for (uint32_t b = 0; b < 256; ++b) {
                uint32_t v = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (b & (1u << bit)) v ^= basis[k * 8 + std::size_t(bit)];
                t[k][b] = v;
            }
    }
    uint32_t operator()(uint32_t c) const {
        return t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
    }
};
#endif

__attribute__((target("sse4.2"))) uint32_t hardware(const unsigned char* p, std::size_t size, uint32_t c) {
#if defined(__x86_64__)
    uint64_t wide = c;
    if (size >= 3 * Lane) {
        static const Shift shift;
        do {
            uint64_t a = wide, b = 0, d = 0;
            for (std::size_t i = 0; i < Lane; i += 8) {
                uint64_t va, vb, vd;
                std::memcpy(&va, p + i, 8);
                std::memcpy(&vb, p + Lane + i, 8);
                std::memcpy(&vd, p + 2 * Lane + i, 8);
                a = _mm_crc32_u64(a, va);
                b = _mm_crc32_u64(b, vb);
                d = _mm_crc32_u64(d, vd);
            }
            wide = shift(shift(uint32_t(a)) ^ uint32_t(b)) ^ uint32_t(d);
            p += 3 * Lane;
            size -= 3 * Lane;
        } while (size >= 3 * Lane);
    }
    while (size >= 8) {
        uint64_t v = 0;
        std::memcpy(&v, p, 8);
        wide = _mm_crc32_u64(wide, v);
        p += 8;
        size -= 8;
    }
    c = uint32_t(wide);
#endif
    while (size-- > 0)
        c = _mm_crc32_u8(c, *p++);
    return c;
}

// Until this is initialized it reads false, so an earlier static initializer gets the tables and
// the same checksum.
const bool hasHardware = __builtin_cpu_supports("sse4.2");
#endif

} // namespace

uint32_t crc32c(const void* data, std::size_t size, uint32_t previous) {
    const auto* p = static_cast<const unsigned char*>(data);
#ifdef ANALYZER_CRC32C_HARDWARE
    if (hasHardware) return ~hardware(p, size, ~previous);
#endif
    return ~software(p, size, ~previous);
}

uint32_t crc32cPortable(const void* data, std::size_t size, uint32_t previous) {
    return ~software(static_cast<const unsigned char*>(data), size, ~previous);
}
