// A file deleted from a card through B0 call 0x45, with the diagnosis of a
// failing delete: the file must open first (four attempts, else the card
// check tells why); a failing delete waits for the card event its access
// left: an error queries the card's state twice and checks the card (four in
// a row give up), a completed event checks the card, a new card is
// acknowledged, anything else counts toward four before its code is returned.
//
// The full name is built in a 32-byte stack buffer: a name that would not fit
// behind the device prefix is refused (-1) before anything is done.
//
// Frame (88 bytes): +16 the full name, +48 the result word, +56.. s0-s6 and
// ra. s1 the port, s0 the name (then the open attempts), s3 the record (then
// 1), s2 the errors in a row, s4 the other failures, s5 = 4, s6 = 2.
//
// Timing basis: the described steps (the routine is 196 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_file_delete)

namespace {
using namespace card_record;
constexpr uint32_t kDeleteTemplate = 0x80012024u;  // the device-name template, six bytes
constexpr uint32_t kMsgDeleteBusy = 0x8001202Cu;
constexpr uint32_t kNameAt = 16, kResultAt = 48, kOpenAttempts = 4, kTries = 4;
constexpr hw::Frame kFrame{88, {{s0, 56}, {s1, 60}, {s2, 64}, {s3, 68}, {s4, 72}, {s5, 76}, {s6, 80}, {ra, 84}}};

// The template's six bytes and the port's two digits at bytes 2 and 3.
void device_prefix(CPUState* ctx, uint32_t dst, uint32_t port) {
  for (uint32_t i = 0; i < 6; i++) hw_sb(ctx, dst + i, hw_lbu(ctx, kDeleteTemplate + i));
  const int32_t q = static_cast<int32_t>(port) / 16;
  hw_sb(ctx, dst + 2, '0' + static_cast<uint32_t>(q));
  hw_sb(ctx, dst + 3, '0' + (port - 16 * static_cast<uint32_t>(q)));
  hw_cycles(ctx, 12);  // est: the unaligned pairs' other halves, the division in shifts, two sums
}

// 1 when the prefix and the name fit the 32-byte buffer with the terminator.
uint32_t name_fits(CPUState* ctx, uint32_t name) {
  uint32_t length = 0;
  while (length < 6 && hw_lbu(ctx, kDeleteTemplate + length) != 0) length++;
  for (uint32_t i = 0; length < kPathSize; i++, length++) {
    hw_cycles(ctx, 3);  // est: the pointer step, the test and its branch
    if (hw_lbu(ctx, name + i) == 0) return 1;
  }
  return 0;
}
}  // namespace

// The card check: the callback suspended, the check started and waited for
// (its code into the result word), the callback restored. Calls K to K + 3.
#define CHECK(K)                                                                   \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                        \
  HW_CALL(K, kMemCardSuspendCallback);                                             \
  r[a0] = r[s1];                                                                   \
  hw_cycles(ctx, 2); /* est: the call and the port in its delay slot */            \
  HW_CALL((K) + 1, kMemCardDirectoryCheckStart);                                   \
  r[a0] = 0;                                                                       \
  r[a1] = 0;                                                                       \
  r[a2] = r[sp] + kResultAt;                                                       \
  hw_cycles(ctx, 5); /* est: the arguments, the call and its delay slot */         \
  HW_CALL((K) + 2, kMemCardWaitDone);                                              \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                        \
  HW_CALL((K) + 3, kMemCardRestoreCallback)
#define CHECK_POINTS                                                                                   \
  hw_call(kMemCardSuspendCallback).with_args(0), hw_call(kMemCardDirectoryCheckStart).with_args(1),   \
      hw_call(kMemCardWaitDone).with_args(3), hw_call(kMemCardRestoreCallback).with_args(0)
// The card's state queried: events cleared, A0 call 0xAB, its code into the result word.
#define QUERY(K)                                                                   \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                        \
  HW_CALL(K, kMemCardEventsClear);                                                 \
  r[a0] = r[s1];                                                                   \
  hw_cycles(ctx, 2); /* est: the call and the port in its delay slot */            \
  HW_CALL((K) + 1, kA0CallAB);                                                     \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                        \
  HW_CALL((K) + 2, kMemCardWaitSecondEvents);                                      \
  hw_sw(ctx, r[sp] + kResultAt, r[v0]);                                            \
  hw_cycles(ctx, 1) /* est: the store */
#define QUERY_POINTS                                                                           \
  hw_call(kMemCardEventsClear).with_args(0), hw_call(kA0CallAB).with_args(1),                 \
      hw_call(kMemCardWaitSecondEvents).with_args(0)

HW_GAME(80090BE4, kB0Call45, HW_NO_FLAGS, hw_call(kMemCardRecordAddress).with_args(0),
        hw_call(kGameFormattedPrint).with_args(1), hw_call(kStringAppend).with_args(2),
        hw_call(kFileOpen).with_args(2), CHECK_POINTS, hw_call(kFileClose).with_args(1),
        hw_call(kMemCardEventsClear).with_args(0), hw_call(kB0Call45).with_args(1),
        hw_call(kMemCardWaitSecondEvents).with_args(0), QUERY_POINTS, QUERY_POINTS, CHECK_POINTS, CHECK_POINTS,
        hw_call(kMemCardEventsClear).with_args(0), hw_call(kMemCardAcknowledge).with_args(1),
        hw_call(kMemCardWaitSecondEvents).with_args(0))
HW_BODY(func_80090BE4) {
  HW_BEGIN(func_80090BE4);
  hw_frame_open(ctx, kFrame);
  r[s1] = r[a0];
  r[s0] = r[a1];
  hw_sw(ctx, r[sp] + kResultAt, 0);
  r[s4] = 0;
  hw_cycles(ctx, 6);  // est: the arguments kept, the store, the count, the call and its delay slot
  HW_CALL(0, kMemCardRecordAddress);
  r[s3] = r[v0];
  r[s2] = 0;
  r[v0] = hw_lw(ctx, r[s3], v0);
  hw_cycles(ctx, 4);  // est: the record kept, the count, the load's delay slot, the branch
  if (r[v0] != 0) {
    r[a0] = kMsgDeleteBusy;
    hw_cycles(ctx, 3);  // est: the message's halves and the call
    HW_CALL(1, kGameFormattedPrint);
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the result
    goto leave;
  }
  if (!name_fits(ctx, r[s0])) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the result
    goto leave;
  }
  device_prefix(ctx, r[sp] + kNameAt, r[s1]);
  r[a0] = r[sp] + kNameAt;
  r[a1] = r[s0];
  hw_cycles(ctx, 3);  // est: the arguments, the call
  HW_CALL(2, kStringAppend);
  r[v0] = hw_lw(ctx, field(kKnownMask), v0);
  hw_cycles(ctx, 4);  // est: the load's delay slot, the bit, the OR, the store
  hw_sw(ctx, field(kKnownMask), r[v0] | (1u << (r[s1] & 31u)));
  // Can the file be opened at all?
  r[s0] = 0;
  hw_cycles(ctx, 1);  // est: the count
  while (true) {
    r[a0] = r[sp] + kNameAt;
    r[a1] = 1;
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL(3, kFileOpen);
    hw_cycles(ctx, 2);  // est: the sign test and its branch
    if (static_cast<int32_t>(r[v0]) >= 0) break;
    r[s0] += 1;
    hw_cycles(ctx, 3);  // est: the count, the compare and its branch
    if (static_cast<int32_t>(r[s0]) >= static_cast<int32_t>(kOpenAttempts)) {
      CHECK(4);
      r[v0] = hw_lw(ctx, r[sp] + kResultAt, v0);
      hw_cycles(ctx, 4);  // est: the load's delay slot, two compares and their branches
      if (r[v0] == 0 || r[v0] == kNewCard) {
        r[v0] = kNotOpened;
        hw_sw(ctx, r[sp] + kResultAt, r[v0]);
        hw_cycles(ctx, 2);  // est: the constant and the store
      }
      goto leave;
    }
  }
  r[a0] = r[v0];
  hw_cycles(ctx, 2);  // est: the call, the descriptor in its delay slot
  HW_CALL(8, kFileClose);
  r[s3] = 1;
  r[s5] = 4;
  r[s6] = 2;
  hw_cycles(ctx, 3);  // est: the three constants
  while (true) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(9, kMemCardEventsClear);
    r[a0] = r[sp] + kNameAt;
    hw_cycles(ctx, 2);  // est: the call and the name in its delay slot
    HW_CALL(10, kB0Call45);
    hw_sw(ctx, r[sp] + kResultAt, r[v0]);
    hw_cycles(ctx, 3);  // est: the store, the compare and its branch
    if (r[v0] == r[s3]) {
      r[v0] = 0;
      hw_cycles(ctx, 1);  // est: the result
      goto leave;
    }
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(11, kMemCardWaitSecondEvents);
    hw_sw(ctx, r[sp] + kResultAt, r[v0]);
    hw_cycles(ctx, 3);  // est: the store, the compare and its branch
    if (r[v0] == r[s3]) {
      // An error: the card's state asked twice, then the card checked.
      QUERY(12);
      QUERY(15);
      r[s2] += 1;
      hw_cycles(ctx, 1);  // est: the count
      CHECK(18);
      hw_cycles(ctx, 2);  // est: the compare and its branch
      if (static_cast<int32_t>(r[s2]) < static_cast<int32_t>(kTries)) continue;
      r[v0] = kError;
      hw_cycles(ctx, 1);  // est: the result
      goto leave;
    }
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] == 0) {
      r[s2] = 0;
      hw_cycles(ctx, 1);  // est: the count
      CHECK(22);
      r[v0] = hw_lw(ctx, r[sp] + kResultAt, v0);
      hw_cycles(ctx, 3);  // est: the load's delay slot, the compare and its branch
      if (r[v0] != r[s5]) {
        r[v0] = 0;
        hw_sw(ctx, r[sp] + kResultAt, r[v0]);
        hw_cycles(ctx, 1);  // est: the store
      }
      goto leave;
    }
    r[s2] = 0;
    hw_cycles(ctx, 3);  // est: the count, the compare and its branch
    if (r[v0] == r[s5]) {
      r[s4] = 0;
      hw_cycles(ctx, 3);  // est: the count, the call and its delay slot
      HW_CALL(26, kMemCardEventsClear);
      r[a0] = r[s1];
      hw_cycles(ctx, 2);  // est: the call and the port in its delay slot
      HW_CALL(27, kMemCardAcknowledge);
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(28, kMemCardWaitSecondEvents);
      continue;
    }
    r[s4] += 1;
    hw_cycles(ctx, 3);  // est: the count, the compare and its branch
    if (static_cast<int32_t>(r[s4]) >= static_cast<int32_t>(kTries)) {
      r[v0] = hw_lw(ctx, r[sp] + kResultAt, v0);
      hw_cycles(ctx, 3);  // est: the load's delay slot, the compare and its branch
      r[v0] = r[v0] == r[s6] ? kNoAnswer : (r[v0] | kCombined);
      hw_sw(ctx, r[sp] + kResultAt, r[v0]);
      hw_cycles(ctx, 2);  // est: the result and its store
      goto leave;
    }
  }
leave:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_file_delete)
