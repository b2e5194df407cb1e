// Grouped resources: a 16-bit identifier names a group (its top 5 bits, the
// tag of a pack entry's data) and an element of it (its low 11 bits), which
// resolves to a kind, an address inside a loaded file and a length.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_resource_lookup)

namespace {
constexpr uint32_t kFileIdBase = 0xD000u;
}  // namespace

constexpr hw::Frame kFindFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};

// Group search: the lowest pack entry whose data starts with the tag; entries
// without data are skipped; a pack with a wrong marker counts -1 entries.
HW_GAME(80018970, 0x80018A10u, HW_NO_FLAGS, hw_call(kPackEntryCount).with_args(1), hw_call(kPackEntryData).with_args(2))
HW_BODY(func_80018970) {
  HW_BEGIN(func_80018970);
  hw_frame_open(ctx, kFindFrame);
  r[s0] = (r[a0] & 0xFFFFu) >> 11;
  r[a0] = hw_lw(ctx, kResourcePack, a0);
  hw_cycles(ctx, 5);  // est: the mask and shift, the address half, the call and its slot
  HW_CALL(0, kPackEntryCount);
  r[s1] = hw_sext16(r[v0]);
  r[s2] = 0;
  hw_cycles(ctx, 4);  // est: the sign extension's pair, the index, the compare
  while (static_cast<int32_t>(hw_sext16(r[s2])) < static_cast<int32_t>(r[s1])) {
    r[a0] = r[s2];
    r[a1] = hw_lw(ctx, kResourcePack, a1);
    hw_cycles(ctx, 4);  // est: the argument, the address half, the call and its delay slot
    HW_CALL(1, kPackEntryData);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v1] = hw_lhu(ctx, r[v0], v1);
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[v1] == r[s0]) goto done;
    }
    r[s2] = (r[s2] + 1u) & 0xFFFFu;
    hw_cycles(ctx, 4);  // est: the increment, the sign extension's pair, the compare
  }
  r[v0] = 0;
done:
  hw_frame_close(ctx, kFindFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kElementFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// Element: -1 without a write when the number passes the group's limit (the
// limit itself is accepted); otherwise the descriptor, address first.
HW_GAME(80018A10, 0x80018A94u, HW_NO_FLAGS, hw_call(kFindFileRecord).with_args(1))
HW_BODY(func_80018A10) {
  HW_BEGIN(func_80018A10);
  hw_frame_open(ctx, kElementFrame);
  r[a1] &= 0x7FFu;
  r[v0] = hw_lhu(ctx, r[a0] + 2, v0);
  hw_cycles(ctx, 2);  // est: the mask, the compare
  if (r[v0] < r[a1]) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the result
  } else {
    r[s0] = r[a0] + 16u + (r[a1] << 3);
    r[s1] = r[a2];
    r[a0] = hw_lbu(ctx, r[s0] + 1, a0);
    r[a0] |= kFileIdBase;
    hw_cycles(ctx, 6);  // est: the shift, two additions, the copy, the OR, the call's slot
    HW_CALL(0, kFindFileRecord);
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
  hw_frame_close(ctx, kElementFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_resource_lookup)
