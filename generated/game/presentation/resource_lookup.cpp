// Grouped resources: a 16-bit identifier names a group (its top 5 bits, the
// tag of a pack entry's data) and an element of it (its low 11 bits), which
// resolves to a kind, an address inside a loaded file and a length.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "generated/game/presentation/text_window_layout.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_resource_lookup)

namespace {
constexpr uint32_t kPack = text_window::kPack;  // gp+280
constexpr uint32_t kEntryCount = 0x8006FA44u, kEntryData = 0x8006FA6Cu, kFileRecord = 0x8001FAA8u;
constexpr uint32_t kFileIdBase = 0xD000u;
}  // namespace

// Group search: the lowest pack entry whose data starts with the tag; entries
// without data are skipped; a pack with a wrong marker counts -1 entries.
HW_GAME(80018970, 0x80018A10u, 0, hw_call(kEntryCount).with_args(1), hw_call(kEntryData).with_args(2))
HW_BODY(func_80018970) {
  HW_BEGIN(func_80018970);
  r[sp] -= 32;
  hw_sw(ctx, r[sp] + 16, r[s0]);
  hw_sw(ctx, r[sp] + 20, r[s1]);
  hw_sw(ctx, r[sp] + 24, r[s2]);
  hw_sw(ctx, r[sp] + 28, r[ra]);
  r[s0] = (r[a0] & 0xFFFFu) >> 11;
  r[a0] = hw_lw(ctx, kPack, a0);
  hw_cycles(ctx, 10);  // est: the frame, four stores, the mask and shift, the address half, the call and its slot
  HW_CALL(0, kEntryCount);
  r[s1] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[v0])));
  r[s2] = 0;
  hw_cycles(ctx, 4);  // est: the sign extension's pair, the index, the compare
  while (static_cast<int32_t>(static_cast<int16_t>(r[s2])) < static_cast<int32_t>(r[s1])) {
    r[a0] = r[s2];
    r[a1] = hw_lw(ctx, kPack, a1);
    hw_cycles(ctx, 4);  // est: the argument, the address half, the call and its delay slot
    HW_CALL(1, kEntryData);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v1] = hw_lhu(ctx, r[v0], v1);
      hw_cycles(ctx, 2);
      if (r[v1] == r[s0]) goto done;
    }
    r[s2] = (r[s2] + 1u) & 0xFFFFu;
    hw_cycles(ctx, 4);  // est: the increment, the sign extension's pair, the compare
  }
  r[v0] = 0;
done:
  r[ra] = hw_lw(ctx, r[sp] + 28, ra);
  r[s2] = hw_lw(ctx, r[sp] + 24, s2);
  r[s1] = hw_lw(ctx, r[sp] + 20, s1);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 32;
  hw_cycles(ctx, 2);  // est: the return and the frame's release
  HW_RETURN();
  HW_END();
}

// Element: -1 without a write when the number passes the group's limit (the
// limit itself is accepted); otherwise the descriptor, address first.
HW_GAME(80018A10, 0x80018A94u, 0, hw_call(kFileRecord).with_args(1))
HW_BODY(func_80018A10) {
  HW_BEGIN(func_80018A10);
  r[sp] -= 32;
  hw_sw(ctx, r[sp] + 16, r[s0]);
  hw_sw(ctx, r[sp] + 20, r[s1]);
  hw_sw(ctx, r[sp] + 24, r[ra]);
  r[a1] &= 0x7FFu;
  r[v0] = hw_lhu(ctx, r[a0] + 2, v0);
  hw_cycles(ctx, 6);  // est: the frame, three stores, the mask, the compare
  if (r[v0] < r[a1]) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);
  } else {
    r[s0] = r[a0] + 16u + (r[a1] << 3);
    r[s1] = r[a2];
    r[a0] = hw_lbu(ctx, r[s0] + 1, a0);
    r[a0] |= kFileIdBase;
    hw_cycles(ctx, 6);  // est: the shift, two additions, the copy, the OR, the call's slot
    HW_CALL(0, kFileRecord);
    r[v0] = hw_lw(ctx, r[v0] + 4, v0);
    r[v1] = hw_lhu(ctx, r[s0] + 2, v1);
    hw_sw(ctx, r[s1] + 4, r[v0] + r[v1]);
    r[v0] = hw_lhu(ctx, r[s0] + 4, v0);
    hw_sw(ctx, r[s1] + 8, r[v0]);
    r[v0] = hw_lbu(ctx, r[s0], v0);
    hw_sw(ctx, r[s1], r[v0]);
    r[v0] = 0;
    hw_cycles(ctx, 5);  // est: the sum, three stores, the result
  }
  r[ra] = hw_lw(ctx, r[sp] + 24, ra);
  r[s1] = hw_lw(ctx, r[sp] + 20, s1);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 32;
  hw_cycles(ctx, 2);  // est: the return and the frame's release
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_resource_lookup)
