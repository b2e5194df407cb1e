#pragma once
// The BIOS's guest addresses that topic files call or share, one name per
// address and one line per name, sorted by address:
//   inline constexpr uint32_t kName = 0xXXXXXXXXu;  // what it is
// Kernel routines and variables by their RAM address, ROM routines by their
// KSEG1 address (0xBFC...), shell routines by their RAM address (0x8003....).
// Add the names a topic file needs in address order; a test checks the form,
// the order and that no address or name appears twice in this header and the
// game's.
#include <cstdint>

namespace bios_symbols {

}  // namespace bios_symbols
