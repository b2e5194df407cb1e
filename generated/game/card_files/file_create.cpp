// A file created by editing the card's directory itself: the header and the
// fifteen directory frames read into the directory table (each read up to
// eight times), the blocks really in use found by following the files' block
// chains, a name that exists refused, a chain of free blocks allocated, the
// changed directory frames written back from the highest down (each with its
// check byte, up to eight writes), and the BIOS's directory copy reloaded (up
// to eight times, each failure acknowledged as a new card).
//
// A damaged directory whose block chain loops back on itself would keep the
// chain walk going for ever: the walk follows at most fifteen links.
//
// Frame (72 bytes): +16 the name, +20 the block count, +24 the reload
// attempts, +32.. s0-s7, fp and ra. s6 the port for the whole run.
//
// Timing basis: the described steps (the routine is 432 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/card_files/card_directory.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_file_create)

namespace {
using namespace card_directory;
constexpr uint32_t kMsgExists = 0x80012014u;
constexpr uint32_t kNameAt = 16, kBlocksAt = 20, kReloadsAt = 24;
constexpr uint32_t kNewCardCode = 4, kBlockShift = 13;
constexpr uint32_t kNoRoom = 0xFFFFFFFFu, kUnformatted = 0xFFFFFFFEu, kExists = 0xFFFFFFFDu;
constexpr hw::Frame kFrame{72, {{s0, 32}, {s1, 36}, {s2, 40}, {s3, 44}, {s4, 48}, {s5, 52}, {s6, 56}, {s7, 60},
                                {fp, 64}, {ra, 68}}};

uint32_t entry(uint32_t i) { return kTable + kEntrySize * i; }
uint32_t state_of(CPUState* ctx, uint32_t i) { return hw_lw(ctx, entry(i) + kState, hw::regs::v0); }

// The blocks in use: marked from every file's first block along its chain
// (at most fifteen links); every unmarked entry becomes free in the table.
void rebuild_in_use(CPUState* ctx) {
  for (uint32_t i = 0; i < kEntries; i++) {
    hw_cycles(ctx, 4);  // est: the address, the compare and its branch, the step
    if (state_of(ctx, i) != kFirstBlock) continue;
    hw_sb(ctx, kMarks + i, 1);
    uint32_t at = i;
    for (uint32_t links = 0; links < kEntries; links++) {
      const uint32_t next = hw_lhu(ctx, entry(at) + kNext, hw::regs::v1);
      hw_cycles(ctx, 3);  // est: the address, the compare and its branch
      if (next >= kEntries) break;
      hw_sb(ctx, kMarks + next, 1);
      hw_cycles(ctx, 3);  // est: the store, the compare and its branch
      if (hw_lhu(ctx, entry(next) + kNext, hw::regs::v1) == kNoNext) break;
      at = next;
    }
  }
  for (uint32_t i = 0; i < kEntries; i++) {
    hw_cycles(ctx, 3);  // est: the address, the test and its branch
    if (hw_lb(ctx, kMarks + i, hw::regs::v0) == 0) hw_sw(ctx, entry(i) + kState, kFree);
  }
}

// The free entries counted, the marks cleared on the way.
uint32_t free_blocks(CPUState* ctx) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < kEntries; i++) {
    hw_sb(ctx, kMarks + i, 0);
    hw_cycles(ctx, 5);  // est: the store, the mask, the compare and its branch, the count
    if ((state_of(ctx, i) & 0xF0u) == kFree) count++;
  }
  return count;
}

// The 32 bytes of a table entry into the frame buffer, or back.
void copy_entry(CPUState* ctx, uint32_t from, uint32_t to) {
  for (uint32_t i = 0; i < kEntrySize; i += 4) {
    hw_sw(ctx, to + i, hw_lw(ctx, from + i, hw::regs::v0));
    hw_cycles(ctx, 3);  // est: the unaligned pairs' other halves
  }
}
}  // namespace

#define ZERO_BUFFER(K)                                          \
  r[a0] = kBuffer;                                              \
  r[a1] = kFrameSize;                                           \
  hw_cycles(ctx, 4); /* est: the arguments, the call and its slot */ \
  HW_CALL(K, kCardLibZeroFill)

HW_GAME(80090474, kCardLibZeroFill, HW_NO_FLAGS, hw_call(kCardLibZeroFill).with_args(2),
        hw_call(kCardLibZeroFill).with_args(2), CARD_FRAME_ATTEMPT_POINTS(kB0Call4F),
        hw_call(kCardLibZeroFill).with_args(2), hw_call(kCardLibZeroFill).with_args(2),
        CARD_FRAME_ATTEMPT_POINTS(kB0Call4F), hw_call(kStringCompare).with_args(2), hw_call(kGameFormattedPrint).with_args(3),
        hw_call(kMemCardBoundedCopy).with_args(3), hw_call(kCardLibZeroFill).with_args(2),
        CARD_FRAME_ATTEMPT_POINTS(kB0Call4E), hw_call(kMemCardEventsClear).with_args(0),
        hw_call(kA0CallAC).with_args(1), hw_call(kMemCardWaitFirstEvents).with_args(0),
        hw_call(kMemCardEventsClear).with_args(0), hw_call(kMemCardAcknowledge).with_args(1),
        hw_call(kMemCardWaitSecondEvents).with_args(0))
HW_BODY(func_80090474) {
  HW_BEGIN(func_80090474);
  hw_frame_open(ctx, kFrame);
  r[s6] = r[a0];
  hw_sw(ctx, r[sp] + kNameAt, r[a1]);
  hw_sw(ctx, r[sp] + kBlocksAt, r[a2]);
  hw_sw(ctx, r[sp] + kReloadsAt, 0);
  r[s0] = kBuffer;
  hw_cycles(ctx, 6);  // est: the port kept, three stores, the buffer's halves
  ZERO_BUFFER(0);
  r[s1] = 0;
  hw_cycles(ctx, 1);  // est: the count
  ZERO_BUFFER(1);
  r[s2] = kNewCardCode;
  r[s5] = 0;
  hw_cycles(ctx, 2);  // est: the code, the zero
  // The header frame.
  CARD_FRAME_ATTEMPTS(2, kB0Call4F, s6, 0, s1, s2)
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[s0] != 0) goto result_s0;
  r[v0] = hw_lbu(ctx, kBuffer, v0);
  r[v1] = hw_lbu(ctx, kBuffer + 1, v1);
  hw_cycles(ctx, 4);  // est: the two compares and their branches
  if (r[v0] != 'M' || r[v1] != 'C') {
    r[v0] = kUnformatted;
    hw_cycles(ctx, 1);  // est: the result
    goto leave;
  }
  // The directory frames 1-15 into the table.
  r[s3] = 1;
  r[s1] = 0;
  r[s4] = kTable;
  r[s7] = kBuffer;
  r[fp] = kNewCardCode;
  hw_cycles(ctx, 6);  // est: the frame, the index, the addresses' halves, the code
  while (true) {
    hw_sb(ctx, kMarks - 1 + r[s3], 0);
    hw_cycles(ctx, 2);  // est: the address, the store
    ZERO_BUFFER(8);
    r[s2] = 0;
    hw_cycles(ctx, 1);  // est: the count
    ZERO_BUFFER(9);
    CARD_FRAME_ATTEMPTS(10, kB0Call4F, s6, r[s3], s2, fp)
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[s0] != 0) goto result_s0;
    copy_entry(ctx, kBuffer, r[s4]);
    r[s4] += kEntrySize;
    r[s3] += 1;
    r[s1] += 1;
    hw_cycles(ctx, 5);  // est: three steps, the compare and its branch
    if (static_cast<int32_t>(r[s1]) >= static_cast<int32_t>(kEntries)) break;
  }
  rebuild_in_use(ctx);
  // A file of that name?
  r[s1] = 0;
  hw_cycles(ctx, 1);  // est: the index
  while (static_cast<int32_t>(r[s1]) < static_cast<int32_t>(kEntries)) {
    r[s4] = entry(r[s1]);
    hw_cycles(ctx, 3);  // est: the address in two steps, the load
    if (hw_lw(ctx, r[s4] + kState, v0) == kFirstBlock) {
      r[a0] = r[s4] + kName;
      r[a1] = hw_lw(ctx, r[sp] + kNameAt, a1);
      hw_cycles(ctx, 3);  // est: the name field, the call and its delay slot
      HW_CALL(16, kStringCompare);
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v0] == 0) {
        r[a0] = kMsgExists;
        r[a1] = r[s4] + kName;
        r[a2] = hw_lw(ctx, r[sp] + kNameAt, a2);
        hw_cycles(ctx, 5);  // est: the message's halves, the name field, the call and its slot
        HW_CALL(17, kGameFormattedPrint);
        r[v0] = kExists;
        hw_cycles(ctx, 1);  // est: the result
        goto leave;
      }
    }
    r[s1] += 1;
    hw_cycles(ctx, 3);  // est: the step, the compare and its branch
  }
  r[v0] = free_blocks(ctx);
  r[v1] = hw_lw(ctx, r[sp] + kBlocksAt, v1);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(r[v1])) {
    r[v0] = kNoRoom;
    hw_cycles(ctx, 1);  // est: the result
    goto leave;
  }
  // The allocation: the first free block opens the file, each next one is
  // linked from the one before; the last one closes the chain.
  r[s1] = 0;
  r[s3] = 0;
  r[s5] = 0;
  hw_cycles(ctx, 3);  // est: the index, the count, the previous block
  while (static_cast<int32_t>(r[s1]) < static_cast<int32_t>(kEntries)) {
    r[s4] = entry(r[s1]);
    hw_cycles(ctx, 4);  // est: the address, the mask, the compare and its branch
    if ((hw_lw(ctx, r[s4] + kState, v0) & 0xF0u) == kFree) {
      if (r[s3] == 0) {
        hw_sw(ctx, r[s4] + kState, kFirstBlock);
        r[v0] = hw_lw(ctx, r[sp] + kBlocksAt, v0);
        hw_sw(ctx, r[s4] + kSize, r[v0] << kBlockShift);
        r[a0] = r[s4] + kName;
        r[a1] = hw_lw(ctx, r[sp] + kNameAt, a1);
        r[a2] = kNameSize;
        hw_cycles(ctx, 7);  // est: the constants, two stores, the shift, the arguments, the call
        HW_CALL(18, kMemCardBoundedCopy);
      } else {
        hw_sh(ctx, entry(r[s5]) + kNext, r[s1]);
        hw_sw(ctx, r[s4] + kState, kMiddleBlock);
        hw_cycles(ctx, 5);  // est: the previous entry's address, the constant, two stores
      }
      r[s5] = r[s1];
      hw_sb(ctx, kMarks + r[s1], 1);
      r[s3] += 1;
      r[v0] = hw_lw(ctx, r[sp] + kBlocksAt, v0);
      hw_cycles(ctx, 6);  // est: the previous kept, the mark, the count, the compare and its branch
      if (static_cast<int32_t>(r[s3]) >= static_cast<int32_t>(r[v0])) {
        hw_sh(ctx, r[s4] + kNext, kNoNext);
        hw_cycles(ctx, 3);  // est: the store, the compare and its branch
        if (static_cast<int32_t>(r[s3]) >= 2) {
          hw_sw(ctx, r[s4] + kState, kLastBlock);
          hw_cycles(ctx, 2);  // est: the constant, the store
        }
        break;
      }
    }
    r[s1] += 1;
    hw_cycles(ctx, 3);  // est: the step, the compare and its branch
  }
  // The changed frames written back, the highest first.
  r[s1] = kEntries - 1;
  r[s4] = entry(kEntries - 1);
  r[s7] = kNewCardCode;
  hw_cycles(ctx, 4);  // est: the index, the address's halves, the code
  while (static_cast<int32_t>(r[s1]) >= 0) {
    hw_cycles(ctx, 3);  // est: the address, the test and its branch
    if (hw_lb(ctx, kMarks + r[s1], v0) != 0) {
      ZERO_BUFFER(19);
      copy_entry(ctx, r[s4], kBuffer);
      store_check_byte(ctx);
      r[s2] = 0;
      hw_cycles(ctx, 1);  // est: the count
      CARD_FRAME_ATTEMPTS(20, kB0Call4E, s6, r[s1] + 1, s2, s7)
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[s0] != 0) goto result_s0;
    }
    r[s1] -= 1;
    r[s4] -= kEntrySize;
    hw_cycles(ctx, 4);  // est: two steps, the compare and its branch
  }
  // The BIOS's directory copy reloaded.
  while (true) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(26, kMemCardEventsClear);
    r[a0] = r[s6];
    hw_cycles(ctx, 2);  // est: the call and the port in its delay slot
    HW_CALL(27, kA0CallAC);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(28, kMemCardWaitFirstEvents);
    r[s0] = r[v0];
    hw_cycles(ctx, 3);  // est: the code kept, the test and its branch
    if (r[s0] == 0) goto result_s0;
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(29, kMemCardEventsClear);
    r[a0] = r[s6];
    hw_cycles(ctx, 2);  // est: the call and the port in its delay slot
    HW_CALL(30, kMemCardAcknowledge);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(31, kMemCardWaitSecondEvents);
    r[v0] = hw_lw(ctx, r[sp] + kReloadsAt, v0);
    hw_cycles(ctx, 2);  // est: the load's delay slot, the increment
    r[v0] += 1;
    hw_sw(ctx, r[sp] + kReloadsAt, r[v0]);
    hw_cycles(ctx, 3);  // est: the store, the compare and its branch
    if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(kAttempts)) goto result_s0;
  }
result_s0:
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // est: the result
leave:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_file_create)
