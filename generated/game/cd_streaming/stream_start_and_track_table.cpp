// Three entries the engine calls directly: the start of a continuous stream
// read at a disc position (optionally installing the stream's data hook and
// DMA channel 3 completion routine first, and putting them back when the
// queue refuses the read), the disc's track table read through synchronous
// drive commands, and a CD audio mixing block handed to the CD-ROM core.
//
// Timing basis: the described steps and the routines' lengths (212, 372 and
// 32 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_stream_start_and_track_table)

namespace {
using namespace cd_state;
constexpr uint32_t kInstall = 0x100u, kWholeSectors = 0x20u;
constexpr uint32_t kTrackStart = 0x14u;
// +16 the fifth argument word.
constexpr hw::Frame kStreamFrame{40, {{s0, 24}, {s1, 28}, {s2, 32}, {ra, 36}}};
constexpr uint32_t kFifth = 16;
// +16 the parameter byte, +24 the 8-byte result block.
constexpr hw::Frame kTracksFrame{56, {{s0, 32}, {s1, 36}, {s2, 40}, {s3, 44}, {s4, 48}, {ra, 52}}};
constexpr uint32_t kParam = 16, kResult = 24;
constexpr hw::Frame kMixFrame{24, {{ra, 16}}};

constexpr uint32_t bin(uint32_t b) { return (b >> 4) * 10 + (b & 0x0Fu); }
constexpr uint32_t bcd(uint32_t t) {
  return static_cast<uint32_t>((static_cast<int32_t>(t) / 10) * 16 + static_cast<int32_t>(t) % 10);
}
}  // namespace

// a0 the position, a1 the flags (low 8 bits the drive mode, 0x100 install the
// stream's routines). v0 = the request key, or 0 when the queue refused it.
HW_GAME(80093AE4, kStreamForwardToRing, HW_NO_FLAGS, hw_call(kCdStreamSetDmaCallback).with_args(1),
        hw_call(kCdStreamSetDataHook).with_args(1), hw_call(kStreamQueueAtPosition),
        hw_call(kCdStreamSetDmaCallback).with_args(1), hw_call(kCdStreamSetDataHook).with_args(1),
        hw_call(kStreamQueueAtPosition))
HW_BODY(func_80093AE4) {
  HW_BEGIN(func_80093AE4);
  hw_frame_open(ctx, kStreamFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 5);  // est: two moves, the bit, the test and its delay slot
  if (r[s1] & kInstall) {
    hw_sw(ctx, kStreamDataOnly, (r[s1] & kWholeSectors) ? 0u : 1u);
    r[a0] = kStreamFrameComplete;
    hw_cycles(ctx, 7);  // est: the bit, the value, the address half, the store, the routine's halves, the call
    HW_CALL(0, kCdStreamSetDmaCallback);
    r[s2] = r[v0];
    r[a0] = kStreamForwardToRing;
    hw_cycles(ctx, 4);  // est: the move, the routine's halves, the call
    HW_CALL(1, kCdStreamSetDataHook);
    r[a0] = r[s1] & 0xFFu;
    r[a1] = r[s0];
    r[a2] = kReadStream;
    r[a3] = 0;
    r[s0] = r[v0];
    r[v1] = 0xFFFFFFFFu;
    hw_sw(ctx, r[sp] + kFifth, r[v1]);
    hw_cycles(ctx, 8);  // est: the arguments, the saved hook, the retry word and its store, the call
    HW_CALL(2, kStreamQueueAtPosition);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) goto out;
    r[a0] = r[s2];
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(3, kCdStreamSetDmaCallback);
    r[a0] = r[s0];
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(4, kCdStreamSetDataHook);
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result, the jump
    goto out;
  }
  r[a0] = r[s1] & 0xFFu;
  r[a1] = r[s0];
  r[a2] = kReadStream;
  r[a3] = 0;
  r[v1] = 0xFFFFFFFFu;
  hw_sw(ctx, r[sp] + kFifth, r[v1]);
  hw_cycles(ctx, 7);  // est: the arguments, the retry word and its store, the call
  HW_CALL(5, kStreamQueueAtPosition);
out:
  hw_frame_close(ctx, kStreamFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the table of 4-byte entries: entry 0 for track number 0, then the
// first to the last track (minute, second, 0). v0 = the track count, or 0
// when a command failed or the last track is below the first.
HW_GAME(80093454, kStreamReadSectors, HW_NO_FLAGS, hw_call(kStreamQueueLength).with_args(0),
        hw_call(kStreamCleanRestart).with_args(0), hw_call(kStreamCommandSyncCopy).with_args(3),
        hw_call(kStreamCommandSyncCopy).with_args(3), hw_call(kStreamCommandSyncCopy).with_args(3))
HW_BODY(func_80093454) {
  HW_BEGIN(func_80093454);
  hw_frame_open(ctx, kTracksFrame);
  r[s4] = r[a0];
  hw_cycles(ctx, 3);  // est: the move, the call and its delay slot
  HW_CALL(0, kStreamQueueLength);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kStreamCleanRestart);
  }
  hw_sb(ctx, r[sp] + kParam, 1);
  r[a0] = kTrackCount;
  r[a1] = r[sp] + kParam;
  r[a2] = r[sp] + kResult;
  hw_cycles(ctx, 6);  // est: the constant, the store, the arguments, the call
  HW_CALL(2, kStreamCommandSyncCopy);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) goto failed;
  r[v1] = hw_lbu(ctx, r[sp] + kResult + 1, v1);
  r[s1] = bin(r[v1]);
  r[v1] = hw_lbu(ctx, r[sp] + kResult + 2, v1);
  r[s2] = bin(r[v1]);
  hw_cycles(ctx, 10);  // est: two conversions by shift, mask, times ten and sum
  hw_sb(ctx, r[sp] + kParam, 0);
  r[a0] = kTrackStart;
  r[a1] = r[sp] + kParam;
  r[a2] = r[sp] + kResult;
  hw_cycles(ctx, 5);  // est: the store, the arguments, the call
  HW_CALL(3, kStreamCommandSyncCopy);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) goto failed;
  r[v0] = hw_lbu(ctx, r[sp] + kResult + 1, v0);
  hw_sb(ctx, r[s4] + 0, r[v0]);
  hw_sb(ctx, r[s4] + 2, 0);
  r[v0] = hw_lbu(ctx, r[sp] + kResult + 2, v0);
  hw_sb(ctx, r[s4] + 1, r[v0]);
  r[s3] = 1;
  hw_cycles(ctx, 6);  // est: three stores, the count, the compare and its delay slot
  while (static_cast<int32_t>(r[s1]) <= static_cast<int32_t>(r[s2])) {
    hw_sb(ctx, r[sp] + kParam, bcd(r[s1]));
    r[a0] = kTrackStart;
    r[a1] = r[sp] + kParam;
    r[a2] = r[sp] + kResult;
    hw_cycles(ctx, 12);  // est: the division by ten by multiplication, the digits, the store, the arguments, the call
    HW_CALL(4, kStreamCommandSyncCopy);
    r[s3] += 1;
    hw_cycles(ctx, 3);  // est: the count, the test and its delay slot
    if (r[v0] == 0) goto failed;
    r[v1] = r[s4] + 4 * (r[s3] - 1);
    r[v0] = hw_lbu(ctx, r[sp] + kResult + 1, v0);
    hw_sb(ctx, r[v1] + 0, r[v0]);
    hw_sb(ctx, r[v1] + 2, 0);
    r[v0] = hw_lbu(ctx, r[sp] + kResult + 2, v0);
    hw_sb(ctx, r[v1] + 1, r[v0]);
    r[s1] += 1;
    hw_cycles(ctx, 9);  // est: the entry's address, three stores, the step, the compare and its delay slot
  }
  r[v0] = r[s3] - 1;
  hw_cycles(ctx, 2);  // est: the result, the jump
  goto out;
failed:
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kTracksFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the four-byte mixing block; v0 = 1.
HW_GAME(80093434, kStreamReadTrackTable, HW_NO_FLAGS, hw_call(kCdSetAudioMix).with_args(1))
HW_BODY(func_80093434) {
  HW_BEGIN(func_80093434);
  hw_frame_open(ctx, kMixFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kCdSetAudioMix);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kMixFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_stream_start_and_track_table)
