// The pad records and their per-frame decode: the initialisation (the
// controller library given both records as receive areas and started, the
// records cleared, the port numbers stored, the link callback registered),
// and the update that decodes both records into held and newly pressed
// buttons, auto-repeat pulses, centred stick values with a dead zone and
// stick directions as button bits. A record without usable data (data
// stage 0 or a non-zero status) has its decoded words cleared.
//
// Whether the sticks are decoded is decided by port 1's type for both ports,
// as the game does: a digital pad on port 2 beside an analog one on port 1
// takes the analog path, and the reverse writes port 2's sticks as 0.
//
// Timing basis: the described steps and the routines' frames, estimated per
// stretch; loads timed by their helpers.
#include "generated/game/services/pad_record_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_services_pad_input)

namespace {
using namespace pad_record;
constexpr uint32_t kPort2Record = kPadRecords + kBytes, kSpareRecord = kPadRecords + 2 * kBytes;
constexpr uint32_t kPort1Type = kPadRecords + kType;
constexpr uint32_t kDirectionBits = 0xF000u;
constexpr int32_t kDirectionThreshold = 112, kNegativeThreshold = -111;
constexpr hw::Frame kInitFrame{24, {{ra, 16}}};
constexpr hw::Frame kDecodeFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kUpdateFrame{24, {{ra, 16}}};

// Stick directions from the converted values, as button bits.
uint32_t stick_directions(CPUState* ctx, uint32_t record) {
  const struct {
    uint32_t offset, positive, negative;
  } axes[4] = {{kLeftStickX, 0x2000, 0x8000}, {kLeftStickY, 0x4000, 0x1000},
               {kRightStickX, 0x0020, 0x0080}, {kRightStickY, 0x0040, 0x0010}};
  uint32_t dirs = 0;
  for (const auto& axis : axes) {
    const int32_t value = static_cast<int32_t>(hw_lh(ctx, record + axis.offset, hw::regs::v0));
    if (value >= kDirectionThreshold) dirs |= axis.positive;
    if (value < kNegativeThreshold) dirs |= axis.negative;
    hw_cycles(ctx, 6);  // est: two compares, two branches, the ORs
  }
  return dirs;
}

// The decoder's auto-repeat on the held buttons in `held`.
void auto_repeat(CPUState* ctx, uint32_t record, uint32_t held) {
  using namespace hw::regs;
  const uint32_t interval = hw_lhu(ctx, record + kRepeatInterval, v0);
  hw_cycles(ctx, 2);  // est: the test, its branch
  if (interval == 0) return;
  const uint32_t mask = hw_lhu(ctx, record + kRepeatMask, v1);
  const uint32_t prev = hw_lhu(ctx, record + kHeld, a1) & mask;
  const uint32_t cur = held & mask;
  hw_sh(ctx, record + kRepeatPulse, 0);
  hw_cycles(ctx, 5);  // est: two ANDs, the store, the compare, its branch
  if (cur != prev) {
    hw_sh(ctx, record + kRepeatCounter, 0);
    hw_cycles(ctx, 1);  // est: the store
    return;
  }
  const uint32_t count = (hw_lhu(ctx, record + kRepeatCounter, a2) + 1) & 0xFFFFu;
  hw_sh(ctx, record + kRepeatCounter, count);
  hw_cycles(ctx, 4);  // est: the increment, the store, the compare, its branch
  if (count >= interval) {
    hw_sh(ctx, record + kRepeatCounter, 0);
    hw_sh(ctx, record + kRepeatPulse, cur);
    hw_cycles(ctx, 2);  // est: two stores
  }
}

// The merge by the flags: all four terms read before any is written.
void merge(CPUState* ctx, uint32_t record) {
  using namespace hw::regs;
  const uint32_t flags = hw_lhu(ctx, record + kMergeFlags, v0);
  const uint32_t held = hw_lhu(ctx, record + kHeld, t0), pressed = hw_lhu(ctx, record + kPressed, t1);
  const uint32_t stick_held = hw_lhu(ctx, record + kStickHeld, t2);
  const uint32_t stick_pressed = hw_lhu(ctx, record + kStickPressed, t3);
  const uint32_t sdh = (flags & 1) ? stick_held & kDirectionBits : 0;
  const uint32_t sdn = (flags & 1) ? stick_pressed & kDirectionBits : 0;
  const uint32_t bh = (flags & 2) ? held & kDirectionBits : 0;
  const uint32_t bn = (flags & 2) ? pressed & kDirectionBits : 0;
  hw_sh(ctx, record + kHeld, held | sdh);
  hw_sh(ctx, record + kPressed, pressed | sdn);
  hw_sh(ctx, record + kStickHeld, stick_held | bh);
  hw_sh(ctx, record + kStickPressed, stick_pressed | bn);
  hw_cycles(ctx, 20);  // est: two flag tests, four masks, four ORs, four stores, the branches
}
}  // namespace

// No arguments: both records registered, cleared and numbered, the callback in place.
HW_GAME(80014CF4, kPadRepeatOff, HW_NO_RESULT,
        hw_call(kPadLibSetup).with_args(2),
        hw_call(kPadLibStartPolling).with_args(0),
        hw_call(kByteFill).with_args(3),
        hw_call(kByteFill).with_args(3),
        hw_call(kByteFill).with_args(3),
        hw_call(kIrqCallSetFrameCallback).with_args(1))
HW_BODY(func_80014CF4) {
  HW_BEGIN(func_80014CF4);
  hw_frame_open(ctx, kInitFrame);
  r[a0] = kPadRecords;
  r[a1] = kPort2Record;
  hw_cycles(ctx, 5);  // est: the addresses' halves, the call's delay slot
  HW_CALL(0, kPadLibSetup);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(1, kPadLibStartPolling);
  r[a0] = kPadRecords;
  r[a1] = 0;
  r[a2] = kBytes;
  hw_cycles(ctx, 4);  // est: the arguments
  HW_CALL(2, kByteFill);
  r[a0] = kPort2Record;
  r[a1] = 0;
  r[a2] = kBytes;
  hw_cycles(ctx, 4);  // est: the arguments
  HW_CALL(3, kByteFill);
  r[a0] = kSpareRecord;
  r[a1] = 0;
  r[a2] = kBytes;
  hw_cycles(ctx, 4);  // est: the arguments
  HW_CALL(4, kByteFill);
  hw_sb(ctx, kPadRecords + kPort, 0);
  hw_sb(ctx, kPort2Record + kPort, 0x10);
  r[a0] = kPadVblankCallback;
  hw_cycles(ctx, 6);  // est: the constant, two stores, the argument's halves, the call's slot
  HW_CALL(5, kIrqCallSetFrameCallback);
  hw_sw(ctx, kPrevPadVblankCallback, r[v0]);
  hw_frame_close(ctx, kInitFrame);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

// a0 a record: its decoded words cleared, +64 and +66 kept.
HW_GAME(80014DBC, kPadStickValue, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80014DBC) {
  HW_BEGIN(func_80014DBC);
  for (uint32_t offset : {kPressed, kHeld, kStickPressed, kStickHeld, kLeftStickX, kLeftStickY, kRightStickX,
                          kRightStickY, kRawLeftX, kRawLeftY, kRawRightX, kRawRightY})
    hw_sh(ctx, r[a0] + offset, 0);
  hw_cycles(ctx, 14);  // est: twelve stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 a stick byte: centred (127 and 128 both 0), 0 inside -48..47.
HW_GAME(80014DF0, kPadStickZero, HW_LEAF)
HW_BODY(func_80014DF0) {
  HW_BEGIN(func_80014DF0);
  r[v0] = r[a0] - 128;
  hw_cycles(ctx, 3);  // est: the difference, the sign test, its branch
  if (r[v0] & 0x8000u) {
    r[v0] = r[a0] - 127;
    hw_cycles(ctx, 1);  // est: the difference
  }
  hw_cycles(ctx, 4);  // est: the sum, the mask, the compare, its branch
  if (((r[v0] + 48) & 0xFFFFu) < 96) HW_EXIT_TO(kPadStickZero);
  r[v0] = hw_sext16(r[v0]);
  hw_cycles(ctx, 4);  // est: the shift pair, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The stick conversion's dead-zone exit.
HW_GAME(80014E24, kPadDecode, HW_LEAF | HW_PIECE)
HW_BODY(func_80014E24) {
  HW_BEGIN(func_80014E24);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the result in its delay slot
  HW_RETURN();
  HW_END();
}

// a0 a record, decoded in place. s0 the record, s1 the held buttons.
HW_GAME(80014E2C, kPadUpdate, HW_NO_RESULT,
        hw_call(kPadClearDecoded).with_args(1),
        hw_call(kPadClearDecoded).with_args(1),
        hw_call(kPadStickValue).with_args(1),
        hw_call(kPadStickValue).with_args(1),
        hw_call(kPadStickValue).with_args(1),
        hw_call(kPadStickValue).with_args(1))
HW_BODY(func_80014E2C) {
  HW_BEGIN(func_80014E2C);
  hw_frame_open(ctx, kDecodeFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // est: the move, the test, its branch
  if (hw_lbu(ctx, r[s0] + kDataStage, v0) == 0 || hw_lbu(ctx, r[s0] + kStatus, v0) != 0) {
    hw_cycles(ctx, 1);  // est: the call's delay slot
    HW_CALL(0, kPadClearDecoded);
    hw_sb(ctx, r[s0] + kType, 0);
    hw_cycles(ctx, 1);  // est: the store
    goto done;
  }
  {
    const uint32_t type = hw_lbu(ctx, r[s0] + kId, v0) >> 4;
    hw_sb(ctx, r[s0] + kType, type);
    const uint32_t b1 = hw_lbu(ctx, r[s0] + kButtons1, v1), b2 = hw_lbu(ctx, r[s0] + kButtons2, a1);
    r[s1] = ~((b1 << 8) | b2);
    r[v0] = type;
    hw_cycles(ctx, 7);  // est: the shift, the store, the shift, the OR, the NOT, two compares
  }
  if (r[v0] != kDigitalType && r[v0] != kAnalogType) {
    r[a0] = r[s0];
    hw_cycles(ctx, 1);  // est: the argument
    HW_CALL(1, kPadClearDecoded);
    goto merge_flags;
  }
  hw_cycles(ctx, 3);  // est: the port-1 type's address half, the compare, its branch
  if (hw_lbu(ctx, kPort1Type, v0) != kAnalogType) {
    for (uint32_t offset : {kRightStickY, kRightStickX, kLeftStickY, kLeftStickX, kStickHeld, kStickPressed})
      hw_sh(ctx, r[s0] + offset, 0);
    hw_cycles(ctx, 6);  // est: six stores
    goto repeat;
  }
  r[a0] = hw_lbu(ctx, r[s0] + kLeftX, a0);
  hw_sh(ctx, r[s0] + kRawLeftX, r[a0]);
  hw_cycles(ctx, 2);  // est: the store, the call's delay slot
  HW_CALL(2, kPadStickValue);
  hw_sh(ctx, r[s0] + kLeftStickX, r[v0]);
  r[a0] = hw_lbu(ctx, r[s0] + kLeftY, a0);
  hw_sh(ctx, r[s0] + kRawLeftY, r[a0]);
  hw_cycles(ctx, 3);  // est: two stores, the call's delay slot
  HW_CALL(3, kPadStickValue);
  hw_sh(ctx, r[s0] + kLeftStickY, r[v0]);
  r[a0] = hw_lbu(ctx, r[s0] + kRightX, a0);
  hw_sh(ctx, r[s0] + kRawRightX, r[a0]);
  hw_cycles(ctx, 3);  // est: two stores, the call's delay slot
  HW_CALL(4, kPadStickValue);
  hw_sh(ctx, r[s0] + kRightStickX, r[v0]);
  r[a0] = hw_lbu(ctx, r[s0] + kRightY, a0);
  hw_sh(ctx, r[s0] + kRawRightY, r[a0]);
  hw_cycles(ctx, 3);  // est: two stores, the call's delay slot
  HW_CALL(5, kPadStickValue);
  hw_sh(ctx, r[s0] + kRightStickY, r[v0]);
  {
    const uint32_t dirs = stick_directions(ctx, r[s0]);
    const uint32_t stage = hw_lbu(ctx, r[s0] + kDataStage, v1);
    const uint32_t before = hw_lhu(ctx, r[s0] + kStickHeld, a1);
    hw_sh(ctx, r[s0] + kStickPressed, stage == 2 ? dirs & ~before : 0);
    hw_sh(ctx, r[s0] + kStickHeld, dirs);
    hw_cycles(ctx, 6);  // est: the compare, its branch, the NOT, the AND, two stores
  }
repeat:
  auto_repeat(ctx, r[s0], r[s1]);
  {
    const uint32_t stage = hw_lbu(ctx, r[s0] + kDataStage, v1);
    const uint32_t before = hw_lhu(ctx, r[s0] + kHeld, a1);
    hw_sh(ctx, r[s0] + kPressed, stage == 2 ? r[s1] & ~before : 0);
    hw_sh(ctx, r[s0] + kHeld, r[s1]);
    hw_cycles(ctx, 6);  // est: the compare, its branch, the NOT, the AND, two stores
  }
merge_flags:
  merge(ctx, r[s0]);
done:
  hw_frame_close(ctx, kDecodeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Once a frame: port 1's record, then port 2's.
HW_GAME(80015128, kPadLinkWait, HW_NO_RESULT, hw_call(kPadDecode).with_args(1), hw_call(kPadDecode).with_args(1))
HW_BODY(func_80015128) {
  HW_BEGIN(func_80015128);
  hw_frame_open(ctx, kUpdateFrame);
  r[a0] = kPadRecords;
  hw_cycles(ctx, 3);  // est: the address's halves, the call's delay slot
  HW_CALL(0, kPadDecode);
  r[a0] = kPort2Record;
  hw_cycles(ctx, 3);  // est: the address's halves, the call's delay slot
  HW_CALL(1, kPadDecode);
  hw_frame_close(ctx, kUpdateFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_services_pad_input)
