// The directory listing of a card, synchronous: the BIOS directory search
// (B0 call 0x42 for the first entry, 0x43 for each next) walks the files that
// match a pattern; a number of them is skipped and the next ones copied whole
// (40 bytes each) into the caller's array. A first search that keeps failing
// is followed by a card check with directory read, waited for with the
// completion callback suspended. The first search puts the device hook into
// the card device's record of the kernel's device table before it searches.
//
// The path is built in a 32-byte stack buffer: a pattern that would not fit
// behind the prefix is refused (-1, no message). When the path's device is
// not in the kernel's table the first search makes no request, so no card
// event can come: the listing then ends with nothing listed instead of
// waiting for one.
//
// Frame of the listing (136 bytes): +16 the path, +48 the current entry, +88
// the result word, +96.. s0-s7, fp and ra. s0 the channel, s1 the array, s2
// the count's address, s3 the entries to skip, s4 skip + deliver, s5 the
// entry number, s6 the entries delivered, s7 the failed first searches, fp the
// array position.
//
// Timing basis: the described steps and the routines' lengths (151 and 103
// words), estimated per stretch; loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_directory_listing)

namespace {
using namespace card_record;
constexpr uint32_t kTemplate = 0x80011FE8u;
constexpr uint32_t kSavedHandler = 0x800E8560u, kDeviceName = 0x800E8568u;
constexpr uint32_t kRecordSize = 80, kHandlerWord = 52, kEntrySize = 40, kSearchTries = 4;
constexpr uint32_t kPathAt = 16, kEntryAt = 48, kResultAt = 88;
constexpr hw::Frame kListFrame{136, {{s0, 96}, {s1, 100}, {s2, 104}, {s3, 108}, {s4, 112}, {s5, 116}, {s6, 120},
                                     {s7, 124}, {fp, 128}, {ra, 132}}};
constexpr hw::Frame kSearchFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};

// 1 when the template's prefix and the pattern fit 32 bytes with the terminator.
uint32_t pattern_fits(CPUState* ctx, uint32_t pattern) {
  uint32_t length = 0;
  while (length < 6 && hw_lbu(ctx, kTemplate + length) != 0) length++;
  for (uint32_t i = 0; length < kPathSize; i++, length++) {
    hw_cycles(ctx, 3);  // est: the pointer step, the test and its branch
    if (hw_lbu(ctx, pattern + i) == 0) return 1;
  }
  return 0;
}

// 1 when a named record of the kernel's device table has the device name of
// `path` (its leading characters above ':'), as the first search looks for it.
uint32_t device_listed(CPUState* ctx, uint32_t path) {
  const uint32_t base = hw_lw(ctx, kDeviceTableWord), count = hw_lw(ctx, kDeviceTableEndWord) / kRecordSize;
  for (uint32_t record = base; record < base + count * kRecordSize; record += kRecordSize) {
    const uint32_t name = hw_lw(ctx, record);
    hw_cycles(ctx, 3);  // est: the load's delay slot, the test and its branch
    if (name == 0) continue;
    for (uint32_t i = 0; i < kPathSize; i++) {
      const uint32_t want = hw_lbu(ctx, path + i), have = hw_lbu(ctx, name + i);
      hw_cycles(ctx, 4);  // est: the compares and their branches
      const bool ends = static_cast<int8_t>(want) <= ':';
      if (ends) {
        if (have == 0) return 1;
        break;
      }
      if (want != have) break;
    }
  }
  return 0;
}
}  // namespace

HW_GAME(8008EF3C, kMemCardSetCallback, HW_NO_FLAGS, hw_call(kGameFormattedPrint),
        hw_call(kMemCardPathPrefix).with_args(2), hw_call(kStringAppend).with_args(2),
        hw_call(kMemCardEventsClear).with_args(0), hw_call(kMemCardFirstSearch).with_args(2),
        hw_call(kMemCardWaitSecondEvents).with_args(0), hw_call(kMemCardEventResult).with_args(1),
        hw_call(kB0Call43).with_args(1), hw_call(kMemCardSetCallback).with_args(1), hw_call(kGameFormattedPrint),
        hw_call(kMemCardStackPush).with_args(1), hw_call(kMemCardWaitDone).with_args(3),
        hw_call(kMemCardSetCallback).with_args(1))
HW_BODY(func_8008EF3C) {
  HW_BEGIN(func_8008EF3C);
  hw_frame_open(ctx, kListFrame);
  r[s0] = r[a0];
  r[s1] = r[a2];
  r[s2] = r[a3];
  hw_cycles(ctx, 4);  // est: the arguments kept, the record's half
  r[v0] = hw_lw(ctx, field(kKind), v0);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
  if (r[v0] != 0) {
    r[a0] = kMsgOperationBusy;
    hw_cycles(ctx, 3);  // est: the message's halves and the call
    HW_CALL(0, kGameFormattedPrint);
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the jump to the end and the result
    goto leave;
  }
  if (!pattern_fits(ctx, r[a1])) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the result
    goto leave;
  }
  r[s3] = r[a1];  // the pattern, until it is appended
  r[a0] = r[s0];
  r[a1] = r[sp] + kPathAt;
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(1, kMemCardPathPrefix);
  r[a0] = r[sp] + kPathAt;
  r[a1] = r[s3];
  hw_cycles(ctx, 3);  // est: the arguments, the call and its delay slot
  HW_CALL(2, kStringAppend);
  r[v0] = hw_lw(ctx, field(kKnownMask), v0);
  hw_cycles(ctx, 4);  // est: the load's delay slot, the bit, the OR, the store
  hw_sw(ctx, field(kKnownMask), r[v0] | (1u << (r[s0] & 31u)));
  r[s3] = hw_lw(ctx, r[sp] + kListFrame.size + 16, s3);
  r[s4] = r[s3] + hw_lw(ctx, r[sp] + kListFrame.size + 20, s4);
  r[s5] = 0;
  r[s6] = 0;
  r[s7] = 0;
  r[fp] = 0;
  hw_sw(ctx, r[sp] + kResultAt, 0);
  hw_cycles(ctx, 9);  // est: the sum, four zeros, the store, the sign test and its branch, the slot
  if (static_cast<int32_t>(r[s4]) <= 0) goto count;
  while (true) {
    if (r[s5] == 0) {
      // The first search, repeated while it fails with an event.
      while (true) {
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL(3, kMemCardEventsClear);
        r[a0] = r[sp] + kPathAt;
        r[a1] = r[sp] + kEntryAt;
        hw_cycles(ctx, 3);  // est: the arguments, the call and its delay slot
        HW_CALL(4, kMemCardFirstSearch);
        hw_cycles(ctx, 2);  // est: the test and its branch
        if (r[v0] != 0) break;
        if (!device_listed(ctx, r[sp] + kPathAt)) goto count;  // no request was made: nothing to wait for
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL(5, kMemCardWaitSecondEvents);
        r[a0] = r[v0];
        hw_cycles(ctx, 2);  // est: the call, the index in its delay slot
        HW_CALL(6, kMemCardEventResult);
        hw_sw(ctx, r[sp] + kResultAt, r[v0]);
        hw_cycles(ctx, 3);  // est: the store, the test and its branch
        if (r[v0] == 0) goto count;  // no matching file
        r[s7] += 1;
        hw_cycles(ctx, 3);  // est: the count, the compare and its branch
        if (static_cast<int32_t>(r[s7]) >= static_cast<int32_t>(kSearchTries)) goto recheck;
      }
    } else {
      r[a0] = r[sp] + kEntryAt;
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL(7, kB0Call43);
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v0] == 0) goto count;
    }
    hw_cycles(ctx, 2);  // est: the compare with the skip and its branch
    if (static_cast<int32_t>(r[s5]) >= static_cast<int32_t>(r[s3])) {
      hw_cycles(ctx, 2);  // est: the test of the array and its branch
      if (r[s1] != 0) {
        // Ten words: two groups of four and one of two.
        for (uint32_t i = 0; i < kEntrySize; i += 4) {
          r[v0] = hw_lw(ctx, r[sp] + kEntryAt + i, v0);
          hw_sw(ctx, r[s1] + r[fp] + i, r[v0]);
        }
        r[fp] += kEntrySize;
        r[s6] += 1;
        hw_cycles(ctx, 15);  // est: the ten stores, the address sums, the two steps
      }
    }
    r[s5] += 1;
    hw_cycles(ctx, 3);  // est: the step, the compare and its branch
    if (static_cast<int32_t>(r[s5]) >= static_cast<int32_t>(r[s4])) break;
  }
count:
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[s2] != 0) {
    hw_sw(ctx, r[s2], r[s6]);
    hw_cycles(ctx, 1);  // est: the store
  }
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result and the jump to the end
  goto leave;

recheck:
  // A card check with directory read, the completion callback suspended.
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
  HW_CALL(8, kMemCardSetCallback);
  hw_sw(ctx, field(kSavedCallback), r[v0]);
  r[v0] = hw_lw(ctx, field(kKind), v0);
  hw_cycles(ctx, 3);  // est: the store, the load's delay slot, the branch
  if (static_cast<int32_t>(r[v0]) > 0) {
    r[a0] = kMsgBusy;
    hw_cycles(ctx, 4);  // est: the message's halves, the call and its delay slot
    HW_CALL(9, kGameFormattedPrint);
  } else {
    r[v0] = kKindDirectoryCheck;
    hw_sw(ctx, field(kKind), r[v0]);
    hw_sw(ctx, field(kResult), 0);
    hw_sw(ctx, field(kDone), 0);
    r[a0] = kMemCardDirectoryCheckStep;
    hw_sw(ctx, field(kChannel), r[s0]);  // in the call's delay slot
    hw_cycles(ctx, 8);  // est: the kind, four stores, the routine's halves, the call
    HW_CALL(10, kMemCardStackPush);
  }
  r[a0] = 0;
  r[a1] = 0;
  r[a2] = r[sp] + kResultAt;
  hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
  HW_CALL(11, kMemCardWaitDone);
  r[a0] = hw_lw(ctx, field(kSavedCallback), a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(12, kMemCardSetCallback);
  r[v0] = hw_lw(ctx, r[sp] + kResultAt, v0);
  hw_cycles(ctx, 1);  // est: the load's delay slot
leave:
  hw_frame_close(ctx, kListFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The device name taken from the path, the card device's handler word saved
// and the hook put in its place, then the search; 0 without a search when no
// record has that name.
HW_GAME(8008F5B4, kMemCardDeviceHook, HW_NO_FLAGS, hw_call(kStringCompare).with_args(2),
        hw_call(kStringCompare).with_args(2), hw_call(kB0Call42).with_args(2))
HW_BODY(func_8008F5B4) {
  HW_BEGIN(func_8008F5B4);
  hw_frame_open(ctx, kSearchFrame);
  r[s2] = r[a0];
  r[s3] = r[a1];
  r[v1] = kDeviceName;
  hw_cycles(ctx, 4);  // est: the arguments kept, the buffer's halves
  while (true) {
    r[v0] = hw_lb(ctx, r[a0], v0);
    hw_cycles(ctx, 3);  // est: the load's delay slot, the compare and its branch
    if (static_cast<int32_t>(r[v0]) <= ':') break;
    hw_sb(ctx, r[v1], r[v0]);
    r[a0] += 1;
    r[v1] += 1;
    hw_cycles(ctx, 3);  // est: the store, two steps
    HW_LOOP_SAFE_POINT();
  }
  hw_sb(ctx, r[v1], 0);
  r[v0] = hw_lw(ctx, kDeviceTableEndWord, v0);
  hw_cycles(ctx, 3);  // est: the store, the load's delay slot, the constant
  hw_divu(ctx, r[v0], kRecordSize);
  r[s0] = hw_lw(ctx, kDeviceTableWord, s0);
  r[s1] = r[s0] + hw_mflo(ctx) * kRecordSize;
  hw_cycles(ctx, 4);  // est: the multiply by 80 in steps, the sum
  while (r[s0] < r[s1]) {
    r[a0] = hw_lw(ctx, r[s0], a0);
    hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
    if (r[a0] != 0) {
      r[a1] = kDeviceName;
      hw_cycles(ctx, 4);  // est: the name's halves, the call and its delay slot
      HW_CALL(0, kStringCompare);
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v0] == 0) goto found;
    }
    r[s0] += kRecordSize;
    hw_cycles(ctx, 3);  // est: the step, the compare and its branch
  }
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result and the jump to the end
  goto leave;

found:
  r[v0] = hw_lw(ctx, r[s0] + kHandlerWord, v0);
  hw_cycles(ctx, 2);  // est: the address half, the load's delay slot
  hw_sw(ctx, kSavedHandler, r[v0]);
  r[s0] = hw_lw(ctx, kDeviceTableWord, s0);
  hw_cycles(ctx, 1);  // est: the store
  while (r[s0] < r[s1]) {
    r[a0] = hw_lw(ctx, r[s0], a0);
    hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
    if (r[a0] != 0) {
      r[a1] = kDeviceName;
      hw_cycles(ctx, 4);  // est: the name's halves, the call and its delay slot
      HW_CALL(1, kStringCompare);
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v0] == 0) {
        hw_sw(ctx, r[s0] + kHandlerWord, kMemCardDeviceHook);
        hw_cycles(ctx, 3);  // est: the hook's halves, the store
        break;
      }
    }
    r[s0] += kRecordSize;
    hw_cycles(ctx, 3);  // est: the step, the compare and its branch
  }
  r[a0] = r[s2];
  r[a1] = r[s3];
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(2, kB0Call42);
leave:
  hw_frame_close(ctx, kSearchFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_directory_listing)
