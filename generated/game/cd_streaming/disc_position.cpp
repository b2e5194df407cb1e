// Sector numbers and the drive's BCD disc positions (minute, second, sector,
// 75 sectors a second), both ways: sector number 0 is the position 00:02:00.
// No digit is checked, and the minute byte wraps from minute 160 on.
//
// Timing basis: the described steps and the routines' lengths (260 and 128
// bytes), estimated per stretch; the divisions by constants as the compiler's
// multiply-high sequences; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_disc_position)

namespace {
constexpr int32_t kSectorsPerSecond = 75, kSecondsPerMinute = 60, kLeadIn = 150;

// Two BCD digits of x, signed division by 10 truncating toward zero.
constexpr uint32_t bcd(int32_t x) { return static_cast<uint32_t>((x / 10) * 16 + (x - 10 * (x / 10))) & 0xFFu; }
constexpr uint32_t bin(uint32_t b) { return (b >> 4) * 10 + (b & 0x0Fu); }
}  // namespace

// a0 the sector number (signed), a1 the record; v0 = a1.
HW_GAME(80094E84, 0x80094E84u + 260, HW_LEAF)  // the entry + 260 bytes
HW_BODY(func_80094E84) {
  HW_BEGIN(func_80094E84);
  const int32_t n = static_cast<int32_t>(r[a0] + static_cast<uint32_t>(kLeadIn));
  int32_t s = n / kSectorsPerSecond;
  const int32_t f = n - kSectorsPerSecond * s;
  const int32_t m = s / kSecondsPerMinute;
  s -= kSecondsPerMinute * m;
  hw_cycles(ctx, 24);  // est: the sum, two divisions by multiply-high with their sign fixes, two remainders
  hw_sb(ctx, r[a1] + 2, bcd(f));
  hw_sb(ctx, r[a1] + 1, bcd(s));
  hw_sb(ctx, r[a1] + 0, bcd(m));
  r[v0] = r[a1];
  hw_cycles(ctx, 30);  // est: three divisions by ten by multiply-high, the digits, three stores, the result, the return
  HW_RETURN();
  HW_END();
}

// a0 the record; v0 = the sector number.
HW_GAME(80094F94, kStreamSetDebugLevel, HW_LEAF)
HW_BODY(func_80094F94) {
  HW_BEGIN(func_80094F94);
  r[v1] = hw_lbu(ctx, r[a0] + 0, v1);
  r[a1] = hw_lbu(ctx, r[a0] + 1, a1);
  r[a2] = hw_lbu(ctx, r[a0] + 2, a2);
  r[v0] = (bin(r[v1]) * kSecondsPerMinute + bin(r[a1])) * kSectorsPerSecond + bin(r[a2]) - kLeadIn;
  hw_cycles(ctx, 26);  // est: three conversions by shift, mask and times ten, two products by shifts, the sums, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_disc_position)
