// The card format: the directory area rewritten frame by frame (frames 1-15
// free directory entries, 16-35 the second table's 0xFFFFFFFF words, the
// header frame 0 last), each frame with its check byte and up to eight write
// attempts, then the BIOS's directory copy reloaded (up to eight attempts,
// each failure answered with the new-card acknowledgement). The library's
// directory table and second table are left in their formatted state.
//
// Registers: s4 the port, s6 the frame buffer, s7 the new-card code (s2 in
// the header's phase), s2 the phase's index, s3 the table pointer, s5 the
// frame number, s1 the frame's attempts, s0 the last wait code, fp the
// reload attempts.
//
// Timing basis: the described steps (the routine is 244 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/card_files/card_directory.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_card_format)

namespace {
using namespace card_directory;
constexpr hw::Frame kFrame{56, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {s6, 40}, {s7, 44},
                                {fp, 48}, {ra, 52}}};
constexpr uint32_t kNewCardCode = 4, kSecondFrames = 16;
}  // namespace

HW_GAME(800900A4, kMemCardCreateWorker, HW_NO_FLAGS,
        hw_call(kCardLibZeroFill).with_args(2), hw_call(kCardLibZeroFill).with_args(2), CARD_FRAME_ATTEMPT_POINTS(kB0Call4E),
        hw_call(kCardLibZeroFill).with_args(2), CARD_FRAME_ATTEMPT_POINTS(kB0Call4E),
        hw_call(kCardLibZeroFill).with_args(2), CARD_FRAME_ATTEMPT_POINTS(kB0Call4E),
        hw_call(kMemCardEventsClear).with_args(0), hw_call(kA0CallAC).with_args(1),
        hw_call(kMemCardWaitFirstEvents).with_args(0), hw_call(kMemCardEventsClear).with_args(0),
        hw_call(kMemCardAcknowledge).with_args(1), hw_call(kMemCardWaitSecondEvents).with_args(0))
HW_BODY(func_800900A4) {
  HW_BEGIN(func_800900A4);
  hw_frame_open(ctx, kFrame);
  r[s4] = r[a0];
  r[fp] = 0;
  r[s2] = 0;
  r[s6] = kBuffer;
  r[s7] = kNewCardCode;
  r[s3] = kTable;
  hw_cycles(ctx, 8);  // est: the port kept, the counters, the addresses' halves
  // The directory frames 1-15: free entries.
  while (static_cast<int32_t>(r[s2]) < static_cast<int32_t>(kEntries)) {
    r[a0] = r[s6];
    r[a1] = kFrameSize;
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL(0, kCardLibZeroFill);
    r[a0] = r[s3];
    r[a1] = kEntrySize;
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL(1, kCardLibZeroFill);
    r[v0] = kFree;
    hw_sw(ctx, r[s3] + kState, r[v0]);
    hw_sw(ctx, r[s3] + kSize, 0);
    hw_sh(ctx, r[s3] + kNext, kNoNext);
    hw_cycles(ctx, 5);  // est: the constants and three stores
    for (uint32_t i = 0; i < kEntrySize; i += 4) {
      r[v0] = hw_lw(ctx, r[s3] + i, v0);
      hw_sw(ctx, r[s6] + i, r[v0]);
      hw_cycles(ctx, 3);  // est: the unaligned pairs' other halves
    }
    r[s5] = r[s2] + 1;
    r[s1] = 0;
    hw_cycles(ctx, 2);  // est: the frame number and the count
    store_check_byte(ctx);
    CARD_FRAME_ATTEMPTS(2, kB0Call4E, s4, r[s5], s1, s7)
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[s0] != 0) goto leave;
    r[s2] += 1;
    r[s3] += kEntrySize;
    hw_cycles(ctx, 4);  // est: two steps, the compare and its branch
  }
  // The second table's frames 16-35.
  r[s2] = 0;
  r[s3] = kSecondTable;
  r[s6] = kBuffer;
  r[s7] = kNewCardCode;
  hw_cycles(ctx, 5);  // est: the index, the addresses' halves, the code
  while (static_cast<int32_t>(r[s2]) < static_cast<int32_t>(kSecondEntries)) {
    r[v0] = 0xFFFFFFFFu;
    hw_sw(ctx, r[s3], r[v0]);
    r[a0] = r[s6];
    r[a1] = kFrameSize;
    hw_cycles(ctx, 5);  // est: the constant, the store, the arguments, the call
    HW_CALL(8, kCardLibZeroFill);
    r[v0] = hw_lw(ctx, r[s3], v0);
    hw_sw(ctx, r[s6], r[v0]);
    r[s5] = r[s2] + kSecondFrames;
    r[s1] = 0;
    hw_cycles(ctx, 5);  // est: the unaligned pairs' other halves, the frame number, the count
    store_check_byte(ctx);
    CARD_FRAME_ATTEMPTS(9, kB0Call4E, s4, r[s5], s1, s7)
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[s0] != 0) goto leave;
    r[s2] += 1;
    r[s3] += 4;
    hw_cycles(ctx, 4);  // est: two steps, the compare and its branch
  }
  // The header frame 0, last.
  r[a0] = kBuffer;
  r[a1] = kFrameSize;
  hw_cycles(ctx, 3);  // est: the arguments, the call
  HW_CALL(15, kCardLibZeroFill);
  r[s1] = 0;
  hw_sb(ctx, kBuffer, 'M');
  hw_sb(ctx, kBuffer + 1, 'C');
  hw_cycles(ctx, 5);  // est: the count, the constants and two stores
  store_check_byte(ctx);
  r[s0] = kBuffer + kFrameSize - 1;
  r[s2] = kNewCardCode;
  r[s5] = 0;
  hw_cycles(ctx, 2);  // est: the code, the frame number
  CARD_FRAME_ATTEMPTS(16, kB0Call4E, s4, 0, s1, s2)
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[s0] != 0) goto leave;
  // The BIOS's directory copy reloaded.
  while (true) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(22, kMemCardEventsClear);
    r[a0] = r[s4];
    hw_cycles(ctx, 2);  // est: the call and the port in its delay slot
    HW_CALL(23, kA0CallAC);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(24, kMemCardWaitFirstEvents);
    r[s0] = r[v0];
    hw_cycles(ctx, 3);  // est: the code kept, the test and its branch
    if (r[s0] == 0) goto leave;
    r[fp] += 1;
    hw_cycles(ctx, 2);  // est: the call, the count in its delay slot
    HW_CALL(25, kMemCardEventsClear);
    r[a0] = r[s4];
    hw_cycles(ctx, 2);  // est: the call and the port in its delay slot
    HW_CALL(26, kMemCardAcknowledge);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(27, kMemCardWaitSecondEvents);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (static_cast<int32_t>(r[fp]) >= static_cast<int32_t>(kAttempts)) goto leave;
  }
leave:
  r[v0] = r[s0];
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_card_format)
