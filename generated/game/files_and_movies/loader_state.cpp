// The loader's start-up, shutdown and per-frame callback, its audio start-up
// values and track table read, and the resolution of a file entry by name
// against the directory cache. The per-frame callback chains the callback
// registered before it, reads the drive status, counts the settle frames
// down and, unless the frame step is locked, runs the data transfer step and
// the audio monitor.
//
// The name is built in a 40-byte buffer; a name too long for it (no 0 or ';'
// within the buffer's room) is cut where the buffer ends rather than written
// past it over the frame.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_loader_state)

namespace {
using namespace game_symbols;

constexpr uint32_t kNameField = 8, kNameBuffer = 16, kNameRoom = 37;  // 40 bytes less ';', '1' and the 0
constexpr uint32_t kBackslash = 0x5Cu;

constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kTrackFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kNameFrame{72, {{s0, 56}, {s1, 60}, {s2, 64}, {ra, 68}}};
}  // namespace

// Start-up: the streaming layer started with message level 0, the countdown
// and the lock cleared, the audio values set, the callback registered last.
HW_GAME(8006FBA8, kLoaderShutdown, HW_NO_RESULT, hw_call(kStreamStart).with_args(0),
        hw_call(kStreamSetDebugLevel).with_args(1), hw_call(kLoaderAudioInit).with_args(0),
        hw_call(kIrqCallSetFrameCallback).with_args(1))
HW_BODY(func_8006FBA8) {
  HW_BEGIN(func_8006FBA8);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kStreamStart);
  r[a0] = 0;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(1, kStreamSetDebugLevel);
  hw_sh(ctx, kLoaderSettleFrames, 0);
  hw_sh(ctx, kLoaderFrameStepLock, 0);
  hw_cycles(ctx, 3);  // est: the two stores, the call's slot
  HW_CALL(2, kLoaderAudioInit);
  r[a0] = kLoaderFrameCallbackEntry;
  hw_cycles(ctx, 2);  // est: the address's halves
  HW_CALL(3, kIrqCallSetFrameCallback);
  hw_sw(ctx, kLoaderChained, r[v0]);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

// Shutdown: audio and transfer stopped, a wait until the loader is idle, the
// earlier callback registered again, the streaming layer shut down.
HW_GAME(8006FBEC, kLoaderStopAll, HW_NO_RESULT, hw_call(kLoaderStopAll).with_args(0), hw_call(kLoaderBusy).with_args(0),
        hw_call(kIrqCallSetFrameCallback).with_args(1), hw_call(kStreamStopWrapper).with_args(0))
HW_BODY(func_8006FBEC) {
  HW_BEGIN(func_8006FBEC);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kLoaderStopAll);
  do {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(1, kLoaderBusy);
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  } while ((r[v0] & 0xFFFFu) != 0);
  r[a0] = hw_lw(ctx, kLoaderChained, a0);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(2, kIrqCallSetFrameCallback);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(3, kStreamStopWrapper);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The audio stopped when it runs, then the transfer aborted; v0 the abort's.
HW_GAME(8006FC44, kResolveFileEntry, HW_NO_FLAGS, hw_call(kAudioStopIfRunning).with_args(0),
        hw_call(kAbortDataTransfer).with_args(0))
HW_BODY(func_8006FC44) {
  HW_BEGIN(func_8006FC44);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kAudioStopIfRunning);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(1, kAbortDataTransfer);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Resolve by name: the cache form of the name (a leading backslash, no
// spaces or tabs, upper case, ";1" in place of any version) built at sp+16,
// then the lookup. s0 the entry, s1 the name pointer, s2 the buffer index.
HW_GAME(8006FC6C, kLoaderFrameCallbackEntry, HW_NO_FLAGS, hw_call(kToUpper).with_args(1),
        hw_call(kDirectoryLookup).with_args(2))
HW_BODY(func_8006FC6C) {
  HW_BEGIN(func_8006FC6C);
  hw_frame_open(ctx, kNameFrame);
  r[s0] = r[a0];
  r[s1] = r[a0] + kNameField;
  r[s2] = 0;
  hw_cycles(ctx, 5);  // est: the copies, the index, the compare and its branch
  if (hw_lbu(ctx, r[s1]) != kBackslash) {
    hw_sb(ctx, r[sp] + kNameBuffer, kBackslash);
    r[s2] = 1u;
    hw_cycles(ctx, 2);  // est: the store and the index
  }
  for (;;) {
    r[a0] = hw_lbu(ctx, r[s1], a0);
    hw_cycles(ctx, 5);  // est: the two end tests and their branches, the index's room
    if (r[a0] == 0 || r[a0] == ';' || r[s2] >= kNameRoom) break;
    hw_cycles(ctx, 4);  // est: the two blank tests and their branches
    if (r[a0] != ' ' && r[a0] != '\t') {
      HW_CALL(0, kToUpper);
      hw_sb(ctx, r[sp] + kNameBuffer + (r[s2] & 0xFFFFu), r[v0]);
      r[s2] += 1u;
      hw_cycles(ctx, 3);  // est: the mask, the sum, the step
    }
    r[s1] += 1u;
    hw_cycles(ctx, 2);  // est: the step, the jump back
  }
  r[s2] &= 0xFFFFu;
  hw_sb(ctx, r[sp] + kNameBuffer + r[s2], ';');
  hw_sb(ctx, r[sp] + kNameBuffer + r[s2] + 1u, '1');
  hw_sb(ctx, r[sp] + kNameBuffer + r[s2] + 2u, 0);
  r[a0] = r[s0];
  r[a1] = r[sp] + kNameBuffer;
  hw_cycles(ctx, 7);  // est: the mask, the sums, the constants, three stores, the arguments
  HW_CALL(1, kDirectoryLookup);
  r[v0] &= 0xFFFFu;
  hw_frame_close(ctx, kNameFrame);
  hw_cycles(ctx, 2);  // est: the mask, the return
  HW_RETURN();
  HW_END();
}

// The per-frame callback's body (v0 = the callback to chain, loaded by the
// word ahead of it).
HW_GAME(8006FD80, kLoaderTransferStep, HW_NO_RESULT, hw_call_reg(), hw_call(kStreamLastStatusByte).with_args(0),
        hw_call(kLoaderTransferStep).with_args(0), hw_call(kAudioMonitor).with_args(0))
HW_BODY(func_8006FD80) {
  HW_BEGIN(func_8006FD80);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL_REG(0, r[v0]);
  }
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(1, kStreamLastStatusByte);
  hw_sh(ctx, kLoaderDriveStatus, r[v0] & 0xFFu);
  r[v0] = hw_lhu(ctx, kLoaderSettleFrames, v0);
  hw_cycles(ctx, 4);  // est: the mask, the store, the branch and its slot
  if (r[v0] != 0) {
    hw_sh(ctx, kLoaderSettleFrames, r[v0] - 1u);
    hw_cycles(ctx, 2);  // est: the decrement and the store
  }
  r[v0] = hw_lhu(ctx, kLoaderFrameStepLock, v0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == 0) {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(2, kLoaderTransferStep);
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(3, kAudioMonitor);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The audio start-up values, then the volume 128 through the request API.
HW_GAME(80070404, kReadTrackTable, HW_NO_RESULT, hw_call(kAudioSetVolume).with_args(1))
HW_BODY(func_80070404) {
  HW_BEGIN(func_80070404);
  hw_frame_open(ctx, kFrame);
  hw_sh(ctx, kTrackEndAdjust, 0xFFFFFF6Au);  // -150
  hw_sh(ctx, kTrackStartAdjust, 0);
  hw_sh(ctx, kLoaderAudioMode, 0);
  hw_sh(ctx, kMonoMix, 0);
  hw_sh(ctx, kLoaderTrackCount, 0xFFFFu);
  r[a0] = 128u;
  hw_cycles(ctx, 8);  // est: the constants, five stores, the argument in the call's slot
  HW_CALL(0, kAudioSetVolume);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The track table read until the count is not negative (16 bits).
HW_GAME(80070444, kAudioMonitor, HW_NO_RESULT, hw_call(kStreamReadTrackTable).with_args(1))
HW_BODY(func_80070444) {
  HW_BEGIN(func_80070444);
  hw_frame_open(ctx, kTrackFrame);
  r[s0] = kTrackTable;
  hw_cycles(ctx, 2);  // est: the table's halves
  do {
    r[a0] = r[s0];
    hw_cycles(ctx, 1);  // est: the argument in the call's slot
    HW_CALL(0, kStreamReadTrackTable);
    hw_cycles(ctx, 4);  // est: the shift pair, the branch and its slot
  } while (static_cast<int16_t>(r[v0]) < 0);
  hw_sh(ctx, kLoaderTrackCount, r[v0]);
  hw_frame_close(ctx, kTrackFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_loader_state)
