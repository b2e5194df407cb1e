// The engine's display context: the set-up that fills the ordering-table,
// packet-buffer and screen pairs and registers the two callbacks, the frame
// flip that waits for the GPU and the vertical blank and then switches all
// three pairs, the vertical-blank swap callback that applies the finished
// frame and starts the GPU on its table, the GPU callback that records the
// draw time, and four small setters.
//
// The two callbacks are registered at the words before their bodies, which
// leave the values the bodies start from in v0 (and v1): those words run in
// the interpreter; the bodies take the values from the registers.
//
// With a display 480 lines high the flip starts the drawing itself after its
// vertical-blank wait; otherwise the swap callback does.
//
// Timing basis: the described steps and the routines' lengths (892, 392,
// 452, 64, 28, 12, 12 and 32 bytes), estimated per stretch; loads timed by
// their helpers.
#include "generated/game/engine_2d/display_context_layout.h"
#include "generated/game/gpu_library/disp_env.h"
#include "generated/game/gpu_library/draw_env.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_2d_display_set_up_and_flip)

namespace {
using namespace display_context;

constexpr uint32_t kInterlacedHeight = 480;
constexpr uint32_t kGraphicsMode = 4, kProjectionDistance = 1000;

// Set-up: the caller's stack arguments from its sp+16.
constexpr uint32_t kArgPacketPair = 16, kArgBuffer0 = 20, kArgBuffer1 = 24, kArgBufferSize = 28;
constexpr uint32_t kArgScreenPair = 32, kArgX0 = 36, kArgY0 = 40, kArgX1 = 44, kArgY1 = 48, kArgW = 52, kArgH = 56;
constexpr hw::Frame kSetUpFrame{48, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {ra, 40}}};
constexpr hw::Frame kFlipFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kSwapFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kGpuCallbackFrame{24, {{ra, 16}}};
constexpr hw::Frame kStatusFrame{24, {{ra, 16}}};

// A set-up argument as the low 16 bits of the caller's stack word, sign-extended.
uint32_t short_arg(CPUState* ctx, uint32_t offset, unsigned rt) {
  return hw_sext16(hw_lw(ctx, ctx->gpr[hw::regs::sp] + kSetUpFrame.size + offset, rt));
}
uint32_t word_arg(CPUState* ctx, uint32_t offset, unsigned rt) {
  return hw_lw(ctx, ctx->gpr[hw::regs::sp] + kSetUpFrame.size + offset, rt);
}

// The ordering-table pair in s0 filled from the tables in s1 and s2 and the
// exponent in s3 (step order of the set-up).
void fill_ot_pair(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  const uint32_t e = r[s3] & 0xFFFFu;
  const uint32_t n = 1u << (e & 31u);
  const uint32_t p = r[s0];
  hw_sw(ctx, p + ot_pair::kExponent, e);
  hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kExponent, e);
  hw_sw(ctx, p + ot_pair::kCount, n);
  hw_sw(ctx, p + ot_pair::kTable, r[s1]);
  hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kTable, r[s2]);
  hw_sw(ctx, p + ot_pair::kEndEntry, r[s1] + 4 * n - 4);
  hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kEndEntry, r[s2] + 4 * n - 4);
  hw_sw(ctx, p + ot_pair::kValueA, 0);
  hw_sw(ctx, p + ot_pair::kValueB, 0);
  hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kValueA, 0);
  hw_sw(ctx, p + ot_pair::kHalfBytes + ot_pair::kValueB, 0);
  hw_cycles(ctx, 20);  // est: the mask, the shift, two end sums, eleven stores
}

// Both halves of the screen pair in v1 from the origins and the size.
void fill_screen_pair(CPUState* ctx) {
  using namespace hw::regs;
  const uint32_t x0 = short_arg(ctx, kArgX0, t0), y0 = short_arg(ctx, kArgY0, t1);
  const uint32_t x1 = short_arg(ctx, kArgX1, t2), y1 = short_arg(ctx, kArgY1, t3);
  const uint32_t w = short_arg(ctx, kArgW, t4), h = short_arg(ctx, kArgH, t5);
  const uint32_t pair = ctx->gpr[v1];
  // Half 0 displays buffer 1 and draws into buffer 0; half 1 the other way round.
  const uint32_t halves[2][4] = {{x1, y1, x0, y0}, {x0, y0, x1, y1}};
  for (uint32_t half = 0; half < 2; half++) {
    const uint32_t base = pair + half * screen_pair::kHalfBytes;
    const uint32_t* o = halves[half];
    const uint32_t fields[16] = {o[0], o[1], w, h, o[2], o[3], w, h, o[2], o[3], o[2], o[3], w, h, o[2], o[3]};
    for (uint32_t i = 0; i < 16; i++) hw_sh(ctx, base + 2 * i, fields[i]);
  }
  hw_cycles(ctx, 44);  // est: six shift pairs, thirty-two stores
}

// The drawing starts on the current table of the ordering-table pair: the
// frame counter (0 skipped) and the buffer index follow.
void count_started_frame(CPUState* ctx) {
  using namespace hw::regs;
  uint32_t c = hw_lw(ctx, kCoordStamp, v0) + 1;
  hw_cycles(ctx, 3);  // est: the increment, the test and its delay slot
  if (c == 0) c = 1;
  hw_sw(ctx, kCoordStamp, c);
  const uint32_t index = hw_lhu(ctx, kBufferIndex, v1);
  hw_sh(ctx, kBufferIndex, index == 0 ? 1 : 0);
  hw_cycles(ctx, 5);  // est: the store, the compare, its delay slot, the constant, the store
}

// The current table of the ordering-table pair at kOtPairPtr.
uint32_t current_table(CPUState* ctx, unsigned rt) {
  const uint32_t pair = hw_lw(ctx, kOtPairPtr, rt);
  const uint32_t half = hw_lw(ctx, pair + ot_pair::kCurrent, rt);
  return hw_lw(ctx, half + ot_pair::kTable, rt);
}
}  // namespace

// Display set-up: a0 ordering-table pair, a1 and a2 the tables, a3 the size
// exponent; stack: packet-buffer pair, buffers, buffer size, screen pair,
// X0, Y0, X1, Y1, W, H.
HW_GAME(8006C600, kFillOtPair, HW_NO_RESULT,
        hw_call(kGraphicsSetUp).returns_to(0x8006C688u),
        hw_call(kSetBufferOrigins).returns_to(0x8006C6BCu),
        hw_call(kSetGteScreenOffset).returns_to(0x8006C6C8u).with_args(2),
        hw_call(kSetGteProjectionDistance).returns_to(0x8006C6D0u).with_args(1),
        hw_call(kClearOrderingTable).returns_to(0x8006C770u).with_args(2),
        hw_call(kClearOrderingTable).returns_to(0x8006C780u).with_args(2),
        hw_call(kDefaultDrawEnv).returns_to(0x8006C868u),
        hw_call(kDefaultDispEnv).returns_to(0x8006C888u),
        hw_call(kSetPacketPointer).returns_to(0x8006C910u).with_args(1),
        hw_call(kDisplayFieldBit).returns_to(0x8006C920u).with_args(0),
        hw_call(kSetDrawDoneCallback).returns_to(0x8006C938u).with_args(1),
        hw_call(kIrqCallSetFrameCallback).returns_to(0x8006C948u).with_args(1))
HW_BODY(func_8006C600) {
  HW_BEGIN(func_8006C600);
  hw_frame_open(ctx, kSetUpFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[a3];
  r[a0] = short_arg(ctx, kArgW, a0);
  r[a1] = short_arg(ctx, kArgH, a1);
  r[a2] = kGraphicsMode;
  r[a3] = 0;
  hw_sw(ctx, r[sp] + 16, 0);
  hw_cycles(ctx, 13);  // est: four moves, two shift pairs, the constants, the store, the call's slot
  HW_CALL(0, kGraphicsSetUp);
  r[a0] = short_arg(ctx, kArgX0, a0);
  r[a1] = short_arg(ctx, kArgY0, a1);
  r[a2] = short_arg(ctx, kArgX1, a2);
  r[a3] = short_arg(ctx, kArgY1, a3);
  hw_cycles(ctx, 9);  // est: four shift pairs, the call's delay slot
  HW_CALL(1, kSetBufferOrigins);
  r[a0] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(2, kSetGteScreenOffset);
  r[a0] = kProjectionDistance;
  hw_cycles(ctx, 1);  // est: the argument
  HW_CALL(3, kSetGteProjectionDistance);
  fill_ot_pair(ctx);
  r[v1] = word_arg(ctx, kArgPacketPair, v1);
  hw_sw(ctx, r[v1] + packet_pair::kBuffer0, word_arg(ctx, kArgBuffer0, v0));
  hw_sw(ctx, r[v1] + packet_pair::kBuffer1, word_arg(ctx, kArgBuffer1, v0));
  hw_sw(ctx, r[v1] + packet_pair::kSize, word_arg(ctx, kArgBufferSize, v0));
  r[a0] = hw_lw(ctx, r[s0] + ot_pair::kTable, a0);
  r[a1] = hw_lw(ctx, r[s0] + ot_pair::kCount, a1);
  hw_cycles(ctx, 4);  // est: three stores, the call's delay slot
  HW_CALL(4, kClearOrderingTable);
  r[a0] = hw_lw(ctx, r[s0] + ot_pair::kHalfBytes + ot_pair::kTable, a0);
  r[a1] = hw_lw(ctx, r[s0] + ot_pair::kCount, a1);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(5, kClearOrderingTable);
  r[v1] = word_arg(ctx, kArgScreenPair, v1);
  fill_screen_pair(ctx);
  r[a0] = kGraphicsDrawEnv;
  r[a1] = short_arg(ctx, kArgX0, a1);
  r[a2] = short_arg(ctx, kArgY0, a2);
  r[a3] = short_arg(ctx, kArgW, a3);
  hw_sw(ctx, r[sp] + 16, short_arg(ctx, kArgH, v0));
  hw_cycles(ctx, 12);  // est: the record's halves, four shift pairs, the store, the call's slot
  HW_CALL(6, kDefaultDrawEnv);
  r[a0] = kGraphicsDispEnv;
  r[a1] = short_arg(ctx, kArgX1, a1);
  r[a2] = short_arg(ctx, kArgY1, a2);
  r[a3] = short_arg(ctx, kArgW, a3);
  hw_sw(ctx, r[sp] + 16, short_arg(ctx, kArgH, v0));
  hw_cycles(ctx, 12);  // est: the record's halves, four shift pairs, the store, the call's slot
  HW_CALL(7, kDefaultDispEnv);
  // Dithering off, the drawing area cleared to black at every applied frame.
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kDither, 0);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClear, 1);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClearRed, 0);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClearGreen, 0);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClearBlue, 0);
  hw_cycles(ctx, 7);  // est: the address half, the constant, five stores
  switch_half(ctx, r[s0], ot_pair::kCurrent, ot_pair::kHalfBytes);
  r[a0] = switch_buffer(ctx, word_arg(ctx, kArgPacketPair, v1));
  switch_half(ctx, word_arg(ctx, kArgScreenPair, v1), screen_pair::kCurrent, screen_pair::kHalfBytes);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(8, kSetPacketPointer);
  hw_sw(ctx, kOtPairPtr, r[s0]);
  hw_sw(ctx, kScreenPairPtr, word_arg(ctx, kArgScreenPair, v0));
  hw_cycles(ctx, 3);  // est: two stores, the call's delay slot
  HW_CALL(9, kDisplayFieldBit);
  // Stored inverted here, as the query reads it at start-up.
  hw_sw(ctx, kGpuStatusWord, r[v0] == 0 ? 1 : 0);
  r[a0] = kGpuCallback;
  hw_cycles(ctx, 5);  // est: the compare, the store, the argument's halves, the call's slot
  HW_CALL(10, kSetDrawDoneCallback);
  hw_sw(ctx, kPrevGpuCallback, r[v0]);
  r[a0] = kSwapCallback;
  hw_cycles(ctx, 4);  // est: the store, the argument's halves, the call's slot
  HW_CALL(11, kIrqCallSetFrameCallback);
  hw_sw(ctx, kPrevVblankCallback, r[v0]);
  hw_frame_close(ctx, kSetUpFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

// Frame flip: a0 packet-buffer pair, a1 frame interval.
HW_GAME(8006C9E0, kSwitchAndLinkChildTable, HW_NO_RESULT,
        hw_call(kVblankWait).returns_to(0x8006CA04u).with_args(1),
        hw_call(kDrawSync).returns_to(0x8006CA10u).with_args(1),
        hw_call(kVblankWait).returns_to(0x8006CA38u).with_args(1),
        hw_call(kDrawList).returns_to(0x8006CA68u).with_args(1),
        hw_call(kDisplayFieldBit).returns_to(0x8006CAB4u).with_args(0),
        hw_call(kVblankWait).returns_to(0x8006CACCu).with_args(1),
        hw_call(kClearOrderingTable).returns_to(0x8006CB48u).with_args(2),
        hw_call(kSetPacketPointer).returns_to(0x8006CB54u).with_args(1))
HW_BODY(func_8006C9E0) {
  HW_BEGIN(func_8006C9E0);
  hw_frame_open(ctx, kFlipFrame);
  r[s0] = r[a0];
  r[s1] = r[a1] & 0xFFFFu;
  hw_sw(ctx, kFrameInterval, r[s1]);
  r[a0] = 1;
  hw_cycles(ctx, 5);  // est: the move, the mask, the store, the argument, the call's slot
  HW_CALL(0, kVblankWait);
  hw_sw(ctx, kFlipStartTime, r[v0]);
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the store, the argument, the call's slot
  HW_CALL(1, kDrawSync);
  // The request goes up only once the GPU has finished the previous drawing.
  hw_sw(ctx, kSwapRequest, 1);
  hw_sw(ctx, kFlipWaitFlag, 1);
  hw_sw(ctx, kLastDrawTime, hw_lw(ctx, kGpuCallbackTime, v0));
  r[a0] = r[s1] == 1 ? 0 : r[s1];
  hw_cycles(ctx, 8);  // est: the constant, three stores, the compare, its branch, the argument, the call's slot
  HW_CALL(2, kVblankWait);
  r[v0] = hw_lh(ctx, kScreenHeight, v0);
  hw_cycles(ctx, 3);  // est: the constant, the compare, its delay slot
  if (r[v0] == kInterlacedHeight) {
    r[a0] = current_table(ctx, a0);
    hw_cycles(ctx, 1);  // est: the call's delay slot
    HW_CALL(3, kDrawList);
    count_started_frame(ctx);
  }
  HW_CALL(4, kDisplayFieldBit);
  hw_sw(ctx, kGpuStatusWord, r[v0]);
  hw_sw(ctx, kPrevFlipVblankCount, hw_lw(ctx, kFlipVblankCount, v1));
  r[a0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // est: two stores, the argument, the call's slot
  HW_CALL(5, kVblankWait);
  hw_sw(ctx, kFlipVblankCount, r[v0]);
  hw_sw(ctx, kVblanksSinceFlip, 0);
  hw_sw(ctx, kFlipWaitFlag, 0);
  hw_sw(ctx, kFrameStepCount, r[v0] - hw_lw(ctx, kPrevFlipVblankCount, v1));
  hw_cycles(ctx, 5);  // est: four stores, the difference
  r[v1] = hw_lw(ctx, kOtPairPtr, v1);
  r[a2] = switch_half(ctx, r[v1], ot_pair::kCurrent, ot_pair::kHalfBytes);
  switch_buffer(ctx, r[s0]);
  switch_half(ctx, hw_lw(ctx, kScreenPairPtr, a0), screen_pair::kCurrent, screen_pair::kHalfBytes);
  r[a0] = hw_lw(ctx, r[a2] + ot_pair::kTable, a0);
  r[a1] = hw_lw(ctx, r[v1] + ot_pair::kCount, a1);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(6, kClearOrderingTable);
  r[a0] = hw_lw(ctx, r[s0] + packet_pair::kCurrent, a0);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(7, kSetPacketPointer);
  hw_frame_close(ctx, kFlipFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Swap callback body: v0 the count before this vertical blank, v1 the
// threshold it must reach.
HW_GAME(8006C3E8, kSetBackgroundClear, HW_NO_RESULT,
        hw_call(kSwitchDisplay).returns_to(0x8006C430u).with_args(1),
        hw_call(kPutDispEnv).returns_to(0x8006C504u).with_args(1),
        hw_call(kPutDrawEnv).returns_to(0x8006C50Cu).with_args(1),
        hw_call(kDrawList).returns_to(0x8006C538u).with_args(1),
        hw_call_reg().returns_to(0x8006C598u))
HW_BODY(func_8006C3E8) {
  HW_BEGIN(func_8006C3E8);
  hw_frame_open(ctx, kSwapFrame);
  r[v0] += 1;
  hw_sw(ctx, kVblanksSinceFlip, r[v0]);
  hw_cycles(ctx, 4);  // est: the increment, the store, the compare, its branch
  if (r[v0] >= r[v1] && hw_lw(ctx, kSwapRequest, v0) != 0) {
    r[s0] = hw_lw(ctx, kScreenPairPtr, s0);
    r[a0] = hw_lh(ctx, r[s0] + screen_pair::kDisplayEnable, a0);
    hw_cycles(ctx, 3);  // est: the test, its delay slot, the call's slot
    HW_CALL(0, kSwitchDisplay);
    {
      const uint32_t h = hw_lw(ctx, r[s0] + screen_pair::kCurrent, v1);
      for (uint32_t i = 0; i < 4; i++)
        hw_sh(ctx, kGraphicsDispEnv + disp_env::kAreaX + 2 * i, hw_lhu(ctx, h + screen_pair::kDisplayArea + 2 * i, v0));
      for (uint32_t i = 0; i < 4; i++)
        hw_sh(ctx, kGraphicsDrawEnv + draw_env::kAreaX + 2 * i, hw_lhu(ctx, h + screen_pair::kDrawArea + 2 * i, v0));
      for (uint32_t i = 0; i < 2; i++)
        hw_sh(ctx, kGraphicsDrawEnv + draw_env::kOffsetX + 2 * i, hw_lhu(ctx, h + screen_pair::kDrawOffset + 2 * i, v0));
      hw_cycles(ctx, 14);  // est: the records' halves, ten stores, the call's delay slot
    }
    r[a0] = kGraphicsDispEnv;
    HW_CALL(1, kPutDispEnv);
    r[a0] = kGraphicsDrawEnv;
    hw_cycles(ctx, 2);  // est: the argument's halves
    HW_CALL(2, kPutDrawEnv);
    r[v0] = hw_lh(ctx, kScreenHeight, v0);
    hw_cycles(ctx, 3);  // est: the constant, the compare, its delay slot
    if (r[v0] != kInterlacedHeight) {
      r[a0] = current_table(ctx, a0);
      hw_cycles(ctx, 1);  // est: the call's delay slot
      HW_CALL(3, kDrawList);
      count_started_frame(ctx);
    }
    hw_sw(ctx, kSwapRequest, 0);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[v0] = hw_lw(ctx, kPrevVblankCallback, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(4, r[v0]);
  }
  hw_frame_close(ctx, kSwapFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// GPU callback body: v0 is 0 when the time is to be taken.
HW_GAME(8006CD20, kGetLastDrawTime, HW_NO_RESULT,
        hw_call(kVblankWait).returns_to(0x8006CD34u).with_args(1),
        hw_call_reg().returns_to(0x8006CD50u))
HW_BODY(func_8006CD20) {
  HW_BEGIN(func_8006CD20);
  hw_frame_open(ctx, kGpuCallbackFrame);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[a0] = 1;
    hw_cycles(ctx, 1);  // est: the argument
    HW_CALL(0, kVblankWait);
    hw_sw(ctx, kGpuCallbackTime, r[v0]);
  }
  r[v0] = hw_lw(ctx, kPrevGpuCallback, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(1, r[v0]);
  }
  hw_frame_close(ctx, kGpuCallbackFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Background clear flag and colour: drawing environment bytes +24..+27.
HW_GAME(8006C5AC, kSetDisplayEnable, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8006C5AC) {
  HW_BEGIN(func_8006C5AC);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClear, r[a0]);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClearRed, r[a1]);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClearGreen, r[a2]);
  hw_sb(ctx, kGraphicsDrawEnv + draw_env::kClearBlue, r[a3]);
  hw_cycles(ctx, 7);  // est: the address half, four stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8006C5C8, kSetDisplayColourDepth, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8006C5C8) {
  HW_BEGIN(func_8006C5C8);
  r[v0] = hw_lw(ctx, kScreenPairPtr, v0);
  hw_sh(ctx, r[v0] + screen_pair::kDisplayEnable, r[a0]);
  hw_cycles(ctx, 2);  // est: the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8006C5D4, kRefreshGpuStatus, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8006C5D4) {
  HW_BEGIN(func_8006C5D4);
  hw_sb(ctx, kGraphicsDispEnv + disp_env::kColour24, r[a0]);
  hw_cycles(ctx, 3);  // est: the address half, the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8006C5E0, kDisplaySetUp, HW_NO_FLAGS, hw_call(kDisplayFieldBit).returns_to(0x8006C5F0u).with_args(0))
HW_BODY(func_8006C5E0) {
  HW_BEGIN(func_8006C5E0);
  hw_frame_open(ctx, kStatusFrame);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(0, kDisplayFieldBit);
  hw_sw(ctx, kGpuStatusWord, r[v0]);
  hw_frame_close(ctx, kStatusFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_2d_display_set_up_and_flip)
