// The file table by 16-bit id: the start-up scan (directory cache built,
// every record resolved by name, the front end started), the record search
// in pieces (first match in table order; 0xFFFF ends the table and is never
// found), the load by id with its last-load record (ids below 0xC000 only),
// the wait for an idle loader and front end, the loader's small wrappers and
// the missing-file test.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_file_table)

namespace {
using namespace game_symbols;

constexpr uint32_t kRecordSize = 44, kEntry = 4, kTableEnd = 0xFFFFu;
constexpr uint32_t kWholeFile = 3, kNoLastLoad = 0xC000u;

constexpr hw::Frame kScanFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kLoadFrame{40, {{s0, 24}, {s1, 28}, {s2, 32}, {ra, 36}}};
constexpr hw::Frame kFrame{24, {{ra, 16}}};
}  // namespace

// Start-up: the cache in the work buffer, each record's entry resolved
// (results not looked at), the front end set up.
HW_GAME(8001F9B0, kLoadFileById, HW_NO_RESULT, hw_call(kBuildDirectoryCache).with_args(1),
        hw_call(kResolveFileEntry).with_args(1), hw_call(kFrontEndInit).with_args(0))
HW_BODY(func_8001F9B0) {
  HW_BEGIN(func_8001F9B0);
  hw_frame_open(ctx, kScanFrame);
  r[a0] = hw_lw(ctx, kWorkBufferPtr, a0);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kBuildDirectoryCache);
  r[s0] = kFileTable;
  r[s1] = kTableEnd;
  hw_cycles(ctx, 3);  // est: the table's halves, the end mark
  while (hw_lhu(ctx, r[s0]) != r[s1]) {
    r[a0] = r[s0] + kEntry;
    hw_cycles(ctx, 3);  // est: the compare, the branch, the argument in the call's slot
    HW_CALL(1, kResolveFileEntry);
    r[s0] += kRecordSize;
    hw_cycles(ctx, 1);  // est: the step
  }
  hw_cycles(ctx, 3);  // est: the last compare, its branch and the call's slot
  HW_CALL(2, kFrontEndInit);
  hw_frame_close(ctx, kScanFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Load by id: the record found, the whole file requested into the
// destination (the fifth argument at sp+16); a started load of an id below
// 0xC000 is kept as the last load. v0 = the bytes the load covers, or 0.
HW_GAME(8001FA1C, kFindFileRecord, HW_NO_FLAGS, hw_call(kFindFileRecord).with_args(1), hw_call(kLoaderDataRequest))
HW_BODY(func_8001FA1C) {
  HW_BEGIN(func_8001FA1C);
  hw_frame_open(ctx, kLoadFrame);
  r[s1] = r[a0];
  r[s2] = r[a1];
  r[s0] = r[a0] & 0xFFFFu;
  r[a0] = r[s0];
  hw_cycles(ctx, 4);  // est: the copies, the mask (one in the call's slot)
  HW_CALL(0, kFindFileRecord);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] == 0) {
    hw_frame_close(ctx, kLoadFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  r[a1] = r[v0] + kEntry;
  r[a0] = kWholeFile;
  r[a2] = 0;
  r[a3] = 0;
  hw_sw(ctx, r[sp] + 16u, r[s2]);
  hw_cycles(ctx, 5);  // est: the arguments, the store
  HW_CALL(1, kLoaderDataRequest);
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[s0] < kNoLastLoad && r[v0] != 0) {
    hw_sh(ctx, kLastLoadIdWord, r[s1]);
    hw_sw(ctx, kLastLoadBytesWord, r[v0]);
    hw_cycles(ctx, 3);  // est: the test, the two stores
  }
  hw_frame_close(ctx, kLoadFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Record search: an empty table fails at once; else on into the step with
// a0 the id, a1 = v0 = 0 the index, a2 the table, a3 the end mark.
HW_GAME(8001FAA8, kFindFileRecordStep, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_8001FAA8) {
  HW_BEGIN(func_8001FAA8);
  r[v1] = hw_lhu(ctx, kFileTable, v1);
  r[v0] = kTableEnd;
  r[a1] = 0;
  hw_cycles(ctx, 5);  // est: the table's halves, the constant, the index, the branch
  if (r[v1] == r[v0]) HW_EXIT_TO(kFindFileRecordNone);
  r[a2] = kFileTable;
  r[a0] &= 0xFFFFu;
  r[a3] = kTableEnd;
  r[v0] = r[a1] & 0xFFFFu;
  hw_cycles(ctx, 5);  // est: the table's halves, the mask, the end mark, the index
  HW_FALL_INTO(kFindFileRecordStep);
  HW_END();
}

// Step: record v0 compared with the id; the match is returned.
HW_GAME(8001FACC, kFindFileRecordNext, HW_LEAF | HW_PIECE)
HW_BODY(func_8001FACC) {
  HW_BEGIN(func_8001FACC);
  r[v1] = r[a2] + kRecordSize * r[v0];
  r[a1] += 1u;
  r[v0] = hw_lhu(ctx, r[v1], v0);
  hw_cycles(ctx, 6);  // est: the times 44 by shifts and sums, the sum, the step, the branch
  if (r[v0] != r[a0]) HW_EXIT_TO(kFindFileRecordNext);
  r[v0] = r[v1];
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Next: the end mark fails, anything else is the next step.
HW_GAME(8001FAFC, kFindFileRecordNone, HW_LEAF | HW_PIECE)
HW_BODY(func_8001FAFC) {
  HW_BEGIN(func_8001FAFC);
  r[v0] = r[a1] & 0xFFFFu;
  r[v1] = hw_lhu(ctx, r[a2] + kRecordSize * r[v0], v1);
  hw_cycles(ctx, 6);  // est: the mask, the times 44, the sum, the branch and its slot
  if (r[v1] == r[a3]) HW_EXIT_TO(kFindFileRecordNone);
  r[v0] = r[a1] & 0xFFFFu;
  hw_cycles(ctx, 2);  // est: the jump and the index in its slot
  HW_EXIT_TO(kFindFileRecordStep);
  HW_END();
}

HW_GAME(8001FB28, kAbortFileLoad, HW_LEAF | HW_PIECE)
HW_BODY(func_8001FB28) {
  HW_BEGIN(func_8001FB28);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// The loader's transfer aborted; v0 as the abort leaves it.
HW_GAME(8001FB30, kFileLoaderBusy, HW_NO_FLAGS, hw_call(kAbortDataTransfer).with_args(0))
HW_BODY(func_8001FB30) {
  HW_BEGIN(func_8001FB30);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kAbortDataTransfer);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The loader's busy status, low half.
HW_GAME(8001FB50, kWaitFileLoads, HW_NO_FLAGS, hw_call(kLoaderBusy).with_args(0))
HW_BODY(func_8001FB50) {
  HW_BEGIN(func_8001FB50);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(0, kLoaderBusy);
  r[v0] &= 0xFFFFu;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the mask, the return
  HW_RETURN();
  HW_END();
}

// Wait until the loader is idle and the front end holds no load.
HW_GAME(8001FB70, kLastLoadId, HW_NO_RESULT, hw_call(kFileLoaderBusy).with_args(0),
        hw_call(kAnyLoadSlotBusy).with_args(0))
HW_BODY(func_8001FB70) {
  HW_BEGIN(func_8001FB70);
  hw_frame_open(ctx, kFrame);
  for (;;) {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(0, kFileLoaderBusy);
    hw_cycles(ctx, 2);  // est: the branch and its slot
    if (r[v0] != 0) continue;
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(1, kAnyLoadSlotBusy);
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
    if ((r[v0] & 0xFFFFu) == 0) break;
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The last load's id (sign-extended) and byte count.
HW_GAME(8001FBB0, kLastLoadBytes, HW_LEAF)
HW_BODY(func_8001FBB0) {
  HW_BEGIN(func_8001FBB0);
  r[v0] = hw_sext16(hw_lhu(ctx, kLastLoadIdWord, v0));
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8001FBBC, kReadNamedFile, HW_LEAF)
HW_BODY(func_8001FBBC) {
  HW_BEGIN(func_8001FBBC);
  r[v0] = hw_lw(ctx, kLastLoadBytesWord, v0);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Missing: no record, or a record whose sector is 0.
HW_GAME(8001FD98, kForgetCachedResource, HW_NO_FLAGS, hw_call(kFindFileRecord).with_args(1))
HW_BODY(func_8001FD98) {
  HW_BEGIN(func_8001FD98);
  hw_frame_open(ctx, kFrame);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 1);  // est: the mask in the call's slot
  HW_CALL(0, kFindFileRecord);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] == 0) {
    r[v0] = 1u;
  } else {
    r[v0] = hw_lw(ctx, r[v0] + kEntry, v0) == 0 ? 1u : 0u;
    hw_cycles(ctx, 1);  // est: the compare
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_file_table)
