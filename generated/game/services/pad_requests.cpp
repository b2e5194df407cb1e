// Controller requests by port index (record = pad records + 94 x the index
// as a signed halfword, unbounded): the wanted mode and lock and the
// vibration setting (a change restarts the link at state 0 or 3), the two
// vibration requests (only while vibration is enabled), the decoder's
// auto-repeat set-up and its switch-off for both ports, and a single-button
// auto-repeat applied to the newly pressed word after the decode, with its
// bit count that stops at 2.
//
// Timing basis: the described steps and the routines' frames, estimated per
// stretch; loads timed by their helpers; the bit count four instructions a
// bit.
#include "generated/game/services/pad_record_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_services_pad_requests)

namespace {
using namespace pad_record;
constexpr hw::Frame kOffFrame{24, {{ra, 16}}};
constexpr hw::Frame kRepeatFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};

uint32_t record_of(CPUState* ctx, uint32_t index) {
  hw_cycles(ctx, 5);  // est: the shift pair, the product's shifts and sums, the base's halves
  return kPadRecords + kBytes * hw_sext16(index);
}
void restart_link(CPUState* ctx, uint32_t record, uint32_t state) {
  hw_sb(ctx, record + kLinkState, state);
  hw_sb(ctx, record + kLinkStep, 0);
  hw_cycles(ctx, 2);  // est: two stores
}
}  // namespace

// a0 port index, a1 mode, a2 lock (signed halfwords; negative leaves one alone).
HW_GAME(8001549C, kSetPadVibration, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001549C) {
  HW_BEGIN(func_8001549C);
  const uint32_t record = record_of(ctx, r[a0]);
  const int32_t mode = static_cast<int32_t>(hw_sext16(r[a1])), lock = static_cast<int32_t>(hw_sext16(r[a2]));
  hw_cycles(ctx, 4);  // est: two shift pairs
  if (mode >= 0 && static_cast<uint32_t>(mode) != hw_lhu(ctx, record + kWantedMode, v0)) {
    hw_sh(ctx, record + kWantedMode, static_cast<uint32_t>(mode));
    restart_link(ctx, record, 0);
  }
  hw_cycles(ctx, 3);  // est: the sign test, the compare, the branches
  if (lock >= 0 && static_cast<uint32_t>(lock) != hw_lhu(ctx, record + kWantedLock, v0)) {
    hw_sh(ctx, record + kWantedLock, static_cast<uint32_t>(lock));
    restart_link(ctx, record, 0);
  }
  hw_cycles(ctx, 5);  // est: the sign test, the compare, the branches, the return
  HW_RETURN();
  HW_END();
}

// a0 port index, a1 the setting: a change restarts the link at state 3. A
// negative setting never compares equal, so it is written every time.
HW_GAME(8001554C, kSetPadMotor1, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001554C) {
  HW_BEGIN(func_8001554C);
  const uint32_t record = record_of(ctx, r[a0]);
  hw_cycles(ctx, 4);  // est: the shift pair, the compare, its branch
  if (hw_lhu(ctx, record + kVibration, v0) != hw_sext16(r[a1])) {
    hw_sh(ctx, record + kVibration, r[a1]);
    restart_link(ctx, record, 3);
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 port index, a1 the value: one vibration request, kept only while vibration is enabled.
#define MOTOR_REQUEST(HEX, END, FIELD)                                    \
  HW_GAME(HEX, END, HW_LEAF | HW_NO_RESULT)                               \
  HW_BODY(func_##HEX) {                                                   \
    HW_BEGIN(func_##HEX);                                                 \
    const uint32_t record = record_of(ctx, r[a0]);                        \
    hw_cycles(ctx, 2); /* est: the test, its branch */                    \
    if (hw_lhu(ctx, record + kVibration, v0) != 0) hw_sb(ctx, record + FIELD, r[a1]); \
    hw_cycles(ctx, 2); /* est: the return and its delay slot */           \
    HW_RETURN();                                                          \
    HW_END();                                                             \
  }

MOTOR_REQUEST(8001559C, kSetPadMotor2, kMotor0)
MOTOR_REQUEST(800155E0, kSetPadRepeat, kMotor1)

#undef MOTOR_REQUEST

// a0 port index, a1 repeat mask, a2 repeat interval.
HW_GAME(80015624, kCountBitsToTwo, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80015624) {
  HW_BEGIN(func_80015624);
  const uint32_t record = record_of(ctx, r[a0]);
  hw_sh(ctx, record + kRepeatInterval, r[a2]);
  hw_sh(ctx, record + kRepeatMask, r[a1]);
  hw_cycles(ctx, 4);  // est: two stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The decoder's auto-repeat off on both ports.
HW_GAME(80014D84, kPadClearDecoded, HW_NO_RESULT, hw_call(kSetPadRepeat), hw_call(kSetPadRepeat))
HW_BODY(func_80014D84) {
  HW_BEGIN(func_80014D84);
  hw_frame_open(ctx, kOffFrame);
  r[a0] = 0;
  r[a1] = 0;
  r[a2] = 0;
  hw_cycles(ctx, 3);  // est: the arguments
  HW_CALL(0, kSetPadRepeat);
  r[a0] = 1;
  r[a1] = 0;
  r[a2] = 0;
  hw_cycles(ctx, 3);  // est: the arguments
  HW_CALL(1, kSetPadRepeat);
  hw_frame_close(ctx, kOffFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 a bit set: how many of its low 16 bits are set, counting stops at 2.
HW_GAME(80015658, kPadSingleRepeat, HW_LEAF)
HW_BODY(func_80015658) {
  HW_BEGIN(func_80015658);
  r[v0] = 0;
  r[v1] = 0;
  hw_cycles(ctx, 2);  // est: the count, the bit index
  while (r[v1] < 16 && r[v0] < 2) {
    if ((r[a0] >> r[v1]) & 1u) r[v0] += 1;
    r[v1] += 1;
    hw_cycles(ctx, 6);  // est: the shift, the test, the count, the step, two compares
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 port index, a1 button mask, a2 frames: one masked button held (and not
// newly pressed) for `frames` calls is reported as newly pressed again.
// s0 the record, s1 the held buttons, s2 the frames.
HW_GAME(800156A4, kDrawSpriteParts, HW_NO_RESULT, hw_call(kCountBitsToTwo).with_args(1))
HW_BODY(func_800156A4) {
  HW_BEGIN(func_800156A4);
  hw_frame_open(ctx, kRepeatFrame);
  r[s0] = record_of(ctx, r[a0]);
  r[s2] = hw_sext16(r[a2]);
  r[s1] = hw_lhu(ctx, r[s0] + kHeld, v0) & ~hw_lhu(ctx, r[s0] + kPressed, v1) & r[a1];
  hw_cycles(ctx, 6);  // est: the shift pair, the NOT, two ANDs, the test
  if (r[s1] == 0) goto reset;
  r[a0] = r[s1];
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(0, kCountBitsToTwo);
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (static_cast<int32_t>(r[v0]) >= 2) goto reset;
  {
    const uint32_t count = (hw_lhu(ctx, r[s0] + kRepeatCounter, v0) + 1) & 0xFFFFu;
    hw_sh(ctx, r[s0] + kRepeatCounter, count);
    hw_cycles(ctx, 4);  // est: the increment, the store, the compare, its branch
    if (static_cast<int32_t>(count) < static_cast<int32_t>(r[s2])) goto done;
  }
  hw_sh(ctx, r[s0] + kRepeatCounter, 0);
  hw_sh(ctx, r[s0] + kPressed, hw_lhu(ctx, r[s0] + kPressed, v0) | r[s1]);
  hw_cycles(ctx, 3);  // est: the OR, two stores
  goto done;
reset:
  hw_sh(ctx, r[s0] + kRepeatCounter, 0);
  hw_cycles(ctx, 1);  // est: the store
done:
  hw_frame_close(ctx, kRepeatFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_services_pad_requests)
