// The sequence stop entries (by slot alone, or by slot and index) and the
// input volume entry: the CD-audio or external input's left and right volume
// from 0..127 levels, through a common-attribute request on the stack.
//
// Timing basis: the routines' steps and lengths (10, 11 and 65 words),
// estimated per stretch.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_sequence_stop)

namespace {
constexpr hw::Frame kStopFrame{24, {{ra, 16}}};
constexpr hw::Frame kInputFrame{64, {{ra, 56}}};
constexpr uint32_t kCdInput = 0, kExternalInput = 1;
constexpr uint32_t kCdMask = 0xC0, kExternalMask = 0xC00;
constexpr uint32_t kCdLeft = 16, kCdRight = 18, kExternalLeft = 28, kExternalRight = 30;

// A level above 127 is held at 127 (no lower bound), then scaled x 258.
constexpr uint32_t scaled(uint32_t level) {
  const uint32_t v = static_cast<int32_t>(hw_sext16(level)) >= 128 ? 127u : hw_sext16(level);
  return (v * 258u) & 0xFFFFu;
}
}  // namespace

HW_GAME(80086BA0, kSeqStopRecord, HW_NO_RESULT, hw_call(kSeqStop).returns_to(0x80086BB8u).with_args(2))
HW_BODY(func_80086BA0) {
  HW_BEGIN(func_80086BA0);
  hw_frame_open(ctx, kStopFrame);
  r[a0] = hw_sext16(r[a0]);
  r[a1] = 0;
  hw_cycles(ctx, 5);  // est: the extension pair, the index, the call and its delay slot
  HW_CALL(0, kSeqStop);
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80086BC8, 0x80086BC8u + 44, HW_NO_RESULT,  // the entry + its 44 bytes
        hw_call(kSeqStop).returns_to(0x80086BE4u).with_args(2))
HW_BODY(func_80086BC8) {
  HW_BEGIN(func_80086BC8);
  hw_frame_open(ctx, kStopFrame);
  r[a0] = hw_sext16(r[a0]);
  r[a1] = hw_sext16(r[a1]);
  hw_cycles(ctx, 6);  // est: two extension pairs, the call and its delay slot
  HW_CALL(0, kSeqStop);
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Selector 0 sets the CD-audio input, 1 the external input. Any other
// selector leaves the request's mask unset, and the stack word there would
// select attributes at random: no request is made then.
HW_GAME(80086C00, 0x80086C00u + 260, HW_NO_RESULT,  // the entry + its 260 bytes
        hw_call(kSetSpuCommonAttributes).returns_to(0x80086CF4u).with_args(1))
HW_BODY(func_80086C00) {
  HW_BEGIN(func_80086C00);
  hw_frame_open(ctx, kInputFrame);
  r[a1] = scaled(r[a1]);
  r[a2] = scaled(r[a2]);
  r[a0] &= 0xFFu;
  hw_cycles(ctx, 16);  // est: two extension pairs, two compares and their branches, two multiplies, the mask, the tests
  if (r[a0] == kCdInput) {
    hw_sw(ctx, r[sp] + 16, kCdMask);
    hw_sh(ctx, r[sp] + 16 + kCdLeft, r[a1]);
    hw_sh(ctx, r[sp] + 16 + kCdRight, r[a2]);
    hw_cycles(ctx, 4);  // est: the constant and three stores
  } else if (hw_sext8(r[a0]) == kExternalInput) {
    hw_sw(ctx, r[sp] + 16, kExternalMask);
    hw_sh(ctx, r[sp] + 16 + kExternalLeft, r[a1]);
    hw_sh(ctx, r[sp] + 16 + kExternalRight, r[a2]);
    hw_cycles(ctx, 4);  // est: the constant and three stores
  } else {
    hw_frame_close(ctx, kInputFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  r[a0] = r[sp] + 16;
  hw_cycles(ctx, 2);  // est: the argument and the call
  HW_CALL(0, kSetSpuCommonAttributes);
  hw_frame_close(ctx, kInputFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_sequence_stop)
