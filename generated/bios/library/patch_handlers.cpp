// The kernel patch handlers the patch scan runs for recognised game code
// (a0 = the code's address): eleven answer 2 and change nothing; the others
// set a kernel word directly or through a setter, may plant a setter's or a
// kernel routine's address in a variable of the game's code (its address
// built from the game's own instruction pair), turn the word at code + 8 into
// a branch over the rest of the game's sequence with a no-op in its delay
// slot at code + 12, and answer 1.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_patch_handlers)

namespace {
constexpr hw::Frame kSetterFrame{24, {{ra, 20}}};
constexpr uint32_t kCodeHome = 24;  // a0 across the setter call: the scan's argument word

// A variable of the game's code whose address the instruction pair at
// code + p (its upper half) and code + q (its lower half, signed) builds.
void plant(CPUState* ctx, uint32_t p, uint32_t q, uint32_t value) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, r[a0] + p, v0);
  r[v1] = hw_lh(ctx, r[a0] + q, v1);
  r[v0] <<= 16;
  r[v0] += r[v1];
  r[v1] = value;
  hw_sw(ctx, r[v0], r[v1]);
  hw_cycles(ctx, 5);  // est: the shift, the add, the value in two, the store
}

// code + 8 := the branch over n words; code + 12 := a no-op in its slot.
void branch_over(CPUState* ctx, uint32_t n) {
  uint32_t* const r = ctx->gpr;
  r[v0] = 0x10000000u + n;
  hw_sw(ctx, r[a0] + 8, r[v0]);
  hw_sw(ctx, r[a0] + 12, 0);
  hw_cycles(ctx, 4);  // est: the branch word in two, the two stores
}
}  // namespace

// The handlers answering 2: the return with the answer in its delay slot.
#define PATCH_ANSWER_TWO(HEX, END)              \
  HW_BIOS_ROM(HEX, END, HW_LEAF)                \
  HW_BODY(VedoDAZU_func_##HEX) {                \
    HW_BEGIN(VedoDAZU_func_##HEX);              \
    r[v0] = 2;                                  \
    hw_cycles(ctx, 2); /* est: jr / li (delay slot) */ \
    HW_RETURN();                                \
    HW_END();                                   \
  }

PATCH_ANSWER_TWO(1FC08060, kPatchNoChangeB)
PATCH_ANSWER_TWO(1FC08068, kPatchNoChangeC)
PATCH_ANSWER_TWO(1FC08070, kPatchHoldDataWrite)
PATCH_ANSWER_TWO(1FC0809C, kPatchNoChangeE)
PATCH_ANSWER_TWO(1FC080A4, kPatchSerialWaitLong)
PATCH_ANSWER_TWO(1FC080F4, kPatchNoChangeG)
PATCH_ANSWER_TWO(1FC080FC, kPatchNoChangeH)
PATCH_ANSWER_TWO(1FC08104, kPatchPortKeptPlantsA)

// The handlers answering 1 without a call: the branch word, the kernel word,
// then the delay slot's no-op (and, for the first, code + 20).
namespace {
struct DirectPatch {
  uint32_t branch;  // code + 8
  uint32_t word, value;
  bool clears_20;
};
}  // namespace

#define PATCH_DIRECT(HEX, END, P)                                       \
  HW_BIOS_ROM(HEX, END, HW_LEAF)                                        \
  HW_BODY(VedoDAZU_func_##HEX) {                                        \
    HW_BEGIN(VedoDAZU_func_##HEX);                                      \
    r[v0] = 0x10000000u + (P).branch;                                   \
    hw_sw(ctx, r[a0] + 8, r[v0]);                                       \
    r[v1] = (P).value;                                                  \
    hw_sw(ctx, (P).word, r[v1]);                                        \
    hw_sw(ctx, r[a0] + 12, 0);                                          \
    if ((P).clears_20) hw_sw(ctx, r[a0] + 20, 0);                       \
    r[v0] = 1;                                                          \
    hw_cycles(ctx, (P).clears_20 ? 9u : 8u); /* est: the branch word in two, its store, the value, the base, its store, the no-op's store(s), jr / li (delay slot) */ \
    HW_RETURN();                                                        \
    HW_END();                                                           \
  }

namespace {
constexpr DirectPatch kHoldDataWrite{0, kCardSkipDataWrite, 1, true};
constexpr DirectPatch kSerialWaitLong{9, kSerialBusyWait, 200, false};
constexpr DirectPatch kSerialWaitShort{9, kSerialBusyWait, 40, false};
}  // namespace

PATCH_DIRECT(1FC08078, kPatchNoChangeD, kHoldDataWrite)
PATCH_DIRECT(1FC080AC, kPatchSerialWaitShort, kSerialWaitLong)
PATCH_DIRECT(1FC080D0, kPatchNoChangeF, kSerialWaitShort)

// The handlers answering 1 after a setter call: the code address kept in the
// scan's argument word across it, the planted variables in order, then the
// branch and its no-op.
namespace {
struct SetterPatch {
  uint32_t setter;
  uint32_t back;  // the setter call's return address
  uint32_t branch;
  uint32_t count;  // planted variables
  uint32_t p[2], q[2], value[2];
};
}  // namespace

#define PATCH_AFTER_SETTER(HEX, END, P)                                              \
  HW_BIOS_ROM(HEX, END, HW_NO_FLAGS, hw_call((P).setter).returns_to((P).back).with_args(0)) \
  HW_BODY(VedoDAZU_func_##HEX) {                                                     \
    HW_BEGIN(VedoDAZU_func_##HEX);                                                   \
    hw_frame_open(ctx, kSetterFrame);                                                \
    hw_sw(ctx, r[sp] + kCodeHome, r[a0]);                                            \
    hw_cycles(ctx, 2); /* est: the code's store, the call */                         \
    HW_CALL(0, (P).setter);                                                          \
    r[a0] = hw_lw(ctx, r[sp] + kCodeHome, a0);                                       \
    for (uint32_t i = 0; i < (P).count; i++) plant(ctx, (P).p[i], (P).q[i], (P).value[i]); \
    branch_over(ctx, (P).branch);                                                    \
    r[v0] = 1;                                                                       \
    hw_frame_close(ctx, kSetterFrame);                                               \
    hw_cycles(ctx, 2); /* est: the 1, the return */                                  \
    HW_RETURN();                                                                     \
    HW_END();                                                                        \
  }

namespace {
constexpr SetterPatch kPortKeptPlantsA{kSetCardPortKept, 0xBFC0811Cu, 11, 2, {12, 24}, {16, 28},
                                       {kSetCardExtraCall, kClearCardExtraCall}};
constexpr SetterPatch kPortKeptPlantsB{kSetCardPortKept, 0xBFC0818Cu, 10, 2, {4, 16}, {12, 28},
                                       {kSetCardExtraCall, kClearCardExtraCall}};
constexpr SetterPatch kPortKept{kSetCardPortKept, 0xBFC081FCu, 2, 0, {}, {}, {}};
constexpr SetterPatch kNoAcknowledgeA{kSetCardNoAcknowledge, 0xBFC08230u, 7, 0, {}, {}, {}};
constexpr SetterPatch kNoAcknowledgeB{kSetCardNoAcknowledge, 0xBFC08264u, 5, 0, {}, {}, {}};
constexpr SetterPatch kAltPathPlantA{kSetCardAltPath, 0xBFC08298u, 15, 1, {28}, {32}, {kSetCardHookWords}};
constexpr SetterPatch kAltPathPlantB{kSetCardAltPath, 0xBFC082ECu, 12, 1, {12}, {28}, {kSetCardHookWords}};
}  // namespace

PATCH_AFTER_SETTER(1FC0810C, kPatchPortKeptPlantsB, kPortKeptPlantsA)
PATCH_AFTER_SETTER(1FC0817C, kPatchPortKept, kPortKeptPlantsB)
PATCH_AFTER_SETTER(1FC081EC, kPatchNoAcknowledgeA, kPortKept)
PATCH_AFTER_SETTER(1FC08220, kPatchNoAcknowledgeB, kNoAcknowledgeA)
PATCH_AFTER_SETTER(1FC08254, kPatchAltPathPlantA, kNoAcknowledgeB)
PATCH_AFTER_SETTER(1FC08288, kPatchAltPathPlantB, kAltPathPlantA)
PATCH_AFTER_SETTER(1FC082DC, kStartupHook3, kAltPathPlantB)

#undef PATCH_ANSWER_TWO
#undef PATCH_DIRECT
#undef PATCH_AFTER_SETTER

HW_PART_END(bios_library_patch_handlers)
