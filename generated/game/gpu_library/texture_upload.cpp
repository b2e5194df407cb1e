// Textures and colour tables: the texture upload (its rectangle sized by the
// colour mode, then its texture-page value), the 16-entry colour-table upload
// (then its identifier), and the two encoders. The uploads build their
// rectangle on their own frame; the queued load copies it.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low.
#include "generated/game/gpu_library/game_rect.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_texture_upload)

namespace {
constexpr uint32_t kRect = 16;  // the rectangle's place in both frames
constexpr hw::Frame kTextureFrame{48, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {ra, 40}}};
constexpr uint32_t kArgs = 48;  // the caller's argument words, from the texture frame's sp
constexpr hw::Frame kTableFrame{40, {{s0, 24}, {s1, 28}, {ra, 32}}};
constexpr uint32_t kTableEntries = 16;

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// Texture: a0 texels, a1 colour mode, a2 semi-transparency mode, a3 x; y,
// width in texels and height from the caller's argument words. The width in
// VRAM units is width / 4, / 2 or / 1 by the mode (signed, toward zero); any
// other mode leaves the rectangle's width as the frame held it.
HW_GAME(8007E0A0, 0x8007E0A0u + 4 * 58,  // the entry + 4 x 58 instructions
        HW_NO_FLAGS, hw_call(kLoadImage).with_args(2), hw_call(kTexturePageWord))
HW_BODY(func_8007E0A0) {
  HW_BEGIN(func_8007E0A0);
  hw_frame_open(ctx, kTextureFrame);
  r[s0] = r[a1];
  r[s1] = r[a2];
  r[s2] = r[a3];
  r[s3] = hw_lw(ctx, r[sp] + kArgs + 16, s3);
  hw_sh(ctx, r[sp] + kRect + game_rect::kX, r[s2]);
  hw_sh(ctx, r[sp] + kRect + game_rect::kY, r[s3]);
  r[v0] = hw_lw(ctx, r[sp] + kArgs + 24, v0);
  hw_sh(ctx, r[sp] + kRect + game_rect::kH, r[v0]);
  r[v1] = hw_lw(ctx, r[sp] + kArgs + 20, v1);
  hw_cycles(ctx, 8);  // est: the copies, three stores, the mode's test and its delay slot
  if (r[s0] == 0) {
    hw_sh(ctx, r[sp] + kRect + game_rect::kW, static_cast<uint32_t>(s32(r[v1]) / 4));
    hw_cycles(ctx, 6);  // est: the rounding toward zero, the shift, the store, the jump
  } else if (r[s0] == 1) {
    hw_sh(ctx, r[sp] + kRect + game_rect::kW, static_cast<uint32_t>(s32(r[v1]) / 2));
    hw_cycles(ctx, 7);  // est: the compare, the rounding toward zero, the shift, the store, the jump
  } else if (r[s0] == 2) {
    hw_sh(ctx, r[sp] + kRect + game_rect::kW, r[v1]);
    hw_cycles(ctx, 4);  // est: the compares and the store
  } else {
    hw_cycles(ctx, 3);  // est: the compares
  }
  r[a1] = r[a0];
  r[a0] = r[sp] + kRect;
  hw_cycles(ctx, 3);  // est: the arguments, the call (its delay slot holds one)
  HW_CALL(0, kLoadImage);
  r[a0] = r[s0];
  r[a1] = r[s1];
  r[a2] = r[s2];
  r[a3] = r[s3];
  hw_cycles(ctx, 5);  // est: the arguments, the call
  HW_CALL(1, kTexturePageWord);
  r[v0] &= 0xFFFFu;
  hw_cycles(ctx, 1);  // est: the mask
  hw_frame_close(ctx, kTextureFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Colour table: the 16 colours at a0 into the rectangle (x, y, 16, 1).
HW_GAME(8007E190, 0x8007E190u + 4 * 25,  // the entry + 4 x 25 instructions
        HW_NO_FLAGS, hw_call(kLoadImage).with_args(2), hw_call(kColourTableWord).with_args(2))
HW_BODY(func_8007E190) {
  HW_BEGIN(func_8007E190);
  hw_frame_open(ctx, kTableFrame);
  r[s0] = r[a1];
  r[s1] = r[a2];
  hw_sh(ctx, r[sp] + kRect + game_rect::kX, r[s0]);
  hw_sh(ctx, r[sp] + kRect + game_rect::kY, r[s1]);
  hw_sh(ctx, r[sp] + kRect + game_rect::kW, kTableEntries);
  hw_sh(ctx, r[sp] + kRect + game_rect::kH, 1);
  r[a1] = r[a0];
  r[a0] = r[sp] + kRect;
  hw_cycles(ctx, 11);  // est: the copies, the constants, four stores, the arguments, the call
  HW_CALL(0, kLoadImage);
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // est: the arguments, the call
  HW_CALL(1, kColourTableWord);
  r[v0] &= 0xFFFFu;
  hw_cycles(ctx, 1);  // est: the mask
  hw_frame_close(ctx, kTableFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Texture-page value: mode << 7, semi-transparency << 5, x / 64 in bits 0-3,
// bit 8 of y in bit 4, bit 9 of y in bit 11.
HW_GAME(8007E300, 0x8007E300u + 4 * 15, HW_LEAF)  // the entry + 4 x 15 instructions
HW_BODY(func_8007E300) {
  HW_BEGIN(func_8007E300);
  r[v0] = (r[a0] & 3u) << 7 | (r[a1] & 3u) << 5 | (r[a3] & 0x100u) >> 4 | (r[a2] & 0x3FFu) >> 6 |
          (r[a3] & 0x200u) << 2;
  hw_cycles(ctx, 15);  // est: five masks, four shifts, four ors, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Colour-table identifier: y << 6 | (x >> 4, arithmetic) AND 0x3F, 16 bits.
HW_GAME(8007E340, 0x8007E340u + 4 * 6, HW_LEAF)  // the entry + 4 x 6 instructions
HW_BODY(func_8007E340) {
  HW_BEGIN(func_8007E340);
  r[v0] = (r[a1] << 6 | (static_cast<uint32_t>(s32(r[a0]) >> 4) & 0x3Fu)) & 0xFFFFu;
  hw_cycles(ctx, 6);  // est: the shifts, the mask, the or, the return and the final mask in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_texture_upload)
