// GPU state-change packets linked into an ordering-table entry: a
// drawing-environment packet for the current half of a screen pair, one with
// the GPU library's default environment for an area, one from the caller's
// record, and a draw-mode packet selecting a texture page. The GPU library
// writes each packet's words and count at the packet pointer; the routine
// links it and moves the pointer on by a fixed slot (64 bytes for a
// drawing environment, 12 for the draw mode), returning the new pointer.
//
// Timing basis: the described steps and the routines' lengths (336, 164, 132
// and 148 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/engine_2d/display_context_layout.h"
#include "generated/game/engine_3d/effect_packets.h"
#include "generated/game/gpu_library/draw_env.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_engine_2d_environment_packets)

namespace {
using namespace display_context;

constexpr uint32_t kDrawEnvSlot = 64, kDrawModeSlot = 12;
// The record built on the stack, and the registers kept: s0 the entry, s1 P.
constexpr uint32_t kRecord = 24;
constexpr hw::Frame kRecordFrame{128, {{s0, 116}, {s1, 120}, {ra, 124}}};
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// The packet at s1 linked at the head of the entry in s0; the pointer moved
// on by the slot and returned in v0.
void link_and_advance(CPUState* ctx, uint32_t slot) {
  using namespace hw::regs;
  uint32_t* const r = ctx->gpr;
  effect_packets::link(ctx, r[s1], r[s0]);
  r[v0] = hw_lw(ctx, kPacketPointer, v0) + slot;
  hw_sw(ctx, kPacketPointer, r[v0]);
  hw_cycles(ctx, 2);  // est: the sum, the store
}
}  // namespace

// a0 the entry, a1 a screen pair: its current half's packet area and offset,
// the rest of the graphics library's drawing environment.
HW_GAME(8006CE1C, kLinkDefaultDrawEnv, HW_NO_FLAGS, hw_call(kDrawEnvPacket).returns_to(0x8006CF0Cu).with_args(2))
HW_BODY(func_8006CE1C) {
  HW_BEGIN(func_8006CE1C);
  hw_frame_open(ctx, kRecordFrame);
  r[s0] = r[a0];
  r[s1] = hw_lw(ctx, kPacketPointer, s1);
  {
    const uint32_t record = r[sp] + kRecord;
    const uint32_t half = hw_lw(ctx, r[a1] + screen_pair::kCurrent, v0);
    for (uint32_t i = 0; i < 4; i++)
      hw_sh(ctx, record + draw_env::kAreaX + 2 * i, hw_lhu(ctx, half + screen_pair::kPacketArea + 2 * i, v1));
    for (uint32_t i = 0; i < 2; i++)
      hw_sh(ctx, record + draw_env::kOffsetX + 2 * i, hw_lhu(ctx, half + screen_pair::kPacketOffset + 2 * i, v1));
    for (uint32_t i = 0; i < 4; i++)
      hw_sh(ctx, record + draw_env::kTextureWindow + 2 * i,
            hw_lhu(ctx, kGraphicsDrawEnv + draw_env::kTextureWindow + 2 * i, v1));
    hw_sh(ctx, record + draw_env::kModeBits, hw_lhu(ctx, kGraphicsDrawEnv + draw_env::kModeBits, v1));
    for (uint32_t b = draw_env::kDither; b <= draw_env::kClearBlue; b++)
      hw_sb(ctx, record + b, hw_lbu(ctx, kGraphicsDrawEnv + b, v1));
    r[a0] = r[s1];
    r[a1] = record;
    hw_cycles(ctx, 22);  // est: the move, the record's halves, seventeen stores, the arguments, the call's slot
  }
  HW_CALL(0, kDrawEnvPacket);
  link_and_advance(ctx, kDrawEnvSlot);
  hw_frame_close(ctx, kRecordFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the entry, a1 x, a2 y, a3 width, stack height: the library's defaults
// for that area.
HW_GAME(8006CF6C, kLinkDrawEnv, HW_NO_FLAGS,
        hw_call(kDefaultDrawEnv).returns_to(0x8006CFA4u),
        hw_call(kDrawEnvPacket).returns_to(0x8006CFB0u).with_args(2))
HW_BODY(func_8006CF6C) {
  HW_BEGIN(func_8006CF6C);
  hw_frame_open(ctx, kRecordFrame);
  r[s0] = r[a0];
  r[s1] = hw_lw(ctx, kPacketPointer, s1);
  r[a0] = r[sp] + kRecord;
  r[a1] = hw_sext16(r[a1]);
  r[a2] = hw_sext16(r[a2]);
  r[a3] = hw_sext16(r[a3]);
  hw_sw(ctx, r[sp] + 16, hw_sext16(hw_lw(ctx, r[sp] + kRecordFrame.size + 16, v0)));
  hw_cycles(ctx, 13);  // est: the move, the record's address, four shift pairs, the store, the call's slot
  HW_CALL(0, kDefaultDrawEnv);
  r[a0] = r[s1];
  r[a1] = r[sp] + kRecord;
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(1, kDrawEnvPacket);
  link_and_advance(ctx, kDrawEnvSlot);
  hw_frame_close(ctx, kRecordFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the entry, a1 the caller's drawing environment record, unchanged.
HW_GAME(8006D010, kLinkTexturePage, HW_NO_FLAGS, hw_call(kDrawEnvPacket).returns_to(0x8006D034u).with_args(2))
HW_BODY(func_8006D010) {
  HW_BEGIN(func_8006D010);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = hw_lw(ctx, kPacketPointer, s1);
  r[a0] = r[s1];
  hw_cycles(ctx, 3);  // est: the moves, the call's delay slot
  HW_CALL(0, kDrawEnvPacket);
  link_and_advance(ctx, kDrawEnvSlot);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the entry, a1 the texture page: dither and display-area drawing off, no
// texture window.
HW_GAME(8006D094, kDrawSprite8, HW_NO_FLAGS, hw_call(kBuildDrawModePacket).returns_to(0x8006D0C8u))
HW_BODY(func_8006D094) {
  HW_BEGIN(func_8006D094);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = hw_lw(ctx, kPacketPointer, s1);
  r[a3] = r[a1] & 0xFFFFu;
  r[a0] = r[s1];
  r[a1] = 0;
  r[a2] = 0;
  hw_sw(ctx, r[sp] + 16, 0);
  hw_cycles(ctx, 7);  // est: the move, the mask, three arguments, the store, the call's delay slot
  HW_CALL(0, kBuildDrawModePacket);
  link_and_advance(ctx, kDrawModeSlot);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_engine_2d_environment_packets)
