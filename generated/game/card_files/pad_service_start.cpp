// The library's own pad service start and its interrupt handler record: the
// two twin starts patch the kernel, install the handler record and start the
// service through B0 call 0x15 or 0x12 with their caller's four words, then
// set the pad-start flag; the restart makes B0 calls 0x13 and 0x5B and enters
// the kernel routine of the first kernel-routine slot through the trampoline.
// The record's verifier tests bit 0 of two port registers, its handler clears
// a 16-bit register and busy-waits on a stack word.
//
// Nothing in the game calls the starts or the restart; the record is
// installed at priority 1 (out of the chain, then in again) on every start.
//
// Timing basis: the described steps and the routines' lengths (36, 36, 12,
// 30, 26, 16 and 10 words), estimated per stretch; loads timed by their
// helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_pad_service_start)

namespace {
constexpr uint32_t kRecord = 0x800E8480u;       // the handler record (16 bytes)
constexpr uint32_t kRegisterBlock = 0x800A6218u;  // word: P, the handler clears the halfword at P+10
constexpr uint32_t kRegisterPair = 0x800A621Cu;   // word: Q, the verifier tests bit 0 at Q+4 and Q
constexpr uint32_t kPriority = 1;
constexpr hw::Frame kStartFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kRestartFrame{24, {{ra, 16}}};
constexpr hw::Frame kInstallFrame{24, {{ra, 20}, {s0, 16}}};
}  // namespace

// The two starts differ only in their B0 call's stub.
#define PAD_START_BODY(F, SERVICE_CALL)                                           \
  HW_BODY(F) {                                                                    \
    HW_BEGIN(F);                                                                  \
    hw_frame_open(ctx, kStartFrame);                                              \
    r[s0] = r[a0];                                                                \
    r[s1] = r[a1];                                                                \
    r[s2] = r[a2];                                                                \
    r[s3] = r[a3];                                                                \
    hw_cycles(ctx, 6); /* est: the four words kept, the call and its delay slot */ \
    HW_CALL(0, kPatchPadZeros);                                                   \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                     \
    HW_CALL(1, kEnterCritical);                                                   \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                     \
    HW_CALL(2, kPatchPadSlots);                                                   \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                     \
    HW_CALL(3, kExitCritical);                                                    \
    r[a0] = 0;                                                                    \
    hw_cycles(ctx, 3); /* est: the argument, the call and its delay slot */       \
    HW_CALL(4, kB0Call5B);                                                        \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                     \
    HW_CALL(5, kPadHandlerRecordInstall);                                         \
    r[a0] = r[s0];                                                                \
    r[a1] = r[s1];                                                                \
    r[a2] = r[s2];                                                                \
    r[a3] = r[s3];                                                                \
    hw_cycles(ctx, 6); /* est: the four words, the call and its delay slot */     \
    HW_CALL(6, SERVICE_CALL);                                                     \
    r[v0] = 1;                                                                    \
    hw_cycles(ctx, 2); /* est: the constant and the address half */               \
    hw_sw(ctx, kPadStartFlag, r[v0]);                                             \
    hw_frame_close(ctx, kStartFrame);                                             \
    hw_cycles(ctx, 2); /* est: the store and the return */                        \
    HW_RETURN();                                                                  \
    HW_END();                                                                     \
  }

#define PAD_START_POINTS(SERVICE_CALL)                                                                    \
  hw_call(kPatchPadZeros).with_args(0), hw_call(kEnterCritical).with_args(0),                             \
      hw_call(kPatchPadSlots).with_args(0), hw_call(kExitCritical).with_args(0), hw_call(kB0Call5B).with_args(1), \
      hw_call(kPadHandlerRecordInstall).with_args(0), hw_call(SERVICE_CALL)

HW_GAME(8008D620, kPadServiceStartTwin, HW_NO_FLAGS, PAD_START_POINTS(kB0Call15))
PAD_START_BODY(func_8008D620, kB0Call15)

HW_GAME(8008D6B0, kPadServiceRestart, HW_NO_FLAGS, PAD_START_POINTS(kB0Call12))
PAD_START_BODY(func_8008D6B0, kB0Call12)

HW_GAME(8008D740, kPadHandlerRecordInstall, HW_NO_FLAGS, hw_call(kB0Call13).with_args(0),
        hw_call(kB0Call5B).with_args(1), hw_call(kKernelSlotTrampoline))
HW_BODY(func_8008D740) {
  HW_BEGIN(func_8008D740);
  hw_frame_open(ctx, kRestartFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kB0Call13);
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(1, kB0Call5B);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kKernelSlotTrampoline);
  r[v0] = 1;
  hw_frame_close(ctx, kRestartFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008D770, kPadIrqHandler, HW_NO_FLAGS, hw_call(kEnterCritical).with_args(0),
        hw_call(kC0Call03).with_args(2), hw_call(kC0Call02).with_args(2), hw_call(kExitCritical).with_args(0))
HW_BODY(func_8008D770) {
  HW_BEGIN(func_8008D770);
  hw_frame_open(ctx, kInstallFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kEnterCritical);
  hw_cycles(ctx, 4);  // est: the record's and the routines' address halves
  hw_sw(ctx, kRecord + 4, kPadIrqHandler);
  hw_sw(ctx, kRecord + 8, kPadIrqVerifier);
  hw_sw(ctx, kRecord + 0, 0);
  hw_sw(ctx, kRecord + 12, 0);
  r[s0] = kRecord;
  r[a0] = kPriority;
  r[a1] = r[s0];
  hw_cycles(ctx, 9);  // est: four stores, the record kept, the arguments, the call and its delay slot
  HW_CALL(1, kC0Call03);
  r[a0] = kPriority;
  r[a1] = r[s0];
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(2, kC0Call02);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(3, kExitCritical);
  r[v0] = 1;
  hw_frame_close(ctx, kInstallFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// Interrupt context: only the register, its own stack word, v0, v1 and sp.
HW_GAME(8008D7E8, kPadIrqVerifier, HW_LEAF)
HW_BODY(func_8008D7E8) {
  HW_BEGIN(func_8008D7E8);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kRegisterBlock, v0);
  r[sp] -= 16;
  hw_cycles(ctx, 2);  // est: the frame and the load's delay slot
  hw_sh(ctx, r[v0] + 10, 0);
  r[v0] = 10;
  hw_cycles(ctx, 2);  // est: the halfword store and the constant
  hw_sw(ctx, r[sp], r[v0]);
  hw_cycles(ctx, 1);  // est: the counter's store
  r[v0] = hw_lw(ctx, r[sp], v0);
  while (true) {
    hw_cycles(ctx, 3);  // est: the load's delay slot, the decrement and the store
    hw_sw(ctx, r[sp], r[v0] - 1);
    r[v0] = hw_lw(ctx, r[sp], v0);
    hw_cycles(ctx, 3);  // est: the load's delay slot, the compare with -1 and its branch
    if (r[v0] == 0xFFFFFFFFu) break;
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 0;
  r[sp] += 16;
  hw_cycles(ctx, 3);  // est: the result, the return and the frame in its delay slot
  HW_RETURN();
  HW_END();
}

// The word at Q is read only when bit 0 at Q+4 is set.
HW_GAME(8008D850, kPadIrqVerifier + 64, HW_LEAF)  // the entry + 64 bytes
HW_BODY(func_8008D850) {
  HW_BEGIN(func_8008D850);
  hw_cycles(ctx, 1);  // est: the address half
  r[v1] = hw_lw(ctx, kRegisterPair, v1);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  r[v0] = hw_lw(ctx, r[v1] + 4, v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the bit and its branch
  if ((r[v0] & 1u) == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result and the return
    HW_RETURN();
  }
  r[v0] = hw_lw(ctx, r[v1], v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the bit and its branch
  r[v0] = (r[v0] & 1u) ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// Two trampolines in one extent: the first jumps through the first
// kernel-routine slot, the second entry through the second; ra stays the
// caller's, so the kernel routine returns straight to it.
HW_GAME(8008D8E4, kPatchPadSlots, HW_LEAF | HW_NO_RESULT, hw_entry(kKernelSlotTrampoline2))
HW_BODY(func_8008D8E4) {
  HW_BEGIN(func_8008D8E4);
  hw_cycles(ctx, 1);  // est: the address half
  r[t1] = hw_lw(ctx, kKernelRoutineSlot1, t1);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the jump and its delay slot
  HW_EXIT_TO(r[t1]);
  HW_ENTRY_AT(kKernelSlotTrampoline2);
  hw_cycles(ctx, 1);  // est: the address half
  r[t1] = hw_lw(ctx, kKernelRoutineSlot2, t1);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the jump and its delay slot
  HW_EXIT_TO(r[t1]);
  HW_END();
}

HW_PART_END(game_card_files_pad_service_start)
