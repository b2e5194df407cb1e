// The game's five-level state index (level 0 the mode, levels 1-4 finer
// sub-states, each an unsigned halfword with a companion halfword): setting
// or advancing a level resets every deeper level and clears the companions
// of that level and the deeper ones, by calling the next level's setter with
// 0; and five dispatch cores that call entry v0 of a table of code addresses
// (one entry point loads level 1 as the index). The advancers and that entry
// are one load each that runs on into the next function.
//
// Timing basis: the described steps (24-byte frames, one call each),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_services_state_index)

namespace {
constexpr hw::Frame kFrame{24, {{ra, 16}}};

struct Level {
  uint32_t value, companion, next_setter, resume_set, resume_advance;
};
constexpr Level kLevel0{kStateLevel0, kStateCompanion0, kSetStateLevel1, 0x800147D8u, 0x80014808u};
constexpr Level kLevel1{kStateLevel1, kStateCompanion1, kSetStateLevel2, 0x80014830u, 0x80014860u};
constexpr Level kLevel2{kStateLevel2, kStateCompanion2, kSetStateLevel3, 0x80014888u, 0x800148B8u};
constexpr Level kLevel3{kStateLevel3, kStateCompanion3, kSetStateLevel4, 0x800148E0u, 0x80014910u};
}  // namespace

// Levels 0-3: the setter (a0 the value), the advancer's entry (the level into
// v0) and its body (a0 the step; v0 the 32-bit sum on return). Both return
// with a0 = 0; the setter leaves v0 alone.
#define STATE_LEVEL(SET, ENTRY_SYM, ENTRY, BODY_SYM, BODY, BODY_END, L)                                          \
  HW_GAME(SET, ENTRY_SYM, HW_NO_RESULT, hw_call(L.next_setter).returns_to(L.resume_set).with_args(1)) \
  HW_BODY(func_##SET) {                                                                              \
    HW_BEGIN(func_##SET);                                                                            \
    hw_frame_open(ctx, kFrame);                                                                      \
    hw_sh(ctx, L.value, r[a0]);                                                                      \
    hw_sh(ctx, L.companion, 0);                                                                      \
    r[a0] = 0;                                                                                       \
    hw_cycles(ctx, 3); /* est: two stores, the argument in the call's delay slot */                  \
    HW_CALL(0, L.next_setter);                                                                       \
    hw_frame_close(ctx, kFrame);                                                                     \
    hw_cycles(ctx, 1); /* est: the return */                                                         \
    HW_RETURN();                                                                                     \
    HW_END();                                                                                        \
  }                                                                                                  \
  HW_GAME(ENTRY, BODY_SYM, HW_LEAF | HW_FALLS_INTO_NEXT)                                           \
  HW_BODY(func_##ENTRY) {                                                                            \
    HW_BEGIN(func_##ENTRY);                                                                          \
    r[v0] = hw_lhu(ctx, L.value, v0);                                                                \
    HW_FALL_INTO(BODY_SYM);                                                                       \
    HW_END();                                                                                        \
  }                                                                                                  \
  HW_GAME(BODY, BODY_END, HW_NO_FLAGS, hw_call(L.next_setter).returns_to(L.resume_advance).with_args(1)) \
  HW_BODY(func_##BODY) {                                                                             \
    HW_BEGIN(func_##BODY);                                                                           \
    hw_frame_open(ctx, kFrame);                                                                      \
    hw_sh(ctx, L.companion, 0);                                                                      \
    r[v0] += r[a0];                                                                                  \
    hw_sh(ctx, L.value, r[v0]);                                                                      \
    r[a0] = 0;                                                                                       \
    hw_cycles(ctx, 4); /* est: the sum, two stores, the argument in the call's delay slot */         \
    HW_CALL(0, L.next_setter);                                                                       \
    hw_frame_close(ctx, kFrame);                                                                     \
    hw_cycles(ctx, 1); /* est: the return */                                                         \
    HW_RETURN();                                                                                     \
    HW_END();                                                                                        \
  }

STATE_LEVEL(800147C0, kAdvanceStateLevel0, 800147E8, kAdvanceStateLevel0Body, 800147EC, kSetStateLevel1, kLevel0)
STATE_LEVEL(80014818, kAdvanceStateLevel1, 80014840, kAdvanceStateLevel1Body, 80014844, kSetStateLevel2, kLevel1)
STATE_LEVEL(80014870, kAdvanceStateLevel2, 80014898, kAdvanceStateLevel2Body, 8001489C, kSetStateLevel3, kLevel2)
STATE_LEVEL(800148C8, kAdvanceStateLevel3, 800148F0, kAdvanceStateLevel3Body, 800148F4, kSetStateLevel4, kLevel3)

#undef STATE_LEVEL

// Level 4: a0 the value; the deepest level, so nothing further is reset.
HW_GAME(80014920, kAdvanceStateLevel4, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80014920) {
  HW_BEGIN(func_80014920);
  hw_sh(ctx, kStateLevel4, r[a0]);
  hw_sh(ctx, kStateCompanion4, 0);
  hw_cycles(ctx, 4);  // est: the address half, two stores, the return
  HW_RETURN();
  HW_END();
}

// Level 4: a0 the step; v0 the 32-bit sum, a0 unchanged.
HW_GAME(80014930, 0x80014948u, HW_LEAF)  // ends at the word before the first core
HW_BODY(func_80014930) {
  HW_BEGIN(func_80014930);
  r[v0] = hw_lhu(ctx, kStateLevel4, v0);
  hw_sh(ctx, kStateCompanion4, 0);
  r[v0] += r[a0];
  hw_sh(ctx, kStateLevel4, r[v0]);
  hw_cycles(ctx, 5);  // est: the address half, two stores, the sum, the return
  HW_RETURN();
  HW_END();
}

// Dispatch cores: a0 the table, v0 the index; entry v0 is called with a0..a3
// as given, and whatever it leaves in v0 is the result. No bound, no test.
#define DISPATCH_CORE(HEX, END, RESUME)                                   \
  HW_GAME(HEX, END, HW_NO_RESULT, hw_call_reg().returns_to(RESUME))      \
  HW_BODY(func_##HEX) {                                                  \
    HW_BEGIN(func_##HEX);                                                \
    hw_frame_open(ctx, kFrame);                                          \
    r[v0] = hw_lw(ctx, r[a0] + 4 * r[v0], v0);                           \
    hw_cycles(ctx, 4); /* est: the shift, the sum, the call and its delay slot */ \
    HW_CALL_REG(0, r[v0]);                                               \
    hw_frame_close(ctx, kFrame);                                         \
    hw_cycles(ctx, 1); /* est: the return */                             \
    HW_RETURN();                                                         \
    HW_END();                                                            \
  }

DISPATCH_CORE(8001494C, kDispatchStateLevel1, 0x8001496Cu)
DISPATCH_CORE(80014980, 0x800149B0u, 0x800149A0u)  // ends at the word before the next core
DISPATCH_CORE(800149B4, 0x800149E4u, 0x800149D4u)  // ends at the word before the next core
DISPATCH_CORE(800149E8, 0x80014A18u, 0x80014A08u)  // ends at the word before the next core
DISPATCH_CORE(80014A1C, kFillByteTriple, 0x80014A3Cu)

#undef DISPATCH_CORE

// a0 the table: level 1 as the index, on into its core.
HW_GAME(8001497C, kStateDispatchCore1, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_8001497C) {
  HW_BEGIN(func_8001497C);
  r[v0] = hw_lhu(ctx, kStateLevel1, v0);
  HW_FALL_INTO(kStateDispatchCore1);
  HW_END();
}

HW_PART_END(game_services_state_index)
