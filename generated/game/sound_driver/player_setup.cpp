// Preparing a sequence player for sequence data and letting it go again:
// the clear (all 908 bytes but its links and index), the set-up (clear, into
// use, header and tracks, the 16 channels' start values, event routine,
// default tempo), the release (tracks back, out of use, clear) and the
// stop-then-set-up entry the play request uses.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_player_setup)

namespace {
using namespace sound_work;
constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note
constexpr uint32_t kSetUpFailed = 1, kWrongMagic = 1, kTracksFailed = 2;
constexpr hw::Frame kClearFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
// s0 the player, s1 the cursor's address, s2 the tone bank, s3 the channel
// number, s4 the channel.
constexpr hw::Frame kSetUpFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
constexpr hw::Frame kReleaseFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kStopFrame{40, {{s0, 24}, {s1, 28}, {s2, 32}, {ra, 36}}};

// One channel's start values, in field order; the vibrato step is computed
// by the sequencer's routine after them.
void channel_start(CPUState* ctx, uint32_t ch, uint32_t player, uint32_t c, uint32_t tb, uint32_t dtb, uint32_t x) {
  hw_sw(ctx, ch + kChPlayer, player);
  hw_sw(ctx, ch + 4, 0);
  hw_sw(ctx, ch + 8, 0);
  hw_sw(ctx, ch + kChVoiceMask, 0);
  hw_sh(ctx, ch + 16, 1);
  hw_sh(ctx, ch + 18, 0);
  hw_sb(ctx, ch + kChIsDrum, 0);
  hw_sb(ctx, ch + kChToneBank, tb);
  hw_sb(ctx, ch + kChDrumToneBank, dtb);
  hw_sb(ctx, ch + kChByte27, x);
  hw_sb(ctx, ch + kChIndex, c);
  hw_sb(ctx, ch + kChProgram, 0);
  hw_sb(ctx, ch + kChPan, 64);
  hw_sb(ctx, ch + kChVolume, 127);
  hw_sb(ctx, ch + kChVolume2, 127);
  hw_sb(ctx, ch + kChModDepth, 0);
  hw_sb(ctx, ch + kChBendByte, 64);
  hw_sb(ctx, ch + kChByte35, 2);
  hw_sb(ctx, ch + kChByte36, 127);
  hw_sb(ctx, ch + kChByte37, 127);
  hw_sh(ctx, ch + kChBend, 64);
  hw_sh(ctx, ch + kChModPhase, 128);
  hw_sh(ctx, ch + kChModLimit, 1152);
  hw_sh(ctx, ch + kChModRate, 96);
  hw_cycles(ctx, 32);  // est: 24 stores and the constants they need
}
}  // namespace

// Clear: links and index kept across the fill.
HW_GAME(80073E10, kSndPlayerSetUp, HW_NO_RESULT, hw_call(kByteFill).with_args(3))
HW_BODY(func_80073E10) {
  HW_BEGIN(func_80073E10);
  hw_frame_open(ctx, kClearFrame);
  r[s0] = r[a0];
  r[s1] = hw_lw(ctx, r[a0] + kPrev, s1);
  r[s2] = hw_lw(ctx, r[a0] + kNext, s2);
  r[s3] = hw_lbu(ctx, r[a0] + kIndex, s3);
  r[a1] = 0;
  r[a2] = kPlayerSize;
  hw_cycles(ctx, 5);  // est: the copy, the arguments, the call and its delay slot
  HW_CALL(0, kByteFill);
  hw_sw(ctx, r[s0] + kPrev, r[s1]);
  hw_sw(ctx, r[s0] + kNext, r[s2]);
  hw_sb(ctx, r[s0] + kIndex, r[s3]);
  hw_cycles(ctx, 3);  // est: three stores
  hw_frame_close(ctx, kClearFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Set-up: 0, or 1 for wrong magic, 2 when the tracks failed. The drum tone
// bank byte goes through the caller's argument word at sp+12.
HW_GAME(80073E6C, kSndPlayerRelease, HW_NO_FLAGS, hw_call(kSndPlayerClear).with_args(1),
        hw_call(kSndPlayerIntoUse).with_args(1), hw_call(kSndReadHeader).with_args(2),
        hw_call(kSndSetUpTracks).with_args(2), hw_call(kSndChannelVibratoStep).with_args(1),
        hw_call(kSndSetEventRoutine).with_args(1), hw_call(kSndSetTempo).with_args(2))
HW_BODY(func_80073E6C) {
  HW_BEGIN(func_80073E6C);
  hw_frame_open(ctx, kSetUpFrame);
  hw_sw(ctx, r[sp] + 40 + 12, r[a3]);
  r[s1] = r[a1];
  r[s2] = r[a2] & 0xFFu;
  r[s0] = player_at(load_work(ctx, v0), r[a0]);
  r[a0] = r[s0];
  hw_cycles(ctx, 12);  // est: the store, the copies, the multiply by 908, the sum, the call's pair
  HW_CALL(0, kSndPlayerClear);
  r[v0] = kFullLevel;
  hw_sh(ctx, r[s0] + kPlayerFade + kFadeCurrent, r[v0]);
  hw_sh(ctx, r[s0] + kPlayerFade + kFadeTarget, r[v0]);
  r[v0] = hw_lw(ctx, r[s1], v0);
  hw_sw(ctx, r[s0] + kDataStart, r[v0]);
  r[v0] = hw_lw(ctx, r[s0] + kPlayerFlags, v0);
  r[v0] |= kFlagStarted;
  hw_sw(ctx, r[s0] + kPlayerFlags, r[v0]);
  r[a0] = r[s0];
  hw_cycles(ctx, 9);  // est: the level, four stores, the or, the argument, the call's pair
  HW_CALL(1, kSndPlayerIntoUse);
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(2, kSndReadHeader);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = kWrongMagic;
    hw_cycles(ctx, 1);  // est: the result
    goto done;
  }
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(3, kSndSetUpTracks);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = kTracksFailed;
    hw_cycles(ctx, 1);  // est: the result
    goto done;
  }
  r[s3] = 0;
  r[s4] = r[s0] + kChannels;
  hw_cycles(ctx, 2);  // est: the counter and the first channel
  while (static_cast<int32_t>(r[s3]) < static_cast<int32_t>(kChannelCount)) {
    channel_start(ctx, r[s4], r[s0], r[s3], r[s2], hw_lbu(ctx, r[sp] + 40 + 12, v1),
                  hw_lbu(ctx, r[sp] + 40 + 16, v0));
    r[a0] = r[s4];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(4, kSndChannelVibratoStep);
    hw_sh(ctx, r[s4] + kChHalf48, 0);
    hw_sh(ctx, r[s4] + kChModDelay, 0);
    r[s3] += 1;
    r[s4] += kChannelSize;
    hw_cycles(ctx, 6);  // est: two stores, two increments, the compare and its branch
  }
  r[v0] = 1;
  hw_sb(ctx, r[s0] + kChannels + kChannelSize * kDrumChannel + kChIsDrum, r[v0]);
  r[a0] = r[s0];
  hw_cycles(ctx, 5);  // est: the constant, the store, the argument, the call's pair
  HW_CALL(5, kSndSetEventRoutine);
  r[a0] = r[s0];
  r[a1] = kDefaultTempo;
  hw_cycles(ctx, 5);  // est: the argument, the tempo's halves, the call's pair
  HW_CALL(6, kSndSetTempo);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
done:
  hw_frame_close(ctx, kSetUpFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Release: the tracks only when the player has a track count, then out of
// use and cleared. Voices are not touched here.
HW_GAME(80074028, kSndPlayerStopAndSetUp, HW_NO_FLAGS, hw_call(kSndTrackDetach).with_args(2),
        hw_call(kSndPlayerOutOfUse).with_args(1), hw_call(kSndPlayerClear).with_args(1))
HW_BODY(func_80074028) {
  HW_BEGIN(func_80074028);
  hw_frame_open(ctx, kReleaseFrame);
  r[s0] = r[a0];
  r[v0] = hw_lhu(ctx, r[a0] + kTrackCountField, v0);
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (r[v0] != 0) {
    for (;;) {
      r[a1] = hw_lw(ctx, r[s0] + kTrackList, a1);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[a1] == 0) break;
      r[a0] = r[s0];
      hw_cycles(ctx, 2);  // est: the call and the argument in its slot
      HW_CALL(0, kSndTrackDetach);
    }
  }
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(1, kSndPlayerOutOfUse);
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(2, kSndPlayerClear);
  r[v0] = 0;
  hw_frame_close(ctx, kReleaseFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// Stop, then set up: the data's address goes into the caller's argument
// word at sp+4, whose address the set-up gets as its cursor; 0 or 1.
HW_GAME(80074098, kSndPlayerSetUpLocked, HW_NO_FLAGS, hw_call(kSndPlayerStop).with_args(1),
        hw_call(kSndPlayerSetUp))
HW_BODY(func_80074098) {
  HW_BEGIN(func_80074098);
  hw_frame_open(ctx, kStopFrame);
  hw_sw(ctx, r[sp] + 40 + 4, r[a1]);
  r[s0] = r[a0];
  r[s1] = r[a2];
  r[s2] = r[a3];
  hw_cycles(ctx, 6);  // est: the store, the copies, the call and its delay slot
  HW_CALL(0, kSndPlayerStop);
  r[v0] = hw_lw(ctx, r[sp] + 40 + 16, v0);
  hw_sw(ctx, r[sp] + 16, r[v0]);
  r[a0] = r[s0];
  r[a1] = r[sp] + 40 + 4;
  r[a2] = r[s1];
  r[a3] = r[s2];
  hw_cycles(ctx, 7);  // est: the store, the arguments, the call and its delay slot
  HW_CALL(1, kSndPlayerSetUp);
  r[v0] = r[v0] != 0 ? kSetUpFailed : 0u;
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 2);  // est: the set-on-not-zero and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_player_setup)
