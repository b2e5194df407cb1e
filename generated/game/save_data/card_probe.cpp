// The game's card probe state machine over the low-level card transfer: the
// start (monitor stage, retries and verdict cleared), the step (the monitor
// stage runs one card monitor step and hands over to the transfer stage with
// a probe request once nothing is outstanding and the port's flag word lacks
// bit 0x0002), and the transfer stage, which polls the request without
// waiting and ends the probe with its verdict, repeating the request up to
// seven times while the result asks for another try.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/save_data/card_port_flags.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_save_data_card_probe)

namespace {
using namespace card_port_flags;
constexpr uint32_t kIdle = 0, kMonitor = 1, kTransfer = 2;
constexpr uint32_t kMostRequests = 8;
constexpr hw::Frame kStepFrame{24, {{ra, 16}}};
constexpr hw::Frame kTransferFrame{32, {{ra, 24}}};
constexpr uint32_t kCommandWord = 16, kResultWord = 20;  // in the transfer stage's frame
}  // namespace

HW_GAME(80016494, kGameCardProbeStep, HW_LEAF)
HW_BODY(func_80016494) {
  HW_BEGIN(func_80016494);
  r[v0] = kMonitor;
  hw_sh(ctx, kGameCardProbeState, r[v0]);
  hw_sh(ctx, kGameCardProbeRetries, 0);
  hw_sh(ctx, kGameCardProbeFlag, 0);
  hw_cycles(ctx, 3);  // est: addiu / jr ra / the last store in its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(800164AC, kGameCardProbeTransfer, HW_NO_FLAGS, hw_call(kGameCardMonitorStep).with_args(0),
        hw_call(kCardProbeRequest).with_args(1), hw_call(kGameCardProbeTransfer).with_args(0))
HW_BODY(func_800164AC) {
  HW_BEGIN(func_800164AC);
  hw_frame_open(ctx, kStepFrame);
  r[v0] = hw_lhu(ctx, kGameCardProbeState, v0);
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v0] == kMonitor) {
    hw_cycles(ctx, 2);  // est: jal / nop
    HW_CALL(0, kGameCardMonitorStep);
    r[v0] &= 0xFFFFu;
    hw_cycles(ctx, 2);  // est: andi / bne
    if (r[v0] == 0) {
      r[v0] = hw_lw(ctx, flag_word(ctx), v0) & kNoCard;
      hw_cycles(ctx, 5);  // est: sll / addu / andi / bne / nop
      if (r[v0] == 0) {
        r[v0] = kTransfer;
        hw_sh(ctx, kGameCardProbeState, r[v0]);
        r[a0] = hw_lw(ctx, kGameCardPort, a0) << 4;
        hw_cycles(ctx, 4);  // est: addiu / sh / jal / sll (delay slot)
        HW_CALL(1, kCardProbeRequest);
      }
    }
  } else if (r[v0] == kTransfer) {
    hw_cycles(ctx, 3);  // est: addiu / bne / jal
    HW_CALL(2, kGameCardProbeTransfer);
  }
  r[v0] = hw_lhu(ctx, kGameCardProbeState, v0);
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(8001653C, kGameCardMonitorStep, HW_NO_FLAGS, hw_call(kCardProbeResult).with_args(3),
        hw_call(kCardProbeRequest).with_args(1))
HW_BODY(func_8001653C) {
  HW_BEGIN(func_8001653C);
  hw_frame_open(ctx, kTransferFrame);
  r[a0] = 1;
  r[a1] = r[sp] + kCommandWord;
  r[a2] = r[sp] + kResultWord;
  hw_cycles(ctx, 4);  // est: addiu / addiu / jal / addiu (delay slot)
  HW_CALL(0, kCardProbeResult);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) goto end;  // still running: the verdict stays
  r[v0] = hw_lw(ctx, r[sp] + kResultWord, v0);
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v0] == 1) {
    hw_sh(ctx, kGameCardProbeFlag, 0);
    r[v1] = flag_word(ctx);
    r[v0] = kNoCard;
    hw_sw(ctx, r[v1], r[v0]);
    hw_cycles(ctx, 5);  // est: sh / sll / addu / addiu / sw
  } else if (r[v0] == 0 || r[v0] == 3) {
    r[v0] = 1;
    hw_sh(ctx, kGameCardProbeFlag, r[v0]);
    hw_cycles(ctx, 4);  // est: the tests / addiu / sh
  } else if (r[v0] == 2) {
    r[v0] = hw_lhu(ctx, kGameCardProbeRetries, v0);
    r[v0] = (r[v0] + 1) & 0xFFFFu;
    hw_sh(ctx, kGameCardProbeRetries, r[v0]);
    hw_cycles(ctx, 5);  // est: addiu / andi / sh / sltiu / beq
    if (r[v0] < kMostRequests) {
      r[a0] = hw_lw(ctx, kGameCardPort, a0) << 4;
      hw_cycles(ctx, 2);  // est: jal / sll (delay slot)
      HW_CALL(1, kCardProbeRequest);
      r[v0] = hw_lhu(ctx, kGameCardProbeState, v0);
      hw_frame_close(ctx, kTransferFrame);
      hw_cycles(ctx, 1);  // est: jr ra
      HW_RETURN();
    }
    hw_sh(ctx, kGameCardProbeFlag, 0);
    hw_cycles(ctx, 1);  // est: sh
  }
end:
  hw_sh(ctx, kGameCardProbeState, kIdle);
  r[v0] = 0;
  hw_frame_close(ctx, kTransferFrame);
  hw_cycles(ctx, 3);  // est: sh / move v0 / jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_save_data_card_probe)
