#pragma once
// The game's guest addresses that topic files call or share, one name per
// address and one line per name, sorted by address:
//   inline constexpr uint32_t kName = 0xXXXXXXXXu;  // what it is
// (a routine by what it does, a variable by what it holds). Add the names a
// topic file needs in address order; a test checks the form, the order and
// that no address or name appears twice in this header and the BIOS's.
#include <cstdint>

namespace game_symbols {

}  // namespace game_symbols
