// A positioned request: under one request key, optionally a pause (0x09),
// then set mode (0x0E) with the caller's mode byte, set the seek target
// (0x02) with the caller's position, and last the caller's command with its
// callback. All of its entries go into the queue, or none (unless a callback
// at interrupt level fills the queue while the entries go in).
//
// Which commands are accepted is the game's: a table of its read-only data
// sends commands 3 to 27 to one of three labels of this routine, two that
// queue (the same steps, twice in the code) and one that refuses. The jump
// leaves for the dispatcher, which comes back through the label's entry
// function, so everything that lives across it is in guest registers or the
// frame.
//
// Frame (136 bytes): five command records of 16 bytes from +16 (+0 the
// command, +1 four parameter bytes, +8 their address or 0, +12 the callback),
// s0-s7 and ra from +96. Registers: s2 the mode, s3 the position, s4 the
// command, s5 the callback, s0 the next record's index (then the record
// count), s1 the record being queued, s6 the key, s7 its record; s2 takes the
// queue entry once the mode has gone into its record.
//
// Timing basis: the described steps and the routine's length (928 bytes),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_positioned_requests)

namespace {
constexpr uint32_t kRecords = 16, kRecordSize = 16, kRecordsEnd = kRecords + 5 * kRecordSize;
constexpr uint32_t kRecCommand = 0, kRecParams = 1, kRecParamPtr = 8, kRecCallback = 12;
constexpr uint32_t kRetriesArg = 136 + 16, kPauseArg = 136 + 20;  // the caller's fifth and sixth words
constexpr uint32_t kSwitch = 0x80012054u;                          // 25 label words, commands 3 to 27
constexpr uint32_t kFirstSwitched = 3, kSwitchSize = 25;
constexpr hw::Frame kFrame{
    136, {{s0, 96}, {s1, 100}, {s2, 104}, {s3, 108}, {s4, 112}, {s5, 116}, {s6, 120}, {s7, 124}, {ra, 128}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// One queuing label's steps: its first call point.
struct Queuing {
  int tail;
};
constexpr Queuing kFirstQueuing{2}, kSecondQueuing{9};
}  // namespace

// The steps after a queuing label: the caller's command as the last record,
// the room test, the key, every record into its queue entry, and the send
// when the queue was idle. Leaves for `out` with v0 = the key, or 0.
#define QUEUE_RECORDS(P)                                                                                   \
  r[v1] = r[sp] + kRecords + kRecordSize * r[s0];                                                         \
  hw_sb(ctx, r[v1] + kRecCommand, r[s4]);                                                                 \
  hw_sw(ctx, r[v1] + kRecCallback, r[s5]);                                                                \
  r[s0] += 1;                                                                                             \
  hw_cycles(ctx, 6); /* est: the record's address, two stores, the count, the address half */            \
  r[v0] = hw_lw(ctx, cd_queue::kCount, v0);                                                               \
  r[v0] += r[s0];                                                                                         \
  hw_cycles(ctx, 4); /* est: the sum, the bound, the branch and its delay slot */                         \
  if (s32(r[v0]) > static_cast<int32_t>(cd_queue::kEntryCount)) {                                         \
    r[v0] = 0;                                                                                            \
    goto out;                                                                                             \
  }                                                                                                       \
  r[v1] = hw_lw(ctx, cd_queue::kKeyCounter, v1);                                                          \
  r[s6] = r[v1] + 1;                                                                                      \
  hw_cycles(ctx, 3); /* est: the address half, the increment, the test */                                 \
  if (r[s6] == 0) {                                                                                       \
    r[s6] = r[v1] + 2;                                                                                    \
    hw_cycles(ctx, 1); /* est: the second step */                                                         \
  }                                                                                                       \
  hw_sw(ctx, cd_queue::kKeyCounter, r[s6]);                                                               \
  r[s1] = 0;                                                                                              \
  r[s7] = r[sp] + kRecords;                                                                               \
  hw_cycles(ctx, 4); /* est: the store, the index, the first record, the loop test */                     \
  while (s32(r[s1]) < s32(r[s0])) {                                                                       \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                                             \
    HW_CALL((P).tail, kStreamQueueTail);                                                                  \
    r[s2] = r[v0];                                                                                        \
    hw_cycles(ctx, 2); /* est: the test and its delay slot */                                             \
    if (r[s2] == 0) goto out;                                                                             \
    hw_sw(ctx, r[s2] + cd_queue::kKey, r[s6]);                                                            \
    r[v0] = hw_lbu(ctx, r[s7] + kRecCommand, v0);                                                         \
    hw_sb(ctx, r[s2] + cd_queue::kCommand, r[v0]);                                                        \
    r[a1] = hw_lw(ctx, r[s7] + kRecParamPtr, a1);                                                         \
    hw_cycles(ctx, 4); /* est: two stores, the test and its delay slot */                                 \
    if (r[a1] != 0) {                                                                                     \
      r[a0] = r[s2] + cd_queue::kParams;                                                                  \
      hw_cycles(ctx, 2); /* est: the call, the argument in its delay slot */                              \
      HW_CALL((P).tail + 1, kStreamCopyParameters);                                                       \
      r[v0] = r[s2] + cd_queue::kParams;                                                                  \
      hw_sw(ctx, r[s2] + cd_queue::kParamPtr, r[v0]);                                                     \
      hw_cycles(ctx, 3); /* est: the address, the store, the jump past the other branch */                \
    } else {                                                                                              \
      hw_sw(ctx, r[s2] + cd_queue::kParamPtr, 0);                                                         \
      hw_cycles(ctx, 1); /* est: the store */                                                             \
    }                                                                                                     \
    r[v0] = hw_lw(ctx, r[sp] + kRetriesArg, v0);                                                          \
    hw_sw(ctx, r[s2] + cd_queue::kRetries, r[v0]);                                                        \
    r[v0] = hw_lw(ctx, r[s7] + kRecCallback, v0);                                                         \
    hw_sw(ctx, r[s2] + cd_queue::kCallback, r[v0]);                                                       \
    hw_cycles(ctx, 2); /* est: two stores */                                                              \
    CD_QUEUE_COUNT_IN((P).tail + 2)                                                                       \
    r[s1] += 1;                                                                                           \
    r[s7] += kRecordSize;                                                                                 \
    hw_cycles(ctx, 4); /* est: the index, the record, the loop test and its branch */                     \
    HW_LOOP_SAFE_POINT();                                                                                 \
  }                                                                                                       \
  /* the first command goes out now when the queue was idle */                                           \
  CD_QUEUE_SEND_IF_IDLE((P).tail + 4, s6)                                                                 \
  r[v0] = r[s6];                                                                                          \
  hw_cycles(ctx, 2); /* est: the result, the jump to the epilogue */                                      \
  goto out;

// a0 the mode byte, a1 the position (BCD minute, second, sector, and a fourth
// byte copied along), a2 the command, a3 its callback; the fifth word the
// retry count, the sixth non-zero for a leading pause. v0 = the key, or 0.
HW_ALIAS_BODY(80091B10, kStreamRequestResult, HW_NO_FLAGS, hw_call(kStreamPositionToSector).with_args(1),
              hw_entry(kStreamSequenceQueue), hw_call(kStreamQueueTail).with_args(0),
              hw_call(kStreamCopyParameters).with_args(2), hw_call(kIrqSetMask).with_args(1),
              hw_call(kIrqSetMask).with_args(1), hw_call(kStreamDriveWord).with_args(1),
              hw_call(kStreamQueueSend).with_args(0), hw_entry(kStreamSequenceQueueToo),
              hw_call(kStreamQueueTail).with_args(0), hw_call(kStreamCopyParameters).with_args(2),
              hw_call(kIrqSetMask).with_args(1), hw_call(kIrqSetMask).with_args(1),
              hw_call(kStreamDriveWord).with_args(1), hw_call(kStreamQueueSend).with_args(0),
              hw_entry(kStreamSequenceRefuse))
HW_ALIAS_BODY_HEAD(psx_alias_body_80091B10) {
  HW_ALIAS_BEGIN(psx_alias_body_80091B10);
  hw_frame_open(ctx, kFrame);
  r[s2] = r[a0];
  r[s3] = r[a1];
  r[s4] = r[a2];
  r[s5] = r[a3];
  // The records' command bytes, parameter addresses and callbacks; their
  // parameter bytes keep whatever the stack held.
  r[v1] = r[sp] + kRecords;
  r[v0] = r[sp] + kRecordsEnd;
  hw_cycles(ctx, 6);  // est: four moves, the records' bounds
  do {
    hw_sb(ctx, r[v1] + kRecCommand, 0);
    hw_sw(ctx, r[v1] + kRecParamPtr, 0);
    hw_sw(ctx, r[v1] + kRecCallback, 0);
    r[v1] += kRecordSize;
    hw_cycles(ctx, 5);  // est: three stores, the step, the branch
    HW_LOOP_SAFE_POINT();
  } while (r[v1] != r[v0]);
  r[s0] = 0;
  r[v0] = hw_lw(ctx, r[sp] + kPauseArg, v0);
  hw_cycles(ctx, 3);  // est: the index, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = cd_state::kPause;
    hw_sb(ctx, r[sp] + kRecords + kRecCommand, r[v0]);
    r[s0] = 1;
    hw_cycles(ctx, 3);  // est: the command, its store, the index
  }
  r[v1] = r[sp] + kRecords + kRecordSize * r[s0];
  r[v0] = cd_state::kSetMode;
  hw_sb(ctx, r[v1] + kRecCommand, r[v0]);
  hw_sb(ctx, r[v1] + kRecParams, r[s2]);
  r[v0] = r[v1] + kRecParams;
  hw_sw(ctx, r[v1] + kRecParamPtr, r[v0]);
  r[s0] += 1;
  r[a0] = r[s3];
  hw_cycles(ctx, 10);  // est: the record's address, the command, three stores, the count, the argument, the call
  HW_CALL(0, kStreamPositionToSector);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (s32(r[v0]) < 0) {
    // Before 00:02:00: nothing queued, no key taken.
    r[v0] = 0;
    goto out;
  }
  r[v1] = r[sp] + kRecords + kRecordSize * r[s0];
  r[v0] = cd_state::kSetTarget;
  hw_sb(ctx, r[v1] + kRecCommand, r[v0]);
  hw_cycles(ctx, 4);  // est: the record's address, the command, its store
  // The four position bytes, unaligned.
  for (uint32_t i = 0; i < 4; i++) hw_sb(ctx, r[v1] + kRecParams + i, hw_lbu(ctx, r[s3] + i));
  r[v0] = r[v1] + kRecParams;
  hw_sw(ctx, r[v1] + kRecParamPtr, r[v0]);
  r[s0] += 1;
  r[v0] = (r[s4] & 0xFFu) - kFirstSwitched;
  hw_cycles(ctx, 10);  // est: the byte stores, the address, its store, the count, the mask, the bound and its branch
  if (r[v0] >= kSwitchSize) {
    r[v0] = 0;
    goto out;
  }
  r[v0] = hw_lw(ctx, kSwitch + 4 * r[v0], v0);
  hw_cycles(ctx, 4);  // est: the index, the table's halves, the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kStreamSequenceQueue);
  QUEUE_RECORDS(kFirstQueuing)
  HW_ENTRY_AT(kStreamSequenceQueueToo);
  QUEUE_RECORDS(kSecondQueuing)
  HW_ENTRY_AT(kStreamSequenceRefuse);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef QUEUE_RECORDS

// The routine's entry and the table's three labels; the entry takes every
// resume point of the body.
HW_ALIAS_THUNK(80091B10, 80091B10)
HW_ALIAS_THUNK(80091C14, 80091B10)
HW_ALIAS_THUNK(80091D24, 80091B10)
HW_ALIAS_THUNK(80091E80, 80091B10)

HW_PART_END(game_cd_streaming_positioned_requests)
