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

// One main volume's attribute and mode bits, request fields, mode table, case
// entries (the eighth direct), register and value register.
struct Volume {
  uint32_t bit, mode_bit, field, mode_field, table, cases[kModes], reg, value;
};
constexpr Volume kLeftVolume{
    kAttrLeft, kAttrLeftMode, kReqLeft, kReqLeftMode, kLeftModeTable,
    {0x8008CFF8u, 0x8008D000u, 0x8008D008u, 0x8008D010u, 0x8008D018u, 0x8008D020u, 0x8008D028u, 0x8008D030u},
    kRegMainLeft, a2};
constexpr Volume kRightVolume{
    kAttrRight, kAttrRightMode, kReqRight, kReqRightMode, kRightModeTable,
    {0x8008D0B8u, 0x8008D0C0u, 0x8008D0C8u, 0x8008D0D0u, 0x8008D0D8u, 0x8008D0E0u, 0x8008D0E8u, 0x8008D0F0u},
    kRegMainRight, t0};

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

// Case entry j of a main volume: its sweep code, then the jump to the common path.
#define MAIN_SWEEP_CASE(P, J, COMMON)                                    \
  HW_ENTRY_AT(P.cases[J]);                                               \
  r[a3] = 0x8000u + 0x1000u * (J);                                       \
  hw_cycles(ctx, 2); /* est: the jump and the code in its delay slot */  \
  goto COMMON

// One main volume (code in a3, value in P.value): a mode 0..7 jumps through
// the game's table to its case entry, the eighth and every other mode take
// the direct path; then DONE.
#define MAIN_VOLUME(P, DIRECT, COMMON, DONE)                                                  \
  if (!taken(ctx, P.bit)) goto DONE;                                                          \
  if (taken(ctx, P.mode_bit)) {                                                               \
    r[v0] = hw_lh(ctx, r[a0] + P.mode_field, v0);                                             \
    hw_cycles(ctx, 2); /* est: the compare and its branch */                                  \
    if (r[v0] < kModes) {                                                                     \
      r[v0] = hw_lw(ctx, P.table + 4 * r[v0], v0);                                            \
      hw_cycles(ctx, 5); /* est: the scale, the table's halves, the jump and its delay slot */ \
      HW_EXIT_TO(r[v0]);                                                                      \
    }                                                                                         \
  }                                                                                           \
  hw_cycles(ctx, 2); /* est: the jump to the direct path and its delay slot */                \
  goto DIRECT;                                                                                \
  MAIN_SWEEP_CASE(P, 0, COMMON);                                                              \
  MAIN_SWEEP_CASE(P, 1, COMMON);                                                              \
  MAIN_SWEEP_CASE(P, 2, COMMON);                                                              \
  MAIN_SWEEP_CASE(P, 3, COMMON);                                                              \
  MAIN_SWEEP_CASE(P, 4, COMMON);                                                              \
  MAIN_SWEEP_CASE(P, 5, COMMON);                                                              \
  MAIN_SWEEP_CASE(P, 6, COMMON);                                                              \
  HW_ENTRY_AT(P.cases[7]);                                                                    \
  DIRECT:                                                                                     \
  r[P.value] = hw_lhu(ctx, r[a0] + P.field, P.value);                                         \
  r[a3] = 0;                                                                                  \
  hw_cycles(ctx, 1); /* est: the code cleared */                                              \
  COMMON:                                                                                     \
  hw_cycles(ctx, 2); /* est: the code test and its branch */                                  \
  if (r[a3] != 0) sweep_rate(ctx, P.field, P.value);                                          \
  base(ctx);                                                                                  \
  hw_cycles(ctx, 3); /* est: the mask, the OR, the store */                                   \
  hw_sh(ctx, r[v1] + P.reg, (r[P.value] & 0x7FFFu) | r[a3])

HW_ALIAS_BODY(8008CFA0, 0x8008CFA0u + 892, HW_LEAF | HW_NO_RESULT,  // the entry + its 892 bytes
              hw_entry(kLeftVolume.cases[0]), hw_entry(kLeftVolume.cases[1]), hw_entry(kLeftVolume.cases[2]),
              hw_entry(kLeftVolume.cases[3]), hw_entry(kLeftVolume.cases[4]), hw_entry(kLeftVolume.cases[5]),
              hw_entry(kLeftVolume.cases[6]), hw_entry(kLeftVolume.cases[7]), hw_entry(kRightVolume.cases[0]),
              hw_entry(kRightVolume.cases[1]), hw_entry(kRightVolume.cases[2]), hw_entry(kRightVolume.cases[3]),
              hw_entry(kRightVolume.cases[4]), hw_entry(kRightVolume.cases[5]), hw_entry(kRightVolume.cases[6]),
              hw_entry(kRightVolume.cases[7]))
HW_ALIAS_BODY_HEAD(psx_alias_body_8008CFA0) {
  HW_ALIAS_BEGIN(psx_alias_body_8008CFA0);
  r[a2] = 0;
  r[t0] = 0;
  r[t1] = hw_lw(ctx, r[a0] + kReqMask, t1);
  r[t2] = r[t1] == 0 ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: two clears, the flag

  MAIN_VOLUME(kLeftVolume, left_direct, left_common, right_volume);
right_volume:
  MAIN_VOLUME(kRightVolume, right_direct, right_common, inputs);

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

#undef MAIN_VOLUME
#undef MAIN_SWEEP_CASE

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
