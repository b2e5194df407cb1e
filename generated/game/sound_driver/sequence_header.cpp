// Sequence data's header and track table: the three big-endian readers that
// read at a pointer word and advance it, the magic check, the header fields
// into the player, and a free track per announced track, each pointed at its
// own event stream.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_sequence_header)

namespace {
using namespace sound_work;
constexpr uint32_t kMagic = 0x444D4600u;  // "DMF" and a zero byte, read big-endian
constexpr uint32_t kNoFreeTrack = 3, kWrongFormat = 1;
constexpr hw::Frame kHeaderFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kTracksFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
}  // namespace

// The readers: bytes first, then one store of the advanced pointer.
HW_GAME(800736F8, kSndReadHalfBe, HW_LEAF)
HW_BODY(func_800736F8) {
  HW_BEGIN(func_800736F8);
  r[v1] = hw_lw(ctx, r[a0], v1);
  r[v0] = hw_lbu(ctx, r[v1], v0);
  r[v1] += 1;
  hw_sw(ctx, r[a0], r[v1]);
  hw_cycles(ctx, 4);  // est: the increment, the store, the return and its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(80073714, kSndReadWordBe, HW_LEAF)
HW_BODY(func_80073714) {
  HW_BEGIN(func_80073714);
  r[v1] = hw_lw(ctx, r[a0], v1);
  r[v0] = hw_lbu(ctx, r[v1], v0);
  r[a1] = hw_lbu(ctx, r[v1] + 1, a1);
  r[v1] += 2;
  hw_sw(ctx, r[a0], r[v1]);
  r[v0] = (r[v0] << 8) | r[a1];
  hw_cycles(ctx, 6);  // est: the increment, the store, the shift, the or, the return and its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(80073738, kSndPlayerPush, HW_LEAF)
HW_BODY(func_80073738) {
  HW_BEGIN(func_80073738);
  r[v1] = hw_lw(ctx, r[a0], v1);
  r[v0] = hw_lbu(ctx, r[v1], v0);
  r[a1] = hw_lbu(ctx, r[v1] + 1, a1);
  r[a2] = hw_lbu(ctx, r[v1] + 2, a2);
  r[a3] = hw_lbu(ctx, r[v1] + 3, a3);
  r[v1] += 4;
  hw_sw(ctx, r[a0], r[v1]);
  r[v0] = (r[v0] << 24) | (r[a1] << 16) | (r[a2] << 8) | r[a3];
  hw_cycles(ctx, 10);  // est: the increment, the store, three shifts, three ors, the return and its slot
  HW_RETURN();
  HW_END();
}

// Header fields: format 2 first, then the word, two bytes and the halfword.
HW_GAME(80073C28, kSndTrackStart, HW_NO_FLAGS, hw_call(kSndReadWordBe).with_args(1),
        hw_call(kSndReadByte).with_args(1), hw_call(kSndReadByte).with_args(1), hw_call(kSndReadHalfBe).with_args(1))
HW_BODY(func_80073C28) {
  HW_BEGIN(func_80073C28);
  hw_frame_open(ctx, kHeaderFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[v0] = kFormatTwo;
  hw_sw(ctx, r[s0] + kFormat, r[v0]);
  r[a0] = r[s1];
  hw_cycles(ctx, 7);  // est: the copies, the constant, the store, the argument, the call's pair
  HW_CALL(0, kSndReadWordBe);
  hw_sw(ctx, r[s0] + kHeaderWord, r[v0]);
  r[a0] = r[s1];
  hw_cycles(ctx, 4);  // est: the store, the argument, the call's pair
  HW_CALL(1, kSndReadByte);
  hw_sh(ctx, r[s0] + kHeaderByte, r[v0]);
  r[a0] = r[s1];
  hw_cycles(ctx, 4);  // est: the store, the argument, the call's pair
  HW_CALL(2, kSndReadByte);
  hw_sh(ctx, r[s0] + kTrackCountField, r[v0]);
  r[a0] = r[s1];
  hw_cycles(ctx, 4);  // est: the store, the argument, the call's pair
  HW_CALL(3, kSndReadHalfBe);
  hw_sh(ctx, r[s0] + kDivision, r[v0]);
  r[v0] = 0;
  hw_frame_close(ctx, kHeaderFrame);
  hw_cycles(ctx, 3);  // est: the store, the result, the return
  HW_RETURN();
  HW_END();
}

// A track's start: its table entry plus the data's start, wrapping.
HW_GAME(80073C98, kSndReadHeader, HW_NO_FLAGS, hw_call(kSndReadWordBe).with_args(1))
HW_BODY(func_80073C98) {
  HW_BEGIN(func_80073C98);
  hw_frame_open(ctx, kHeaderFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[a0] = r[a2];
  hw_cycles(ctx, 5);  // est: the copies, the call and its delay slot
  HW_CALL(0, kSndReadWordBe);
  hw_sw(ctx, r[s1] + kTrWord20, 0);
  hw_sw(ctx, r[s1] + kTrReadPtr, 0);
  r[v1] = hw_lw(ctx, r[s0] + kDataStart, v1);
  r[v1] += r[v0];
  hw_sw(ctx, r[s1] + kTrStart, r[v1]);
  r[v0] = 0;
  hw_frame_close(ctx, kHeaderFrame);
  hw_cycles(ctx, 6);  // est: three stores, the sum, the result, the return
  HW_RETURN();
  HW_END();
}

// The magic: any other four bytes give 1, the cursor moved all the same.
HW_GAME(80073CE4, kSndSetUpTracks, HW_NO_FLAGS, hw_call(kSndReadWordBe).with_args(1),
        hw_call(kSndReadHeaderFields).with_args(2))
HW_BODY(func_80073CE4) {
  HW_BEGIN(func_80073CE4);
  hw_frame_open(ctx, kHeaderFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[a0] = r[a1];
  hw_cycles(ctx, 5);  // est: the copies, the call and its delay slot
  HW_CALL(0, kSndReadWordBe);
  r[v1] = kMagic;
  hw_cycles(ctx, 4);  // est: the magic's halves, the compare and its delay slot
  if (r[v0] != r[v1]) {
    r[v0] = kWrongFormat;
    hw_cycles(ctx, 1);  // est: the result
  } else {
    r[a0] = r[s0];
    r[a1] = r[s1];
    hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
    HW_CALL(1, kSndReadHeaderFields);
  }
  hw_frame_close(ctx, kHeaderFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Tracks: one from the free list's head per table entry; without one the
// player is released on the spot and the result is 3.
HW_GAME(80073D34, kSndPlayerClear, HW_NO_FLAGS, hw_call(kSndPlayerRelease).with_args(1),
        hw_call(kSndTrackAttach).with_args(2), hw_call(kSndTrackStart).with_args(3))
HW_BODY(func_80073D34) {
  HW_BEGIN(func_80073D34);
  hw_frame_open(ctx, kTracksFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[v0] = hw_lhu(ctx, r[a0] + kTrackCountField, v0);
  hw_cycles(ctx, 4);  // est: the copies, the test and its delay slot
  if (r[v0] != 0) {
    r[s2] = 0;
    hw_cycles(ctx, 1);  // est: the counter
    for (;;) {
      r[s3] = hw_lw(ctx, load_work(ctx, v0) + kFreeTracks, s3);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[s3] == 0) {
        r[a0] = r[s0];
        hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
        HW_CALL(0, kSndPlayerRelease);
        r[v0] = kNoFreeTrack;
        hw_cycles(ctx, 1);  // est: the result
        break;
      }
      r[a0] = r[s0];
      r[a1] = r[s3];
      hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
      HW_CALL(1, kSndTrackAttach);
      hw_sb(ctx, r[s3] + kTrIndex, r[s2]);
      hw_sw(ctx, r[s3] + kTrWord48, 0);
      hw_sw(ctx, r[s3] + kTrWord52, 0);
      hw_sw(ctx, r[s3] + kTrPendingCount, 0);
      r[v0] = hw_lw(ctx, r[s3] + kTrPlayer, v0);
      r[v0] += kChannels;
      hw_sw(ctx, r[s3] + kTrCurrentChannel, r[v0]);
      r[v0] = hw_lw(ctx, r[s0] + kFormat, v0);
      hw_cycles(ctx, 8);  // est: five stores, the sum, the constant, the compare
      if (r[v0] != kFormatTwo) {
        r[v0] = kWrongFormat;
        hw_cycles(ctx, 1);  // est: the result
        break;
      }
      r[a0] = r[s0];
      r[a1] = r[s3];
      r[a2] = r[s1];
      hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
      HW_CALL(2, kSndTrackStart);
      r[s2] += 1;
      hw_cycles(ctx, 3);  // est: the increment, the test and its delay slot
      if (r[v0] != 0) break;
      r[v0] = hw_lhu(ctx, r[s0] + kTrackCountField, v0);
      hw_cycles(ctx, 2);  // est: the compare and its branch
      if (static_cast<int32_t>(r[s2]) >= static_cast<int32_t>(r[v0])) {
        r[v0] = 0;
        hw_cycles(ctx, 1);  // est: the result
        break;
      }
    }
  }
  hw_frame_close(ctx, kTracksFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_sequence_header)
