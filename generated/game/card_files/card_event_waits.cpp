// The card event flags read: two waits, one per event set, poll their set's
// four flags until one is raised, test the other set's events through B0
// call 0x0B, clear their own flags and return the mask shifted right by one
// (bit 0 error, bit 1 time-out, bit 2 new card; the completion flag drops
// out); two polls return a set's mask without waiting or clearing; and the
// stub of B0 call 0x09 that closes the events.
//
// A wait has no time-out: the handlers that raise the flags run at interrupt
// level, which every pass of the loop lets in.
//
// Timing basis: the described loop (16 instructions a pass, its four loads
// timed by their helpers) and the routines' lengths (54, 54, 15 and 15 words);
// the stub's four words.
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_card_event_waits)

namespace {
constexpr uint32_t kDescriptors = 0x800E85E0u, kFlags = 0x800E8600u;
constexpr hw::Frame kFrame{24, {{ra, 20}, {s0, 16}}};

// A set's mask from its four flags, read in the order error, completion,
// time-out, new card.
uint32_t event_mask(CPUState* ctx, uint32_t flags) {
  const uint32_t error = hw_lw(ctx, flags + 4, hw::regs::v0);
  const uint32_t completed = hw_lw(ctx, flags, hw::regs::v1);
  const uint32_t time_out = hw_lw(ctx, flags + 8, hw::regs::a0);
  const uint32_t new_card = hw_lw(ctx, flags + 12, hw::regs::v0);
  return completed + 2 * error + 4 * time_out + 8 * new_card;
}

struct EventSet {
  uint32_t flags, others, loop;
};
constexpr EventSet kFirst{kFlags, kDescriptors + 16, 0x8008FE78u};
constexpr EventSet kSecond{kFlags + 16, kDescriptors, 0x8008FF50u};
}  // namespace

#define WAIT_BODY(F, P)                                                                    \
  HW_BODY(F) {                                                                             \
    HW_BEGIN(F);                                                                           \
    hw_frame_open(ctx, kFrame);                                                            \
    hw_cycles(ctx, 1); /* est: the flags' address half */                                 \
    HW_LABEL_AT((P).loop);                                                                 \
    r[s0] = event_mask(ctx, (P).flags);                                                    \
    hw_cycles(ctx, 12); /* est: the pass's other twelve instructions */                   \
    if (r[s0] == 0) HW_GOTO_AT((P).loop);                                                  \
    r[a0] = hw_lw(ctx, (P).others, a0);                                                    \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                             \
    HW_CALL(1, kB0Call0B);                                                                 \
    r[a0] = hw_lw(ctx, (P).others + 4, a0);                                                \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                             \
    HW_CALL(2, kB0Call0B);                                                                 \
    r[a0] = hw_lw(ctx, (P).others + 8, a0);                                                \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                             \
    HW_CALL(3, kB0Call0B);                                                                 \
    r[a0] = hw_lw(ctx, (P).others + 12, a0);                                               \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                             \
    HW_CALL(4, kB0Call0B);                                                                 \
    /* the flags cleared from the top down, each from the word just written */            \
    hw_sw(ctx, (P).flags + 12, 0);                                                         \
    r[v0] = hw_lw(ctx, (P).flags + 12, v0);                                                \
    hw_sw(ctx, (P).flags + 8, r[v0]);                                                      \
    r[v0] = hw_lw(ctx, (P).flags + 8, v0);                                                 \
    hw_sw(ctx, (P).flags + 4, r[v0]);                                                      \
    r[v0] = hw_lw(ctx, (P).flags + 4, v0);                                                 \
    hw_sw(ctx, (P).flags, r[v0]);                                                          \
    r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[s0]) >> 1);                       \
    hw_frame_close(ctx, kFrame);                                                           \
    hw_cycles(ctx, 7); /* est: the address halves, four stores, the shift, the return */  \
    HW_RETURN();                                                                           \
    HW_END();                                                                              \
  }

HW_GAME(8008FE6C, kMemCardWaitSecondEvents, HW_NO_FLAGS, hw_label(0x8008FE78u),
        hw_call(kB0Call0B).returns_to(0x8008FEC8u).with_args(1), hw_call(kB0Call0B).returns_to(0x8008FED8u).with_args(1),
        hw_call(kB0Call0B).returns_to(0x8008FEE8u).with_args(1), hw_call(kB0Call0B).returns_to(0x8008FEF8u).with_args(1))
WAIT_BODY(func_8008FE6C, kFirst)

HW_GAME(8008FF44, kMemCardFirstEventMask, HW_NO_FLAGS, hw_label(0x8008FF50u),
        hw_call(kB0Call0B).returns_to(0x8008FFA0u).with_args(1), hw_call(kB0Call0B).returns_to(0x8008FFB0u).with_args(1),
        hw_call(kB0Call0B).returns_to(0x8008FFC0u).with_args(1), hw_call(kB0Call0B).returns_to(0x8008FFD0u).with_args(1))
WAIT_BODY(func_8008FF44, kSecond)

#define POLL_BODY(F, FLAGS)                                          \
  HW_BODY(F) {                                                       \
    HW_BEGIN(F);                                                     \
    hw_cycles(ctx, 1); /* est: the flags' address half */           \
    r[v0] = event_mask(ctx, (FLAGS));                                \
    hw_cycles(ctx, 10); /* est: the shifts and sums, the return */  \
    HW_RETURN();                                                     \
    HW_END();                                                        \
  }

HW_GAME(8009001C, kMemCardSecondEventMask, HW_LEAF)
POLL_BODY(func_8009001C, kFlags)

HW_GAME(80090058, kB0Call09, HW_LEAF)
POLL_BODY(func_80090058, kFlags + 16)

HW_GAME_KERNEL_CALL_INTO_NEXT(80090094, kMemCardFormatWorker, kB0CallVector, 0x09u)

HW_PART_END(game_card_files_card_event_waits)
