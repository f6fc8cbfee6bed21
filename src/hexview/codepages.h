#pragma once
// Fixed 256-entry code page tables behind the translation kinds. Each ...ToAnsi table maps a
// byte of that code page to a Windows-1252 byte, each AnsiTo... table the reverse.

#include <array>
#include <cstdint>

namespace codepages {

// Code page 437 <-> 1252; characters missing on the other side get a look-alike.
extern const std::array<uint8_t, 256> OemToAnsi;
extern const std::array<uint8_t, 256> AnsiToOem;

// Inverse permutations.
extern const std::array<uint8_t, 256> MacToAnsi;
extern const std::array<uint8_t, 256> AnsiToMac;
extern const std::array<uint8_t, 256> EbcdicToAnsi;
extern const std::array<uint8_t, 256> AnsiToEbcdic;

} // namespace codepages
