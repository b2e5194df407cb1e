// Primitive packet routines: link a packet behind a list node, mark the end
// of a list, set or clear the semi-transparency bit, the length and command
// code of the sprite, rectangle and line packets, and the VRAM-copy and
// drawing-mode packets. They touch only guest memory and call nothing.
//
// Timing basis: the described steps and the routines' lengths (15, 6, 10, 5,
// 5, 5, 24 and 37 words), estimated per stretch; loads timed by their
// helpers.
#include "generated/game/gpu_library/game_rect.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_primitive_packets)

namespace {
using namespace gpu_packet;
constexpr uint32_t kSemiTransparent = 0x02;
constexpr uint32_t kClearCache = 0x01000000u, kCopyCommand = 0x80000000u, kCopyWords = 5;
constexpr uint32_t kModeCommand = 0xE1000000u, kWindowCommand = 0xE2000000u;

// A packet's length byte and command code, the rest left to the caller.
struct Shape {
  uint32_t end, words, code;
};
// Each ends at its entry + 4 x 5 instructions.
constexpr Shape kSprite{0x8007E3F0u + 4 * 5, 3, 0x74};
constexpr Shape kRect{0x8007E410u + 4 * 5, 3, 0x60};
constexpr Shape kLine{0x8007E430u + 4 * 5, 4, 0x50};
}  // namespace

// Link a1 behind the node a0: the packet takes the node's link, the node the
// packet's address; both keep their length bytes. The node is read again
// after the packet's store.
HW_GAME(8007E360, 0x8007E360u + 4 * 15, HW_LEAF | HW_NO_RESULT)  // the entry + 4 x 15 instructions
HW_BODY(func_8007E360) {
  HW_BEGIN(func_8007E360);
  r[v0] = hw_lw(ctx, r[a1], v0) & kCountMask;
  r[v1] = hw_lw(ctx, r[a0], v1) & kLinkMask;
  hw_sw(ctx, r[a1], r[v0] | r[v1]);
  r[v0] = hw_lw(ctx, r[a0], v0) & kCountMask;
  hw_sw(ctx, r[a0], r[v0] | (r[a1] & kLinkMask));
  hw_cycles(ctx, 11);  // est: the masks' halves, four ands, two ors, two stores, the return
  HW_RETURN();
  HW_END();
}

// End of list: the link bits all set, the length byte kept.
HW_GAME(8007E3A0, 0x8007E3A0u + 4 * 6, HW_LEAF | HW_NO_RESULT)  // the entry + 4 x 6 instructions
HW_BODY(func_8007E3A0) {
  HW_BEGIN(func_8007E3A0);
  r[v0] = hw_lw(ctx, r[a0], v0) | kEndOfList;
  hw_sw(ctx, r[a0], r[v0]);
  hw_cycles(ctx, 5);  // est: the constant's halves, the or, the return and the store in its delay slot
  HW_RETURN();
  HW_END();
}

// Semi-transparency: bit 1 of the code byte set when a1 is non-zero, else
// cleared; nothing else changes.
HW_GAME(8007E3C0, 0x8007E3C0u + 4 * 10, HW_LEAF | HW_NO_RESULT)  // the entry + 4 x 10 instructions
HW_BODY(func_8007E3C0) {
  HW_BEGIN(func_8007E3C0);
  r[v0] = hw_lbu(ctx, r[a0] + kCode, v0);
  r[v0] = r[a1] != 0 ? (r[v0] | kSemiTransparent) : (r[v0] & 0xFDu);
  hw_sb(ctx, r[a0] + kCode, r[v0]);
  hw_cycles(ctx, 6);  // est: the test and its delay slot, the or or and, the store, the return
  HW_RETURN();
  HW_END();
}

#define GPU_PACKET_SHAPE(HEX, P)                                                                              \
  HW_GAME(HEX, P.end, HW_LEAF | HW_NO_RESULT)                                                                 \
  HW_BODY(func_##HEX) {                                                                                       \
    HW_BEGIN(func_##HEX);                                                                                     \
    hw_sb(ctx, r[a0] + kCountByte, P.words);                                                                  \
    hw_sb(ctx, r[a0] + kCode, P.code);                                                                        \
    hw_cycles(ctx, 5); /* est: two constants, two stores, the return */                                      \
    HW_RETURN();                                                                                              \
    HW_END();                                                                                                 \
  }

// 8 x 8 textured sprite: length 3, code 0x74.
GPU_PACKET_SHAPE(8007E3F0, kSprite)
// Flat rectangle: length 3, code 0x60.
GPU_PACKET_SHAPE(8007E410, kRect)
// Two-point shaded line: length 4, code 0x50.
GPU_PACKET_SHAPE(8007E430, kLine)
#undef GPU_PACKET_SHAPE

// VRAM copy a0 of the rectangle at a1 to (a2, a3): length 5, or 0 for an
// empty rectangle, whose five words are written all the same.
HW_GAME(8007E450, kBuildDrawModePacket, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8007E450) {
  HW_BEGIN(func_8007E450);
  r[v1] = hw_lh(ctx, r[a1] + game_rect::kW, v1);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the clearing, the test and its delay slot
  if (r[v1] != 0) {
    r[v1] = hw_lh(ctx, r[a1] + game_rect::kH, v1);
    hw_cycles(ctx, 3);  // est: the test, its delay slot and the length
    if (r[v1] != 0) r[v0] = kCopyWords;
  }
  hw_sw(ctx, r[a0] + 4, kClearCache);
  hw_sw(ctx, r[a0] + 8, kCopyCommand);
  hw_sb(ctx, r[a0] + kCountByte, r[v0]);
  hw_sw(ctx, r[a0] + 16, r[a3] << 16 | (r[a2] & 0xFFFFu));
  hw_sw(ctx, r[a0] + 12, hw_lw(ctx, r[a1] + game_rect::kPosition, v0));
  hw_sw(ctx, r[a0] + 20, hw_lw(ctx, r[a1] + game_rect::kSize, v0));
  hw_cycles(ctx, 12);  // est: the commands' upper halves, the shift, the mask, the or, six stores, the return
  HW_RETURN();
  HW_END();
}

// Drawing mode a0: length 2; E1h from the texture-page value a3 (bits 0-8 and
// 11), dithering (a2) and drawing into the displayed area (a1); E2h from the
// window rectangle in the caller's fifth word, or 0 without one.
HW_GAME(8007E4B0, 0x8007E4B0u + 4 * 37, HW_LEAF | HW_NO_RESULT)  // the entry + 4 x 37 instructions
HW_BODY(func_8007E4B0) {
  HW_BEGIN(func_8007E4B0);
  r[t0] = hw_lw(ctx, r[sp] + 16, t0);
  hw_sb(ctx, r[a0] + kCountByte, 2);
  r[v0] = kModeCommand | (r[a3] & 0x9FFu) | (r[a2] != 0 ? 0x200u : 0u) | (r[a1] != 0 ? 0x400u : 0u);
  hw_sw(ctx, r[a0] + 4, r[v0]);
  hw_cycles(ctx, 12);  // est: the length and its store, the mask, two tests with their ors, the command, the store
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the window's test and its delay slot
  if (r[t0] != 0) {
    const uint32_t x = hw_lbu(ctx, r[t0] + game_rect::kX, v1);
    const uint32_t y = hw_lbu(ctx, r[t0] + game_rect::kY, a1);
    const uint32_t w = hw_lh(ctx, r[t0] + game_rect::kW, a2);
    const uint32_t h = hw_lh(ctx, r[t0] + game_rect::kH, a3);
    r[v0] = kWindowCommand | ((0u - w) & 0xFFu) >> 3 | ((0u - h) << 2 & 0x3E0u) | (x >> 3) << 10 | (y >> 3) << 15;
    hw_cycles(ctx, 16);  // est: two negations, masks and shifts, the command's upper half, four ors
  }
  hw_sw(ctx, r[a0] + 8, r[v0]);
  hw_cycles(ctx, 2);  // est: the return and the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_primitive_packets)
