// The CD-ROM core's three waits, each blocking (mode 0) or a single pass:
// until the last command has completed or failed, until data is ready (or the
// data end or an error is reported), and until the CD-ROM DMA transfer has
// finished. The first two drain the controller themselves inside the
// interrupt manager's dispatcher. All three share the time-out (960 vertical
// blanks or more than 0x3C0000 passes), its report and the controller reset.
//
// Registers: s0 the mode, s1 the result block, s2 the state byte read, s3
// the saved index bits and s4 the decoder's result while draining.
//
// Timing basis: the described steps (160, 178 and 90 words), estimated per
// stretch; loads timed by their helpers; a pass charged at least the guest
// loop's instructions besides its calls.
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_cd_waits)

namespace {
using namespace cd_library_state;
constexpr uint32_t kCompletionName = 0x80011BD8u, kDataName = 0x80011BE0u, kTransferName = 0x80011C5Cu;
constexpr uint32_t kTransferRunning = 0x01000000u;
constexpr hw::Frame kWaitFrame{
    64, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48}, {s7, 52}, {fp, 56}, {ra, 60}}};
constexpr hw::Frame kTransferFrame{48, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {ra, 44}}};

// A state byte handed over: the byte rewritten, its block copied out when the
// caller gave one.
void hand_over(CPUState* ctx, uint32_t state, uint32_t becomes, uint32_t block) {
  uint32_t* const r = ctx->gpr;
  hw_cycles(ctx, 2);  // est: the address half, the store
  hw_sb(ctx, state, becomes);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s1] != 0) cd_result::copy(ctx, r[s1], block);
}
}  // namespace

// Completion: 2 or 5 as found (a 5 is turned back into 2), 0 for a single
// pass while the command is still running, -1 on a time-out.
HW_GAME(800835E4, kCdWaitCommand, HW_NO_FLAGS, hw_call(kVblankWait).with_args(1),
        hw_call(kVblankWait).with_args(1), hw_call(kStringOutput).with_args(1), hw_call(kGameFormattedPrint),
        hw_call(kCdResetController).with_args(0), hw_call(kIrqDispatching).with_args(0),
        hw_call(kCdDecodeInterrupt).with_args(0), hw_call_reg().with_args(2), hw_call_reg().with_args(2))
HW_BODY(func_800835E4) {
  HW_BEGIN(func_800835E4);
  hw_frame_open(ctx, kWaitFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 2);  // est: two moves
  CD_WAIT_START(0, kCompletionName)
  while (true) {
    CD_WAIT_PASS(1, timed_out, 5, 6, 7, 8, s3, s4)
    r[s2] = hw_lbu(ctx, kCommandState, s2);
    hw_cycles(ctx, 5);  // est: the address half, two compares and their delay slots
    if (r[s2] == cd_result::kComplete || r[s2] == cd_result::kError) {
      hand_over(ctx, kCommandState, cd_result::kComplete, cd_result::kCommand);
      r[v0] = r[s2];
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto epilogue;
    }
    hw_cycles(ctx, 2);  // est: the mode's test and its delay slot
    if (r[s0] != 0) {
      r[v0] = 0;
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto epilogue;
    }
  }

timed_out:
  CD_WAIT_TIMEOUT(2, 3, 4)

epilogue:
  hw_frame_close(ctx, kWaitFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Data: the data-end state first (4, its block), else the data state (1, 4
// or 5, its block); each cleared as it is reported. 0 for a single pass with
// nothing pending, -1 on a time-out.
HW_GAME(80083864, kCdIssueCommand, HW_NO_FLAGS, hw_call(kVblankWait).with_args(1),
        hw_call(kVblankWait).with_args(1), hw_call(kStringOutput).with_args(1), hw_call(kGameFormattedPrint),
        hw_call(kCdResetController).with_args(0), hw_call(kIrqDispatching).with_args(0),
        hw_call(kCdDecodeInterrupt).with_args(0), hw_call_reg().with_args(2), hw_call_reg().with_args(2))
HW_BODY(func_80083864) {
  HW_BEGIN(func_80083864);
  hw_frame_open(ctx, kWaitFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 2);  // est: two moves
  CD_WAIT_START(0, kDataName)
  while (true) {
    CD_WAIT_PASS(1, timed_out, 5, 6, 7, 8, s3, s4)
    r[s2] = hw_lbu(ctx, kDataEndState, s2);
    hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
    if (r[s2] != 0) {
      hand_over(ctx, kDataEndState, 0, cd_result::kDataEnd);
      r[v0] = r[s2];
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto epilogue;
    }
    r[s2] = hw_lbu(ctx, kDataState, s2);
    hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
    if (r[s2] != 0) {
      hand_over(ctx, kDataState, 0, cd_result::kData);
      r[v0] = r[s2];
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto epilogue;
    }
    hw_cycles(ctx, 2);  // est: the mode's test and its delay slot
    if (r[s0] != 0) {
      r[v0] = 0;
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto epilogue;
    }
  }

timed_out:
  CD_WAIT_TIMEOUT(2, 3, 4)

epilogue:
  hw_frame_close(ctx, kWaitFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Transfer: 0 once the CD-ROM DMA channel is idle, 1 for a single pass while
// it runs, -1 on a time-out. Neither the decoder nor the callbacks run here.
HW_GAME(800843B0, kCdSetUnusedWord, HW_NO_FLAGS, hw_call(kVblankWait).with_args(1),
        hw_call(kVblankWait).with_args(1), hw_call(kStringOutput).with_args(1), hw_call(kGameFormattedPrint),
        hw_call(kCdResetController).with_args(0))
HW_BODY(func_800843B0) {
  HW_BEGIN(func_800843B0);
  hw_frame_open(ctx, kTransferFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: the move
  CD_WAIT_START(0, kTransferName)
  while (true) {
    CD_WAIT_TEST(1, timed_out)
    r[v0] = hw_lw(ctx, kDmaControlPort, v0);
    r[v0] = hw_lw(ctx, r[v0], v0);
    hw_cycles(ctx, 5);  // est: the address half, the bit's half, the and, the test and its delay slot
    if (!(r[v0] & kTransferRunning)) {
      r[v0] = 0;
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto epilogue;
    }
    hw_cycles(ctx, 2);  // est: the mode's test and its delay slot
    if (r[s0] != 0) {
      r[v0] = 1;
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto epilogue;
    }
  }

timed_out:
  CD_WAIT_TIMEOUT(2, 3, 4)

epilogue:
  hw_frame_close(ctx, kTransferFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_mdec_cdrom_cd_waits)
