// The display buffers' fill and drawing offset: the current buffer's fill
// packet given its colour and the screen-sized rectangle at the buffer's
// origin and linked into an ordering-table entry, and the drawing offset
// (screen centre plus a buffer origin) applied through the drawing
// environment (offset mode 4) or through the GTE screen offset (mode 0,
// which takes the other buffer's origin).
//
// Timing basis: the described steps and the routines' lengths (78 and 66
// words), estimated per stretch; loads timed by their helpers.
#include "generated/game/gpu_library/disp_env.h"
#include "generated/game/gpu_library/draw_env.h"
#include "generated/game/graphics_library/buffer_fill_packet.h"
#include "generated/game/graphics_library/ordering_table_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_buffer_fill_and_offset)

namespace {
constexpr hw::Frame kFillFrame{24, {{ra, 16}}};
constexpr hw::Frame kOffsetFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// buffer_index, read afresh as the routines do before each use.
uint32_t buffer_index(CPUState* ctx, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the address half
  return hw_lh(ctx, kBufferIndex, rt);
}
}  // namespace

// a0-a2 red, green, blue; a3 the ordering-table record.
HW_GAME(8007EAF8, kQueueBufferFill + 312, HW_NO_RESULT,  // the entry + 312 bytes
        hw_call(kLinkPacket).with_args(2))
HW_BODY(func_8007EAF8) {
  HW_BEGIN(func_8007EAF8);
  hw_frame_open(ctx, kFillFrame);
  using namespace buffer_fill_packet;
  r[v0] = packet(buffer_index(ctx, v0));
  hw_sb(ctx, r[v0] + kRed, r[a0]);
  r[v0] = packet(buffer_index(ctx, v0));
  hw_sb(ctx, r[v0] + kGreen, r[a1]);
  r[v0] = packet(buffer_index(ctx, v0));
  hw_sb(ctx, r[v0] + kBlue, r[a2]);
  hw_cycles(ctx, 12);  // est: three scalings by 16, three address halves, three additions, three stores
  r[v1] = buffer_index(ctx, v1);
  r[v0] = hw_lhu(ctx, kBufferOriginX + 2 * r[v1], v0);
  r[v1] = packet(buffer_index(ctx, v1));
  hw_sh(ctx, r[v1] + kRect + 0, r[v0]);
  r[v0] = hw_lw(ctx, kGraphicsScreenHeight, v0);
  r[v1] = packet(buffer_index(ctx, v1));
  hw_sh(ctx, r[v1] + kRect + 6, r[v0]);
  r[v1] = buffer_index(ctx, v1);
  r[v0] = hw_lhu(ctx, kBufferOriginY + 2 * r[v1], v0);
  r[v1] = packet(buffer_index(ctx, v1));
  hw_sh(ctx, r[v1] + kRect + 2, r[v0]);
  hw_cycles(ctx, 18);  // est: the indexes' scalings, their address halves and additions, three stores
  r[v0] = hw_lbu(ctx, kGraphicsDispEnv + disp_env::kColour24, v0);
  r[v1] = hw_lw(ctx, kGraphicsScreenWidth, v1);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] != 0) {
    // A 24-bit screen's width in VRAM's 16-bit units, halved toward zero.
    r[v1] = r[v1] * 3;
    r[v1] = static_cast<uint32_t>((static_cast<int32_t>(r[v1]) + static_cast<int32_t>(r[v1] >> 31)) >> 1);
    hw_cycles(ctx, 5);  // est: the shift and addition for x3, the sign, the addition, the halving
  }
  r[v0] = packet(buffer_index(ctx, v0));
  hw_sh(ctx, r[v0] + kRect + 4, r[v1]);
  r[a0] = hw_lw(ctx, r[a3] + ordering_table_record::kFillEntry, a0);
  r[a1] = packet(buffer_index(ctx, a1));
  hw_cycles(ctx, 10);  // est: two scalings, their address halves and additions, the store, the call and its delay slot
  HW_CALL(0, kLinkPacket);
  hw_frame_close(ctx, kFillFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8007EC30, kApplyDrawOffset + 264, HW_NO_RESULT,  // the entry + 264 bytes
        hw_call(kPutDrawEnv).with_args(1), hw_call(kSetGteScreenOffset).with_args(2))
HW_BODY(func_8007EC30) {
  HW_BEGIN(func_8007EC30);
  hw_frame_open(ctx, kOffsetFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lh(ctx, kOffsetMode, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    // Through the drawing environment; the GTE offset's record cleared.
    r[v1] = buffer_index(ctx, v1);
    hw_sh(ctx, kScreenOffsetY, 0);
    hw_sh(ctx, kScreenOffsetX, 0);
    r[v1] <<= 1;
    r[v0] = hw_lhu(ctx, kScreenCentreX, v0);
    r[a0] = hw_lhu(ctx, kBufferOriginX + r[v1], a0);
    hw_sh(ctx, kGraphicsDrawEnv + draw_env::kOffsetX, r[v0] + r[a0]);
    r[v0] = hw_lhu(ctx, kScreenCentreY, v0);
    r[a0] = hw_lhu(ctx, kBufferOriginY + r[v1], a0);
    hw_sh(ctx, kGraphicsDrawEnv + draw_env::kOffsetY, r[v0] + r[a0]);
    r[a0] = kGraphicsDrawEnv;
    hw_cycles(ctx, 13);  // est: two stores, the scaling, two address halves, two additions, two stores, the record's halves, the call
    HW_CALL(0, kPutDrawEnv);
  } else {
    // Through the GTE, from the other buffer's origin.
    r[v0] = buffer_index(ctx, v0);
    r[v1] = r[v0] == 0 ? 2u : 0u;
    r[s0] = hw_lh(ctx, kBufferOriginX + r[v1], s0);
    r[v0] = hw_lh(ctx, kScreenCentreX, v0);
    r[s0] += r[v0];
    r[s1] = hw_lh(ctx, kBufferOriginY + r[v1], s1);
    r[v0] = hw_lh(ctx, kScreenCentreY, v0);
    r[s1] += r[v0];
    r[a0] = r[s0];
    r[a1] = r[s1];
    hw_cycles(ctx, 12);  // est: the compare and the index, two address halves, two additions, two copies, the call and its delay slot
    HW_CALL(1, kSetGteScreenOffset);
    hw_sh(ctx, kScreenOffsetX, r[s0]);
    hw_sh(ctx, kScreenOffsetY, r[s1]);
    hw_cycles(ctx, 3);  // est: the address half, two stores
  }
  hw_frame_close(ctx, kOffsetFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_buffer_fill_and_offset)
