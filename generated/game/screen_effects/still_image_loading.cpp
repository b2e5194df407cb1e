// Still images held in guest RAM put into VRAM: an image's pixel mode, its
// rectangles and number of colour tables, the whole image at its stored
// place, one block at a given or shifted place (written back into the
// image), and selected colour tables out of a block that holds several.
// Only 4-bit and 8-bit indexed images are accepted.
//
// Timing basis: the routines' frames and step shapes (the frame sizes and
// saved registers given for each); loads timed by their helpers,
// multiplications by theirs, every other instruction charged per stretch as
// estimated from the steps, erring low.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_screen_effects_still_image_loading)

namespace {
constexpr uint32_t kImageId = 0x10;
constexpr uint32_t kRefused = 0xFFFFFFFFu;

// The header record in the frame: flags, colour-table rectangle and data,
// pixel rectangle and data.
constexpr uint32_t kRecord = 16;
constexpr uint32_t kClutRect = kRecord + 4;
constexpr uint32_t kClutData = kRecord + 8;
constexpr uint32_t kPixelRect = kRecord + 12;
constexpr uint32_t kPixelData = kRecord + 16;

constexpr hw::Frame kRectFrame{56, {{s0, 40}, {s1, 44}, {ra, 48}}};
constexpr hw::Frame kImageFrame{48, {{s0, 40}, {ra, 44}}};
constexpr hw::Frame kPlaceFrame{56, {{s0, 40}, {s1, 44}, {s2, 48}, {ra, 52}}};
constexpr hw::Frame kColumnFrame{64, {{s0, 40}, {s1, 44}, {s2, 48}, {s3, 52}, {s4, 56}, {ra, 60}}};
constexpr hw::Frame kRowFrame{72, {{s0, 40}, {s1, 44}, {s2, 48}, {s3, 52}, {s4, 56}, {s5, 60}, {ra, 64}}};
constexpr hw::Frame kSelectFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};

// The pixel mode's answer read as the signed halfword the callers test.
bool refused(uint32_t mode) { return static_cast<int32_t>(hw_sext16(mode)) < 0; }

// The four halfwords of the rectangle at `from` into the one at `to`.
void copy_rect(CPUState* ctx, uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < 8; i += 2) hw_sh(ctx, to + i, hw_lhu(ctx, from + i, hw::regs::v0));
  hw_cycles(ctx, 4);  // est: the stores
}

// One block at a new place: the routine's end, which block, and whether the
// place is an offset from the stored one.
struct PlaceBlock {
  uint32_t end;
  uint32_t rect_at, data_at;
  bool shifted;
};
constexpr PlaceBlock kPixelsAt{kLoadStillClutAt, kPixelRect, kPixelData, false};
constexpr PlaceBlock kClutAt{kLoadStillPixelsMoved, kClutRect, kClutData, false};
constexpr PlaceBlock kPixelsMoved{kLoadStillClutMoved, kPixelRect, kPixelData, true};
constexpr PlaceBlock kClutMoved{kLoadStillClutColumn, kClutRect, kClutData, true};

// x and y written into the block's rectangle, the upload's arguments set.
void place_block(CPUState* ctx, const PlaceBlock& p) {
  uint32_t* const r = ctx->gpr;
  r[a0] = hw_lw(ctx, r[sp] + p.rect_at, a0);
  r[a1] = hw_lw(ctx, r[sp] + p.data_at, a1);
  r[v0] = r[s0];
  r[v1] = r[s1];
  if (p.shifted) {
    r[v0] += hw_lhu(ctx, r[a0] + 0, t0);
    r[v1] += hw_lhu(ctx, r[a0] + 2, t1);
    hw_cycles(ctx, 2);  // est: the two additions
  }
  hw_sh(ctx, r[a0] + 0, r[v0]);
  hw_sh(ctx, r[a0] + 2, r[v1]);
  hw_cycles(ctx, 4);  // est: the two stores, the call and its delay slot
}
}  // namespace

// The pixel block's rectangle into the caller's rectangle.
HW_GAME(8001B9C8, kStillImageClutRect, HW_NO_FLAGS, hw_call(kStillImagePixelMode).with_args(1),
        hw_call(kSetImageReadPointer).with_args(1), hw_call(kReadImageHeader).with_args(1))
HW_BODY(func_8001B9C8) {
  HW_BEGIN(func_8001B9C8);
  hw_frame_open(ctx, kRectFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[a0] = r[a1];
  hw_cycles(ctx, 4);  // est: the moves, the call and its delay slot
  HW_CALL(0, kStillImagePixelMode);
  hw_cycles(ctx, 3);  // est: the sign test and its delay slot
  if (refused(r[v0])) {
    r[v0] = kRefused;
  } else {
    r[a0] = r[s1];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(1, kSetImageReadPointer);
    r[a0] = r[sp] + kRecord;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(2, kReadImageHeader);
    r[v1] = hw_lw(ctx, r[sp] + kPixelRect, v1);
    copy_rect(ctx, r[s0], r[v1]);
    r[v0] = 0;
  }
  hw_frame_close(ctx, kRectFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The colour-table block's rectangle into the caller's rectangle.
HW_GAME(8001BA68, kStillImageClutCount, HW_NO_FLAGS, hw_call(kStillImagePixelMode).with_args(1),
        hw_call(kSetImageReadPointer).with_args(1), hw_call(kReadImageHeader).with_args(1))
HW_BODY(func_8001BA68) {
  HW_BEGIN(func_8001BA68);
  hw_frame_open(ctx, kRectFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[a0] = r[a1];
  hw_cycles(ctx, 4);  // est: the moves, the call and its delay slot
  HW_CALL(0, kStillImagePixelMode);
  hw_cycles(ctx, 3);  // est: the sign test and its delay slot
  if (refused(r[v0])) {
    r[v0] = kRefused;
  } else {
    r[a0] = r[s1];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(1, kSetImageReadPointer);
    r[a0] = r[sp] + kRecord;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(2, kReadImageHeader);
    r[v1] = hw_lw(ctx, r[sp] + kClutRect, v1);
    copy_rect(ctx, r[s0], r[v1]);
    r[v0] = 0;
  }
  hw_frame_close(ctx, kRectFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Number of colour tables: a 4-bit image's row width / 16 (toward zero), an
// 8-bit image's row count; each mode parses the header on its own path.
HW_GAME(8001BB08, kStillImagePixelMode, HW_NO_FLAGS, hw_call(kStillImagePixelMode).with_args(1),
        hw_call(kSetImageReadPointer).with_args(1), hw_call(kReadImageHeader).with_args(1),
        hw_call(kSetImageReadPointer).with_args(1), hw_call(kReadImageHeader).with_args(1))
HW_BODY(func_8001BB08) {
  HW_BEGIN(func_8001BB08);
  hw_frame_open(ctx, kImageFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // est: the move, the call and its delay slot
  HW_CALL(0, kStillImagePixelMode);
  r[v1] = r[v0] & 0xFFFFu;
  hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
  if (r[v1] == 0) {
    r[a0] = r[s0];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(1, kSetImageReadPointer);
    r[a0] = r[sp] + kRecord;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(2, kReadImageHeader);
    r[v0] = hw_lw(ctx, r[sp] + kClutRect, v0);
    r[v0] = hw_lh(ctx, r[v0] + 4, v0);
    if (static_cast<int32_t>(r[v0]) < 0) r[v0] += 15;
    r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
    hw_cycles(ctx, 6);  // est: the sign test, its delay slot, the addition, the shift, the jump and its delay slot
  } else {
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    if (r[v1] == 1) {
      r[a0] = r[s0];
      hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
      HW_CALL(3, kSetImageReadPointer);
      r[a0] = r[sp] + kRecord;
      hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
      HW_CALL(4, kReadImageHeader);
      r[v0] = hw_lw(ctx, r[sp] + kClutRect, v0);
      r[v0] = hw_lh(ctx, r[v0] + 6, v0);
    } else {
      r[v0] = kRefused;
      hw_cycles(ctx, 1);  // est: the result
    }
  }
  hw_frame_close(ctx, kImageFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Pixel mode: 0 for 4-bit, 1 for 8-bit, -1 for anything else or another
// identifier. Mode 0 is answered by the next entry, mode 1 by the return.
HW_GAME(8001BB90, kStillImagePixelModeZero, HW_LEAF)
HW_BODY(func_8001BB90) {
  HW_BEGIN(func_8001BB90);
  r[v1] = hw_lw(ctx, r[a0], v1);
  r[v0] = kImageId;
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] != r[v0]) {
    r[v0] = kRefused;
    hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
    HW_RETURN();
  }
  r[v0] = hw_lw(ctx, r[a0] + 4, v0);
  r[v0] &= 7u;
  hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
  if (r[v0] == 0) HW_EXIT_TO(kStillImagePixelModeZero);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == 1) HW_EXIT_TO(kStillImagePixelModeReturn);
  r[v0] = kRefused;
  hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8001BBC8, kStillImagePixelModeReturn, HW_LEAF | HW_FALLS_INTO_NEXT | HW_PIECE)
HW_BODY(func_8001BBC8) {
  HW_BEGIN(func_8001BBC8);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
  HW_FALL_INTO(kStillImagePixelModeReturn);
  HW_END();
}

HW_GAME(8001BBCC, kLoadStillImage, HW_LEAF | HW_PIECE)
HW_BODY(func_8001BBCC) {
  HW_BEGIN(func_8001BBCC);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The whole image at its stored place, pixels first, then waits for both.
HW_GAME(8001BBD4, kLoadStillImageNoWait, HW_NO_FLAGS, hw_call(kStillImagePixelMode).with_args(1),
        hw_call(kSetImageReadPointer).with_args(1), hw_call(kReadImageHeader).with_args(1),
        hw_call(kLoadImage).with_args(2), hw_call(kLoadImage).with_args(2), hw_call(kDrawSync).with_args(1))
HW_BODY(func_8001BBD4) {
  HW_BEGIN(func_8001BBD4);
  hw_frame_open(ctx, kImageFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // est: the move, the call and its delay slot
  HW_CALL(0, kStillImagePixelMode);
  hw_cycles(ctx, 3);  // est: the sign test and its delay slot
  if (refused(r[v0])) {
    r[v0] = kRefused;
  } else {
    r[a0] = r[s0];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(1, kSetImageReadPointer);
    r[a0] = r[sp] + kRecord;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(2, kReadImageHeader);
    r[a0] = hw_lw(ctx, r[sp] + kPixelRect, a0);
    r[a1] = hw_lw(ctx, r[sp] + kPixelData, a1);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(3, kLoadImage);
    r[a0] = hw_lw(ctx, r[sp] + kClutRect, a0);
    r[a1] = hw_lw(ctx, r[sp] + kClutData, a1);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(4, kLoadImage);
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(5, kDrawSync);
    r[v0] = 0;
  }
  hw_frame_close(ctx, kImageFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The whole image at its stored place without waiting: the image must stay
// unchanged until the caller's next draw-sync wait.
HW_GAME(8001BC40, kLoadStillPixelsAt, HW_NO_FLAGS, hw_call(kStillImagePixelMode).with_args(1),
        hw_call(kSetImageReadPointer).with_args(1), hw_call(kReadImageHeader).with_args(1),
        hw_call(kLoadImage).with_args(2), hw_call(kLoadImage).with_args(2))
HW_BODY(func_8001BC40) {
  HW_BEGIN(func_8001BC40);
  hw_frame_open(ctx, kImageFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // est: the move, the call and its delay slot
  HW_CALL(0, kStillImagePixelMode);
  hw_cycles(ctx, 3);  // est: the sign test and its delay slot
  if (refused(r[v0])) {
    r[v0] = kRefused;
  } else {
    r[a0] = r[s0];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(1, kSetImageReadPointer);
    r[a0] = r[sp] + kRecord;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(2, kReadImageHeader);
    r[a0] = hw_lw(ctx, r[sp] + kPixelRect, a0);
    r[a1] = hw_lw(ctx, r[sp] + kPixelData, a1);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(3, kLoadImage);
    r[a0] = hw_lw(ctx, r[sp] + kClutRect, a0);
    r[a1] = hw_lw(ctx, r[sp] + kClutData, a1);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(4, kLoadImage);
    r[v0] = 0;
  }
  hw_frame_close(ctx, kImageFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// One block at a new place (absolute, or shifted from its stored place): the
// place is written into the image, which keeps it; then the upload and the
// wait. Four routines of one shape, told apart by the block and the shift.
#define STILL_IMAGE_PLACE_BLOCK(HEX, P)                                                         \
  HW_GAME(HEX, P.end, HW_NO_FLAGS, hw_call(kStillImagePixelMode).with_args(1),                  \
          hw_call(kSetImageReadPointer).with_args(1), hw_call(kReadImageHeader).with_args(1),   \
          hw_call(kLoadImage).with_args(2), hw_call(kDrawSync).with_args(1))                    \
  HW_BODY(func_##HEX) {                                                                         \
    HW_BEGIN(func_##HEX);                                                                       \
    hw_frame_open(ctx, kPlaceFrame);                                                            \
    r[s0] = r[a0];                                                                              \
    r[s1] = r[a1];                                                                              \
    r[s2] = r[a2];                                                                              \
    r[a0] = r[a2];                                                                              \
    hw_cycles(ctx, 5); /* est: the moves, the call and its delay slot */                        \
    HW_CALL(0, kStillImagePixelMode);                                                           \
    hw_cycles(ctx, 3); /* est: the sign test and its delay slot */                              \
    if (refused(r[v0])) {                                                                       \
      r[v0] = kRefused;                                                                         \
    } else {                                                                                    \
      r[a0] = r[s2];                                                                            \
      hw_cycles(ctx, 2); /* est: the call and the argument in its delay slot */                 \
      HW_CALL(1, kSetImageReadPointer);                                                         \
      r[a0] = r[sp] + kRecord;                                                                  \
      hw_cycles(ctx, 2); /* est: the call and the argument in its delay slot */                 \
      HW_CALL(2, kReadImageHeader);                                                             \
      place_block(ctx, P);                                                                      \
      HW_CALL(3, kLoadImage);                                                                   \
      r[a0] = 0;                                                                                \
      hw_cycles(ctx, 2); /* est: the call and the argument in its delay slot */                 \
      HW_CALL(4, kDrawSync);                                                                    \
      r[v0] = 0;                                                                                \
    }                                                                                           \
    hw_frame_close(ctx, kPlaceFrame);                                                           \
    hw_cycles(ctx, 1); /* est: the return */                                                    \
    HW_RETURN();                                                                                \
    HW_END();                                                                                   \
  }

STILL_IMAGE_PLACE_BLOCK(8001BCA4, kPixelsAt)
STILL_IMAGE_PLACE_BLOCK(8001BD34, kClutAt)
STILL_IMAGE_PLACE_BLOCK(8001BDC4, kPixelsMoved)
STILL_IMAGE_PLACE_BLOCK(8001BE6C, kClutMoved)

#undef STILL_IMAGE_PLACE_BLOCK

// A 4-bit image's colour table `index` of each of the first 16 rows, as 16
// rows of 16 colours at VRAM x, y to y + 15. An index equal to the number of
// tables per row passes: it takes the 32 bytes behind each row's last table.
HW_GAME(8001BF14, kLoadStillClutRow, HW_NO_FLAGS, hw_call(kStillImagePixelMode).with_args(1),
        hw_call(kSetImageReadPointer).with_args(1), hw_call(kReadImageHeader).with_args(1),
        hw_call(kLoadImage).with_args(2), hw_call(kDrawSync).with_args(1))
HW_BODY(func_8001BF14) {
  HW_BEGIN(func_8001BF14);
  hw_frame_open(ctx, kColumnFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2] & 0xFFFFu;
  r[s3] = r[a3];
  r[a0] = r[a3];
  hw_cycles(ctx, 6);  // est: the moves, the mask, the call and its delay slot
  HW_CALL(0, kStillImagePixelMode);
  hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
  if ((r[v0] & 0xFFFFu) != 0) {
    r[v0] = kRefused;
  } else {
    r[a0] = r[s3];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(1, kSetImageReadPointer);
    r[a0] = r[sp] + kRecord;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(2, kReadImageHeader);
    r[v1] = hw_lw(ctx, r[sp] + kClutRect, v1);
    r[v0] = hw_lh(ctx, r[v1] + 4, v0);
    if (static_cast<int32_t>(r[v0]) < 0) r[v0] += 15;
    r[s4] = (r[v0] >> 4) & 0xFFFFu;  // tables per row
    hw_cycles(ctx, 7);  // est: the sign test, its slot, the addition, the shift, the mask, the compare, its branch
    if (r[s4] < r[s2]) {
      r[v0] = kRefused;
      hw_cycles(ctx, 1);  // est: the result
    } else {
      hw_sh(ctx, r[v1] + 0, r[s0]);
      hw_sh(ctx, r[v1] + 4, 16);
      hw_sh(ctx, r[v1] + 6, 1);
      r[s0] = 0;  // the row counter from here on
      hw_cycles(ctx, 6);  // est: the constants, the three stores, the counter
      do {
        r[a0] = hw_lw(ctx, r[sp] + kClutRect, a0);
        hw_sh(ctx, r[a0] + 2, r[s1] + r[s0]);
        hw_mult(ctx, r[s0], r[s4]);
        r[v0] = hw_mflo(ctx);
        r[v0] = (r[v0] + r[s2]) << 5;
        r[a1] = hw_lw(ctx, r[sp] + kClutData, a1);
        r[a1] += r[v0];
        hw_cycles(ctx, 7);  // est: the sum, the store, mflo, the addition, the shift, the call and its delay slot
        HW_CALL(3, kLoadImage);
        r[a0] = 0;
        hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
        HW_CALL(4, kDrawSync);
        r[s0] += 1;
        hw_cycles(ctx, 4);  // est: the increment, the compare, the branch and its delay slot
      } while (static_cast<int32_t>(r[s0]) < 16);
      r[v0] = 0;
    }
  }
  hw_frame_close(ctx, kColumnFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// An 8-bit image's colour table `index` as one row of 256 colours at VRAM
// (x, y + index). An index equal to the number of tables passes: it takes the
// 512 bytes behind the block.
HW_GAME(8001C030, kLoadStillCluts, HW_NO_FLAGS, hw_call(kStillImagePixelMode).with_args(1),
        hw_call(kSetImageReadPointer).with_args(1), hw_call(kReadImageHeader).with_args(1),
        hw_call(kLoadImage).with_args(2), hw_call(kDrawSync).with_args(1))
HW_BODY(func_8001C030) {
  HW_BEGIN(func_8001C030);
  hw_frame_open(ctx, kRowFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2] & 0xFFFFu;
  r[s3] = r[a3];
  r[a0] = r[a3];
  hw_cycles(ctx, 6);  // est: the moves, the mask, the call and its delay slot
  HW_CALL(0, kStillImagePixelMode);
  r[v0] = hw_sext16(r[v0]);
  r[v1] = 1;
  hw_cycles(ctx, 5);  // est: the sign extension's two shifts, the constant, the compare's branch and its delay slot
  if (r[v0] != r[v1]) {
    r[v0] = kRefused;
  } else {
    r[a0] = r[s3];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(1, kSetImageReadPointer);
    r[a0] = r[sp] + kRecord;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(2, kReadImageHeader);
    r[s4] = hw_lw(ctx, r[sp] + kClutRect, s4);
    r[v0] = hw_lhu(ctx, r[s4] + 6, v0);
    hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
    if (r[v0] < r[s2]) {
      r[v0] = kRefused;
      hw_cycles(ctx, 1);  // est: the result
    } else {
      hw_sh(ctx, r[s4] + 0, r[s0]);
      hw_sh(ctx, r[s4] + 2, r[s1] + r[s2]);
      hw_sh(ctx, r[s4] + 6, 1);
      r[s5] = hw_lw(ctx, r[sp] + kClutData, s5);
      r[a0] = r[s4];
      r[a1] = r[s5] + (r[s2] << 9);
      hw_cycles(ctx, 9);  // est: the sum, the constant, three stores, the shift, the addition, the call, its delay slot
      HW_CALL(3, kLoadImage);
      r[a0] = 0;
      hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
      HW_CALL(4, kDrawSync);
      r[v0] = 0;
    }
  }
  hw_frame_close(ctx, kRowFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Colour-table selection by the image's pixel mode; 0 once a loader ran,
// whatever it answered.
HW_GAME(8001C10C, 0x8001C1A4u, HW_NO_FLAGS, hw_call(kStillImagePixelMode).with_args(1),
        hw_call(kLoadStillClutColumn), hw_call(kLoadStillClutRow))
HW_BODY(func_8001C10C) {
  HW_BEGIN(func_8001C10C);
  hw_frame_open(ctx, kSelectFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[s1] = r[a1] & 0xFFFFu;
  r[s2] = r[a2] & 0xFFFFu;
  r[s3] = r[a3];
  r[a0] = r[a3];
  hw_cycles(ctx, 7);  // est: the masks, the moves, the call and its delay slot
  HW_CALL(0, kStillImagePixelMode);
  r[v0] = hw_sext16(r[v0]);
  hw_cycles(ctx, 4);  // est: the sign extension's two shifts, the test and its delay slot
  if (r[v0] == 0) {
    r[a0] = r[s0];
    r[a1] = r[s1];
    r[a2] = r[s2];
    r[a3] = r[s3];
    hw_cycles(ctx, 5);  // est: four arguments, the call (one in its delay slot)
    HW_CALL(1, kLoadStillClutColumn);
    r[v0] = 0;
  } else {
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    if (r[v0] == 1) {
      r[a0] = r[s0];
      r[a1] = r[s1];
      r[a2] = r[s2];
      r[a3] = r[s3];
      hw_cycles(ctx, 5);  // est: four arguments, the call (one in its delay slot)
      HW_CALL(2, kLoadStillClutRow);
      r[v0] = 0;
    } else {
      r[v0] = kRefused;
      hw_cycles(ctx, 1);  // est: the result
    }
  }
  hw_frame_close(ctx, kSelectFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_screen_effects_still_image_loading)
