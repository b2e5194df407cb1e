// The image record reader: a cursor word names the next record; one routine
// sets it, one parses the record under it into a caller's 20-byte
// descriptor of addresses and moves the cursor past the record, and the
// parser itself takes any record (with a trace at GPU debug level 2).
//
// Image record: +0 identifier 0x10, +4 flags (bit 3: a palette block
// follows), then the palette block if any and the pixel block, each a
// length word (header included) and a VRAM rectangle before its data.
// Descriptor: +0 the flags, +4/+8 the palette block's rectangle and data
// (0 without one), +12/+16 the pixel block's.
//
// Timing basis: the described steps and the routines' lengths (4, 25 and 70
// words), estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_image_records)

namespace {
constexpr uint32_t kCursor = 0x800E6CF0u;  // image_record_cursor
constexpr uint32_t kRecordId = 0x10;
constexpr uint32_t kPaletteFollows = 0x8;
constexpr uint32_t kTraceLevel = 2;
constexpr uint32_t kTraceId = 0x800117D4u, kTraceFlags = 0x800117E0u, kTraceData = 0x800117ECu;
constexpr uint32_t kInfoFlags = 0, kInfoPaletteRect = 4, kInfoPaletteData = 8, kInfoPixelRect = 12,
                   kInfoPixelData = 16;
constexpr uint32_t kBlockRect = 4, kBlockData = 12;
constexpr hw::Frame kNextFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kParseFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// Set the cursor; v0 = 0.
HW_GAME(8007E550, kReadImageHeader, HW_LEAF)
HW_BODY(func_8007E550) {
  HW_BEGIN(func_8007E550);
  hw_sw(ctx, kCursor, r[a0]);
  r[v0] = 0;
  hw_cycles(ctx, 4);  // est: the address half, the store, the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

// The record under the cursor into the descriptor a0; the cursor moves past
// it. v0 = a0, or 0 for a wrong identifier (the cursor then stays).
HW_GAME(8007E560, kParseImageRecord, HW_NO_FLAGS, hw_call(kParseImageRecord).with_args(2))
HW_BODY(func_8007E560) {
  HW_BEGIN(func_8007E560);
  hw_frame_open(ctx, kNextFrame);
  r[s0] = r[a0];
  r[a1] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy and the address half
  r[a0] = hw_lw(ctx, kCursor, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kParseImageRecord);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == 0xFFFFFFFFu) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the jump to the exit and the result
  } else {
    r[v1] = hw_lw(ctx, kCursor, v1);
    r[v0] <<= 2;
    r[v1] += r[v0];
    hw_sw(ctx, kCursor, r[v1]);
    r[v0] = r[s0];
    hw_cycles(ctx, 5);  // est: the address half, the shift, the addition, the store, the result
  }
  hw_frame_close(ctx, kNextFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// One record a0 into the descriptor a1; v0 = the record's length in words,
// or -1 for a wrong identifier (nothing written). Three trace lines at GPU
// debug level 2 exactly, each after its own query of the level.
HW_GAME(8007E5C4, kParseImageRecord + 280, HW_NO_FLAGS,  // the entry + 280 bytes
        hw_call(kGpuDebugLevel).with_args(0), hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kGpuDebugLevel).with_args(0), hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kGpuDebugLevel).with_args(0), hw_call(kGameFormattedPrint).with_args(2))
HW_BODY(func_8007E5C4) {
  HW_BEGIN(func_8007E5C4);
  hw_frame_open(ctx, kParseFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 2);  // est: the two copies
  r[v1] = hw_lw(ctx, r[s0], v1);
  r[v0] = kRecordId;
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] != r[v0]) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the jump to the exit and the result
    goto out;
  }
  r[v0] = hw_lw(ctx, r[s0] + 4, v0);
  hw_sw(ctx, r[s1] + kInfoFlags, r[v0]);
  hw_cycles(ctx, 3);  // est: the store, the call and its delay slot
  HW_CALL(0, kGpuDebugLevel);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == kTraceLevel) {
    r[a0] = kTraceId;
    r[a1] = kRecordId;
    hw_cycles(ctx, 5);  // est: the format's halves, the value, the call and its delay slot
    HW_CALL(1, kGameFormattedPrint);
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kGpuDebugLevel);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == kTraceLevel) {
    r[a1] = hw_lw(ctx, r[s1] + kInfoFlags, a1);
    r[a0] = kTraceFlags;
    hw_cycles(ctx, 4);  // est: the format's halves, the call and its delay slot
    HW_CALL(3, kGameFormattedPrint);
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(4, kGpuDebugLevel);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == kTraceLevel) {
    r[a0] = kTraceData;
    r[a1] = r[s0] + 8;
    hw_cycles(ctx, 5);  // est: the format's halves, the address, the call and its delay slot
    HW_CALL(5, kGameFormattedPrint);
  }
  // The blocks: p walks from the first block to the pixel block.
  r[a0] = r[s0] + 8;
  r[v0] = hw_lw(ctx, r[s1] + kInfoFlags, v0);
  hw_cycles(ctx, 4);  // est: the pointer, the mask, the test and its delay slot
  if (r[v0] & kPaletteFollows) {
    r[v1] = hw_lw(ctx, r[a0], v1);
    hw_sw(ctx, r[s1] + kInfoPaletteRect, r[a0] + kBlockRect);
    hw_sw(ctx, r[s1] + kInfoPaletteData, r[a0] + kBlockData);
    r[a1] = r[v1] >> 2;
    r[a0] += r[a1] << 2;
    hw_cycles(ctx, 7);  // est: two additions, two stores, two shifts, the pointer's step
  } else {
    hw_sw(ctx, r[s1] + kInfoPaletteRect, 0);
    hw_sw(ctx, r[s1] + kInfoPaletteData, 0);
    r[a1] = 0;
    hw_cycles(ctx, 3);  // est: two stores and the count
  }
  hw_sw(ctx, r[s1] + kInfoPixelRect, r[a0] + kBlockRect);
  hw_sw(ctx, r[s1] + kInfoPixelData, r[a0] + kBlockData);
  r[v0] = hw_lw(ctx, r[a0], v0);
  r[v0] = (r[v0] >> 2) + 2 + r[a1];
  hw_cycles(ctx, 7);  // est: two additions, two stores, the shift and two additions

out:
  hw_frame_close(ctx, kParseFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_image_records)
