// The common attribute setter: the main volumes (direct, or a sweep whose mode
// picks a case entry through a table in the game's read-only data), the CD and
// external input volumes, and four switches of the control register, each
// taken when the request's attribute mask is 0 or has its bit. A mode 0..7
// jumps to one of eight case entries of the routine's own code (the eighth is
// the direct path); the jump leaves through the dispatcher, so the case entries
// are entries of one shared body and the request, the mask and the all flag
// stay in a0, t1 and t2 across it.
//
// Timing basis: the described steps and the routine's length (223 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_common_attributes)

namespace {
constexpr uint32_t kLeftModeTable = 0x80011DE4u;   // eight case addresses, read-only data of the image
constexpr uint32_t kRightModeTable = 0x80011E04u;  // the same for the right main volume
constexpr uint32_t kModes = 8;

// Common attribute record fields.
constexpr uint32_t kReqMask = 0, kReqLeft = 4, kReqRight = 6, kReqLeftMode = 8, kReqRightMode = 10, kReqCdLeft = 16,
                   kReqCdRight = 18, kReqCdReverb = 20, kReqCdOn = 24, kReqExtLeft = 28, kReqExtRight = 30,
                   kReqExtReverb = 32, kReqExtOn = 36;
// Attribute bits.
constexpr uint32_t kAttrLeft = 0x1, kAttrRight = 0x2, kAttrLeftMode = 0x4, kAttrRightMode = 0x8, kAttrCdLeft = 0x40,
                   kAttrCdRight = 0x80, kAttrCdReverb = 0x100, kAttrCdOn = 0x200, kAttrExtLeft = 0x400,
                   kAttrExtRight = 0x800, kAttrExtReverb = 0x1000, kAttrExtOn = 0x2000;
// Register offsets and the control register's switch bits.
constexpr uint32_t kRegMainLeft = 0x180, kRegMainRight = 0x182, kRegControl = 0x1AA, kRegCdLeft = 0x1B0,
                   kRegCdRight = 0x1B2, kRegExtLeft = 0x1B4, kRegExtRight = 0x1B6;
constexpr uint32_t kCdOnBit = 0x1, kExtOnBit = 0x2, kCdReverbBit = 0x4, kExtReverbBit = 0x8;

// Whether an attribute is taken: every one when the mask was 0, else its bit.
bool taken(CPUState* ctx, uint32_t bit) {
  const uint32_t* r = ctx->gpr;
  hw_cycles(ctx, 3);  // est: the flag test, the bit test and its branch
  return r[t2] != 0 || (r[t1] & bit) != 0;
}

// v1 = the register block, from the base pointer read afresh.
void base(CPUState* ctx) {
  uint32_t* r = ctx->gpr;
  r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1);
  hw_cycles(ctx, 1);  // est: the pointer's half
}

// A sweep rate (the volume read signed) limited to 0..127 into `reg`.
void sweep_rate(CPUState* ctx, uint32_t field, unsigned reg) {
  uint32_t* r = ctx->gpr;
  r[reg] = hw_lh(ctx, r[a0] + field, reg);
  hw_cycles(ctx, 4);  // est: the two compares and their branches
  if (static_cast<int32_t>(r[reg]) >= 128) {
    r[reg] = 127;
  } else if (static_cast<int32_t>(r[reg]) < 0) {
    r[reg] = 0;
  }
}

// An input volume copied unchanged.
void input_volume(CPUState* ctx, uint32_t field, uint32_t reg) {
  uint32_t* r = ctx->gpr;
  base(ctx);
  r[v0] = hw_lhu(ctx, r[a0] + field, v0);
  hw_cycles(ctx, 1);  // est: the store
  hw_sh(ctx, r[v1] + reg, r[v0]);
}

// One switch of the control register: set when the word is non-zero, else cleared.
void control_switch(CPUState* ctx, uint32_t field, uint32_t bit) {
  uint32_t* r = ctx->gpr;
  r[v0] = hw_lw(ctx, r[a0] + field, v0);
  base(ctx);
  r[a1] = hw_lhu(ctx, r[v1] + kRegControl, a1);
  hw_cycles(ctx, 3);  // est: the test and its branch, the OR or the AND
  r[v0] = r[v0] != 0 ? (r[a1] | bit) : (r[a1] & (0xFFFFu & ~bit));
  hw_cycles(ctx, 1);  // est: the store
  hw_sh(ctx, r[v1] + kRegControl, r[v0]);
}
}  // namespace

HW_ALIAS_BODY(8008CFA0, 0x8008CFA0u + 892, HW_LEAF | HW_NO_RESULT,  // the entry + its 892 bytes
              hw_entry(0x8008CFF8u), hw_entry(0x8008D000u), hw_entry(0x8008D008u), hw_entry(0x8008D010u),
              hw_entry(0x8008D018u), hw_entry(0x8008D020u), hw_entry(0x8008D028u), hw_entry(0x8008D030u),
              hw_entry(0x8008D0B8u), hw_entry(0x8008D0C0u), hw_entry(0x8008D0C8u), hw_entry(0x8008D0D0u),
              hw_entry(0x8008D0D8u), hw_entry(0x8008D0E0u), hw_entry(0x8008D0E8u), hw_entry(0x8008D0F0u))
HW_ALIAS_BODY_HEAD(psx_alias_body_8008CFA0) {
  HW_ALIAS_BEGIN(psx_alias_body_8008CFA0);
  r[a2] = 0;
  r[t0] = 0;
  r[t1] = hw_lw(ctx, r[a0] + kReqMask, t1);
  r[t2] = r[t1] == 0 ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: two clears, the flag

  // The left main volume: a mode 0..7 picks its case entry, the eighth direct.
  if (!taken(ctx, kAttrLeft)) goto right_volume;
  if (taken(ctx, kAttrLeftMode)) {
    r[v0] = hw_lh(ctx, r[a0] + kReqLeftMode, v0);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (r[v0] < kModes) {
      r[v0] = hw_lw(ctx, kLeftModeTable + 4 * r[v0], v0);
      hw_cycles(ctx, 5);  // est: the scale, the table's halves, the jump and its delay slot
      HW_EXIT_TO(r[v0]);
    }
  }
  hw_cycles(ctx, 2);  // est: the jump to the direct path and its delay slot
  goto left_direct;
  HW_ENTRY_AT(0x8008CFF8u);
  r[a3] = 0x8000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto left_common;
  HW_ENTRY_AT(0x8008D000u);
  r[a3] = 0x9000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto left_common;
  HW_ENTRY_AT(0x8008D008u);
  r[a3] = 0xA000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto left_common;
  HW_ENTRY_AT(0x8008D010u);
  r[a3] = 0xB000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto left_common;
  HW_ENTRY_AT(0x8008D018u);
  r[a3] = 0xC000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto left_common;
  HW_ENTRY_AT(0x8008D020u);
  r[a3] = 0xD000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto left_common;
  HW_ENTRY_AT(0x8008D028u);
  r[a3] = 0xE000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto left_common;
  HW_ENTRY_AT(0x8008D030u);
left_direct:
  r[a2] = hw_lhu(ctx, r[a0] + kReqLeft, a2);
  r[a3] = 0;
  hw_cycles(ctx, 1);  // est: the code cleared
left_common:
  hw_cycles(ctx, 2);  // est: the code test and its branch
  if (r[a3] != 0) sweep_rate(ctx, kReqLeft, a2);
  base(ctx);
  hw_cycles(ctx, 3);  // est: the mask, the OR, the store
  hw_sh(ctx, r[v1] + kRegMainLeft, (r[a2] & 0x7FFFu) | r[a3]);

right_volume:
  if (!taken(ctx, kAttrRight)) goto inputs;
  if (taken(ctx, kAttrRightMode)) {
    r[v0] = hw_lh(ctx, r[a0] + kReqRightMode, v0);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (r[v0] < kModes) {
      r[v0] = hw_lw(ctx, kRightModeTable + 4 * r[v0], v0);
      hw_cycles(ctx, 5);  // est: the scale, the table's halves, the jump and its delay slot
      HW_EXIT_TO(r[v0]);
    }
  }
  hw_cycles(ctx, 2);  // est: the jump to the direct path and its delay slot
  goto right_direct;
  HW_ENTRY_AT(0x8008D0B8u);
  r[a3] = 0x8000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto right_common;
  HW_ENTRY_AT(0x8008D0C0u);
  r[a3] = 0x9000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto right_common;
  HW_ENTRY_AT(0x8008D0C8u);
  r[a3] = 0xA000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto right_common;
  HW_ENTRY_AT(0x8008D0D0u);
  r[a3] = 0xB000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto right_common;
  HW_ENTRY_AT(0x8008D0D8u);
  r[a3] = 0xC000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto right_common;
  HW_ENTRY_AT(0x8008D0E0u);
  r[a3] = 0xD000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto right_common;
  HW_ENTRY_AT(0x8008D0E8u);
  r[a3] = 0xE000;
  hw_cycles(ctx, 2);  // est: the jump and the code in its delay slot
  goto right_common;
  HW_ENTRY_AT(0x8008D0F0u);
right_direct:
  r[t0] = hw_lhu(ctx, r[a0] + kReqRight, t0);
  r[a3] = 0;
  hw_cycles(ctx, 1);  // est: the code cleared
right_common:
  hw_cycles(ctx, 2);  // est: the code test and its branch
  if (r[a3] != 0) sweep_rate(ctx, kReqRight, t0);
  base(ctx);
  hw_cycles(ctx, 3);  // est: the mask, the OR, the store
  hw_sh(ctx, r[v1] + kRegMainRight, (r[t0] & 0x7FFFu) | r[a3]);

inputs:
  if (taken(ctx, kAttrCdLeft)) input_volume(ctx, kReqCdLeft, kRegCdLeft);
  if (taken(ctx, kAttrCdRight)) input_volume(ctx, kReqCdRight, kRegCdRight);
  if (taken(ctx, kAttrExtLeft)) input_volume(ctx, kReqExtLeft, kRegExtLeft);
  if (taken(ctx, kAttrExtRight)) input_volume(ctx, kReqExtRight, kRegExtRight);
  if (taken(ctx, kAttrCdReverb)) control_switch(ctx, kReqCdReverb, kCdReverbBit);
  if (taken(ctx, kAttrCdOn)) control_switch(ctx, kReqCdOn, kCdOnBit);
  if (taken(ctx, kAttrExtReverb)) control_switch(ctx, kReqExtReverb, kExtReverbBit);
  if (taken(ctx, kAttrExtOn)) control_switch(ctx, kReqExtOn, kExtOnBit);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The body has no resume point (it makes no call); the routine's entry is its own thunk.
HW_ALIAS_THUNK(8008CFF8, 8008CFA0)
HW_ALIAS_THUNK(8008D000, 8008CFA0)
HW_ALIAS_THUNK(8008D008, 8008CFA0)
HW_ALIAS_THUNK(8008D010, 8008CFA0)
HW_ALIAS_THUNK(8008D018, 8008CFA0)
HW_ALIAS_THUNK(8008D020, 8008CFA0)
HW_ALIAS_THUNK(8008D028, 8008CFA0)
HW_ALIAS_THUNK(8008D030, 8008CFA0)
HW_ALIAS_THUNK(8008D0B8, 8008CFA0)
HW_ALIAS_THUNK(8008D0C0, 8008CFA0)
HW_ALIAS_THUNK(8008D0C8, 8008CFA0)
HW_ALIAS_THUNK(8008D0D0, 8008CFA0)
HW_ALIAS_THUNK(8008D0D8, 8008CFA0)
HW_ALIAS_THUNK(8008D0E0, 8008CFA0)
HW_ALIAS_THUNK(8008D0E8, 8008CFA0)
HW_ALIAS_THUNK(8008D0F0, 8008CFA0)
HW_ALIAS_THUNK(8008CFA0, 8008CFA0)

HW_PART_END(game_spu_library_common_attributes)
