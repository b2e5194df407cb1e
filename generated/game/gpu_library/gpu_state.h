#pragma once
// GameGpuState: the GPU library's state block in the executable's initialised
// data. The full reset rebuilds the 128 bytes from gpu_type on; the words
// around them come with the loaded image (the move packet's last three words
// excepted, which the moves fill).
#include <cstdint>

#include "generated/game/gpu_library/game_rect.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace gpu_state {

inline constexpr uint32_t kBase = game_symbols::kGameGpuState;
inline constexpr uint32_t kDriver = kBase + 0x00;            // word: address of the GameGpuDriver table
inline constexpr uint32_t kPrintHook = kBase + 0x04;         // word: the library's debug print routine
inline constexpr uint32_t kGpuType = kBase + 0x08;           // u8: from the low-level reset
inline constexpr uint32_t kQueueMode = kBase + 0x09;         // u8: 0 immediate, else queued
inline constexpr uint32_t kDebugLevel = kBase + 0x0A;        // u8: 1 rectangle checks, 2+ traces
inline constexpr uint32_t kDisplayModeFlag = kBase + 0x0B;   // u8: display-mode bit 7
inline constexpr uint32_t kVramWidth = kBase + 0x0C;         // s16: rectangle width limit
inline constexpr uint32_t kVramHeight = kBase + 0x0E;        // s16: rectangle height limit
inline constexpr uint32_t kDrawPending = kBase + 0x10;       // word: 1 from the first command to the callback
inline constexpr uint32_t kDrawDoneCallback = kBase + 0x14;  // word: draw-completion callback, 0 for none
inline constexpr uint32_t kDrawEnvCopy = kBase + 0x18;       // GameDrawEnv last put (92 bytes)
inline constexpr uint32_t kDispEnvCopy = kBase + 0x74;       // GameDispEnv last put (20 bytes)
inline constexpr uint32_t kWidthTable = kBase + 0x88;        // 3 words: width limit per GPU type
inline constexpr uint32_t kHeightTable = kBase + 0x94;       // 3 words: height limit per GPU type
inline constexpr uint32_t kMovePacket = kBase + 0xA0;        // 5 words: the VRAM move packet

inline constexpr uint32_t kResetSpan = 128;  // bytes from kGpuType the full reset clears
inline constexpr uint32_t kDrawEnvSize = 92, kDispEnvSize = 20;

// Move packet words 2-4: source position, destination position, size.
inline constexpr uint32_t kMoveSource = kMovePacket + 8, kMoveDestination = kMovePacket + 12,
                          kMoveSize = kMovePacket + 16;
inline constexpr uint32_t kMovePacketSize = 20;

// Whether the debug level asks for trace lines (2 and above).
inline bool tracing(CPUState* ctx) {
  hw_cycles(ctx, 1);  // est: the state's upper half
  const uint32_t level = hw_lbu(ctx, kDebugLevel, hw::regs::v0);
  hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
  return level >= 2;
}
// The print hook's address into v0, for its register call.
inline void load_print_hook(CPUState* ctx) {
  hw_cycles(ctx, 1);  // est: the state's upper half
  ctx->gpr[hw::regs::v0] = hw_lw(ctx, kPrintHook, hw::regs::v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the format's halves, the call's delay slot
}

// Whether the rectangle at `rect` has no width or no height (signed halfwords).
inline bool empty_rect(CPUState* ctx, uint32_t rect) {
  const uint32_t w = hw_lh(ctx, rect + game_rect::kW, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (w == 0) return true;
  const uint32_t h = hw_lh(ctx, rect + game_rect::kH, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  return h == 0;
}
// The move packet's last three words for `rect` moved to (x, y), in the
// order the moves store them: destination, source, size.
inline void fill_move_packet(CPUState* ctx, uint32_t rect, uint32_t x, uint32_t y) {
  hw_sw(ctx, kMoveDestination, y << 16 | (x & 0xFFFFu));
  hw_sw(ctx, kMoveSource, hw_lw(ctx, rect + game_rect::kPosition, hw::regs::v0));
  hw_sw(ctx, kMoveSize, hw_lw(ctx, rect + game_rect::kSize, hw::regs::v0));
  hw_cycles(ctx, 8);  // est: the shift, the mask, the or, the upper halves, three stores
}

}  // namespace gpu_state
